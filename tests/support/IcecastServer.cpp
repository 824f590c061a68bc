#include "IcecastServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

namespace kestovane::test {

namespace {
constexpr int kStartMilliseconds = 10000;
constexpr int kStopMilliseconds = 10000;
} // namespace

IcecastServer::IcecastServer(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    QByteArray pattern = "/tmp/kestovane-icecast-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        m_logFolder = QString::fromLocal8Bit(pattern);
        ::chmod(pattern.constData(), 0755);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const group* nogroup = ::getgrnam("nogroup");
            if (nobody && nogroup) {
                ::chown(pattern.constData(), nobody->pw_uid, nogroup->gr_gid);
            }
        }
    }
}

IcecastServer::~IcecastServer()
{
    kill();
    if (!m_logFolder.isEmpty()) {
        QDir(m_logFolder).removeRecursively();
    }
}

void IcecastServer::writeConfig()
{
    const QString security = ::geteuid() == 0
        ? QStringLiteral("<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>")
        : QStringLiteral("<security><chroot>0</chroot></security>");
    const QString config = QStringLiteral(
        "<icecast><location>test</location><admin>test@localhost</admin>"
        "<limits><clients>50</clients><sources>8</sources><queue-size>524288</queue-size><client-timeout>30</client-timeout>"
        "<header-timeout>15</header-timeout><source-timeout>10</source-timeout><burst-size>65535</burst-size></limits>"
        "<authentication><source-password>%1</source-password><relay-password>%1</relay-password>"
        "<admin-user>admin</admin-user><admin-password>%2</admin-password></authentication>"
        "<hostname>127.0.0.1</hostname><listen-socket><port>%3</port><bind-address>127.0.0.1</bind-address></listen-socket>"
        "<paths><basedir>/usr/share/icecast2</basedir><logdir>%4</logdir><webroot>/usr/share/icecast2/web</webroot>"
        "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>%5</icecast>")
        .arg(sourcePassword(), adminPassword())
        .arg(m_port)
        .arg(m_logFolder, security);
    QFile file(QDir(m_folder).filePath(QStringLiteral("icecast.xml")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(config.toUtf8());
    }
}

bool IcecastServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("icecast2"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("the icecast2 program is not installed");
        return false;
    }
    if (m_port == 0) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
    }
    writeConfig();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {QStringLiteral("-c"), QDir(m_folder).filePath(QStringLiteral("icecast.xml"))});
    if (!m_process.waitForStarted(kStartMilliseconds)) {
        m_failure = m_process.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartMilliseconds) {
        if (acceptsConnections()) {
            return true;
        }
        if (!isRunning()) {
            m_failure = QStringLiteral("icecast2 ended: ") + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        QThread::msleep(20);
    }
    m_failure = QStringLiteral("icecast2 did not accept connections");
    return false;
}

bool IcecastServer::acceptsConnections() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    return socket.waitForConnected(200);
}

void IcecastServer::stop()
{
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(kStopMilliseconds)) {
            kill();
        }
    }
}

void IcecastServer::kill()
{
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(kStopMilliseconds);
    }
}

QByteArray IcecastServer::get(const QString& path, double seconds) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(2000)) {
        return {};
    }
    socket.write(QStringLiteral("GET %1 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n").arg(path).toUtf8());
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000) && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100)) {
            reply += socket.readAll();
        }
    }
    reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

QString IcecastServer::mountTitle(const QString& mount) const
{
    const QJsonObject stats = QJsonDocument::fromJson(get(QStringLiteral("/status-json.xsl"), 2.0)).object()
                                  .value(QStringLiteral("icestats")).toObject();
    QJsonArray sources;
    const QJsonValue source = stats.value(QStringLiteral("source"));
    if (source.isArray()) {
        sources = source.toArray();
    } else if (source.isObject()) {
        sources.append(source);
    }
    for (const QJsonValue& entry : sources) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("listenurl")).toString().endsWith(mount)) {
            return object.value(QStringLiteral("title")).toString();
        }
    }
    return {};
}

} // namespace kestovane::test
