#include "platform/audio/DeviceAudioOutput.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PacedRenderThread.h"
#include "platform/audio/PulseConnection.h"
#include "platform/foundation/SerialQueue.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kestovane {

namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// Audio the server must still hold for a request to be answered only in part: this long, or half
// a shorter queue, and never less than two of its requests.
constexpr double kServerSafetySeconds = 0.05;
// How soon the rest of a request answered in part is written.
constexpr pa_usec_t kTopUpRetryMicroseconds = 5000;
// At a start at once, the share of the ring rendered before the first audio goes out.
constexpr double kStartAtOnceDepthShare = 0.75;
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

// Writes `frames` frames into the stream's own buffer, as `fill` provides them.
template <typename Fill>
bool writeFrames(pa_stream* stream, std::size_t frames, const Fill& fill)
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
        fill(static_cast<float*>(data), count);
        pa_stream_write(stream, data, count * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        frames -= count;
    }
    return true;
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

// What a stream's callbacks need, on the connection thread. Owned by the output for as long as
// the stream exists.
struct DeviceAudioOutput::StreamContext {
    QPointer<DeviceAudioOutput> owner;
    RenderAheadThread* renderer;
    std::atomic<std::int64_t>* underflows;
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
    // The first audio goes out as soon as the ring has a share of its depth, and the server is told
    // to play it without waiting for a full buffer.
    bool startingAtOnce = false;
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
    place();
}

void DeviceAudioOutput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    Clock::shared().cancel(std::exchange(m_reconnectTimer, kNoTimer));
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
    } else if (streamDevice() != target) {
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
    m_connection->setStateHandler([owner, serial](PulseConnection::State state) {
        if (state == PulseConnection::State::ready) {
            postTo(owner, [serial](DeviceAudioOutput& output) { output.handleConnectionReady(serial); });
        } else if (state == PulseConnection::State::failed) {
            postTo(owner, [serial](DeviceAudioOutput& output) { output.handleConnectionLost(serial); });
        }
    });
    // Events come in bursts (a card brings several); one pending handler covers a burst.
    m_connection->setEventHandler(
        [this, owner, serial](pa_subscription_event_type_t, std::uint32_t) {
            if (!m_serverEventPosted.exchange(true)) {
                postTo(owner, [serial](DeviceAudioOutput& output) { output.handleServerEvent(serial); });
            }
        },
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER));
    m_connection->open();
}

QString DeviceAudioOutput::chooseSink()
{
    if (!m_device.isEmpty() && sinkExists(m_device)) {
        return m_device;
    }
    const QString fallback = serverDefaultSink();
    return !fallback.isEmpty() && sinkExists(fallback) ? fallback : QString();
}

bool DeviceAudioOutput::sinkExists(const QString& name)
{
    bool found = false;
    const QByteArray sink = name.toUtf8();
    PulseConnection::Lock lock(*m_connection);
    const auto onInfo = [](pa_context*, const pa_sink_info* info, int endOfList, void* userdata) {
        if (endOfList == 0 && info) {
            *static_cast<bool*>(userdata) = true;
        }
    };
    m_connection->wait(pa_context_get_sink_info_by_name(m_connection->context(), sink.constData(), onInfo, &found));
    return found;
}

QString DeviceAudioOutput::serverDefaultSink()
{
    QString name;
    PulseConnection::Lock lock(*m_connection);
    const auto onInfo = [](pa_context*, const pa_server_info* info, void* userdata) {
        if (info && info->default_sink_name) {
            *static_cast<QString*>(userdata) = QString::fromUtf8(info->default_sink_name);
        }
    };
    m_connection->wait(pa_context_get_server_info(m_connection->context(), onInfo, &name));
    return name;
}

std::optional<QString> DeviceAudioOutput::openStream(const QString& sink)
{
    if (!m_renderer) {
        m_renderer = std::make_unique<RenderAheadThread>(*m_graph, m_options.bufferSeconds,
            m_options.realTimePriority ? m_options.realTimePriority : RealTimePriority::shared());
    }
    // The ring fills while the stream connects, so the server finds audio waiting.
    m_renderer->start();
    promoteConnectionThread();
    auto context = std::make_unique<StreamContext>();
    context->owner = this;
    context->renderer = m_renderer.get();
    context->underflows = &m_serverUnderflows;
    context->connection = m_connection.get();
    context->mainloopApi = pa_threaded_mainloop_get_api(m_connection->mainloop());
    context->serial = ++m_streamSerial;
    context->sampleRate = m_graph->sampleRate();

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_graph->sampleRate()), 2};
    pa_channel_map channels;
    pa_channel_map_init_stereo(&channels);
    pa_buffer_attr buffer = PulseConnection::serverChosenBuffer();
    buffer.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(std::max(0.005, m_options.serverBufferSeconds) * 1e6), &spec));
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
    }
    m_stream = nullptr;
    m_streamContext.reset();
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
    PulseConnection::Lock lock(*m_connection);
    m_connection->wait(pa_context_move_sink_input_by_name(m_connection->context(), pa_stream_get_index(m_stream),
        name.constData(), nullptr, nullptr));
}

QString DeviceAudioOutput::streamDevice() const
{
    if (!m_stream) {
        return {};
    }
    PulseConnection::Lock lock(*m_connection);
    return PulseConnection::streamDeviceName(m_stream);
}

