#include "platform/audio/DeviceAudioOutput.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PacedRenderThread.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/SinkListReader.h"
#include "platform/foundation/SerialQueue.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kestovane {

// The audio written to a stream lately, by the stream's write index, as the graph rendered it and
// as it went out at the output's level, so that a change can be crossfaded from what the server
// holds and the level changed over what it holds. The level is applied here, as audio is kept.
// Sized once, when the stream opens.
class DeviceOutputWriteHistory {
public:
    // Holds more than the deepest queue the server is asked for and the device's own latency.
    static constexpr std::int64_t kFrames = std::int64_t(1) << 17;

    DeviceOutputWriteHistory()
        : m_written(std::size_t(2 * kFrames), 0.0f)
        , m_rendered(std::size_t(2 * kFrames), 0.0f)
        , m_graphFrames(std::size_t(kFrames), kNoGraphFrame)
    {
    }
    std::int64_t writeIndex() const { return m_writeIndex; }
    // Takes the graph's audio for the next `frames` write indices, puts the level on it in place
    // (crossfaded from what was written there before, after crossfadeFromWritten()) and keeps both.
    void keep(float* interleaved, std::size_t frames)
    {
        if (!m_sameGraphFrames) {
            tagGraphFrames(frames);
        }
        for (std::size_t i = 0; i < frames; ++i, ++m_writeIndex) {
            const std::size_t at = slot(m_writeIndex);
            float* frame = interleaved + 2 * i;
            m_rendered[at] = frame[0];
            m_rendered[at + 1] = frame[1];
            const float level = nextLevel();
            frame[0] *= level;
            frame[1] *= level;
            if (m_crossfadeDone < m_crossfadeFrames) {
                const float in = float(++m_crossfadeDone) / float(m_crossfadeFrames + 1);
                frame[0] = m_written[at] * (1.0f - in) + frame[0] * in;
                frame[1] = m_written[at + 1] * (1.0f - in) + frame[1] * in;
            }
            m_written[at] = frame[0];
            m_written[at + 1] = frame[1];
        }
    }
    // What the graph had rendered for a write index.
    const float* renderedAt(std::int64_t index) const { return &m_rendered[slot(index)]; }
    // The next write goes to `index` (a write at an offset from the present write index).
    void seekTo(std::int64_t index) { m_writeIndex = index; }
    // The next `frames` frames kept fade in from what was written at their indices before.
    void crossfadeFromWritten(std::int64_t frames)
    {
        m_crossfadeFrames = frames;
        m_crossfadeDone = 0;
    }
    // The level from the next frame kept on: straight away, or ramped over `rampFrames`.
    void setLevel(float level, std::int64_t rampFrames = 0)
    {
        m_levelFrom = m_level;
        m_levelTo = level;
        m_levelRamp = std::max<std::int64_t>(rampFrames, 0);
        m_levelRampDone = 0;
        if (m_levelRamp == 0) {
            m_level = level;
        }
    }
    // While set, what is kept carries the graph frames already written at its indices (the same
    // audio written again at another level).
    void setSameGraphFrames(bool same) { m_sameGraphFrames = same; }
    // The server dropped what it held: nothing written before now is queued any more.
    void markFlushed() { m_validFrom = m_writeIndex; }
    // The earliest write index whose audio may still be queued at the server.
    std::int64_t validFrom() const { return std::max(m_validFrom, m_writeIndex - kFrames); }

    // Which graph frame each write index carries: what `ring` pulled for a write, none for the
    // silence written ahead of the ring's audio or for a dry ring.
    void tagFrom(const RenderAheadThread& ring)
    {
        m_ring = &ring;
        m_nextGraphFrame = ring.pulledPosition();
    }
    // The first graph frame written at `index` or later; the next one to be written when none was.
    std::int64_t firstGraphFrameFrom(std::int64_t index) const
    {
        for (; index < m_writeIndex; ++index) {
            if (const std::int64_t frame = m_graphFrames[std::size_t(index & (kFrames - 1))]; frame != kNoGraphFrame) {
                return frame;
            }
        }
        return m_nextGraphFrame;
    }

private:
    static std::size_t slot(std::int64_t index) { return std::size_t(index & (kFrames - 1)) * 2; }
    float nextLevel()
    {
        if (m_levelRampDone < m_levelRamp) {
            ++m_levelRampDone;
            m_level = m_levelFrom + (m_levelTo - m_levelFrom) * float(m_levelRampDone) / float(m_levelRamp);
        }
        return m_level;
    }

    std::vector<float> m_written;
    std::vector<float> m_rendered;
    static constexpr std::int64_t kNoGraphFrame = -1;
    // Frames of one write: the ring's pull for it, if it pulled.
    void tagGraphFrames(std::size_t frames)
    {
        std::int64_t first = kNoGraphFrame;
        std::int64_t count = 0;
        if (m_ring && m_ring->lastPull().serial != m_taggedPull) {
            m_taggedPull = m_ring->lastPull().serial;
            first = m_ring->lastPull().firstFrame;
            count = std::min<std::int64_t>(m_ring->lastPull().frames, std::int64_t(frames));
        }
        for (std::int64_t i = 0; i < std::int64_t(frames); ++i) {
            m_graphFrames[std::size_t((m_writeIndex + i) & (kFrames - 1))] = i < count ? first + i : kNoGraphFrame;
        }
        if (count > 0) {
            m_nextGraphFrame = first + count;
        }
    }

    std::vector<std::int64_t> m_graphFrames;
    const RenderAheadThread* m_ring = nullptr;
    std::uint64_t m_taggedPull = 0;
    std::int64_t m_nextGraphFrame = 0;
    std::int64_t m_writeIndex = 0;
    std::int64_t m_validFrom = 0;
    std::int64_t m_crossfadeFrames = 0;
    std::int64_t m_crossfadeDone = 0;
    float m_level = 1.0f;
    float m_levelFrom = 1.0f;
    float m_levelTo = 1.0f;
    std::int64_t m_levelRamp = 0;
    std::int64_t m_levelRampDone = 0;
    bool m_sameGraphFrames = false;
};

namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// Audio the server must still hold for a request to be answered only in part: this long, or half
// a shorter queue. The top-up timer, not the server's next request, writes the rest, so a deep
// queue's long requests do not count here: with them a queue that had just started at once looked
// short, and its requests were filled with the ring's silence.
constexpr double kServerSafetySeconds = 0.05;
// How soon the rest of a request answered in part is written.
constexpr pa_usec_t kTopUpRetryMicroseconds = 5000;
// How much further than the deepest server queue the ring can render for a change written over the
// queue: the device's own latency, which the server rewinds too.
constexpr double kRewriteReachBeyondQueueSeconds = 0.2;
// A queue found below this share of its target while it plays ran nearly dry: it grows before a
// longer stall empties it.
constexpr std::int64_t kRunningLowShare = 4;
// How long after a stream starts the server's timing figures may still be from before it.
constexpr std::int64_t kStartFiguresNanos = 2'000'000'000;
// A playing stream whose server has asked for nothing for this long has a stalled server: even the
// deepest queue asks at least four times as often.
constexpr std::int64_t kStalledServerNanos = 750'000'000;
// At a start at once, the audio rendered before the first write beyond what the sink takes of it at
// once: the stream's queue holds this much while the next requests are answered.
constexpr double kStartAtOnceMarginSeconds = 0.05;
// The most a start at once writes first (see startAtOnce()).
constexpr double kFirstWriteMostSeconds = 0.08;
// How long the graph rests, beyond what was rendered and not heard when the rest began, before the
// stream is paused.
constexpr double kPauseAfterHeardSeconds = 0.25;

void runOperation(pa_operation* operation)
{
    if (operation) {
        pa_operation_unref(operation);
    }
}

// Writes `frames` frames into the stream's own buffer, as `fill` provides them, and keeps them in
// `history`. The first piece goes `offsetFrames` from the stream's write index (negative: over
// audio the server still holds).
template <typename Fill>
bool writeFrames(pa_stream* stream, DeviceOutputWriteHistory& history, std::size_t frames, const Fill& fill, std::int64_t offsetFrames = 0)
{
    while (frames > 0) {
        void* data = nullptr;
        std::size_t size = frames * kFrameBytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data) {
            return false;
        }
        const std::size_t count = std::min(size / kFrameBytes, frames);
        if (count == 0) {
            pa_stream_cancel_write(stream);
            return false;
        }
        auto* samples = static_cast<float*>(data);
        fill(samples, count);
        history.seekTo(history.writeIndex() + offsetFrames);
        history.keep(samples, count);
        pa_stream_write(stream, data, count * kFrameBytes, nullptr, offsetFrames * std::int64_t(kFrameBytes), PA_SEEK_RELATIVE);
        offsetFrames = 0;
        frames -= count;
    }
    return true;
}

void writeSilence(float* data, std::size_t frames)
{
    std::memset(data, 0, frames * kFrameBytes);
}

template <typename Handler>
void postTo(const QPointer<DeviceAudioOutput>& owner, Handler handler)
{
    runOnMainThread([owner, handler = std::move(handler)] {
        if (owner) {
            handler(*owner);
        }
    });
}

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Who waits for the answer to a move.
struct DeviceAudioOutput::MoveAnswer {
    QPointer<DeviceAudioOutput> owner;
    std::uint64_t stream;
};

// What a stream's callbacks need, on the connection thread. Owned by the output for as long as
// the stream exists.
struct DeviceAudioOutput::StreamContext {
    QPointer<DeviceAudioOutput> owner;
    RenderAheadThread* renderer;
    std::atomic<std::int64_t>* underflows;
    std::atomic<std::int64_t>* rewrites;
    std::atomic<std::int64_t>* rewritesMissed;
    PulseConnection* connection;
    std::uint64_t serial;
    int sampleRate;
    // Set with the connection's lock held: the stream is paused at rest. Requests still on their
    // way are not answered (the render thread is not filling the ring).
    bool pausedAtRest = false;
    // Connection thread (or with the lock held): the server is playing the stream. It waits for a
    // full buffer before it starts, and again after an underflow or a flush, so until then every
    // request is answered whole.
    bool playing = false;
    // Set with the connection's lock held: what the server held was dropped for a start at once.
    // The first audio goes out as soon as the ring holds startAtOnceFrames, and the server is told
    // to play it without waiting for a full buffer.
    bool startingAtOnce = false;
    std::int64_t startAtOnceFrames = 0;
    // Set with the connection's lock held: a change was made in the graph at rewriteFromFrame (or
    // before it), and what the server holds beyond the horizon is to be written over from there.
    // Until then no request is answered from the ring, whose frames before it are the old audio.
    bool rewriting = false;
    std::int64_t rewriteFromFrame = 0;
    // Set with the connection's lock held: the output level changed to `level`, and what the
    // server holds is to be written again at it.
    bool levelChanged = false;
    float level = 1.0f;
    std::int64_t horizonFrames = 0;
    std::int64_t crossfadeFrames = 0;
    // Connection thread: what was written lately, by the stream's write index.
    DeviceOutputWriteHistory history;
    // Connection thread: when the stream last started playing (or was started at once). Just
    // after, the server's timing figures can still be from before and say nothing is queued; what
    // was written since the queue was last empty, less what has played since the start, is a
    // lower bound that holds meanwhile.
    std::int64_t startedNanos = 0;
    void markStarted(pa_stream* playing)
    {
        startedNanos = steadyNanos();
        runOperation(pa_stream_update_timing_info(playing, nullptr, nullptr));
    }
    std::int64_t queuedSinceStart() const
    {
        // Only until the server's own figures have caught up: over a long run the device's clock
        // and the steady clock drift apart.
        const std::int64_t elapsed = std::max<std::int64_t>(steadyNanos() - startedNanos, 0);
        if (startedNanos == 0 || elapsed > kStartFiguresNanos) {
            return 0;
        }
        return history.writeIndex() - history.validFrom() - elapsed * sampleRate / 1000000000;
    }
    // The queue the server is asked to keep, in frames (set by the main thread).
    std::atomic<std::int64_t> targetFrames{0};
    // Connection thread: the server ran out, or the queue was found down to a share of its target.
    // One report is on its way to the main thread at a time.
    std::atomic<bool> shortfallPosted{false};
    void tellShortfall()
    {
        if (!shortfallPosted.exchange(true, std::memory_order_relaxed)) {
            postTo(owner, [serial = serial](DeviceAudioOutput& output) { output.handleQueueShortfall(serial); });
        }
    }
    // When the server last asked for audio (steady clock): a server that stops asking while the
    // stream plays has stalled.
    std::atomic<std::int64_t> lastRequestNanos{steadyNanos()};
    // Connection thread: after a request answered in part, the rest is written from this timer
    // as the ring catches up (the server would not ask again before it has played more).
    pa_stream* stream = nullptr;
    pa_mainloop_api* mainloopApi = nullptr;
    pa_time_event* topUp = nullptr;

    // Connection thread, or with the connection's lock held.
    void scheduleTopUp()
    {
        timeval due{};
        pa_timeval_add(pa_gettimeofday(&due), kTopUpRetryMicroseconds);
        if (topUp) {
            mainloopApi->time_restart(topUp, &due);
        } else {
            topUp = mainloopApi->time_new(mainloopApi, &due, &DeviceAudioOutput::onTopUpDue, this);
        }
    }
    void cancelTopUp()
    {
        if (topUp) {
            mainloopApi->time_free(topUp);
            topUp = nullptr;
        }
    }

