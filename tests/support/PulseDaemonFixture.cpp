/*
 * Runs a pulseaudio process out of one folder and builds the test fixtures on it. start() writes a
 * script of sinks, launches the daemon with it and polls the unix socket until a connection
 * succeeds; pactl() then changes the running daemon through that same socket. The fixtures start
 * the daemon in SetUp, skip the test if that fails, and stop it in TearDown. One of them also
 * points PULSE_SERVER at the daemon, which has to happen after the start and be undone before the
 * stop.
 */
#include "PulseDaemonFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kestovane::test {

namespace {
// Applies to each wait separately: start() may spend this long on the launch and again on the
// socket, and stop() this long after the terminate and again after the kill.
constexpr int kStartMilliseconds = 10000;
constexpr int kPollMilliseconds = 10;
constexpr int kCommandMilliseconds = 10000;
} // namespace

PulseDaemon::PulseDaemon(QString folder)
    : m_folder(std::move(folder))
{
}

PulseDaemon::~PulseDaemon()
{
    stop();
}

void PulseDaemon::pause()
{
    // Without a process processId() is 0, and kill(0, ...) would stop the test's own process
    // group.
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
}

void PulseDaemon::resume()
{
    if (isRunning()) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
    }
}

QString PulseDaemon::address() const
{
    return QStringLiteral("unix:") + QDir(m_folder).filePath(QStringLiteral("native"));
}

QString PulseDaemon::nullSinkArguments(const Sink& sink)
{
    QString description = sink.description;
    description.replace(QLatin1Char(' '), QLatin1String("\\ "));
    return QStringLiteral("sink_name=%1 rate=48000%3 sink_properties=device.description=\"%2\"")
        .arg(sink.name, description, sink.floatSamples ? QStringLiteral(" format=float32le") : QString());
}

bool PulseDaemon::start(const QList<Sink>& sinks)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("the pulseaudio program is not installed");
        return false;
    }
    const QDir folder(m_folder);
    for (const char* sub : {"home", "runtime", "state"}) {
        folder.mkpath(QString::fromLatin1(sub));
    }
    const QString socket = folder.filePath(QStringLiteral("native"));
    QFile::remove(socket);

    QStringList script;
    for (const Sink& sink : sinks) {
        script << QStringLiteral("load-module module-null-sink ") + nullSinkArguments(sink);
    }
    // Loaded after the sinks, because the script runs in order: once the socket accepts a
    // connection, the sinks already exist.
    script << QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket);
    QFile config(folder.filePath(QStringLiteral("daemon.pa")));
    if (!config.open(QIODevice::WriteOnly) || config.write(script.join(QLatin1Char('\n')).toUtf8() + '\n') < 0) {
        m_failure = QStringLiteral("cannot write the daemon's configuration");
        return false;
    }
    // Closing flushes the buffered script to disk before the daemon reads it.
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    // The daemon logs to stderr, so with the channels merged readAll() puts its log into the
    // failure text.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test process that crashes takes its daemon with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Staying in the foreground keeps the daemon a direct child, so processId() and the death
    // signal refer to the daemon itself. -n leaves out the default script, so the devices come
    // from the file given with -F, and the idle time of -1 keeps the daemon alive while no client
    // is connected.
    m_process.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"), QStringLiteral("-n"),
                                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                                 QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                                 QStringLiteral("--high-priority=no"), QStringLiteral("--log-target=stderr"),
                                 QStringLiteral("-F"), config.fileName()});
    if (!m_process.waitForStarted(kStartMilliseconds)) {
        m_failure = QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!acceptsConnections()) {
        // Also the poll interval: returns early only when the daemon has exited.
        if (m_process.waitForFinished(kPollMilliseconds) || m_process.state() == QProcess::NotRunning) {
            m_failure = QStringLiteral("pulseaudio exited: ") + QString::fromLocal8Bit(m_process.readAll());
            return false;
        }
        if (waited.elapsed() > kStartMilliseconds) {
            m_failure = QStringLiteral("pulseaudio did not open its socket: ") + QString::fromLocal8Bit(m_process.readAll());
            stop();
            return false;
        }
    }
    return true;
}

