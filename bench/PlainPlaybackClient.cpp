/*
 * Plays a quiet test tone through its own server connection and counts the underflows reported for
 * it. The constructor sets up connection and stream in order and keeps the stream only if every
 * step succeeds; from then on the callbacks do the work, with `this` as their user data, until the
 * destructor releases the stream.
 */
#include "PlainPlaybackClient.h"

#include "platform/audio/PulseConnection.h"

#include <pulse/stream.h>

#include <cmath>

namespace kestovane::bench {

namespace {
constexpr int kRate = 48000;
}

PlainPlaybackClient::PlainPlaybackClient(const QString& serverAddress, const QString& sink, double targetSeconds)
    : m_connection(std::make_unique<PulseConnection>(serverAddress, QStringLiteral("Plain client")))
{
    if (!m_connection->open() || !m_connection->waitUntilReady()) {
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
    pa_buffer_attr buffer = PulseConnection::serverChosenBuffer();
    // Bytes, not time: 0.02 s gives 20000 µs, 960 frames of 8 bytes, so 7680.
    buffer.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(targetSeconds * 1e6), &spec));
    const QByteArray device = sink.toUtf8();
    PulseConnection::Lock lock(*m_connection);
    pa_stream* stream = pa_stream_new(m_connection->context(), "Plain client", &spec, nullptr);
    if (!stream) {
        return;
    }
    pa_stream_set_write_callback(stream, &PlainPlaybackClient::onWrite, this);
    pa_stream_set_underflow_callback(stream, &PlainPlaybackClient::onUnderflow, this);
    // Set before connecting, so that state changes during the connect already reach signal().
    pa_stream_set_state_callback(stream, &PlainPlaybackClient::onState, this);
    if (pa_stream_connect_playback(stream, device.constData(), &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0
        || !m_connection->waitUntilStreamReady(stream)) {
        PulseConnection::releaseStream(stream);
        return;
    }
    // Stays null after any earlier return, which is how isPlaying() reports a failed start.
    m_stream = stream;
}

PlainPlaybackClient::~PlainPlaybackClient()
{
    if (m_stream) {
        // The lock's scope ends before the member m_connection is destroyed.
        PulseConnection::Lock lock(*m_connection);
        PulseConnection::releaseStream(m_stream);
    }
}

void PlainPlaybackClient::onWrite(pa_stream* stream, std::size_t bytes, void* self)
{
    auto* client = static_cast<PlainPlaybackClient*>(self);
    void* data = nullptr;
    // May change `bytes`, so the frame count is taken afterwards.
    if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) {
        return;
    }
    auto* samples = static_cast<float*>(data);
    const std::size_t frames = bytes / (2 * sizeof(float));
    // m_frame runs on across requests, keeping the sine's phase continuous from one block to the
    // next.
    for (std::size_t i = 0; i < frames; ++i, ++client->m_frame) {
        samples[2 * i] = samples[2 * i + 1] = float(0.1 * std::sin(2 * M_PI * 330.0 * double(client->m_frame) / kRate));
    }
    pa_stream_write(stream, data, frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

void PlainPlaybackClient::onUnderflow(pa_stream*, void* self)
{
    static_cast<PlainPlaybackClient*>(self)->m_underflows.fetch_add(1);
}

void PlainPlaybackClient::onState(pa_stream*, void* self)
{
    static_cast<PlainPlaybackClient*>(self)->m_connection->signal();
}

} // namespace kestovane::bench
