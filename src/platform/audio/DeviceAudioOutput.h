#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/audio/RealTimePriority.h"
#include "platform/audio/RenderAheadThread.h"
#include "platform/audio/ServerQueueTarget.h"
#include "platform/audio/SinkListReader.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;

namespace kestovane {

class AudioGraph;
class PacedRenderThread;
class PulseConnection;

// Plays a graph on a sound-server output device: a float stereo playback stream at the graph's
// rate to the sink with the chosen unique id (empty: the server's default).
//
// The graph is rendered ahead of the server into a lock-free ring (RenderAheadThread) on a render
// thread of its own, raised to real-time priority where the system grants it; that thread is the
// graph's audio thread while a device plays. The stream's write callback, on the output's
// connection thread (raised to real-time priority too, as it feeds the server's queue), only
// copies from the ring: it never renders, blocks, allocates or logs, and a render thread held up
// for less than the ring's depth is not heard. A dry ring plays silence
// and recovers by itself. latencyFrames() tells how far what is heard lags behind what the graph
// rendered (the ring plus the server's reported latency), so that the times shown to the operator
// can follow what is heard; graph frames themselves, and so hand-overs, are unaffected.
//
// The program never stops because of a device. When the sink it plays on disappears, the graph
// moves to the server's default sink, or to the null device when no sink is left (and when the
// server itself is gone); the players keep playing and their time line goes on. When the chosen
// device comes back, the graph moves back to it; when a server comes back, the graph returns to
// a sink. A chosen device that is missing from the start works the same way: the graph plays on
// the default until it appears. activeDeviceChanged() reports every such move on the main thread.
//
// At rest (AudioGraph::isAtRest: nothing plays or waits to start) the stream is paused (corked)
// once everything rendered before the rest has been heard, so neither the server nor the render
// thread wakes for silence; the graph's time line goes on at the real clock's pace on a paced
// renderer meanwhile, so what follows it (taps, the dead-air watch's readings) sees what it saw.
// A play resumes the stream before its first frame is rendered: what the server held of the rest
// is dropped (flushed) and the song's first frames are played as soon as they are written, without
// waiting for a full server buffer; the song starts whole. A play after a rest that has outlasted
// what was queued before it, but came before the pause, drops the rest's audio the same way.
//
// start() connects and opens the stream before it returns (waiting a few seconds at most for a
// server that does not answer); every later change happens on the main thread as the server's
// events arrive. A lost server is tried again every few seconds of the Clock.
//
// Main thread API.
class DeviceAudioOutput final : public QObject, public AudioOutput {
    Q_OBJECT
public:
    // The ring bridges a late render thread; the server's queue a late connection thread and a late
    // server. The queue starts at 0.2 s and grows at each shortfall (ServerQueueTarget), as deep as
    // the machine needs: a queue kept short for the sake of quick changes is what drops out on a
    // busy machine. A change is still heard at once: hearChangesNow() writes it over the queue.
    static constexpr double kProgramBufferSeconds = 0.03;
    static constexpr double kProgramServerBufferSeconds = 0.2;
    static constexpr double kCueBufferSeconds = 0.03;
    static constexpr double kCueServerBufferSeconds = 0.2;
    static constexpr double kMaximumServerBufferSeconds = 1.0;
    // A change is written over the queue from this far ahead of what is heard, crossfaded from the
    // old audio to the new over the crossfade's length.
    static constexpr double kRewriteHorizonSeconds = 0.02;
    static constexpr double kRewriteCrossfadeSeconds = 0.008;

    struct Options {
        // Audio rendered ahead of the server, in the output's ring.
        double bufferSeconds = kProgramBufferSeconds;
        // Target latency of the stream, the server's own buffer and the device's together, at the
        // start; it grows at each shortfall up to maximumServerBufferSeconds and eases back after
        // minutes without one.
        double serverBufferSeconds = kProgramServerBufferSeconds;
        double maximumServerBufferSeconds = kMaximumServerBufferSeconds;
        double serverBufferStepSeconds = 0.2;
        double calmSecondsBeforeEasing = 300.0;
        // libpulse's form ("unix:/path/native"); empty for the server the environment names.
        QString serverAddress;
        // The name the server's mixer shows for the stream.
        QString streamName = QStringLiteral("Playback");
        double reconnectSeconds = 3.0;
        // Who raises the render thread to real-time priority; the shared one when null.
        std::shared_ptr<RealTimePriority> realTimePriority;

