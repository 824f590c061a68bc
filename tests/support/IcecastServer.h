#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

namespace kestovane::test {

// A real Icecast 2.4 for streaming tests: its own config on 127.0.0.1 and a free port, its own
// log folder, source and admin passwords. Run as root it must change owner (it refuses to run as
// root otherwise), so it drops to nobody/nogroup and its log folder (outside the private test home,
// which nobody cannot enter) belongs to nobody. Started with an argument list, ready once the port
// accepts; stopped by its pid. A restart keeps the port and works at once.
class IcecastServer {
public:
    // The config goes into `folder`; `sourcePassword` is the one source clients must give.
    explicit IcecastServer(QString folder, QString sourcePassword = QStringLiteral("source-secret"));
    ~IcecastServer();

    // False, with failure() saying why, when it does not come up within 10 s.
    bool start();
    // SIGTERM, and waits for it to go (Icecast takes about 3 s).
    void stop();
    // SIGKILL, as in a crash; returns once it is gone.
    void kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    quint16 port() const { return m_port; }
    QString failure() const { return m_failure; }
    QString sourcePassword() const { return m_sourcePassword; }
    QString adminPassword() const { return QStringLiteral("admin-secret"); }

    // GET of a path on the server (the status page, a listener); empty on failure. A listener reads
    // for `seconds` and gives what it got.
    QByteArray get(const QString& path, double seconds = 5.0) const;
    // The "title" of the mount in /status-json.xsl ("" when it has none); none while the mount is not
    // listed (Icecast lists a new source after a moment).
    std::optional<QString> mountTitle(const QString& mount) const;

private:
    bool acceptsConnections() const;
    bool isOurs() const;
    static quint16 freeFixedPort();
    void writeConfig();

    QString m_folder;
    QString m_sourcePassword;
    QString m_logFolder;
    quint16 m_port = 0;
    QProcess m_process;
    QString m_failure;
};

} // namespace kestovane::test
