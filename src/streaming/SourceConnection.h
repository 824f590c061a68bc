#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class SourceConnectionWorker;

// One TCP connection to a streaming server: the source login goes over it, then the encoded
// stream. The socket lives on the "Kestovane.Broadcast.Network" thread; this object may be used
// from any thread.
//
// Events reach the main thread, and only until cancel(): ready (connected), failed (a socket
// error, with Qt's text), received (at most 4,096 bytes at a time) and closed (the peer ended the
// connection). A send completes on the network thread once all its bytes are written to the
// socket, or with the error that ended the connection; sends complete in the order made.
class SourceConnection : public std::enable_shared_from_this<SourceConnection> {
public:
    static constexpr int kReceiveChunkBytes = 4096;

    struct Events {
        std::function<void()> ready;
        std::function<void(const QString& error)> failed;
        std::function<void(const QByteArray& bytes)> received;
        std::function<void()> closed;
    };
    using SendCompletion = std::function<void(const std::optional<QString>& error)>;

    static std::shared_ptr<SourceConnection> make(QString host, quint16 port, Events events);
    ~SourceConnection();

    SourceConnection(const SourceConnection&) = delete;
    SourceConnection& operator=(const SourceConnection&) = delete;

    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }

    void start();
    void send(QByteArray bytes, SendCompletion completion = {});
    // Aborts the connection; no event is delivered afterwards, and unfinished sends complete with
    // an error.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Before start(): caps the kernel's send buffer at about `bytes` (a few seconds of the stream),
    // so that what a server does not take waits where it can be counted instead of in a buffer
    // the kernel grows to megabytes.
    void setSendBufferBytes(int bytes) { m_sendBufferBytes = bytes; }
    int sendBufferBytes() const { return m_sendBufferBytes; }

    // Bytes handed to send() that the socket has not written yet, and the total it has written.
    qint64 bytesWaiting() const { return m_bytesQueued.load() - m_bytesWritten.load(); }
    qint64 bytesWritten() const { return m_bytesWritten.load(); }
    qint64 bytesHanded() const { return m_bytesQueued.load(); }
    // Bytes the peer has taken: written and acknowledged by the peer's kernel (the kernel's send
    // queue, unsent and unacknowledged bytes alike, counted as not taken), as of the last
    // sampleBytesTaken(). Once the connection ended, everything written counts as taken.
    qint64 bytesTaken() const { return m_bytesTaken.load(); }
    // Asks the network thread to look at the kernel's send queue; bytesTaken() follows, and
    // takenSamples() counts the looks made so far.
    void sampleBytesTaken();
    std::uint64_t takenSamples() const { return m_takenSamples.load(); }

private:
    friend class SourceConnectionWorker;
    SourceConnection(QString host, quint16 port, Events events);
    // Network thread: hands an event to the main thread unless the connection was cancelled.
    void deliver(std::function<void(Events&)> event);

    QString m_host;
    quint16 m_port;
    Events m_events;
    SourceConnectionWorker* m_worker = nullptr;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_bytesQueued{0};
    std::atomic<qint64> m_bytesWritten{0};
    std::atomic<qint64> m_bytesTaken{0};
    std::atomic<std::uint64_t> m_takenSamples{0};
    int m_sendBufferBytes = 0;
};

} // namespace kestovane