void PulseDaemon::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // A stopped process does not act on SIGTERM until it continues, so after pause() the wait
    // below would run to its full length and end in a kill.
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kStartMilliseconds);
    }
}

bool PulseDaemon::acceptsConnections() const
{
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("native")));
    sockaddr_un address{};
    // The path needs room for its closing zero, which the zeroed struct supplies. A longer path
    // counts as not connected, so start() ends with its timeout message.
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    const bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return connected;
}

QString PulseDaemon::pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
    const bool finished = process.waitForFinished(kCommandMilliseconds);
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // A failure is recorded without ending the test, so the caller goes on with whatever output
    // there was; the loaders turn text that isn't a number into -1.
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "pactl " << arguments.join(QLatin1Char(' ')).toStdString() << ": " << process.readAllStandardError().toStdString();
    return output;
}

int PulseDaemon::loadNullSink(const Sink& sink)
{
    bool ok = false;
    const int module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), nullSinkArguments(sink)}).toInt(&ok);
    return ok ? module : -1;
}

int PulseDaemon::loadNullSource(const QString& name, const QString& description)
{
    bool ok = false;
    const int module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name,
                                 QStringLiteral("description='%1'").arg(description)})
                           .toInt(&ok);
    return ok ? module : -1;
}

void PulseDaemon::unloadModule(int module)
{
    pactl({QStringLiteral("unload-module"), QString::number(module)});
}

int PulseDaemon::moduleOfSink(const QString& name)
{
    // "<index>\tmodule-null-sink\tsink_name=<name> ..."
    const QRegularExpression line(QStringLiteral("^(\\d+)\\tmodule-null-sink\\tsink_name=%1\\s").arg(QRegularExpression::escape(name)));
    // The pattern relies on nullSinkArguments() putting sink_name first with another argument
    // after it. The whitespace required after the name keeps a search for "main" from finding
    // "main_sink".
    for (const QString& entry : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(entry);
        if (match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return -1;
}

bool RealTimeTest::waitUntil(const std::function<bool()>& condition, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    qint64 advanced = 0;
    for (;;) {
        processEvents();
        const qint64 elapsed = timer.nsecsElapsed();
        // The clock moves by the time since the last round: at 5 ms and then 12 ms elapsed it
        // advances by 5 and then 7, so its total follows real time. The condition is tested before
        // the limit, so it gets at least one check even with zero seconds.
        clock.advance(double(elapsed - advanced) / 1e9);
        advanced = elapsed;
        if (condition()) {
            return true;
        }
        if (double(elapsed) / 1e9 > seconds) {
            return false;
        }
        QTest::qWait(5);
    }
}

void PulseDaemonTest::SetUp()
{
    if (!daemon.start(initialSinks())) {
        GTEST_SKIP() << "No private pulseaudio daemon could be started, so the sound-server tests cannot run: "
                     << daemon.failure().toStdString();
    }
}

void PulseDaemonTest::TearDown()
{
    // GoogleTest calls TearDown after a skipped SetUp too; with no process running, stop() returns
    // at once.
    daemon.stop();
}

void DefaultPulseServerTest::SetUp()
{
    PulseDaemonTest::SetUp();
    // GTEST_SKIP returns from the base SetUp alone, so without this check PULSE_SERVER would be
    // pointed at a daemon that did not start.
    if (IsSkipped()) {
        return;
    }
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", daemon.address().toUtf8());
}

void DefaultPulseServerTest::TearDown()
{
    // qgetenv() gives an empty array for an unset variable, so empty leads to unsetting it again.
    if (m_previousServer.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", m_previousServer);
    }
    PulseDaemonTest::TearDown();
}

QList<PulseDaemon::Sink> PulseDaemonTest::initialSinks() const
{
    // SetUp() asks for this list after construction, so a derived fixture's override takes effect.
    return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}};
}

} // namespace kestovane::test