        // The buffers of the cue output (the same as the program's).
        static Options cue();
    };

    // Where audio went missing, counted where it happened, since the output was made.
    struct Underruns {
        // Player blocks rendered without their decoded data (the graph's own count).
        std::int64_t missingDecodedData = 0;
        // The ring ran dry: the render thread fell further behind than the ring's depth.
        std::int64_t ringDryRuns = 0;
        std::int64_t ringDryFrames = 0;
        // The server ran out of audio for the device.
        std::int64_t serverUnderflows = 0;
        // Changes written over the server's queue, and those that came too late to (the queue had
        // already played down to the horizon): these are heard after what was queued.
        std::int64_t rewrites = 0;
        std::int64_t rewritesMissed = 0;

        std::int64_t total() const { return missingDecodedData + ringDryRuns + serverUnderflows; }
    };

    explicit DeviceAudioOutput(AudioGraph& graph, QString deviceId = {}, QObject* parent = nullptr);
    DeviceAudioOutput(AudioGraph& graph, QString deviceId, Options options, QObject* parent = nullptr);
    ~DeviceAudioOutput() override;

    // Starts playing (on a device, or on the null device when there is none) and the graph's
    // main-thread event poll.
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool waitsForDecodedData() const override { return false; }
    // Rendered and not yet heard: the ring's audio and the server's reported latency; 0 on the
    // null device.
    std::int64_t latencyFrames() const override;
    // Makes what the graph renders from now on heard at once: what the server still holds beyond a
    // short horizon ahead of the device is written over, from the graph's present frame, with a
    // crossfade at the seam. The audio between the two is never heard. Call it after the change
    // (a Stop, a Next, a start over what plays) has been made in the graph. Without a playing
    // stream (at rest, on the null device) it does nothing: a play after a rest starts at once.
    void hearChangesNow() override;
    // The graph's output level goes on the audio as it is handed to the server, and a change of it
    // is written over what the server holds beyond the horizon (from the audio as the graph
    // rendered it, crossfaded), so it is heard at once and nothing is skipped.
    bool appliesOutputLevel() const override { return true; }
    void setOutputLevel(float level) override;
    // The queue the server is asked to keep now (see ServerQueueTarget).
    double serverQueueSeconds() const { return m_queueTarget.seconds(); }

    // The chosen device's unique id (AudioDeviceInfo::uniqueId); empty for the server's default.
    // While running, the graph moves to it at once when it exists.
    void setDevice(const QString& uniqueId);
    QString device() const { return m_device; }
    // The sink the graph plays on now; empty on the null device and while stopped.
    QString activeDevice() const { return m_activeDevice; }
    bool isOnNullDevice() const { return m_onNullDevice; }
    // Stopped, or on the null device with the reason it went there.
    std::optional<QString> deviceProblem() const override;
    // One line on where the audio goes, and why when it is not where it was asked to go.
    QString statusText() const { return m_statusText; }

    // --- Diagnostics ---
    Underruns underruns() const;
    // How late the render thread came to its work, and how low the ring got.
    RenderAheadThread::Figures renderFigures() const;
    // The scheduling the render thread obtained when it last started.
    RealTimePriority::Grant renderPriority() const;
    // The scheduling the connection thread, which feeds the server from the ring, obtained.
    RealTimePriority::Grant connectionPriority() const { return m_connectionGrant; }
    // The stream is paused while the graph rests.
    bool isPausedAtRest() const { return m_pausedAtRest; }

    AudioGraph* graph() const { return m_graph; }
    const Options& options() const { return m_options; }

signals:
    // The graph moved: to another sink (activeDevice() names it), or to or from the null device.
    void activeDeviceChanged(const QString& activeDevice);

protected:
    void releaseGraph() override;

private:
    struct StreamContext;
    struct MoveAnswer;

    // Where the graph should play, and getting it there.
    void place();
    bool ensureConnection(bool waitForServer);
    void openConnection();
    QString chooseSink() const;
    void readSinksNow();
    void handleSinksRead(std::uint64_t connection, SinkListReader::Reading reading);
    // Nothing when the stream plays on the sink; otherwise why it could not be opened.
    std::optional<QString> openStream(const QString& sink);
    void closeStream();
    void promoteConnectionThread();
    void moveStream(const QString& sink);
    QString streamDevice() const;
    void showStreamDevice();
    void runOnNullDevice(const QString& reason);
    void leaveNullDevice();
    void setActive(const QString& device, bool onNullDevice, const QString& status);
    void scheduleReconnect();

