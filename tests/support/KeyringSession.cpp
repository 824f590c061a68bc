/*
 * Gives the test process a private D-Bus session bus with a gnome-keyring Secret Service on it,
 * kept in one temporary folder. shared() runs start() once per process; start() brings up the bus,
 * waits for its socket, starts the keyring, waits until the service owns its name and only then
 * points this process at the bus. The daemons are detached, so their pids and the folder are held
 * in globals, where stopDaemons() finds them at exit.
 */
#include "KeyringSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <string>
#include <cstdlib>
#include <unistd.h>

namespace kestovane::test {

namespace {

QString g_failure;
qint64 g_pids[2] = {0, 0};
std::string g_folder;

void stopDaemons()
{
    for (qint64 pid : g_pids) {
        // kill() with pid 0 would signal the test's whole process group, so a daemon that never
        // started is skipped.
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
        }
    }
    if (!g_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    }
}

// Waits until the Secret Service answers on the bus.
bool secretServiceAnswers(const QProcessEnvironment& environment)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        // The question goes to the bus itself, which says whether the name is owned without
        // starting a service for it. A probe that fails counts as a no and is repeated.
        probe.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
        probe.waitForFinished(5000);
        if (probe.readAllStandardOutput().contains("boolean true")) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

QString KeyringSession::failure()
{
    return g_failure;
}

KeyringSession* KeyringSession::shared()
{
    // The static keeps the outcome, null included, so a failed start is not tried again and later
    // callers get null at once.
    static KeyringSession* session = [] {
        auto* made = new KeyringSession;
        if (!made->start()) {
            delete made;
            return static_cast<KeyringSession*>(nullptr);
        }
        // Registered after the globals were constructed, so it runs before they are destroyed and
        // g_folder is still valid in it.
        std::atexit(stopDaemons);
        return made;
    }();
    return session;
}

bool KeyringSession::start()
{
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "dbus-send"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            g_failure = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
            return false;
        }
    }
    QByteArray pattern = "/tmp/kestovane-keyring-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        g_failure = QStringLiteral("no folder for the keyring");
        return false;
    }
    m_folder = QString::fromLocal8Bit(pattern);
    g_folder = pattern.toStdString();
    const QDir folder(m_folder);
    folder.mkpath(QStringLiteral("home"));
    folder.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));

    QProcess bus;
    bus.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the pid from startDetached() is the daemon's own and stays right for
    // stopDaemons(); --foreground does the same for the keyring.
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
    bus.setStandardOutputFile(QProcess::nullDevice());
    bus.setStandardErrorFile(QProcess::nullDevice());
    if (!bus.startDetached(&m_busPid)) {
        g_failure = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    g_pids[0] = m_busPid;
    QElapsedTimer timer;
    timer.start();
    // The socket file appears when the daemon binds its address. Running out of time is not
    // reported here; it shows later as a service that does not answer.
    while (!QFile::exists(folder.filePath(QStringLiteral("bus"))) && timer.elapsed() < 10000) {
        QThread::msleep(20);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // A home of its own keeps the daemon away from the keyrings of the user who runs the tests.
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("home/.local/share")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring.setStandardOutputFile(QProcess::nullDevice());
    keyring.setStandardErrorFile(QProcess::nullDevice());
    // The unlock password goes in on standard input, from a file, since a detached child keeps no pipe.
    const QString passwordFile = folder.filePath(QStringLiteral("unlock"));
    QFile unlock(passwordFile);
    unlock.open(QIODevice::WriteOnly);
    unlock.write("keyring-test-unlock");
    // Closing writes out the buffered text; otherwise the daemon could find the file still empty.
    unlock.close();
    keyring.setStandardInputFile(passwordFile);
    if (!keyring.startDetached(&m_keyringPid)) {
        g_failure = QStringLiteral("gnome-keyring-daemon did not start");
        stopDaemons();
        return false;
    }
    g_pids[1] = m_keyringPid;
    if (!secretServiceAnswers(environment)) {
        g_failure = QStringLiteral("the Secret Service did not come up on the private bus");
        stopDaemons();
        return false;
    }
    // Done last, so a failed start leaves the environment as it was. A session bus connection
    // opened earlier stays with its old bus, so shared() has to be called before the first one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return true;
}

} // namespace kestovane::test