    // The graph frame heard at a moment of the steady clock, as the write callback last worked it
    // out from the server's latency; a sequence lock lets the main thread read the pair whole.
    std::atomic<std::uint32_t> anchorSequence{0};
    std::atomic<std::int64_t> anchorFrame{-1};
    std::atomic<std::int64_t> anchorNanos{0};

    // Connection thread.
    void publishHeardFrame(std::int64_t frame)
    {
        anchorSequence.fetch_add(1, std::memory_order_acq_rel);
        std::atomic_thread_fence(std::memory_order_release);
        anchorFrame.store(frame, std::memory_order_relaxed);
        anchorNanos.store(steadyNanos(), std::memory_order_relaxed);
        anchorSequence.fetch_add(1, std::memory_order_release);
        publishPlayed(frame);
    }

    // The graph's played timeline, for the taps that carry the program on after the device.
    // Connection thread, or with the connection's lock held.
    std::shared_ptr<PlayedTimeline> played;
    void publishPlayed(std::int64_t heard) const
    {
        played->follow(heard, anchorNanos.load(std::memory_order_relaxed), renderer->pulledPosition(), horizonFrames);
    }
    // A rewrite from write index `seam` on: the graph frames written from there, and those the ring
    // dropped before the change, are never played.
    void publishRewriteSkip(std::int64_t seam) const
    {
        played->skip(history.firstGraphFrameFrom(seam), renderer->pulledPosition());
    }
    // What the server held was flushed and the ring rendered afresh: the frames from the one heard
    // on to the fresh ring's first are never played.
    void publishFlushSkip() const
    {
        played->skip(heardFrame().value_or(renderer->pulledPosition()), renderer->pulledPosition());
    }

    // Any thread: the graph frame heard now, moved on from the anchor at the real pace and never
    // past what the server has been given; none before the first anchor.
    std::optional<std::int64_t> heardFrame() const
    {
        std::int64_t frame = -1;
        std::int64_t nanos = 0;
        for (;;) {
            const std::uint32_t before = anchorSequence.load(std::memory_order_acquire);
            frame = anchorFrame.load(std::memory_order_relaxed);
            nanos = anchorNanos.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1U) == 0 && anchorSequence.load(std::memory_order_relaxed) == before) {
                break;
            }
        }
        if (frame < 0) {
            return std::nullopt;
        }
        const std::int64_t elapsed = std::max<std::int64_t>(steadyNanos() - nanos, 0) * sampleRate / 1000000000;
        return std::min(frame + elapsed, renderer->pulledPosition());
    }
};

DeviceAudioOutput::Options DeviceAudioOutput::Options::cue()
{
    Options options;
    options.bufferSeconds = kCueBufferSeconds;
    options.serverBufferSeconds = kCueServerBufferSeconds;
    return options;
}

DeviceAudioOutput::DeviceAudioOutput(AudioGraph& graph, QString deviceId, QObject* parent)
    : DeviceAudioOutput(graph, std::move(deviceId), Options{}, parent)
{
}

DeviceAudioOutput::DeviceAudioOutput(AudioGraph& graph, QString deviceId, Options options, QObject* parent)
    : QObject(parent)
    , m_graph(&graph)
    , m_options(std::move(options))
    , m_device(std::move(deviceId))
    , m_queueTarget(ServerQueueTarget::Settings{m_options.serverBufferSeconds, m_options.maximumServerBufferSeconds,
          m_options.serverBufferStepSeconds, 2.0, m_options.calmSecondsBeforeEasing})
    , m_statusText(QStringLiteral("Stopped"))
{
    graph.setOutput(this);
}

DeviceAudioOutput::~DeviceAudioOutput()
{
    // Whoever listens may be gone already.
    blockSignals(true);
    stop();
    m_connection.reset();
    if (m_graph && m_graph->output() == this) {
        m_graph->setOutput(nullptr);
    }
}

void DeviceAudioOutput::start()
{
    if (m_running || !m_graph) {
        return;
    }
    m_running = true;
    m_graph->startEventPolling();
    m_restWatch = m_graph->watchRest([this](bool atRest) { handleGraphRest(atRest); });
    if (!ensureConnection(true)) {
        runOnNullDevice(m_connection->unreachableText());
        scheduleReconnect();
        return;
    }
    readSinksNow();
    place();
}

void DeviceAudioOutput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    Clock::shared().cancel(std::exchange(m_reconnectTimer, kNoTimer));
    Clock::shared().cancel(std::exchange(m_easeTimer, kNoTimer));
    closeStream();
    leaveNullDevice();
    if (m_graph) {
        m_graph->unwatchRest(std::exchange(m_restWatch, 0));
        m_graph->stopEventPolling();
    }
    setActive({}, false, QStringLiteral("Stopped"));
}

void DeviceAudioOutput::releaseGraph()
{
    stop();
    m_renderer.reset();
    m_pacedRenderer.reset();
    m_graph = nullptr;
}

std::int64_t DeviceAudioOutput::latencyFrames() const
{
    if (!m_stream || !m_streamContext || !m_graph) {
        return 0;
    }
    if (m_pausedAtRest) {
        return m_pausedLatencyFrames;
    }
    const std::int64_t heard = m_streamContext->heardFrame().value_or(m_renderer->pulledPosition());
    return std::max<std::int64_t>(m_graph->currentFrame() - heard, 0);
}

DeviceAudioOutput::Underruns DeviceAudioOutput::underruns() const
{
    Underruns counts;
    counts.missingDecodedData = m_graph ? m_graph->underrunCount() : 0;
    if (m_renderer) {
        const RenderAheadThread::Figures figures = m_renderer->figures();
        counts.ringDryRuns = figures.dryRuns;
        counts.ringDryFrames = figures.dryFrames;
    }
    counts.serverUnderflows = m_serverUnderflows.load(std::memory_order_relaxed);
    counts.rewrites = m_rewrites.load(std::memory_order_relaxed);
    counts.rewritesMissed = m_rewritesMissed.load(std::memory_order_relaxed);
    return counts;
}

RenderAheadThread::Figures DeviceAudioOutput::renderFigures() const
{
    return m_renderer ? m_renderer->figures() : RenderAheadThread::Figures{};
}

RealTimePriority::Grant DeviceAudioOutput::renderPriority() const
{
    return m_renderer ? m_renderer->grant() : RealTimePriority::Grant::normal;
}

void DeviceAudioOutput::setDevice(const QString& uniqueId)
{
    if (uniqueId == m_device) {
        return;
    }
    m_device = uniqueId;
    place();
}

