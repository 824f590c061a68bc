/*
 * Runs a private icecast2 process and questions it over plain sockets. The constructor makes the
 * log folder, start() picks a port once, rewrites the config and repeats launch and probe until
 * this very server answers, and stop(), kill() and the destructor end it. The log folder's random
 * name doubles as the server's identity: writeConfig() puts it into the location field and
 * isOurs() looks for it in the status page. No event loop is needed, but without one the state
 * behind isRunning() changes only inside the blocking QProcess calls.
 */
#include "IcecastServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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
// Generous: on a machine whose cores are all busy a restart can take seconds.
constexpr int kStartMilliseconds = 30000;
// How long SIGTERM may take before stop() turns to SIGKILL, and how long kill() then waits for the
// end.
constexpr int kStopMilliseconds = 10000;
} // namespace

IcecastServer::IcecastServer(QString folder, QString sourcePassword)
    : m_folder(std::move(folder))
    , m_sourcePassword(std::move(sourcePassword))
{
    QDir().mkpath(m_folder);
    QByteArray pattern = "/tmp/kestovane-icecast-XXXXXX";
    // mkdtemp writes the random name into the array and opens the folder to its owner alone. The
    // mode is widened and, as root, the owner changed, so the server can still write its logs
    // after dropping to nobody.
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
    // QDir takes an empty path as the current directory, whose contents would then be removed, so
    // a folder that was never made is skipped.
    if (!m_logFolder.isEmpty()) {
        QDir(m_logFolder).removeRecursively();
    }
}

void IcecastServer::writeConfig()
{
    const QString security = ::geteuid() == 0
        ? QStringLiteral("<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>")
        : QStringLiteral("<security><chroot>0</chroot></security>");
    // The two-argument arg() fills %1 and %2 in one pass and each later call takes the lowest
    // numbers left, so the calls must stay in marker order. The source password is escaped because
    // it lands in XML text.
    const QString config = QStringLiteral(
        "<icecast><location>%6</location><admin>test@localhost</admin>"
        "<limits><clients>50</clients><sources>8</sources><queue-size>524288</queue-size><client-timeout>30</client-timeout>"
        "<header-timeout>15</header-timeout><source-timeout>10</source-timeout><burst-size>65535</burst-size></limits>"
        "<authentication><source-password>%1</source-password><relay-password>%1</relay-password>"
        "<admin-user>admin</admin-user><admin-password>%2</admin-password></authentication>"
        "<hostname>127.0.0.1</hostname><listen-socket><port>%3</port><bind-address>127.0.0.1</bind-address></listen-socket>"
        "<paths><basedir>/usr/share/icecast2</basedir><logdir>%4</logdir><webroot>/usr/share/icecast2/web</webroot>"
        "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>%5</icecast>")
        .arg(sourcePassword().toHtmlEscaped(), adminPassword())
        .arg(m_port)
        .arg(m_logFolder, security, QFileInfo(m_logFolder).fileName());
    QFile file(QDir(m_folder).filePath(QStringLiteral("icecast.xml")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(config.toUtf8());
    }
}

// A port below the kernel's range for outgoing connections and bind(0): while the server is down
// for a restart, no other socket of this or a parallel test can take it.
quint16 IcecastServer::freeFixedPort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Gives 20000 to 31999, under 32768, where Linux by default starts handing out ports.
        const quint16 candidate = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        // The probe lets go of the port when it leaves scope, so another process may take it
        // before icecast2 does; start() repeats the launch for that case.
        if (probe.listen(QHostAddress::LocalHost, candidate)) {
            return candidate;
        }
    }
    return 0;
}

bool IcecastServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("icecast2"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("the icecast2 program is not installed");
        return false;
    }
    // Chosen on the first start only, so clients find the same port after a restart.
    if (m_port == 0) {
        m_port = freeFixedPort();
    }
    m_failure.clear();
    writeConfig();
    QElapsedTimer timer;
    timer.start();
    // A server that could not take its port ends at once: it is started again until the port is
    // ours, and only our own server (its location is the log folder's name) counts as up.
    while (timer.elapsed() < kStartMilliseconds) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-c"), QDir(m_folder).filePath(QStringLiteral("icecast.xml"))});
        // A program that cannot be launched at all ends the attempt here; only a server that ran
        // and ended is launched again.
        if (!m_process.waitForStarted(kStartMilliseconds)) {
            m_failure = m_process.errorString();
            return false;
        }
        while (isRunning() && timer.elapsed() < kStartMilliseconds) {
            // The quick connect comes first; the status page is read only once something listens,
            // since the listener may still be a foreign server on this port.
            if (acceptsConnections() && isOurs()) {
                return true;
            }
            // Waiting on the process, not sleeping: without an event loop QProcess learns of an
            // ended server only here, and a server that ended must be started again.
            m_process.waitForFinished(20);
        }
        // Still running here means the time is up. Otherwise the server ended by itself, and the
        // outer loop launches it again after keeping its output.
        if (isRunning()) {
            break;
        }
        m_failure = QStringLiteral("icecast2 ended: ") + QString::fromLocal8Bit(m_process.readAll());
        QThread::msleep(100);
    }
    // Empty only when no launch ended by itself: the server ran but never answered as ours. Its
    // own output and the last 1500 bytes of its log then explain why.
    if (m_failure.isEmpty()) {
        m_failure = QStringLiteral("icecast2 did not answer on port %1 (running: %2): ").arg(m_port).arg(isRunning())
            + QString::fromLocal8Bit(m_process.readAll());
        QFile log(QDir(m_logFolder).filePath(QStringLiteral("error.log")));
        if (log.open(QIODevice::ReadOnly)) {
            m_failure += QStringLiteral("; error.log ends: ") + QString::fromUtf8(log.readAll().right(1500));
        }
    }
    kill();
    return false;
}

bool IcecastServer::isOurs() const
{
    return get(QStringLiteral("/status-json.xsl"), 1.0).contains(QFileInfo(m_logFolder).fileName().toUtf8());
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
        // The wait also lets QProcess notice the end, so isRunning() turns false and start() can
        // launch again.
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
    // After a page the server closes the HTTP/1.0 connection, which ends the loop early. A
    // listener stream stays open and is cut after `seconds`, checked about every 100 ms.
    while (timer.elapsed() < qint64(seconds * 1000) && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100)) {
            reply += socket.readAll();
        }
    }
    // Picks up bytes that arrived together with the close and are still buffered.
    reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    // Skips the four bytes that end the headers; a reply cut off before them counts as empty. The
    // status code is not looked at, so an error page's body is returned like any other.
    return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

std::optional<QString> IcecastServer::mountTitle(const QString& mount) const
{
    const QJsonObject stats = QJsonDocument::fromJson(get(QStringLiteral("/status-json.xsl"), 2.0)).object()
                                  .value(QStringLiteral("icestats")).toObject();
    QJsonArray sources;
    const QJsonValue source = stats.value(QStringLiteral("source"));
    // One mount is listed as a bare object, several as an array, and both become a list here. A
    // failed read or parse gives neither, so the list stays empty and the result is nullopt.
    if (source.isArray()) {
        sources = source.toArray();
    } else if (source.isObject()) {
        sources.append(source);
    }
    for (const QJsonValue& entry : sources) {
        const QJsonObject object = entry.toObject();
        // The listen URL has host and port in front of the mount, so only its end is compared. A
        // mount without a title gives an empty string, which callers can tell from nullopt.
        if (object.value(QStringLiteral("listenurl")).toString().endsWith(mount)) {
            return object.value(QStringLiteral("title")).toString();
        }
    }
    return std::nullopt;
}

} // namespace kestovane::test
