#pragma once

#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/NotificationCenter.h"
#include "streaming/BroadcastStreamConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class AudioGraph;
class AudioNode;
class AudioOutput;
class AudioSettings;
class MicrophoneService;
class MixerNode;
class PeakLimiterNode;
class PlayoutEngine;
class PlayoutMetadataSink;
class ProgramMixFanOut;
class ProgramMixInlets;
class ProgramOutputCaptureSink;
class ProgramOutputSinkBox;

// Live streaming of the program to a server.
//
// The service rebuilds what goes to air as one signal, its program mix: deck A, deck B, the
// overlay and each microphone enter through a jitter queue of their own (ProgramMixInlets), are
// summed at unity in a graph of its own at 44,100 Hz, pass a peak limiter, and the limited mix is
// tapped in 2,048-frame blocks for the stream encoder and the program-output sinks (the recorder,
// the dead-air watch; ProgramMixFanOut). The graph's main mixer carries the on-air monitor: with
// the monitor on, the mix plays on the program device at the monitor volume and the playout engine
// silences its players while (and only while) the monitor really plays on a device; with the
// monitor off, the graph renders on the null device at volume 0, so the tap keeps its pace.
//
// The mix engine starts the first time the mix is needed (a stream live or connecting, a sink
// registered, the monitor on) and is never stopped; the need only decides whether the service is
// registered with the engine's program capture and the microphone's capture sinks.
//
// Connections and encoding are stand-ins: starting only records the configuration as the active
// one. Starting and stopping are virtual so that the real connection work, and fakes in tests, can
// take them over.
//
// Main thread only, except the parts documented as thread-safe (the inlets, the fan-out).
class BroadcastService : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotConnectedStatus = QStringLiteral("Not connected");

    explicit BroadcastService(QObject* parent = nullptr);
    ~BroadcastService() override;

    static inline const QString kEngineStartFailedPrefix = QStringLiteral("Could not start broadcast engine: ");
    static inline const QString kMonitorUnavailablePrefix = QStringLiteral("On-air monitor unavailable: ");
    static constexpr int kMixSampleRate = 44100;
    static constexpr int kTapBlockFrames = 2048;

    // How the mix is heard. The monitor plays on a device output with the program output's
    // buffers; while it is off, the silent output renders the graph (the null device unless a
    // test gives an offline output). A test may give the monitor an output of its own too: one
    // that is not a device output counts as playing while it runs.
    struct MixOutputs {
        std::function<std::unique_ptr<AudioOutput>(AudioGraph&)> makeSilentOutput;
        std::function<std::unique_ptr<AudioOutput>(AudioGraph&, const QString& deviceUID)> makeMonitorOutput;
        DeviceAudioOutput::Options monitorOptions = defaultMonitorOptions();
        // Set for an offline silent output: the tap then waits for room instead of dropping.
        bool offline = false;

        static DeviceAudioOutput::Options defaultMonitorOptions();
    };

    // Keeps the three (weakly), makes the service the engine's metadata sink, observes the
    // program-output and on-air monitor settings, and reconciles the capture routing.
    void configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings);
    // Before configure (tests, the benchmark): how the mix is heard.
    void setMixOutputs(MixOutputs outputs);
    PlayoutEngine* engine() const;
    MicrophoneService* microphoneService() const;
    AudioSettings* audioSettings() const;
    int configureCount() const { return m_configureCount; }

    // True while the source connection is established and the stream is live.
    bool isStreaming() const { return m_isStreaming; }
    // True while the on-air monitor plays the program mix on a device, in place of the local
    // program output.
    bool isOnAirMonitorPlaying() const { return m_isOnAirMonitorPlaying; }
    // True while a connection or login to the server is in progress.
    bool isConnecting() const { return m_isConnecting; }
    const QString& statusText() const { return m_statusText; }
    // Other components put messages of their own here; an unchanged text notifies nobody.
    void setStatusText(const QString& text);
    // The configuration of the last start, while one is active.
    const std::optional<BroadcastStreamConfig>& activeConfig() const { return m_activeConfig; }

    // --- The program mix ---
    // Starts the mix engine when the mix is needed and registers the service with both capture
    // sources (the queues emptied first); without need it leaves both registrations (the queues
    // emptied afterwards) and keeps the engine rendering. Then applies the monitor settings.
    void updateCaptureRouting();
    bool needsCaptureRouting() const;
    // Builds the graph and starts its output the first time; later only restarts a stopped output.
    // False, with the reason in `error`, when the output does not start.
    bool startMixEngine(QString* error = nullptr);
    // The monitor volume (the main mixer's output volume: the monitor volume as a fraction while
    // the monitor is on, else 0; main volume and mute never change it), the output that matches
    // the monitor setting, and the program device for an enabled monitor.
    void applyMonitorSettings();
    // Moves an enabled monitor to the device with `uid`; nothing for an empty id or the active one.
    void applyOutputDevice(const QString& uid);

    // Registering a program-output sink: add it to the box (the recorder, the dead-air watch),
    // then reconcile the routing. The box holds it weakly.
    ProgramOutputSinkBox& outputSinkBox();
    void addProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink);
    void removeProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink);

    bool isPrepared() const { return m_isPrepared; }
    bool captureRoutingActive() const { return m_captureRoutingActive; }
    const std::optional<QString>& activeOutputDeviceUID() const { return m_activeOutputDeviceUID; }
    // Whether Hear On-Air can work: the service has the settings it monitors with.
    bool canMonitorOnAir() const { return !m_settings.isNull(); }

    // The mix's parts, for the application's diagnostics and for tests.
    AudioGraph& mixGraph() { return *m_graph; }
    AudioOutput* mixOutput() const { return m_output.get(); }
    ProgramMixInlets& mixInlets() { return *m_inlets; }
    ProgramMixFanOut& fanOut() { return *m_fanOut; }
    PeakLimiterNode* limiterNode() const { return m_limiterNode; }
    float monitorVolume() const;
    // The object registered with the playout engine and the microphone service.
    std::shared_ptr<ProgramMixInlets> captureInlets() const { return m_inlets; }
    // Not on the tap thread: returns once every block tapped so far has reached its consumers.
    void waitUntilMixDelivered();

    // Does nothing while streaming or connecting.
    virtual void startStreaming(const BroadcastStreamConfig& config);
    // Also what reset and wipe call to end a stream.
    virtual void stopStreaming();