// Puts the graph where it belongs now: on the chosen sink when it exists, else on the server's
// default, else on the null device. Called at start and after every event that may change the
// answer; it does nothing when the graph is already there.
void DeviceAudioOutput::place()
{
    if (!m_running || !m_graph) {
        return;
    }
    if (!ensureConnection(false)) {
        closeStream();
        runOnNullDevice(QStringLiteral("No sound server is reachable"));
        return;
    }
    if (!m_sinks.known) {
        // The connection's first reading of the sinks is on its way; it places the graph.
        return;
    }
    const QString target = chooseSink();
    if (target.isEmpty()) {
        closeStream();
        runOnNullDevice(QStringLiteral("No output device is available"));
        return;
    }
    if (m_stream && streamDevice().isEmpty()) {
        // Failed or killed, and its own report has not arrived yet.
        closeStream();
    }
    if (!m_stream) {
        leaveNullDevice();
        if (const std::optional<QString> failure = openStream(target)) {
            runOnNullDevice(QStringLiteral("The output device could not be opened (%1)").arg(*failure));
            return;
        }
        if (m_graph->isAtRest()) {
            schedulePauseAtRest();
        }
    } else if (m_movingTo.value_or(streamDevice()) != target) {
        moveStream(target);
    }
    showStreamDevice();
}

bool DeviceAudioOutput::ensureConnection(bool waitForServer)
{
    if (m_connection && m_connection->isReady()) {
        return true;
    }
    if (!waitForServer) {
        return false;
    }
    if (!m_connection || m_connection->state() == PulseConnection::State::failed) {
        openConnection();
    }
    return m_connection->waitUntilReady();
}

void DeviceAudioOutput::openConnection()
{
    m_connection.reset();
    const std::uint64_t serial = ++m_connectionSerial;
    m_connection = std::make_unique<PulseConnection>(m_options.serverAddress);
    const QPointer<DeviceAudioOutput> owner(this);
    m_sinks = {};
    m_sinkReader = std::make_shared<SinkListReader>([owner, serial](SinkListReader::Reading reading) {
        postTo(owner, [serial, reading = std::move(reading)](DeviceAudioOutput& output) { output.handleSinksRead(serial, reading); });
    });
    PulseConnection* connection = m_connection.get();
    m_connection->setStateHandler([owner, serial, connection, reader = m_sinkReader](PulseConnection::State state) {
        if (state == PulseConnection::State::ready) {
            reader->read(*connection);
            postTo(owner, [serial](DeviceAudioOutput& output) { output.handleConnectionReady(serial); });
        } else if (state == PulseConnection::State::failed) {
            postTo(owner, [serial](DeviceAudioOutput& output) { output.handleConnectionLost(serial); });
        }
    });
    // The sinks and the default are read again on the connection thread at every change, and the
    // reading is handed to the main thread, which never waits for the server.
    m_connection->setEventHandler(
        [connection, reader = m_sinkReader](pa_subscription_event_type_t, std::uint32_t) { reader->read(*connection); },
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER));
    m_connection->open();
}

QString DeviceAudioOutput::chooseSink() const
{
    if (!m_device.isEmpty() && m_sinks.sinks.contains(m_device)) {
        return m_device;
    }
    return m_sinks.sinks.contains(m_sinks.defaultSink) ? m_sinks.defaultSink : QString();
}

// At start the graph is placed before start() returns: the first reading is waited for (as long as
// the connection's bounded wait at most). Every later reading arrives by itself.
void DeviceAudioOutput::readSinksNow()
{
    if (SinkListReader::Reading reading = SinkListReader::readNow(*m_connection); reading.known) {
        m_sinks = std::move(reading);
    }
}

void DeviceAudioOutput::handleSinksRead(std::uint64_t connection, SinkListReader::Reading reading)
{
    if (connection != m_connectionSerial) {
        return;
    }
    m_sinks = std::move(reading);
    place();
}

std::optional<QString> DeviceAudioOutput::openStream(const QString& sink)
{
    if (!m_renderer) {
        // The ring can reach as far ahead as the deepest queue and the device's own latency, for a
        // change written over the whole queue at once.
        m_renderer = std::make_unique<RenderAheadThread>(*m_graph, m_options.bufferSeconds,
            m_options.realTimePriority ? m_options.realTimePriority : RealTimePriority::shared(),
            m_queueTarget.settings().maximumSeconds + kRewriteReachBeyondQueueSeconds);
    }
    // The ring fills while the stream connects, so the server finds audio waiting.
    m_renderer->start();
    promoteConnectionThread();
    auto context = std::make_unique<StreamContext>();
    context->owner = this;
    context->renderer = m_renderer.get();
    context->underflows = &m_serverUnderflows;
    context->rewrites = &m_rewrites;
    context->rewritesMissed = &m_rewritesMissed;
    context->horizonFrames = m_graph->framesFor(kRewriteHorizonSeconds);
    context->targetFrames.store(m_graph->framesFor(m_queueTarget.seconds()));
    context->crossfadeFrames = m_graph->framesFor(kRewriteCrossfadeSeconds);
    context->played = m_graph->playedTimeline();
    context->history.tagFrom(*m_renderer);
    context->connection = m_connection.get();
    context->mainloopApi = pa_threaded_mainloop_get_api(m_connection->mainloop());
    context->serial = ++m_streamSerial;
    context->sampleRate = m_graph->sampleRate();
    context->level = m_outputLevel;
    context->history.setLevel(m_outputLevel);

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_graph->sampleRate()), 2};
    pa_channel_map channels;
    pa_channel_map_init_stereo(&channels);
    pa_buffer_attr buffer = PulseConnection::serverChosenBuffer();
    buffer.tlength = serverQueueBytes();
    const QByteArray name = m_options.streamName.toUtf8();
    // The chosen device is named; a fall-back goes to whatever the server takes as its default.
    const QByteArray device = sink == m_device ? sink.toUtf8() : QByteArray();
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);

    std::optional<QString> failure;
    {
        PulseConnection::Lock lock(*m_connection);
        pa_stream* stream = pa_stream_new(m_connection->context(), name.constData(), &spec, &channels);
        if (!stream) {
            failure = m_connection->lastErrorText();
        } else {
            pa_stream_set_write_callback(stream, &DeviceAudioOutput::onStreamWrite, context.get());
            pa_stream_set_state_callback(stream, &DeviceAudioOutput::onStreamState, context.get());
            pa_stream_set_moved_callback(stream, &DeviceAudioOutput::onStreamMoved, context.get());
            pa_stream_set_underflow_callback(stream, &DeviceAudioOutput::onStreamUnderflow, context.get());
            pa_stream_set_started_callback(stream, &DeviceAudioOutput::onStreamStarted, context.get());
            context->stream = stream;
            if (pa_stream_connect_playback(stream, device.isEmpty() ? nullptr : device.constData(), &buffer, flags, nullptr, nullptr) < 0
                || !m_connection->waitUntilStreamReady(stream)) {
                failure = m_connection->lastErrorText();
                context->cancelTopUp();
                PulseConnection::releaseStream(stream);
            } else {
                m_stream = stream;
            }
        }
    }
    if (failure) {
        m_renderer->stop();
        return failure;
    }
    m_streamContext = std::move(context);
    return std::nullopt;
}

