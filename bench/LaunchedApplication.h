#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestovane::bench {

// The application's own program, launched as a separate process with its start probe on
// (KESTOVANE_START_PROBE): the steps it reports on its standard error are timed here as they come,
// and a thread asks the main thread a question (a byte on its standard input) whenever the last
// one was answered and 2 ms have passed, so that the time an answer took tells how long the main
// thread was held. Times are seconds since the launch.
class LaunchedApplication {
public:
    // `environment` is added to this process's environment, with the probe and the offscreen
    // display.
    LaunchedApplication(const QString& program, const QStringList& environment);
    ~LaunchedApplication();
    LaunchedApplication(const LaunchedApplication&) = delete;
    LaunchedApplication& operator=(const LaunchedApplication&) = delete;

    bool isRunning() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // When the probe reported `step` ("rows painted", "alert Library Updated"), waiting for it
    // at most `timeoutSeconds`; nothing when it did not come or the program ended.
    std::optional<double> waitForStep(const QByteArray& step, double timeoutSeconds);
    double secondsSinceLaunch() const;
    // When the main thread first answered: its event loop runs from then on.
    std::optional<double> firstAnswer() const;
    // The longest an answer took among the questions asked between the two times.
    double longestAnswerSeconds(double from, double to) const;
    // The most processor time the main thread spent while one question waited for its answer,
    // among those asked between the two times: what the longest turns cost the thread itself,
    // whatever else ran on the machine meanwhile.
    double mostAnswerProcessorSeconds(double from, double to) const;
    // How the main thread spent the longest of those turns (asked between the two times): on a
    // processor, waiting on a run queue for one (behind the program's own threads or the
    // machine's load), and the rest, blocked (a lock, a file, a page fault).
    struct TurnParts {
        double wall = 0;
        double processor = 0;
        double runQueue = 0;
        // The three are read at slightly different moments: a few tenths of a millisecond apart.
        double blocked() const { return std::max(0.0, wall - processor - runQueue); }
    };
    TurnParts longestTurnParts(double from, double to) const;
    // Waits until `seconds` since the launch have passed.
    void waitUntil(double seconds) const;
    // No more questions from now on: the main thread sleeps as it would with nobody asking.
    void stopAsking() { m_stopAsking = true; }
    // Ends the program (SIGTERM, then SIGKILL after 5 s). With KESTOVANE_BENCH_SHOW_TURNS set, the
    // steps and every answer over 20 ms are printed first.
    void stop();

    // Figures read from /proc of the launched process.
    double processorSeconds() const;
    std::int64_t residentBytes() const;
    std::int64_t residentPeakBytes() const;
    std::int64_t bytesWritten() const;
    // Every thread's context switches so far: each time one went to sleep or was put off the
    // processor.
    std::int64_t contextSwitches() const;

private:
    struct Question {
        double askedAt = 0;
        double answeredAt = -1;
        // The main thread's processor time (/proc/<pid>/task/<pid>/schedstat) then, in seconds.
        double processorAsked = 0;
        double processorAnswered = -1;
        // Its time spent waiting on a run queue for a processor then, in seconds.
        double runQueueAsked = 0;
        double runQueueAnswered = -1;
        // With KESTOVANE_BENCH_SHOW_TURNS: what the main thread was doing while the answer was
        // late (its state and where in the kernel it waited), a look every 20 ms.
        QList<QByteArray> lateLooks;
    };

    // The main thread's processor time and run-queue wait (/proc/<pid>/task/<pid>/schedstat).
    std::pair<double, double> mainThreadSchedule() const;

    void readSteps();
    void printTimeline() const;
    void askQuestions();
    QByteArray lookAtMainThread() const;

    pid_t m_pid = -1;
    int m_questions = -1;
    int m_steps = -1;
    std::chrono::steady_clock::time_point m_launched;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<std::pair<QByteArray, double>> m_reported;
    std::vector<Question> m_asked;
    bool m_ended = false;
    std::atomic<bool> m_stopAsking{false};
    std::thread m_reader;
    std::thread m_asker;
};

// A home of its own for a launched program: its preferences, data (the song cache among them) and
// caches in a temporary folder, no sound server and no session bus (the program plays nowhere and
// keeps no secret).
class LaunchHome {
public:
    LaunchHome();

    // Where the program keeps its song cache.
    QString songCacheFolder() const;
    // Preferences that have finished onboarding and name `folder` as the music folder.
    void chooseMusicFolder(const QString& folder) const;
    // `count` stored hotspot pads, each holding `clip`.
    void storeHotspotPads(const QString& clip, int count) const;
    QStringList environment() const;

private:
    QTemporaryDir m_home;
};

// The resident memory of the program at rest after a start on an empty music folder: the base
// that a library's songs add to. Measured once per run.
std::int64_t emptyStartResidentBytes(const QString& program);

// Writes out and drops the machine's page cache, as after a restart of the machine, so that what
// runs next reads its files from the disk. False when this process may not (it needs root).
bool dropPageCache();

// A walk of every file under `root` by the `find` program, from its launch to its end.
double findWalkSeconds(const QString& root);

// One busy process per core for as long as it lives: processes of their own, so that what a
// benchmark reads of its own process (switches, processor time) counts none of them.
class BusyCores {
public:
    BusyCores();
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> m_processes;
};

} // namespace kestovane::bench
