/*
 * Records from a PulseAudio source and passes float blocks to a handler. start() connects a stream
 * and gives its callbacks a context; blocks are then delivered on the capture thread, while a move
 * or an end is posted to the main thread, which updates the object and emits its signals. Each
 * start takes a new serial, so events left over from an earlier stream are recognised and ignored.
 * The callbacks hold the context's bare address, so the stream has to be released before the
 * context.
 */
#include "platform/audio/AudioCaptureStream.h"

#include "platform/audio/PulseConnection.h"
#include "platform/foundation/SerialQueue.h"

#include <pulse/stream.h>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kestovane {

// What the stream's callbacks need, on the capture thread.
struct AudioCaptureStream::CaptureContext {
    QPointer<AudioCaptureStream> owner;
    PulseConnection* connection = nullptr;
    BlockHandler handler;
    int channels = 2;
    int sampleRate = 0;
    std::uint64_t serial = 0;
    bool holdAfterMove = false;
    // Position of the next block in frames, counting also those that were not delivered.
    std::int64_t frames = 0;
    double lastTimestamp = 0.0;
    // Set on the capture thread when the stream moved, cleared by acceptSource().
    std::atomic<bool> held{false};
};

namespace {
// The owner is tested when the task runs, not when it is posted, so a task still queued when the
// owner is destroyed does nothing.
template <typename Handler>
void postTo(const QPointer<AudioCaptureStream>& owner, Handler handler)
{
    runOnMainThread([owner, handler = std::move(handler)] {
        if (owner) {
            handler(*owner);
        }
    });
}
} // namespace

AudioCaptureStream::AudioCaptureStream(QObject* parent)
    : AudioCaptureStream(Options{}, parent)
{
}

AudioCaptureStream::AudioCaptureStream(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

// stop() locks the connection, so the connection can be dropped only afterwards.
AudioCaptureStream::~AudioCaptureStream()
{
    stop();
    m_connection.reset();
}

double AudioCaptureStream::monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Blocks the caller until the server has answered. A running recording is stopped first, even if
// the new one then fails. The connection is kept between starts and replaced only when it is
// absent or has failed.
bool AudioCaptureStream::start(const QString& sourceId, BlockHandler handler)
{
    stop();
    m_errorText.clear();
    m_sourceWasMissing = false;
    if (!m_connection || m_connection->state() == PulseConnection::State::failed) {
        m_connection = std::make_unique<PulseConnection>(m_options.serverAddress);
        m_connection->open();
    }
    if (!m_connection->waitUntilReady()) {
        m_errorText = m_connection->unreachableText();
        return false;
    }

    // The stream's format and the context share this clamped count, so onStreamRead() divides
    // bytes by the right frame size; a request for 6 channels records 2.
    const int channels = std::clamp(m_options.channels, 1, 2);
    auto context = std::make_unique<CaptureContext>();
    context->owner = this;
    context->connection = m_connection.get();
    context->handler = std::move(handler);
    context->channels = channels;
    context->sampleRate = m_options.sampleRate;
    context->serial = ++m_serial;
    context->holdAfterMove = m_options.holdAfterMove;
    PulseConnection::Lock lock(*m_connection);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_options.sampleRate), std::uint8_t(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, std::uint8_t(channels), PA_CHANNEL_MAP_DEFAULT);
    pa_stream* stream = pa_stream_new(m_connection->context(), m_options.streamName.toUtf8().constData(), &spec, &map);
    if (!stream) {
        m_errorText = m_connection->lastErrorText();
        return false;
    }
    pa_stream_set_read_callback(stream, &AudioCaptureStream::onStreamRead, context.get());
    pa_stream_set_state_callback(stream, &AudioCaptureStream::onStreamState, context.get());
    pa_stream_set_moved_callback(stream, &AudioCaptureStream::onStreamMoved, context.get());

    // A microphone takes fragments of 20-50 ms and leaves the source's latency as it is: forced down
    // to a short fragment, the server handed a stalled process its backlog in bursts of a second
    // and more, and what arrives late is the owner's to keep. A recording that forces the source's
    // latency (a sink's monitor, heard as the sink plays) keeps the short blocks it asks for: a
    // longer monitor fragment lets the sink render further ahead, over which a stream resumed at
    // once is mixed in.
    pa_buffer_attr buffer = PulseConnection::serverChosenBuffer();
    // With a requested block below the 20 ms minimum, say 10 ms, an ordinary recording gets 20 ms
    // and one that adjusts the latency keeps 10 ms. At 48,000 Hz stereo, 20 ms is 960 frames of 8
    // bytes, or 7,680 bytes.
    const double fragmentSeconds = m_options.adjustSourceLatency
        ? std::max(0.001, m_options.blockSeconds)
        : std::clamp(m_options.blockSeconds, kMinimumBlockSeconds, kMaximumBlockSeconds);
    buffer.fragsize = std::uint32_t(pa_usec_to_bytes(pa_usec_t(fragmentSeconds * 1e6), &spec));

    const QByteArray source = sourceId.toUtf8();
    // These flags keep timing data current on the client, which onStreamRead() needs for its
    // latency correction.
    const auto timing = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    const auto flags = m_options.adjustSourceLatency ? pa_stream_flags_t(timing | PA_STREAM_ADJUST_LATENCY) : timing;
    // A null name lets the server choose its default source.
    if (pa_stream_connect_record(stream, source.isEmpty() ? nullptr : source.constData(), &buffer, flags) < 0
        || !m_connection->waitUntilStreamReady(stream)) {
        m_errorText = QStringLiteral("The input device could not be opened (%1)").arg(m_connection->lastErrorText());
        m_sourceWasMissing = !source.isEmpty() && m_connection->lastErrorWasNoSuchEntity();
        // The local context is freed on return, so the stream that points to it must go first.
        PulseConnection::releaseStream(stream);
        return false;
    }
    m_stream = stream;
    m_context = std::move(context);
    // The name the server reports, which differs from the requested id when that was empty;
    // handleMoved() compares against it.
    m_sourceId = PulseConnection::streamDeviceName(stream);
    return true;
}