// The stream's write callback copies from the ring on the connection thread: the server's short
// queue is refilled at real-time priority, as the ring is, so a busy machine holds up neither.
void DeviceAudioOutput::promoteConnectionThread()
{
    if (m_promotedConnection == m_connectionSerial || m_connection->threadId() == 0) {
        return;
    }
    m_promotedConnection = m_connectionSerial;
    const std::shared_ptr<RealTimePriority> priority = m_options.realTimePriority ? m_options.realTimePriority : RealTimePriority::shared();
    m_connectionGrant = priority->promote(m_connection->threadId());
}

void DeviceAudioOutput::closeStream()
{
    if (!m_stream) {
        return;
    }
    Clock::shared().cancel(std::exchange(m_pauseTimer, kNoTimer));
    {
        PulseConnection::Lock lock(*m_connection);
        m_streamContext->cancelTopUp();
        PulseConnection::releaseStream(m_stream);
        m_streamContext->played->ungate();
    }
    m_stream = nullptr;
    m_streamContext.reset();
    m_movingTo.reset();
    m_restHeard = false;
    // Nothing pulls any more: the render thread can go.
    m_renderer->stop();
    if (std::exchange(m_pausedAtRest, false)) {
        m_pacedRenderer->stop();
    }
}

void DeviceAudioOutput::moveStream(const QString& sink)
{
    const QByteArray name = sink.toUtf8();
    // The server's answer comes back as the stream's moved callback (or, for a sink gone meanwhile,
    // as the sink's event); nothing waits for it.
    m_movingTo = sink;
    // Owned by the answer; the stream may be closed before it comes.
    auto* answer = new MoveAnswer{this, m_streamSerial};
    PulseConnection::Lock lock(*m_connection);
    if (pa_operation* operation = pa_context_move_sink_input_by_name(m_connection->context(), pa_stream_get_index(m_stream),
            name.constData(), &DeviceAudioOutput::onMoveDone, answer)) {
        pa_operation_unref(operation);
    } else {
        delete answer;
        m_movingTo.reset();
    }
}

QString DeviceAudioOutput::streamDevice() const
{
    if (!m_stream) {
        return {};
    }
    PulseConnection::Lock lock(*m_connection);
    return PulseConnection::streamDeviceName(m_stream);
}

// While a move is on its way the graph is shown where it was sent; the stream's moved callback
// confirms it.
void DeviceAudioOutput::showStreamDevice()
{
    const QString device = m_movingTo.value_or(streamDevice());
    const QString status = !m_device.isEmpty() && device != m_device
        ? QStringLiteral("The chosen output device is not available; playing on %1").arg(device)
        : QStringLiteral("Playing on %1").arg(device);
    setActive(device, false, status);
}

std::optional<QString> DeviceAudioOutput::deviceProblem() const
{
    if (!m_running) {
        return QStringLiteral("The output is stopped");
    }
    if (m_onNullDevice) {
        return m_nullDeviceReason.isEmpty() ? QStringLiteral("No output device is available") : m_nullDeviceReason;
    }
    if (m_streamContext && !m_pausedAtRest
        && steadyNanos() - m_streamContext->lastRequestNanos.load(std::memory_order_relaxed) > kStalledServerNanos) {
        return QStringLiteral("The sound server is not answering");
    }
    return std::nullopt;
}

void DeviceAudioOutput::runOnNullDevice(const QString& reason)
{
    m_nullDeviceReason = reason;
    if (!m_graph) {
        return;
    }
    pacedRenderer().start();
    setActive({}, true, reason + QStringLiteral("; playing on the null device"));
}

void DeviceAudioOutput::leaveNullDevice()
{
    if (m_pacedRenderer) {
        m_pacedRenderer->stop();
    }
}

PacedRenderThread& DeviceAudioOutput::pacedRenderer()
{
    if (!m_pacedRenderer) {
        m_pacedRenderer = std::make_unique<PacedRenderThread>(*m_graph, PacedRenderThread::kDefaultBlockFrames,
            m_options.realTimePriority ? m_options.realTimePriority : RealTimePriority::shared());
    }
    return *m_pacedRenderer;
}

void DeviceAudioOutput::handleGraphRest(bool atRest)
{
    if (atRest) {
        schedulePauseAtRest();
        return;
    }
    Clock::shared().cancel(std::exchange(m_pauseTimer, kNoTimer));
    const bool restHeard = std::exchange(m_restHeard, false);
    if (m_pausedAtRest) {
        resumeFromRest();
    } else if (m_stream && restHeard) {
        // Everything queued was rendered during the rest: drop it, as a resume would.
        holdWrites();
        m_renderer->stop();
        startAtOnce();
    }
}

// What was rendered before the rest (a song's last second) is still on its way to the device: the
// stream pauses only once it has been heard, so nothing of it waits in the paused stream.
void DeviceAudioOutput::schedulePauseAtRest()
{
    if (!m_stream || m_pausedAtRest || m_pauseTimer != kNoTimer || !m_graph) {
        return;
    }
    const double unheard = std::max(m_graph->secondsFor(latencyFrames()), m_options.bufferSeconds + m_queueTarget.seconds());
    m_restHeard = false;
    m_pauseTimer = Clock::shared().after(unheard, [this] {
        m_restHeard = true;
        m_pauseTimer = Clock::shared().after(kPauseAfterHeardSeconds, [this] {
            m_pauseTimer = kNoTimer;
            pauseAtRest();
        }, this);
    }, this);
}

// The server keeps the silence it holds and asks for nothing more; the ring's silence is left
// unplayed, and the paced renderer takes the time line on from where the ring left it.
void DeviceAudioOutput::pauseAtRest()
{
    if (!m_stream || m_pausedAtRest || !m_graph || !m_graph->isAtRest()) {
        return;
    }
    m_pausedLatencyFrames = latencyFrames();
    holdWrites();
    {
        PulseConnection::Lock lock(*m_connection);
        runOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    }
    m_renderer->stop();
    m_pausedAtRest = true;
    pacedRenderer().start(m_graph->secondsFor(m_renderer->bufferedFrames()));
}

// Called before the play that ends the rest reaches the audio thread: the ring is rendered afresh
// from the present frame, so the play's first frame goes to the device.
void DeviceAudioOutput::resumeFromRest()
{
    m_pausedAtRest = false;
    m_pacedRenderer->stop();
    startAtOnce();
}

