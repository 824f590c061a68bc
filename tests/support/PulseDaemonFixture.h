#pragma once

#include "TestHome.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestovane::test {

// A private pulseaudio daemon for device tests: its own runtime, state and home folders in the
// test's temporary home, a native-protocol socket there, and null sinks (devices that play into
// nothing, each with a monitor source to record what was played). Nothing of the machine's own
// sound setup is used or touched.
class PulseDaemon {
public:
    struct Sink {
        QString name;
        QString description;
        // Plays and records 32-bit floats, so the monitor gives back exactly what was played (a
        // sink otherwise works in 16 bits).
        bool floatSamples = false;
    };

    explicit PulseDaemon(QString folder);
    ~PulseDaemon();

    // Starts the daemon with these sinks (the first is the default) and waits until its socket
    // accepts connections. False, with failure() saying why, when it cannot start.
    bool start(const QList<Sink>& sinks);
    // Terminates the daemon and waits for it to go.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Stops the daemon in its tracks and lets it go on, as when the whole machine stalls: its
    // devices' clocks run on meanwhile, so afterwards it plays what it missed at once.
    void pause();
    void resume();
    QString failure() const { return m_failure; }

    // libpulse's address of the daemon.
    QString address() const;

    // Runs pactl against the daemon and gives its output; fails the test when pactl fails.
    QString pactl(const QStringList& arguments);
    // Loads a null sink (or source) and gives its module's index.
    int loadNullSink(const Sink& sink);
    int loadNullSource(const QString& name, const QString& description);
    void unloadModule(int module);
    // The module that made the sink with this name; -1 when none.
    int moduleOfSink(const QString& name);

private:
    bool acceptsConnections() const;
    static QString nullSinkArguments(const Sink& sink);

    QString m_folder;
    QProcess m_process;
    QString m_failure;
};

// Tests that run in real time: the players, the devices and the server work on their own
// threads, so a test waits for conditions. waitUntil() polls the main loop and moves the test's
// ManualClock along with the real time that passed, so the clock's timers (the graph's event
// poll, the players' pumps, reconnection) run as they would in the application.
class RealTimeTest : public KestovaneTest {
protected:
    static constexpr double kWaitSeconds = 5.0;

    // True as soon as `condition` holds; false when it did not within `seconds`.
    bool waitUntil(const std::function<bool()>& condition, double seconds = kWaitSeconds);
};

// A test with a private daemon, started before the test with initialSinks(); the test is skipped
// only when no daemon can start at all.
class PulseDaemonTest : public RealTimeTest {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual QList<PulseDaemon::Sink> initialSinks() const;

    PulseDaemon daemon{home.file(QStringLiteral("pulse"))};
};

// The private daemon as the environment's sound server (PULSE_SERVER), so the whole application,
// made without test seams, plays on it; the previous value comes back after the test.
class DefaultPulseServerTest : public PulseDaemonTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QByteArray m_previousServer;
};

} // namespace kestovane::test