void AudioCaptureStream::stop()
{
    if (!m_stream) {
        return;
    }
    {
        PulseConnection::Lock lock(*m_connection);
        PulseConnection::releaseStream(m_stream);
    }
    m_stream = nullptr;
    m_context.reset();
}

// Lets blocks through again after a move. The release store pairs with the acquire load in
// onStreamRead().
void AudioCaptureStream::acceptSource()
{
    if (m_context) {
        m_context->held.store(false, std::memory_order_release);
    }
}

QString AudioCaptureStream::streamSource() const
{
    PulseConnection::Lock lock(*m_connection);
    return PulseConnection::streamDeviceName(m_stream);
}

// Stops before emitting, so a slot may call start() at once. An event with an old serial, or one
// that arrives after stop(), is dropped.
void AudioCaptureStream::handleEnded(std::uint64_t serial, const QString& reason)
{
    if (!m_stream || serial != m_serial) {
        return;
    }
    stop();
    m_errorText = reason;
    emit stopped(reason);
}

void AudioCaptureStream::handleMoved(std::uint64_t serial)
{
    if (!m_stream || serial != m_serial) {
        return;
    }
    const QString source = streamSource();
    // A stream moved from A to B and back before this runs is still on A: the hold is lifted and
    // no signal is sent. Otherwise a held stream stays silent until acceptSource().
    if (source == m_sourceId) {
        acceptSource();
        return;
    }
    m_sourceId = source;
    emit sourceChanged(source);
}

// The capture path: hands every fragment the server has ready to the handler, straight from the
// server's buffer.
void AudioCaptureStream::onStreamRead(pa_stream* stream, std::size_t, void* userdata)
{
    auto* context = static_cast<CaptureContext*>(userdata);
    const std::size_t frameBytes = std::size_t(context->channels) * sizeof(float);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means nothing is buffered, and then there is nothing to drop. Null data with
        // a size is a gap in the recording, which still has to be counted and dropped below.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        const auto frames = std::int64_t(bytes / frameBytes);
        if (data && frames > 0 && !context->held.load(std::memory_order_acquire)) {
            double timestamp = monotonicSeconds();
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                // Moves the time of arrival back to the time of capture: at 100.000 s with a
                // latency of 20,000 µs the block is stamped 99.980. A negative latency moves it
                // forward.
                timestamp += (negative ? 1.0 : -1.0) * double(latency) / 1e6;
            }
            // Latency estimates fluctuate, so a block is never stamped earlier than the one before
            // it.
            timestamp = std::max(timestamp, context->lastTimestamp);
            context->lastTimestamp = timestamp;
            context->handler(Block{static_cast<const float*>(data), int(frames), context->channels, context->sampleRate,
                context->frames, timestamp});
        }
        // Held blocks and gaps count too, so the next block delivered shows by its position how
        // much was skipped.
        context->frames += frames;
        // Ends the life of the sample pointer, so the handler must have copied whatever it keeps.
        pa_stream_drop(stream);
    }
}

void AudioCaptureStream::onStreamState(pa_stream* stream, void* userdata)
{
    auto* context = static_cast<CaptureContext*>(userdata);
    // Wakes a thread waiting on the connection so that it can look at the new state.
    context->connection->signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        const QString reason = QStringLiteral("The recording ended (%1)").arg(context->connection->lastErrorText());
        // A failure while start() is still connecting is posted as well, but handleEnded() finds
        // no stream in place and ignores it.
        postTo(context->owner, [serial = context->serial, reason](AudioCaptureStream& capture) { capture.handleEnded(serial, reason); });
    }
}

void AudioCaptureStream::onStreamMoved(pa_stream*, void* userdata)
{
    auto* context = static_cast<CaptureContext*>(userdata);
    // The moved message comes before any block of the new source on the same connection.
    if (context->holdAfterMove) {
        // Set here and not in handleMoved(), because blocks of the new source could be delivered
        // before the main thread gets to run.
        context->held.store(true, std::memory_order_release);
    }
    postTo(context->owner, [serial = context->serial](AudioCaptureStream& capture) { capture.handleMoved(serial); });
}

} // namespace kestovane
