#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct pa_stream;

namespace kestovane {
class PulseConnection;
}

namespace kestovane::bench {

// The plainest client a sound server has: one playback stream with a fixed target latency whose
// write callback fills every request with a sine at once, at the connection thread's normal
// priority. The yardstick the program output's dropouts are held against.
class PlainPlaybackClient {
public:
    PlainPlaybackClient(const QString& serverAddress, const QString& sink, double targetSeconds);
    ~PlainPlaybackClient();
    PlainPlaybackClient(const PlainPlaybackClient&) = delete;
    PlainPlaybackClient& operator=(const PlainPlaybackClient&) = delete;

    bool isPlaying() const { return m_stream != nullptr; }
    // The server ran out of this stream's audio.
    std::int64_t underflows() const { return m_underflows.load(); }

private:
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onState(pa_stream* stream, void* self);

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    std::int64_t m_frame = 0;
    std::atomic<std::int64_t> m_underflows{0};
};

} // namespace kestovane::bench
