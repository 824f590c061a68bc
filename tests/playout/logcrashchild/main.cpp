// A helper program for the persistence tests, run as a child process.
//
//   crash-server: for each line "run <n> <k>" on standard input, forks a process that saves the
//       logs of LogCrashScenario.h from save n on, k saves back to back, and then waits to be
//       killed. It prints "pid <pid>" for the new process and, once that process has ended,
//       "ended <pid> <signal>". The saving process prints "begin <n>" before each save, and
//       "done <n>" once the log file and the safety snapshot hold save n. Forking from one
//       started program spares every killed process the start of a new one.
//   repair <µs>: starts an engine on the files as they are, which repairs what it finds damaged,
//       and is killed with SIGKILL <µs> microseconds after it began (0: never). Unless killed
//       first, it prints "repaired <µs it took>" once every write of the repair is done, and ends.
//   quit-with-pending-save <title>: inserts a row titled <title> at the top of the saved log, which
//       asks for a delayed save, and quits through the event loop at once, before the delay ends and
//       without destroying the engine.
#include "LogCrashScenario.h"

#include "playout/PlayoutEngine.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>

namespace {

void printLine(const char* format, unsigned long long a, unsigned long long b = 0)
{
    std::printf(format, a, b);
    std::fflush(stdout);
}

[[noreturn]] void saveAndWait(quint64 first, int count)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the server
    kestovane::PlayoutEngine engine;
    for (quint64 save = first; save < first + quint64(count); ++save) {
        engine.setItems(kestovane::test::logcrash::logForSave(save));
        printLine("begin %llu\n", save);
        engine.persistence().saveLogNow();
        engine.persistence().flushPendingSaves();
        printLine("done %llu\n", save);
    }
    for (;;) {
        pause();
    }
}

void killSelfAfter(long long microseconds)
{
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    timer_t timer{};
    itimerspec due{};
    due.it_value.tv_sec = time_t(microseconds / 1000000);
    due.it_value.tv_nsec = long(microseconds % 1000000 * 1000);
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || timer_settime(timer, 0, &due, nullptr) != 0) {
        std::_Exit(3);
    }
}

[[noreturn]] void repairAndEnd(long long killAfterMicroseconds)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test
    const auto start = std::chrono::steady_clock::now();
    if (killAfterMicroseconds > 0) {
        killSelfAfter(killAfterMicroseconds);
    }
    auto* engine = new kestovane::PlayoutEngine; // never destroyed: no save at teardown
    engine->persistence().persistenceQueue().waitUntilIdle();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    printLine("repaired %llu\n", static_cast<unsigned long long>(took.count()));
    std::_Exit(0);
}

int serveCrashes()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test
    char command[64];
    while (std::fgets(command, sizeof command, stdin)) {
        unsigned long long first = 0;
        int count = 0;
        if (std::sscanf(command, "run %llu %d", &first, &count) != 2) {
            return 2;
        }
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            saveAndWait(first, count);
        }
        printLine("pid %llu\n", static_cast<unsigned long long>(pid));
        int status = 0;
        waitpid(pid, &status, 0);
        printLine("ended %llu %llu\n", static_cast<unsigned long long>(pid),
            static_cast<unsigned long long>(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }
    return 0;
}

int quitWithPendingSave(QCoreApplication& application, const QString& title)
{
    auto* engine = new kestovane::PlayoutEngine; // never destroyed, as at a quick exit
    kestovane::PlayoutItem item;
    item.url = QUrl::fromLocalFile(QStringLiteral("/music/quit.mp3"));
    item.title = title;
    item.albumArtPath = QStringLiteral("/art/quit.jpg");
    engine->insertItem(item, 0);
    QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = application.exec();
    std::fflush(stdout);
    std::_Exit(result); // no destructors: only what happened at quit counts
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestovane"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == QLatin1String("crash-server")) {
        return serveCrashes();
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("repair")) {
        repairAndEnd(arguments[2].toLongLong());
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("quit-with-pending-save")) {
        return quitWithPendingSave(application, arguments[2]);
    }
    std::fprintf(stderr, "usage: playout_log_crash_child crash-server | repair <µs> | quit-with-pending-save <title>\n");
    return 2;
}