// The write callbacks answer nothing until startAtOnce(), so the ring can be renewed.
void DeviceAudioOutput::holdWrites()
{
    PulseConnection::Lock lock(*m_connection);
    m_streamContext->pausedAtRest = true;
    m_streamContext->cancelTopUp();
    m_streamContext->played->ungate();
}

// What the server holds was rendered during the rest: it is dropped, the ring is rendered afresh from
// the present frame, as far ahead as the first write needs, and its first frame is played as soon as
// it is written, not after a full buffer. What the server asked for meanwhile is answered from the
// top-up timer. The stream stays paused until that first write: an emptied stream that plays would
// tell of an underflow.
void DeviceAudioOutput::startAtOnce()
{
    const std::int64_t firstFrames = startAtOnceFrames();
    m_renderer->start();
    renderAheadOncePlaying(firstFrames);
    PulseConnection::Lock lock(*m_connection);
    runOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    runOperation(pa_stream_flush(m_stream, nullptr, nullptr));
    m_streamContext->history.markFlushed();
    m_streamContext->lastRequestNanos.store(steadyNanos(), std::memory_order_relaxed);
    m_streamContext->pausedAtRest = false;
    m_streamContext->playing = false;
    m_streamContext->startingAtOnce = true;
    m_streamContext->startAtOnceFrames = firstFrames;
    m_streamContext->rewriting = false;
    m_streamContext->publishFlushSkip();
    m_streamContext->publishHeardFrame(m_renderer->pulledPosition());
    m_streamContext->scheduleTopUp();
}

void DeviceAudioOutput::hearChangesNow()
{
    if (!m_stream || !m_streamContext || m_pausedAtRest || !m_graph || !m_renderer) {
        return;
    }
    PulseConnection::Lock lock(*m_connection);
    StreamContext& context = *m_streamContext;
    if (context.pausedAtRest || context.startingAtOnce || !context.playing) {
        return;
    }
    // A block the render thread had begun may still be rendered without the change.
    context.rewriteFromFrame = m_graph->currentFrame() + m_renderer->blockFrames();
    context.rewriting = true;
    context.scheduleTopUp();
}

void DeviceAudioOutput::setOutputLevel(float level)
{
    if (level == m_outputLevel) {
        return;
    }
    m_outputLevel = level;
    if (!m_stream || !m_streamContext) {
        return;
    }
    PulseConnection::Lock lock(*m_connection);
    m_streamContext->level = level;
    m_streamContext->levelChanged = true;
    m_streamContext->scheduleTopUp();
}

void DeviceAudioOutput::handleQueueShortfall(std::uint64_t stream)
{
    if (!m_stream || stream != m_streamSerial) {
        return;
    }
    m_streamContext->shortfallPosted.store(false, std::memory_order_relaxed);
    if (!m_queueTarget.noteShortfall(Clock::shared().monotonicSeconds())) {
        return;
    }
    applyServerQueueTarget();
    scheduleQueueEasing();
}

// The server is asked for the new target as it plays; nothing waits for its answer.
void DeviceAudioOutput::applyServerQueueTarget()
{
    if (!m_stream) {
        return;
    }
    pa_buffer_attr buffer = PulseConnection::serverChosenBuffer();
    buffer.tlength = serverQueueBytes();
    m_streamContext->targetFrames.store(m_graph->framesFor(m_queueTarget.seconds()));
    PulseConnection::Lock lock(*m_connection);
    runOperation(pa_stream_set_buffer_attr(m_stream, &buffer, nullptr, nullptr));
}

void DeviceAudioOutput::scheduleQueueEasing()
{
    Clock::shared().cancel(std::exchange(m_easeTimer, kNoTimer));
    const double due = m_queueTarget.nextEaseAt();
    if (due < 0.0 || !m_running) {
        return;
    }
    m_easeTimer = Clock::shared().after(due - Clock::shared().monotonicSeconds(), [this] {
        m_easeTimer = kNoTimer;
        if (m_queueTarget.easeIfCalm(Clock::shared().monotonicSeconds())) {
            applyServerQueueTarget();
        }
        scheduleQueueEasing();
    }, this);
}

std::uint32_t DeviceAudioOutput::serverQueueBytes() const
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_graph ? m_graph->sampleRate() : 48000), 2};
    return std::uint32_t(pa_usec_to_bytes(pa_usec_t(std::max(0.005, m_queueTarget.seconds()) * 1e6), &spec));
}

void DeviceAudioOutput::setActive(const QString& device, bool onNullDevice, const QString& status)
{
    m_statusText = status;
    if (device == m_activeDevice && onNullDevice == m_onNullDevice) {
        return;
    }
    m_activeDevice = device;
    m_onNullDevice = onNullDevice;
    emit activeDeviceChanged(m_activeDevice);
}

void DeviceAudioOutput::scheduleReconnect()
{
    if (m_reconnectTimer != kNoTimer || !m_running) {
        return;
    }
    m_reconnectTimer = Clock::shared().every(m_options.reconnectSeconds, [this] {
        if (!m_connection || m_connection->state() == PulseConnection::State::failed) {
            openConnection();
        }
    }, this);
}

void DeviceAudioOutput::handleConnectionReady(std::uint64_t connection)
{
    if (connection != m_connectionSerial) {
        return;
    }
    Clock::shared().cancel(std::exchange(m_reconnectTimer, kNoTimer));
    place();
}

void DeviceAudioOutput::handleConnectionLost(std::uint64_t connection)
{
    if (connection != m_connectionSerial || !m_connection) {
        return;
    }
    const QString reason = m_connection->errorText();
    closeStream();
    m_connection.reset();
    if (m_running) {
        runOnNullDevice(QStringLiteral("The sound server was lost (%1)").arg(reason));
        scheduleReconnect();
    }
}

void DeviceAudioOutput::handleStreamEnded(std::uint64_t stream)
{
    if (!m_stream || stream != m_streamSerial) {
        return;
    }
    closeStream();
    place();
}

void DeviceAudioOutput::handleStreamMoved(std::uint64_t stream)
{
    if (m_stream && stream == m_streamSerial) {
        m_movingTo.reset();
        showStreamDevice();
    }
}