void DeviceAudioOutput::showStreamDevice()
{
    const QString device = streamDevice();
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
        m_renderer->start();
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
    const double unheard = std::max(m_graph->secondsFor(latencyFrames()), m_options.bufferSeconds + m_options.serverBufferSeconds);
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
    m_renderer->start();
    startAtOnce();
}

// The write callbacks answer nothing until startAtOnce(), so the ring can be renewed.
void DeviceAudioOutput::holdWrites()
{
    PulseConnection::Lock lock(*m_connection);
    m_streamContext->pausedAtRest = true;
    m_streamContext->cancelTopUp();
}

// What the server holds was rendered during the rest: it is dropped, and the fresh ring's first
// frame is played as soon as it is written, not after a full buffer. What the server asked for
// meanwhile is answered from the top-up timer. The stream stays paused until that first write:
// an emptied stream that plays would tell of an underflow.
void DeviceAudioOutput::startAtOnce()
{
    PulseConnection::Lock lock(*m_connection);
    runOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    runOperation(pa_stream_flush(m_stream, nullptr, nullptr));
    m_streamContext->pausedAtRest = false;
    m_streamContext->playing = false;
    m_streamContext->startingAtOnce = true;
    m_streamContext->publishHeardFrame(m_renderer->pulledPosition());
    m_streamContext->scheduleTopUp();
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

void DeviceAudioOutput::handleServerEvent(std::uint64_t connection)
{
    m_serverEventPosted.store(false);
    if (connection == m_connectionSerial) {
        place();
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
    if (context->pausedAtRest) {
        return;
    }
    if (context->startingAtOnce) {
        startAtOnce(stream, bytes / kFrameBytes, *context);
        return;
    }
    const WritePlan plan = planWrite(stream, bytes / kFrameBytes, *context);
    const bool written = writeFrames(stream, plan.leadInFrames, [](float* data, std::size_t frames) {
        std::memset(data, 0, frames * kFrameBytes);
    }) && writeFrames(stream, plan.frames, [context](float* data, std::size_t frames) {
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
        const auto frames = std::int64_t(latency * pa_usec_t(context->sampleRate) / PA_USEC_PER_SEC);
        context->publishHeardFrame(context->renderer->pulledPosition() + (negative ? frames : -frames));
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
    if (!buffer || pa_stream_get_latency(stream, &queuedMicroseconds, &negative) != 0) {
        return {0, requested};
    }
    const std::size_t queued = negative ? 0 : std::size_t(queuedMicroseconds * pa_usec_t(context.sampleRate) / PA_USEC_PER_SEC);
    const std::size_t safety = std::max(2 * std::size_t(buffer->minreq / kFrameBytes),
        std::min(std::size_t(kServerSafetySeconds * context.sampleRate), std::size_t(buffer->tlength / kFrameBytes / 2)));
    return {0, queued + rendered >= safety ? rendered : requested};
}

// The first audio after a start at once: written once the ring holds a share of its depth (the
// render thread's lead while the server's queue builds up again), then the stream is resumed and
// played without waiting for the rest of the buffer. The server asks for that rest as it plays.
//
// A resumed stream is mixed in at once over what the sink had rendered ahead, and the start of that
// stretch went missing on the sink's monitor when a short ring's audio came first in it. So the
// first write covers the server's target and the sink's latency (up to kFirstWriteMostSeconds, which
// a long target's ring covered): silence ahead of the ring's audio.
void DeviceAudioOutput::startAtOnce(pa_stream* stream, std::size_t requested, StreamContext& context)
{
    RenderAheadThread& renderer = *context.renderer;
    const auto rendered = std::size_t(std::max<std::int64_t>(renderer.bufferedFrames(), 0));
    if (rendered < std::size_t(double(renderer.depthFrames()) * kStartAtOnceDepthShare)) {
        context.scheduleTopUp();
        return;
    }
    const std::size_t frames = std::min(rendered, requested);
    const std::size_t leadIn = std::max(firstWriteFrames(stream, context.sampleRate), frames) - frames;
    const bool written = writeFrames(stream, leadIn, [](float* data, std::size_t count) { std::memset(data, 0, count * kFrameBytes); })
        && writeFrames(stream, frames, [&renderer](float* data, std::size_t count) { renderer.pull(data, int(count)); });
    if (!written) {
        return;
    }
    runOperation(pa_stream_cork(stream, 0, nullptr, nullptr));
    runOperation(pa_stream_trigger(stream, nullptr, nullptr));
    context.startingAtOnce = false;
    context.playing = true;
    context.publishHeardFrame(renderer.pulledPosition() - std::int64_t(frames + leadIn));
    if (frames < requested) {
        context.scheduleTopUp();
    }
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
    context->underflows->fetch_add(1, std::memory_order_relaxed);
}

void DeviceAudioOutput::onStreamStarted(pa_stream*, void* userdata)
{
    static_cast<StreamContext*>(userdata)->playing = true;
}

void DeviceAudioOutput::onStreamMoved(pa_stream*, void* userdata)
{
    auto* context = static_cast<StreamContext*>(userdata);
    postTo(context->owner, [serial = context->serial](DeviceAudioOutput& output) { output.handleStreamMoved(serial); });
}

} // namespace kestovane
