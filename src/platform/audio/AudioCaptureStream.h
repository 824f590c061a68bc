#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct pa_stream;

namespace kestovane {

class PulseConnection;

// Records from a sound-server source (a microphone, a line input, or a sink's monitor) and hands
// each block of interleaved 32-bit float samples to a handler on the capture thread, with the
// block's position in the stream and a monotonic timestamp of its first frame.
//
// The capture thread is the stream's own connection thread. The handler runs there and must
// treat it as a real-time thread: no blocking, no allocation, no Qt objects; it copies what it
// needs into a lock-free buffer of its own. Blocks are as long as the server delivers them, about
// blockSeconds each (held within 20-50 ms).
//
// Timestamps are seconds on monotonicSeconds()'s time line (the steady system clock): the moment
// the block's first frame was captured, by the server's own latency figures (for a monitor: when
// it is heard). They never go backwards. firstFrame counts frames since start(); a gap the server
// reports is counted but not delivered, so firstFrame stays true to time.
//
// Main thread API: start(), stop() and the signals.
class AudioCaptureStream : public QObject {
    Q_OBJECT
public:
    struct Block {
        const float* samples; // interleaved, frames × channels
        int frames;
        int channels;
        int sampleRate;
        std::int64_t firstFrame;
        double timestamp;
    };
    using BlockHandler = std::function<void(const Block& block)>;

    static constexpr double kMinimumBlockSeconds = 0.02;
    static constexpr double kMaximumBlockSeconds = 0.05;

    struct Options {
        int sampleRate = 48000;
        int channels = 2; // 1 or 2; the server converts
        double blockSeconds = 0.01;
        // Whether the server runs the source at about one block's latency: what records a sink's
        // monitor to see what it plays wants it; a microphone does not (see start()).
        bool adjustSourceLatency = true;
        // libpulse's form ("unix:/path/native"); empty for the server the environment names.
        QString serverAddress;
        // The name the server's mixer shows for the stream.
        QString streamName = QStringLiteral("Capture");
        // When the server moves the stream to another source (the one recorded went away), its
        // blocks are dropped until the owner has looked at the new source and called
        // acceptSource(): a move may land on a sink's monitor, which is no microphone.
        bool holdAfterMove = false;
    };

    explicit AudioCaptureStream(QObject* parent = nullptr);
    explicit AudioCaptureStream(Options options, QObject* parent = nullptr);
    ~AudioCaptureStream() override;

    // Connects and starts recording from the source with this unique id (empty: the server's
    // default source). Returns once the stream runs, or false with errorText() when it cannot
    // (no server, no such source); a running stream is stopped first.
    bool start(const QString& sourceId, BlockHandler handler);
    // No handler runs after it returns.
    void stop();
    bool isRunning() const { return m_stream != nullptr; }

    // The source recorded now (it changes when the server moves the stream).
    QString sourceId() const { return m_sourceId; }
    // With holdAfterMove: hands blocks to the handler again after a move.
    void acceptSource();
    QString errorText() const { return m_errorText; }
    // After a failed start: the server had no source of that id (it has just gone, say).
    bool sourceWasMissing() const { return m_sourceWasMissing; }
    const Options& options() const { return m_options; }

    // The timestamps' time line, in seconds (any thread).
    static double monotonicSeconds();

signals:
    // The server moved the stream to another source (the one recorded went away).
    void sourceChanged(const QString& sourceId);
    // The stream ended on its own (the source or the server is gone); the stream is stopped.
    void stopped(const QString& reason);

private:
    struct CaptureContext;

    void handleEnded(std::uint64_t serial, const QString& reason);
    void handleMoved(std::uint64_t serial);
    QString streamSource() const;

    static void onStreamRead(pa_stream* stream, std::size_t bytes, void* context);
    static void onStreamState(pa_stream* stream, void* context);
    static void onStreamMoved(pa_stream* stream, void* context);

    const Options m_options;
    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<CaptureContext> m_context;
    std::uint64_t m_serial = 0;
    QString m_sourceId;
    QString m_errorText;
    bool m_sourceWasMissing = false;
};

} // namespace kestovane