// The server asks for `bytes` more audio: as much of it as planWrite() chooses is copied from the
// ring straight into the server's own buffer (begin_write), and a request answered in part is
// finished from the top-up timer. Then the frame being heard is worked out from the server's
// latency, for latencyFrames().
void DeviceAudioOutput::onStreamWrite(pa_stream* stream, std::size_t bytes, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    context->lastRequestNanos.store(steadyNanos(), std::memory_order_relaxed);
    if (context->pausedAtRest) {
        return;
    }
    if (context->levelChanged) {
        rewriteLevel(stream, *context);
    }
    if (context->startingAtOnce) {
        startAtOnce(stream, bytes / kFrameBytes, *context);
        return;
    }
    if (context->rewriting) {
        rewriteQueued(stream, *context);
        return;
    }
    const WritePlan plan = planWrite(stream, bytes / kFrameBytes, *context);
    const bool written = writeFrames(stream, context->history, plan.leadInFrames, writeSilence)
        && writeFrames(stream, context->history, plan.frames, [context](float* data, std::size_t frames) {
               context->renderer->pull(data, int(frames));
           });
    if (!written) {
        return;
    }
    if (plan.leadInFrames + plan.frames < bytes / kFrameBytes) {
        context->scheduleTopUp();
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
        const auto reported = std::int64_t(latency * pa_usec_t(context->sampleRate) / PA_USEC_PER_SEC) * (negative ? -1 : 1);
        const std::int64_t sinceStart = context->queuedSinceStart();
        context->publishHeardFrame(context->renderer->pulledPosition() - std::max(reported, sinceStart));
        if (context->playing && sinceStart == 0
            && reported < context->targetFrames.load(std::memory_order_relaxed) / kRunningLowShare) {
            context->tellShortfall();
        }
    }
}

// After a stall of the whole machine the server asks at once for everything it played meanwhile,
// while the render thread is still catching up. As long as enough audio is queued ahead of the
// device, only what the ring has goes out and the rest follows from a timer a few milliseconds
// later; the ring's silence fills a request only when the device would otherwise run out.
// While the server waits for a full buffer before it plays (a new stream, or after an underflow)
// nothing is consumed and no further request would come: the missing part goes ahead of the audio
// as silence, which delays the start and cuts nothing.
DeviceAudioOutput::WritePlan DeviceAudioOutput::planWrite(pa_stream* stream, std::size_t requested, const StreamContext& context)
{
    const auto rendered = std::size_t(std::max<std::int64_t>(context.renderer->bufferedFrames(), 0));
    if (rendered >= requested) {
        return {0, requested};
    }
    if (!context.playing) {
        return {requested - rendered, rendered};
    }
    // The audio queued ahead of the device (the stream's buffer and what the device took in),
    // interpolated to now: after a stall it is what remains of it.
    pa_usec_t queuedMicroseconds = 0;
    int negative = 0;
    const pa_buffer_attr* buffer = pa_stream_get_buffer_attr(stream);
    if (!buffer) {
        return {0, requested};
    }
    const bool knowsLatency = pa_stream_get_latency(stream, &queuedMicroseconds, &negative) == 0 && !negative;
    const auto reported = knowsLatency ? std::int64_t(queuedMicroseconds * pa_usec_t(context.sampleRate) / PA_USEC_PER_SEC) : 0;
    const auto queued = std::size_t(std::max({reported, context.queuedSinceStart(), std::int64_t(0)}));
    const std::size_t safety = std::min(std::size_t(kServerSafetySeconds * context.sampleRate), std::size_t(buffer->tlength / kFrameBytes / 2));
    return {0, queued + rendered >= safety ? rendered : requested};
}

// The first audio after a start at once: written once the ring holds what the sink takes at once and
// a margin (startAtOnceFrames()), then the stream is resumed and played without waiting for the rest
// of the buffer. The server asks for that rest as it plays.
//
// A resumed stream is mixed in at once over what the sink had rendered ahead, and the start of that
// stretch went missing on the sink's monitor when a short ring's audio came first in it. So the
// first write's beginning covers the server's target and the sink's latency (up to
// kFirstWriteMostSeconds) with what the ring rendered before the play reached the graph (its depth,
// the rest's silence) and silence ahead of it.
void DeviceAudioOutput::startAtOnce(pa_stream* stream, std::size_t requested, StreamContext& context)
{
    RenderAheadThread& renderer = *context.renderer;
    if (renderer.bufferedFrames() < context.startAtOnceFrames) {
        context.scheduleTopUp();
        return;
    }
    const auto frames = std::size_t(renderer.bufferedFrames());
    const auto beforePlay = std::size_t(renderer.depthFrames());
    const std::size_t leadIn = std::max(firstWriteFrames(stream, context.sampleRate), beforePlay) - beforePlay;
    const bool written = writeFrames(stream, context.history, leadIn, writeSilence)
        && writeFrames(stream, context.history, frames, [&renderer](float* data, std::size_t count) { renderer.pull(data, int(count)); });
    if (!written) {
        return;
    }
    runOperation(pa_stream_cork(stream, 0, nullptr, nullptr));
    runOperation(pa_stream_trigger(stream, nullptr, nullptr));
    context.markStarted(stream);
    context.startingAtOnce = false;
    renderer.renderAhead(0);
    context.playing = true;
    context.publishHeardFrame(renderer.pulledPosition() - std::int64_t(frames + leadIn));
    if (frames < requested) {
        context.scheduleTopUp();
    }
}

// What the server still holds (frames), and the write index from which it may be written over: a
// horizon past what is heard, and never before what the history still has.
DeviceAudioOutput::QueuedSeam DeviceAudioOutput::writeOverFrom(pa_stream* stream, const StreamContext& context)
{
    pa_usec_t latencyMicroseconds = 0;
    int negative = 0;
    const bool knowsLatency = pa_stream_get_latency(stream, &latencyMicroseconds, &negative) == 0 && !negative;
    const auto queued = knowsLatency ? std::int64_t(latencyMicroseconds * pa_usec_t(context.sampleRate) / PA_USEC_PER_SEC) : 0;
    const DeviceOutputWriteHistory& history = context.history;
    return {queued, std::max(history.writeIndex() - queued + context.horizonFrames, history.validFrom())};
}

