#pragma once

#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "streaming/BroadcastStreamConfig.h"
#include "streaming/StreamStallWatch.h"

#include <QByteArray>
#include <QDateTime>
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
class BroadcastEncoderState;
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
class SourceConnection;
class StreamMetadataUpdater;
struct PlayoutItem;

// Live streaming of the program to a server.
//
// The service rebuilds what goes to air as one signal, its program mix: deck A, deck B, the
// overlay and each microphone enter through a jitter queue of their own (ProgramMixInlets), are
// summed at unity in a graph of its own at 44,100 Hz, pass a peak limiter, and the limited mix is
// tapped in 2,048-frame blocks for the stream encoder and the program-output sinks (the recorder,
// the dead-air watch; ProgramMixFanOut). The graph's main mixer carries the on-air monitor: with
// the monitor on, the mix plays on the program device at the monitor volume and the playout engine
// silences its players while (and only while) the monitor really plays on a device; with the
// monitor off, the graph renders on the null device at volume 0, so the tap keeps its pace, and
// reads the decks' and the overlay's queues at the program device's pace (ProgramClockServo).
//
// The mix engine starts the first time the mix is needed (a stream live or connecting, a sink
// registered, the monitor on) and is never stopped; the need only decides whether the service is
// registered with the engine's program capture and the microphone's capture sinks.
//
// Streaming: startStreaming() checks the profile, prepares the encoder and opens a source
// connection; the login (Icecast SOURCE, legacy Shoutcast password, or the compatible Shoutcast
// request after one fallback) decides when audio flows. Every failure of the connection, the login
// or the encoder ends in one failure path that records the message, drops the connection and, when
// the profile asks, starts again 3 s later. Connecting and the login reply each have 10 s, on the
// Clock; a live stream whose server stops taking it ends once StreamStallWatch, judging what the
// server acknowledged, calls it stalled (within 20 s). Starting and stopping are virtual so that fakes in
// tests can take them over.
//
// Main thread only, except the parts documented as thread-safe (the inlets, the fan-out).
class BroadcastService : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotConnectedStatus = QStringLiteral("Not connected");
    static inline const QString kDisconnectedStatus = QStringLiteral("Disconnected");
    static inline const QString kReconnectingStatus = QStringLiteral("Disconnected. Reconnecting in 3s...");
    static inline const QString kHostRequiredStatus = QStringLiteral("Host is required");
    static inline const QString kPasswordRequiredStatus = QStringLiteral("Password is required");
    static inline const QString kNoActiveStreamStatus = QStringLiteral("No active stream to reconnect.");
    static inline const QString kShoutcastFallbackStatus
        = QStringLiteral("Shoutcast v1 failed. Trying v2-compatible source login...");
    static inline const QString kConnectTimedOutMessage = QStringLiteral("Connection timed out");
    static inline const QString kLoginTimedOutMessage = QStringLiteral("Server did not answer the source login");
    static inline const QString kSendStalledMessage = QStringLiteral("The server stopped taking the stream");
    static constexpr double kReconnectDelaySeconds = 3.0;
    static constexpr double kManualReconnectDelaySeconds = 0.3;
    static constexpr double kNetworkTimeoutSeconds = 10.0;
    // The source connection's kernel send buffer holds about this much of the stream (the kernel
    // doubles what it is asked for, for its own bookkeeping).
    static constexpr double kSendBufferSeconds = 4.0;

    enum class HandshakePhase { idle, waitingForIcecastResponse, waitingForShoutcastPasswordResponse, waitingForShoutcastCompatResponse };
    enum class ShoutcastHandshakeStrategy { legacyV1, v2Compatible };

    explicit BroadcastService(QObject* parent = nullptr);
    ~BroadcastService() override;

    static inline const QString kEngineStartFailedPrefix = QStringLiteral("Could not start broadcast engine: ");
    static inline const QString kMonitorUnavailablePrefix = QStringLiteral("On-air monitor unavailable: ");
    // The hand-over between the local output and the on-air monitor, either way: one fades out as
    // the other fades in over this long, as heard on the device.
    static constexpr double kHandOverFadeSeconds = 0.05;
    // How often a take-over looks whether the monitor is heard with the program yet.
    static constexpr double kTakeOverPollSeconds = 0.01;
    // The path that goes fades this much after the one that comes, so that a latency misread
    // doubles the program briefly instead of leaving a gap; and the monitor output leaves this long
    // after its fade-out has been heard.
    static constexpr double kHandOverMarginSeconds = 0.01;
    // A monitor not heard with the program after this long (a program that has not reached the
    // mix) takes over regardless.
    static constexpr double kTakeOverWaitLimitSeconds = 2.0;
    static constexpr int kMixSampleRate = 44100;
    static constexpr int kTapBlockFrames = 2048;
    // Blocks that wake the mix tap's thread: while a stream is live or connecting, and otherwise.
    static constexpr int kStreamingTapBlocksPerWake = 4;
    static constexpr int kSinksTapBlocksPerWake = 16;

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

    // --- Setting up: the engine, the microphones and the settings it follows ---
    // Keeps the three (weakly), makes the service the engine's metadata sink, observes the
    // program-output and on-air monitor settings, and reconciles the capture routing.
    void configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings);
    // Before configure (tests, the benchmark): how the mix is heard.
    void setMixOutputs(MixOutputs outputs);
    PlayoutEngine* engine() const;
    MicrophoneService* microphoneService() const;
    AudioSettings* audioSettings() const;

    // --- Streaming: start, stop and what the studio shows of the stream ---
    // Does nothing while streaming or connecting.
    virtual void startStreaming(const BroadcastStreamConfig& config);
    // Also what reset and wipe call to end a stream.
    virtual void stopStreaming();
    // Stops the active stream and starts its profile again 0.3 s later (a stop meanwhile cancels it).
    void reconnectStream();
    // True while the source connection is established and the stream is live.
    bool isStreaming() const { return m_isStreaming; }
    // True while a connection or login to the server is in progress.
    bool isConnecting() const { return m_isConnecting; }
    const QString& statusText() const { return m_statusText; }
    // Other components put messages of their own here; an unchanged text notifies nobody.
    void setStatusText(const QString& text);
    // What the studio shows of the stream: the status line, with the last failure's reason beside
    // it while the stream is down after one ("Disconnected. Reconnecting in 3s... (Wrong password)").
    QString statusSummary() const;
    // The configuration of the last start, while one is active.
    const std::optional<BroadcastStreamConfig>& activeConfig() const { return m_activeConfig; }
    HandshakePhase handshakePhase() const { return m_handshakePhase; }
    const std::optional<QString>& lastErrorMessage() const { return m_lastErrorMessage; }
    const std::optional<QString>& lastHandshakeMessage() const { return m_lastHandshakeMessage; }
    const std::optional<QDateTime>& lastConnectedAt() const { return m_lastConnectedAt; }
    const std::optional<QDateTime>& lastDisconnectedAt() const { return m_lastDisconnectedAt; }
    bool hasPendingReconnect() const { return m_reconnectTask != kNoTimer; }

    // --- Now-playing metadata (the engine's metadata sink forwards here) ---
    // While live: the item's "Artist - Title" when it publishes metadata and is no voice track.
    void sendNowPlayingMetadata(const PlayoutItem& item);
    // While live: an empty title.
    void clearNowPlayingMetadata();
    // The settings page's test button: any profile, live or not.
    void sendTestMetadata(const BroadcastStreamConfig& config, const QString& text);
    // The metadata fields and counters.
    StreamMetadataUpdater& metadata() { return *m_metadata; }

    // --- The on-air monitor ---
    // True while the on-air monitor plays the program mix on a device, in place of the local
    // program output.
    bool isOnAirMonitorPlaying() const { return m_isOnAirMonitorPlaying; }
    // Whether Hear On-Air can work: the service has the settings it monitors with.
    bool canMonitorOnAir() const { return !m_settings.isNull(); }
    // Moves an enabled monitor to the device with `uid`; nothing for an empty id or the active one.
    void applyOutputDevice(const QString& uid);
    const std::optional<QString>& activeOutputDeviceUID() const { return m_activeOutputDeviceUID; }
    float monitorVolume() const;

    // --- The program mix and its consumers ---
    // Starts the mix engine when the mix is needed (a stream live, connecting or about to
    // reconnect, a sink, the monitor) and registers the service with both capture sources (the
    // queues emptied first); without need it leaves both registrations (the queues
    // emptied afterwards) and keeps the engine rendering. Then applies the monitor settings.
    void updateCaptureRouting();
    bool needsCaptureRouting() const;
    // Whether the mix only feeds the sinks (the dead-air watch, a recording), which take its blocks
    // in order, not within a block's time: then its silence may be rendered a few blocks at once.
    bool mixMayRest() const;
    bool isPrepared() const { return m_isPrepared; }
    bool captureRoutingActive() const { return m_captureRoutingActive; }
    // Registering a program-output sink: add it to the box (the recorder, the dead-air watch),
    // then reconcile the routing. The box holds it weakly.
    ProgramOutputSinkBox& outputSinkBox();
    void addProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink);
    void removeProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink);
    // Not on the tap thread: returns once every block tapped so far has reached its consumers.
    void waitUntilMixDelivered();

    // --- What the mix lost on its way to its consumers ---
    // Frames of the limited mix the tap found no room for, and frames of its time line that its
    // renderer, held up for longer than it catches up, skipped: what the recorder and the dead-air
    // watch lack. Since the service was made.
    std::int64_t mixDroppedFrames() const;
    // Those and the frames the encoder missed while a stream was live: what the streams lack.
    std::int64_t streamDroppedFrames() const;
    // Frames of silence the mix rendered where the program device played a deck or the overlay
    // on (its queue ran dry: the program reached the mix too late). Since the service was made.
    std::int64_t mixHoleFrames() const;
    // Seconds of the program the live stream (or, once it ended, the last one) lacks.
    double streamLostSeconds() const { return double(m_streamLostFrames) / kMixSampleRate; }
    // Seconds of silence in it where the program played.
    double streamHoleSeconds() const { return double(m_streamHoleFrames) / kMixSampleRate; }
    // "" or what the operator is told of both.
    QString streamLostAudioText() const;
    // The line of a chip's tooltip or a saved recording's status for `holeSeconds` of silence
    // where the program played in what `where` names ("the stream"); "" for none.
    static QString holeText(double holeSeconds, const QString& where);
    // Main thread: one diagnostic line for each kind of loss since its last line; none without.
    void logMixDrops();

    // --- The mix's parts, for the application's diagnostics and for tests ---
    AudioGraph& mixGraph() { return *m_graph; }
    AudioOutput* mixOutput() const { return m_output.get(); }
    ProgramMixInlets& mixInlets() { return *m_inlets; }
    ProgramMixFanOut& fanOut() { return *m_fanOut; }
    PeakLimiterNode* limiterNode() const { return m_limiterNode; }
    // The object registered with the playout engine and the microphone service.
    std::shared_ptr<ProgramMixInlets> captureInlets() const { return m_inlets; }
    // The current source connection.
    SourceConnection* connection() const { return m_connection.get(); }
    BroadcastEncoderState& encoderState() { return *m_encoder; }

