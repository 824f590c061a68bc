/*
 * Drives one TCP socket on the shared network thread, from connecting to the error or abort that
 * ends it. Each send is remembered by the stream offset where it ends, and completes when the
 * written total reaches that offset. Progress goes into the owner's counters and events go out
 * through its deliver(), both skipped once the owner is gone. Once ended, a worker cannot be
 * opened again.
 */
#include "streaming/SourceConnectionWorker.h"

#include <QThread>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kestovane {

QThread& SourceConnectionWorker::networkThread()
{
    // Started once and left running until the process ends (never destroyed while it runs).
    static QThread* thread = [] {
        auto* created = new QThread;
        created->setObjectName(QStringLiteral("Kestovane.Broadcast.Network"));
        created->start();
        return created;
    }();
    return *thread;
}

SourceConnectionWorker::SourceConnectionWorker(std::weak_ptr<SourceConnection> owner)
    : m_owner(std::move(owner))
{
}

void SourceConnectionWorker::open(const QString& host, quint16 port, int sendBufferBytes)
{
    // An abort that runs before open() sets m_ended, so a connection cancelled early never
    // connects.
    if (m_socket || m_ended) {
        return;
    }
    // Created here rather than in the constructor, so that the socket belongs to the network
    // thread.
    m_socket = new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::connected, this, [this, sendBufferBytes] {
        // The option needs a socket descriptor, hence the wait for the connection. Setting it also
        // stops Linux from growing the send buffer by itself.
        if (sendBufferBytes > 0) {
            const int size = sendBufferBytes;
            ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        }
        if (auto connection = owner()) {
            connection->deliver([](SourceConnection::Events& events) {
                if (events.ready) {
                    events.ready();
                }
            });
        }
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SourceConnectionWorker::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &SourceConnectionWorker::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SourceConnectionWorker::onError);
    m_socket->connectToHost(host, port);
}

void SourceConnectionWorker::send(const QByteArray& bytes, SourceConnection::SendCompletion completion)
{
    if (!m_socket || m_ended || m_socket->state() != QAbstractSocket::ConnectedState) {
        if (auto connection = owner()) {
            // The owner counted these bytes as queued when send() was called. Counting them as
            // written too keeps bytesWaiting() from staying above zero for good.
            connection->m_bytesWritten += bytes.size();
        }
        if (completion) {
            completion(QStringLiteral("The connection is not open"));
        }
        return;
    }
    m_queued += bytes.size();
    // Sends of 100 and then 50 bytes get end offsets 100 and 150. When 120 bytes are written, the
    // first completes and the second waits.
    m_pending.push_back({m_queued, std::move(completion)});
    m_socket->write(bytes);
}

void SourceConnectionWorker::onBytesWritten(qint64 count)
{
    m_written += count;
    if (auto connection = owner()) {
        connection->m_bytesWritten += count;
    }
    while (!m_pending.empty() && m_pending.front().endOffset <= m_written) {
        // Taken out of the queue before it is called, so the queue is already consistent while the
        // completion runs.
        SourceConnection::SendCompletion completion = std::move(m_pending.front().completion);
        m_pending.pop_front();
        if (completion) {
            completion(std::nullopt);
        }
    }
}

void SourceConnectionWorker::sampleBytesTaken()
{
    const std::shared_ptr<SourceConnection> connection = owner();
    if (!connection) {
        return;
    }
    // Stands as the answer when the connection has ended or the kernel cannot be asked: everything
    // written counts as taken.
    qint64 taken = m_written;
    int queued = 0;
    if (!m_ended && m_socket && m_socket->state() == QAbstractSocket::ConnectedState
        && ::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) == 0) {
        // SIOCOUTQ gives the bytes the kernel still holds, unsent or unacknowledged. With 1000
        // written and 300 held, 700 are taken.
        taken = m_written - queued;
    }
    // Never backwards: a sample taken just before a write went out is not newer than this one.
    qint64 known = connection->m_bytesTaken.load();
    while (taken > known && !connection->m_bytesTaken.compare_exchange_weak(known, taken)) {
    }
    // Raised after bytesTaken() is updated, and also when the value did not change, so a caller
    // can tell that a new look was made.
    ++connection->m_takenSamples;
}

void SourceConnectionWorker::onReadyRead()
{
    // Reads until the buffer is empty: 10,000 waiting bytes become events of 4096, 4096 and 1808
    // bytes.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(SourceConnection::kReceiveChunkBytes);
        // A read that yields nothing ends the loop, which would otherwise spin while bytes are
        // still reported.
        if (chunk.isEmpty()) {
            break;
        }
        if (auto connection = owner()) {
            connection->deliver([chunk](SourceConnection::Events& events) {
                if (events.received) {
                    events.received(chunk);
                }
            });
        }
    }
}

void SourceConnectionWorker::onError(QAbstractSocket::SocketError error)
{
    if (m_ended) {
        return;
    }
    // Set before anything else, so that a later send is refused and a later abort() does not fail
    // the sends a second time.
    m_ended = true;
    const QString text = m_socket->errorString();
    // What was received before the peer closed is delivered first.
    onReadyRead();
    failPendingSends(text);
    if (auto connection = owner()) {
        const bool peerClosed = error == QAbstractSocket::RemoteHostClosedError;
        connection->deliver([peerClosed, text](SourceConnection::Events& events) {
            // The peer closing is reported as closed, any other error as failed; an event without
            // a handler is dropped.
            if (peerClosed && events.closed) {
                events.closed();
            } else if (!peerClosed && events.failed) {
                events.failed(text);
            }
        });
    }
}

void SourceConnectionWorker::failPendingSends(const QString& error)
{
    std::deque<PendingSend> pending;
    // Emptied before any completion runs, so the loop walks a list that nothing else changes.
    pending.swap(m_pending);
    if (auto connection = owner()) {
        // With 500 bytes queued and 350 written, the missing 150 are added, so the owner stops
        // counting them as waiting. This must come before m_written is moved up.
        connection->m_bytesWritten += m_queued - m_written;
    }
    m_written = m_queued;
    for (PendingSend& send : pending) {
        if (send.completion) {
            send.completion(error);
        }
    }
}

void SourceConnectionWorker::abort()
{
    if (!m_ended) {
        m_ended = true;
        failPendingSends(QStringLiteral("The connection was cancelled"));
    }
    if (m_socket) {
        // Disconnected first, so that signals raised while the socket aborts no longer reach this
        // worker. After an earlier error, this is all that is left to do.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

} // namespace kestovane