// A change made in the graph is written over what the server holds: from a short horizon ahead of
// what is heard now, the old audio (kept in the history) fades out while the graph's audio from
// the change on fades in, and the new audio goes on to where the old ended, so the server's queue
// keeps its depth. The render thread is asked to render that far ahead first; until it has,
// nothing is written (the server still holds plenty). A queue that has meanwhile played down to
// the horizon (a stalled render thread) simply goes on with the new audio.
void DeviceAudioOutput::rewriteQueued(pa_stream* stream, StreamContext& context)
{
    RenderAheadThread& renderer = *context.renderer;
    if (!renderer.discardBefore(context.rewriteFromFrame)) {
        context.scheduleTopUp();
        return;
    }
    DeviceOutputWriteHistory& history = context.history;
    const auto [queued, seam] = writeOverFrom(stream, context);
    const std::int64_t replaced = history.writeIndex() - seam;
    if (replaced <= context.crossfadeFrames) {
        context.publishRewriteSkip(history.writeIndex());
        context.rewriting = false;
        renderer.renderAhead(0);
        context.rewritesMissed->fetch_add(1, std::memory_order_relaxed);
        context.scheduleTopUp();
        return;
    }
    if (renderer.bufferedFrames() < replaced) {
        renderer.renderAhead(replaced + renderer.blockFrames());
        context.scheduleTopUp();
        return;
    }
    context.rewriting = false;
    renderer.renderAhead(0);
    // Crossfaded frame by frame across however many pieces the server's buffer comes in.
    history.crossfadeFromWritten(context.crossfadeFrames);
    const auto fill = [&renderer](float* data, std::size_t frames) { renderer.pull(data, int(frames)); };
    const auto frames = std::size_t(renderer.bufferedFrames());
    context.publishRewriteSkip(seam);
    if (!writeFrames(stream, history, frames, fill, -replaced)) {
        return;
    }
    context.rewrites->fetch_add(1, std::memory_order_relaxed);
    context.publishHeardFrame(renderer.pulledPosition() - std::int64_t(frames) - (queued - replaced));
}

// The output level changed: what the server holds beyond the horizon goes out again, from the
// audio as the graph rendered it, at the new level, crossfaded from what was written there. The
// write index ends where it was, so the queue keeps its depth and the program skips nothing. A
// stream not playing takes the level from its next frame; a queue already down to the horizon (or
// about to be written over by a change) ramps to it over the crossfade's length.
void DeviceAudioOutput::rewriteLevel(pa_stream* stream, StreamContext& context)
{
    context.levelChanged = false;
    DeviceOutputWriteHistory& history = context.history;
    if (!context.playing || context.startingAtOnce) {
        history.setLevel(context.level);
        return;
    }
    const auto [queued, seam] = writeOverFrom(stream, context);
    const std::int64_t replaced = history.writeIndex() - seam;
    if (context.rewriting || replaced <= context.crossfadeFrames) {
        history.setLevel(context.level, context.crossfadeFrames);
        return;
    }
    history.setLevel(context.level);
    history.crossfadeFromWritten(context.crossfadeFrames);
    std::int64_t next = seam;
    const auto fill = [&history, &next](float* data, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i, ++next) {
            const float* rendered = history.renderedAt(next);
            data[2 * i] = rendered[0];
            data[2 * i + 1] = rendered[1];
        }
    };
    history.setSameGraphFrames(true);
    writeFrames(stream, history, std::size_t(replaced), fill, -replaced);
    history.setSameGraphFrames(false);
}

// A resumed stream is mixed in over everything the sink had rendered ahead: the sink takes up to its
// configured latency of it in one go. A first write shorter than that is gone at once, the server
// tells of an underflow and waits for a full buffer again, and the start breaks off into silence. So
// a start at once renders that much and a margin before its first write (the ring reaches that far,
// rendered in a few milliseconds); players whose audio is decoded sound at once from it.
// The play that ends a rest reaches the graph only once the rest's watchers, this output among them,
// have been told: rendered ahead at once, the first write would hold the rest's silence, and the play
// would be heard that much later. So the ring renders ahead once the call that made the play is
// over; until then it holds its depth, as always.
void DeviceAudioOutput::renderAheadOncePlaying(std::int64_t frames)
{
    runOnMainThread([owner = QPointer<DeviceAudioOutput>(this), stream = m_streamSerial, frames] {
        if (!owner || !owner->m_stream || owner->m_streamSerial != stream) {
            return;
        }
        PulseConnection::Lock lock(*owner->m_connection);
        if (owner->m_streamContext->startingAtOnce) {
            owner->m_renderer->renderAheadNow(frames);
        }
    });
}

std::int64_t DeviceAudioOutput::startAtOnceFrames() const
{
    // Before the server's first timing figures, the share of the queue the sink was asked to keep.
    double sinkSeconds = m_queueTarget.seconds() / 2;
    {
        PulseConnection::Lock lock(*m_connection);
        // Not the sink's present latency: an idle sink renders far ahead, and rewinds all of that.
        if (const pa_timing_info* timing = pa_stream_get_timing_info(m_stream); timing && timing->configured_sink_usec > 0) {
            sinkSeconds = double(timing->configured_sink_usec) / PA_USEC_PER_SEC;
        }
    }
    return std::clamp(m_graph->framesFor(sinkSeconds + kStartAtOnceMarginSeconds), m_renderer->depthFrames(), m_renderer->mostAheadFrames());
}

std::size_t DeviceAudioOutput::firstWriteFrames(pa_stream* stream, int sampleRate)
{
    const pa_buffer_attr* buffer = pa_stream_get_buffer_attr(stream);
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    const std::size_t sinkFrames = timing ? std::size_t(timing->sink_usec * pa_usec_t(sampleRate) / PA_USEC_PER_SEC) : 0;
    const std::size_t most = std::size_t(kFirstWriteMostSeconds * sampleRate);
    return std::min((buffer ? buffer->tlength / kFrameBytes : 0) + sinkFrames, most);
}

void DeviceAudioOutput::onTopUpDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    if (context->levelChanged && !context->pausedAtRest) {
        rewriteLevel(context->stream, *context);
    }
    const std::size_t writable = pa_stream_writable_size(context->stream);
    if (writable != std::size_t(-1) && writable >= kFrameBytes) {
        onStreamWrite(context->stream, writable, context);
    } else if (context->startingAtOnce) {
        context->scheduleTopUp();
    }
}

void DeviceAudioOutput::onStreamState(pa_stream* stream, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    context->connection->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        postTo(context->owner, [serial = context->serial](DeviceAudioOutput& output) { output.handleStreamEnded(serial); });
    }
}

void DeviceAudioOutput::onStreamUnderflow(pa_stream*, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    context->playing = false;
    // Everything queued has played.
    context->history.markFlushed();
    context->underflows->fetch_add(1, std::memory_order_relaxed);
    context->tellShortfall();
}

void DeviceAudioOutput::onStreamStarted(pa_stream* stream, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    context->playing = true;
    context->markStarted(stream);
}

// The move's answer: a move to the sink the stream is on already gives no moved callback, and a
// refused one none either, so the answer itself settles where the stream is.
void DeviceAudioOutput::onMoveDone(pa_context*, int, void* userdata)
{
    const std::unique_ptr<MoveAnswer> answer(static_cast<MoveAnswer*>(userdata));
    postTo(answer->owner, [serial = answer->stream](DeviceAudioOutput& output) { output.handleStreamMoved(serial); });
}

void DeviceAudioOutput::onStreamMoved(pa_stream*, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    postTo(context->owner, [serial = context->serial](DeviceAudioOutput& output) { output.handleStreamMoved(serial); });
}

} // namespace kestovane