signals:
    void isStreamingChanged();
    void isConnectingChanged();
    void isOnAirMonitorPlayingChanged();
    void canMonitorOnAirChanged();
    void statusTextChanged();
    // One of the other stream fields changed: the last messages, the dates, the phase.
    void streamStatusChanged();

protected:
    void setLastErrorMessage(std::optional<QString> message);
    void setIsStreaming(bool streaming);
    void setIsConnecting(bool connecting);
    // Tells the engine, which silences the local program only while the monitor plays.
    void setOnAirMonitorPlaying(bool playing);
    void setActiveConfig(std::optional<BroadcastStreamConfig> config) { m_activeConfig = std::move(config); }

private:
    // Builds the graph and starts its output the first time; later only restarts a stopped output.
    // False, with the reason in `error`, when the output does not start.
    bool startMixEngine(QString* error = nullptr);
    // The monitor volume (the main mixer's output volume: the monitor volume as a fraction while
    // the monitor is on, else 0; main volume and mute never change it), the output that matches
    // the monitor setting, and the program device for an enabled monitor.
    void applyMonitorSettings();

    // --- The source connection and login (BroadcastServiceConnection.cpp) ---
    void openSourceConnection(const BroadcastStreamConfig& config);
    void cancelConnection();
    bool isCurrent(const std::shared_ptr<SourceConnection>& connection) const;
    void beginSourceHandshake();
    void sendLoginMessage(const QByteArray& bytes, HandshakePhase phase);
    void handleHandshakeData(const QByteArray& bytes);
    void evaluateIcecastResponse(const QString& text, bool connectionEnded = false);
    void handleConnectionClosed();
    void sendShoutcastStreamHeaders();
    void handshakeSucceeded();
    void handleConnectionFailure(const QString& message);
    bool shouldTryShoutcastV2Compatible(const QString& message, HandshakePhase phase) const;
    void tryShoutcastV2Compatible(const BroadcastStreamConfig& config);
    void setHandshakeMessage(std::optional<QString> message);
    void startTimeout(double seconds, const QString& message);
    void cancelTimeout();
    void watchSending();
    void cancelReconnect();
    // Hands a connection's event to the main thread while the service and that connection are current.
    std::function<void()> whileCurrent(const std::shared_ptr<SourceConnection>& connection, std::function<void()> fn);

    void buildGraph();
    // How many frames of the mix its tap has taken so far (the fan-out's count of the blocks'
    // frames once they are handed on): where a consumer that starts now begins.
    std::int64_t tapFrameNow() const;
    void makeOutputFor(bool monitor);
    bool monitorWanted() const;
    // Blocks per wake of the mix tap's thread: fewer while a stream is live or connecting.
    int tapBlocksPerWake() const;
    void registerCapture();
    void unregisterCapture();
    void installSettingsObservers(AudioSettings* settings);
    // Follows where the monitor really plays: the engine's silencing, the status, the solo.
    void refreshMonitorPlaying();
    // The hand-over between the local output and the monitor (BroadcastServiceHandBack.cpp): a
    // cross-fade, each path's fade timed by its own output's latency so that both are heard
    // together. Switching the monitor off while it is heard hands the program back; false when
    // there is nothing to hand back (the caller applies the settings at once).
    bool handBackToLocalOutput();
    // Switching it on: the monitor, silent until it is heard with the program, then fades in as
    // the local output fades out. False when the monitor takes over at once.
    bool takeOverFromLocalOutput();
    bool monitorHeardWithProgram() const;
    void startCrossFade(bool towardMonitor);
    void finishCrossFade(bool towardMonitor);
    void cancelHandOver();
    float wantedMonitorVolume() const;
    void setLocalHandOverGain(float gain);
    double localOutputLatencySeconds() const;
    double monitorLatencySeconds() const;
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
    // The mix's timeline frame when its tap was set up.
    std::int64_t m_tapOrigin = 0;
    bool m_isPrepared = false;
    bool m_captureRoutingActive = false;
    std::optional<QString> m_activeOutputDeviceUID;
    std::vector<ObserverId> m_settingsObservers;
    // Registered as the engine's metadata sink, which the engine holds weakly.
    std::shared_ptr<PlayoutMetadataSink> m_metadataSink;

    QPointer<PlayoutEngine> m_engine;
    QPointer<MicrophoneService> m_microphone;
    QPointer<AudioSettings> m_settings;
    bool m_isStreaming = false;
    bool m_isConnecting = false;
    bool m_isOnAirMonitorPlaying = false;
    QString m_statusText = kNotConnectedStatus;
    std::optional<BroadcastStreamConfig> m_activeConfig;

    // The encoder holds the fan-out's stream flag: it goes before the fan-out.
    std::shared_ptr<BroadcastEncoderState> m_encoder;
    StreamMetadataUpdater* m_metadata = nullptr;
    std::shared_ptr<SourceConnection> m_connection;
    BroadcastCodec m_activeCodec = BroadcastCodec::aac;
    HandshakePhase m_handshakePhase = HandshakePhase::idle;
    QByteArray m_handshakeBuffer;
    ShoutcastHandshakeStrategy m_shoutcastStrategy = ShoutcastHandshakeStrategy::legacyV1;
    TimerId m_reconnectTask = kNoTimer;
    // The hand-over either way: the take-over's wait for the monitor to be heard, the fade, and
    // the hand-back's wait for the monitor's fade to be heard.
    TimerId m_handOverTimer = kNoTimer;
    bool m_crossFading = false;
    bool m_handingBack = false;
    std::int64_t m_takeOverFromFrame = 0;
    // Connecting, the login reply: one time-out at a time.
    TimerId m_timeout = kNoTimer;
    // While live: a server that no longer takes the stream ends it (StreamStallWatch).
    TimerId m_sendWatch = kNoTimer;
    StreamStallWatch m_stallWatch;
    // What the stream lost since it went live: its count then, and the loss so far.
    std::int64_t m_streamDroppedAtLive = 0;
    std::int64_t m_streamLostFrames = 0;
    std::int64_t m_streamHolesAtLive = 0;
    std::int64_t m_streamHoleFrames = 0;
    std::int64_t m_loggedTapDrops = 0;
    std::int64_t m_loggedHoles = 0;
    std::int64_t m_loggedEncoderSkips = 0;
    std::optional<QString> m_lastErrorMessage;
    std::optional<QString> m_lastHandshakeMessage;
    std::optional<QDateTime> m_lastConnectedAt;
    std::optional<QDateTime> m_lastDisconnectedAt;
};

} // namespace kestovane
