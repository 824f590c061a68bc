#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestovane::test {

// The tests' one HTTP server: on 127.0.0.1, started by the test itself. It keeps each request
// (head and body) and answers every one alike: the status, a redirect, a body (given, or
// `bodyBytes` of filler), a Content-Length promising more than is sent (`declaredLength`), after a
// delay, or not at all while `answer` is false. The connection closes after each answer.
class LocalHttpServer {
public:
    LocalHttpServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    int status = 200;
    bool answer = true;
    QByteArray body;
    // When above zero, the body is this many bytes of filler instead.
    qint64 bodyBytes = 0;
    // When above the body's size, the Content-Length sent; the connection closes after the body.
    qint64 declaredLength = 0;
    QByteArray contentType = "text/html; charset=utf-8";
    // A Location header (with a 3xx status).
    QByteArray redirectTo;
    int delayMilliseconds = 0;
    // Bodies of particular paths (the path without its query); other paths get `body`.
    QHash<QByteArray, QByteArray> bodyByPath;

    QList<QByteArray> heads;
    QList<QByteArray> bodies;
    // The paths asked for, in order.
    QList<QByteArray> paths;
    // The most requests that waited for their answer at one time.
    int mostOpenRequests = 0;

private:
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        heads.append(head);
        bodies.append(buffer.mid(headEnd + 4, length));
        paths.append(head.split(' ').value(1));
        m_buffers.remove(socket);
        if (!answer) {
            return;
        }
        mostOpenRequests = std::max(mostOpenRequests, ++m_open);
        const QByteArray path = paths.last().split('?').first();
        QTimer::singleShot(delayMilliseconds, socket, [this, socket, path] { respond(socket, path); });
    }

    void respond(QTcpSocket* socket, const QByteArray& path)
    {
        --m_open;
        const QByteArray content = bodyBytes > 0 ? QByteArray(bodyBytes, 'x') : bodyByPath.value(path, body);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
        head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(std::max<qint64>(declaredLength, content.size())) + "\r\n";
        if (!redirectTo.isEmpty()) {
            head += "Location: " + redirectTo + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head + content);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_open = 0;
};

} // namespace kestovane::test