    // The server's queue, as deep as the machine needs.
    void handleQueueShortfall(std::uint64_t stream);
    void applyServerQueueTarget();
    void scheduleQueueEasing();
    std::uint32_t serverQueueBytes() const;

    // Pausing the stream while the graph rests.
    void handleGraphRest(bool atRest);
    void schedulePauseAtRest();
    void pauseAtRest();
    void resumeFromRest();
    void holdWrites();
    void startAtOnce();
    std::int64_t startAtOnceFrames() const;
    void renderAheadOncePlaying(std::int64_t frames);
    PacedRenderThread& pacedRenderer();

    // Main-thread handlers of what the connection thread saw.
    void handleConnectionReady(std::uint64_t connection);
    void handleConnectionLost(std::uint64_t connection);
    void handleStreamEnded(std::uint64_t stream);
    void handleStreamMoved(std::uint64_t stream);

    // Connection thread.
    static void onStreamWrite(pa_stream* stream, std::size_t bytes, void* context);
    // How a request of the server is answered: silence ahead of the audio, then frames from the ring.
    struct WritePlan {
        std::size_t leadInFrames = 0;
        std::size_t frames = 0;
    };
    static WritePlan planWrite(pa_stream* stream, std::size_t requestedFrames, const StreamContext& context);
    static void onStreamState(pa_stream* stream, void* context);
    static void onStreamMoved(pa_stream* stream, void* context);
    static void onMoveDone(pa_context* context, int success, void* userdata);
    static void onStreamUnderflow(pa_stream* stream, void* context);
    static void onStreamStarted(pa_stream* stream, void* context);
    static void startAtOnce(pa_stream* stream, std::size_t requestedFrames, StreamContext& context);
    static void rewriteQueued(pa_stream* stream, StreamContext& context);
    static void rewriteLevel(pa_stream* stream, StreamContext& context);
    struct QueuedSeam {
        std::int64_t queued = 0;
        std::int64_t seam = 0;
    };
    static QueuedSeam writeOverFrom(pa_stream* stream, const StreamContext& context);
    static std::size_t firstWriteFrames(pa_stream* stream, int sampleRate);
    static void onTopUpDue(pa_mainloop_api* api, pa_time_event* event, const timeval* due, void* context);

    QPointer<AudioGraph> m_graph;
    const Options m_options;
    QString m_device;
    bool m_running = false;

    std::unique_ptr<PulseConnection> m_connection;
    std::uint64_t m_connectionSerial = 0;
    std::uint64_t m_promotedConnection = 0;
    RealTimePriority::Grant m_connectionGrant = RealTimePriority::Grant::normal;
    // The sinks and the default as last read; the connection's reader hands each new reading over.
    SinkListReader::Reading m_sinks;
    std::shared_ptr<SinkListReader> m_sinkReader;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<StreamContext> m_streamContext;
    // The sink a move was asked for, until the server has answered.
    std::optional<QString> m_movingTo;
    std::uint64_t m_streamSerial = 0;
    std::unique_ptr<RenderAheadThread> m_renderer;
    std::atomic<std::int64_t> m_serverUnderflows{0};
    std::atomic<std::int64_t> m_rewrites{0};
    std::atomic<std::int64_t> m_rewritesMissed{0};
    float m_outputLevel = 1.0f;
    ServerQueueTarget m_queueTarget;
    TimerId m_easeTimer = kNoTimer;
    // Renders at the real clock's pace: on the null device, and while the stream is paused at rest.
    std::unique_ptr<PacedRenderThread> m_pacedRenderer;
    TimerId m_reconnectTimer = kNoTimer;
    std::uint64_t m_restWatch = 0;
    TimerId m_pauseTimer = kNoTimer;
    bool m_pausedAtRest = false;
    // The graph has rested for longer than what was queued when its rest began.
    bool m_restHeard = false;
    std::int64_t m_pausedLatencyFrames = 0;

    QString m_activeDevice;
    bool m_onNullDevice = false;
    QString m_statusText;
    QString m_nullDeviceReason;
};

} // namespace kestovane