signals:
    void isStreamingChanged();
    void isConnectingChanged();
    void isOnAirMonitorPlayingChanged();
    void canMonitorOnAirChanged();
    void statusTextChanged();

protected:
    void setIsStreaming(bool streaming);
    void setIsConnecting(bool connecting);
    // Tells the engine, which silences the local program only while the monitor plays.
    void setOnAirMonitorPlaying(bool playing);
    void setActiveConfig(std::optional<BroadcastStreamConfig> config) { m_activeConfig = std::move(config); }

private:
    void buildGraph();
    void makeOutputFor(bool monitor);
    bool monitorWanted() const;
    void registerCapture();
    void unregisterCapture();
    void installSettingsObservers(AudioSettings* settings);
    // Follows where the monitor really plays: the engine's silencing, the status, the solo.
    void refreshMonitorPlaying();
    std::optional<QString> monitorUnavailableReason() const;
    DeviceAudioOutput* monitorOutput() const;
    void noteActiveDevice();

    // The inlets outlive the graph whose source nodes read their queues.
    std::shared_ptr<ProgramMixInlets> m_inlets;
    std::shared_ptr<ProgramMixFanOut> m_fanOut;
    std::unique_ptr<AudioGraph> m_graph;
    std::vector<AudioNode*> m_sourceNodes;
    MixerNode* m_mixNode = nullptr;
    PeakLimiterNode* m_limiterNode = nullptr;
    MixOutputs m_mixOutputs;
    std::unique_ptr<AudioOutput> m_output;
    bool m_outputIsMonitor = false;
    bool m_graphBuilt = false;
    bool m_isPrepared = false;
    bool m_captureRoutingActive = false;
    std::optional<QString> m_activeOutputDeviceUID;
    std::vector<ObserverId> m_settingsObservers;
    // Registered as the engine's metadata sink, which the engine holds weakly.
    std::shared_ptr<PlayoutMetadataSink> m_metadataSink;

    QPointer<PlayoutEngine> m_engine;
    QPointer<MicrophoneService> m_microphone;
    QPointer<AudioSettings> m_settings;
    int m_configureCount = 0;
    bool m_isStreaming = false;
    bool m_isConnecting = false;
    bool m_isOnAirMonitorPlaying = false;
    QString m_statusText = kNotConnectedStatus;
    std::optional<BroadcastStreamConfig> m_activeConfig;
};

} // namespace kestovane
