#pragma once

#include "streaming/SourceConnection.h"

#include <QObject>
#include <QTcpSocket>

#include <deque>
#include <memory>

namespace kestovane {

// The socket side of a SourceConnection, living on the network thread.
class SourceConnectionWorker : public QObject {
    Q_OBJECT
public:
    explicit SourceConnectionWorker(std::weak_ptr<SourceConnection> owner);

    // Network thread only.
    // `sendBufferBytes` > 0 caps the kernel's send buffer once connected.
    void open(const QString& host, quint16 port, int sendBufferBytes = 0);
    // What the peer has taken so far, from the kernel's send queue, into the owner's bytesTaken().
    void sampleBytesTaken();
    void send(const QByteArray& bytes, SourceConnection::SendCompletion completion);
    void abort();

    // The thread every connection's socket runs on.
    static QThread& networkThread();

private:
    void onBytesWritten(qint64 count);
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);
    void failPendingSends(const QString& error);
    std::shared_ptr<SourceConnection> owner() const { return m_owner.lock(); }

    struct PendingSend {
        qint64 endOffset;
        SourceConnection::SendCompletion completion;
    };

    std::weak_ptr<SourceConnection> m_owner;
    QTcpSocket* m_socket = nullptr;
    std::deque<PendingSend> m_pending;
    qint64 m_queued = 0;
    qint64 m_written = 0;
    bool m_ended = false;
};

} // namespace kestovane
