#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <functional>

namespace kestovane::test {

// A TCP server of the test's own on 127.0.0.1, standing in for a streaming server: it keeps what
// each connection sends, can answer, close, or stop reading (so the sender's bytes pile up). Runs
// on the main thread's event loop.
class LocalTcpPeer {
public:
    LocalTcpPeer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                const int index = int(m_sockets.size());
                m_sockets.append(socket);
                received.append(QByteArray());
                if (!reading) {
                    socket->setReadBufferSize(1);
                }
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    if (!reading && m_allowance > 0) {
                        const QByteArray bytes = socket->read(m_allowance);
                        m_allowance -= bytes.size();
                        received[index] += bytes;
                        socket->setReadBufferSize(std::max<qint64>(m_allowance, 1));
                    } else if (reading) {
                        received[index] += socket->readAll();
                        if (onReceived) {
                            onReceived(index);
                        }
                    }
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    int connectionCount() const { return int(m_sockets.size()); }
    QByteArray lastReceived() const { return received.isEmpty() ? QByteArray() : received.last(); }

    void reply(const QByteArray& bytes, int connection = -1)
    {
        if (QTcpSocket* socket = at(connection)) {
            socket->write(bytes);
            socket->flush();
        }
    }
    void close(int connection = -1)
    {
        if (QTcpSocket* socket = at(connection)) {
            socket->disconnectFromHost();
        }
    }
    void stopListening() { m_server.close(); }
    // Caps the receive buffer of the connections accepted from now on, which the kernel then never
    // grows: a peer that does not read fills its receive window within seconds even at a few
    // hundred bytes a second (small segments otherwise make the kernel grow it to megabytes).
    void capReceiveBuffer(int bytes)
    {
        ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    }
    // Leaves what comes from now on unread in the kernel, so the sender's bytes pile up.
    void pauseReading()
    {
        reading = false;
        for (QTcpSocket* socket : m_sockets) {
            if (socket) {
                socket->setReadBufferSize(1);
            }
        }
    }

    // While paused: lets `bytes` more be read from the last connection, as a server that reads a
    // trickle does (the events come from the event loop).
    void allowRead(qint64 bytes)
    {
        m_allowance += bytes;
        if (QTcpSocket* socket = at(-1)) {
            socket->setReadBufferSize(m_allowance);
            QMetaObject::invokeMethod(socket, [this, socket] {
                if (m_allowance > 0 && socket->bytesAvailable() > 0) {
                    emit socket->readyRead();
                }
            }, Qt::QueuedConnection);
        }
    }

    // What each connection sent, in the order they came.
    QList<QByteArray> received;
    // False before a connection comes: its bytes are left unread, so the sender's pile up.
    bool reading = true;
    std::function<void(int connection)> onReceived;

private:
    QTcpSocket* at(int connection) const
    {
        if (m_sockets.isEmpty()) {
            return nullptr;
        }
        return m_sockets.value(connection < 0 ? m_sockets.size() - 1 : connection);
    }

    QTcpServer m_server;
    qint64 m_allowance = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace kestovane::test
