/*
 * Runs a program as a child process and measures it from outside, through two pipes and /proc. An
 * asker thread writes one question at a time to the child's standard input, while a reader thread
 * stamps the answers and steps found on its standard error; both keep their records under one
 * mutex and signal changes through one condition variable. The waiting and measuring methods read
 * those records or the child's /proc files. LaunchHome prepares private folders and preferences,
 * which must be written before the launch. Smaller helpers time a folder walk, drop the page cache
 * and keep the cores busy.
 */
#include "LaunchedApplication.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "studio/HotspotSlotStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <tuple>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace kestovane::bench {
namespace {

// The pause between an answer and the next question, so the asking itself stays a light load on
// the program.
constexpr double kQuestionGapSeconds = 0.002;
const QByteArray kProbePrefix = QByteArrayLiteral("kestovane-probe: ");
const QByteArray kAnswer = QByteArrayLiteral("answer");

// This process's environment with `added` taking precedence. Names are compared with their "=", so
// adding "HOME=/tmp/x" drops the inherited "HOME=..." but keeps a variable such as "HOMEPAGE=...".
std::vector<QByteArray> mergedEnvironment(const QStringList& added)
{
    std::vector<QByteArray> entries;
    QStringList names;
    for (const QString& entry : added) {
        names.append(entry.section(QLatin1Char('='), 0, 0) + QLatin1Char('='));
    }
    for (char** entry = environ; *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        if (std::none_of(names.begin(), names.end(), [&](const QString& name) { return text.startsWith(name); })) {
            // The original bytes are copied, not the decoded text, so values that are not valid in
            // the local encoding pass through unchanged.
            entries.push_back(QByteArray(*entry));
        }
    }
    for (const QString& entry : added) {
        entries.push_back(entry.toLocal8Bit());
    }
    return entries;
}

// Starts `program` and returns its process id, or -1 on failure. A negative `input` or `errors`
// leaves that stream inherited; standard output always goes to /dev/null. The caller must wait for
// the process.
pid_t spawn(const QString& program, const QStringList& arguments, const std::vector<QByteArray>& environment,
    int input, int errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        // The duplicate made in the child does not carry the close-on-exec flag, so it survives
        // although the pipe was opened with O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errors >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    }
    QList<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        argumentBytes.append(argument.toLocal8Bit());
    }
    // These pointers lead into argumentBytes, which must not change or go away before the spawn
    // call. Both pointer lists end with a null, as exec requires.
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& entry : environment) {
        envp.push_back(const_cast<char*>(entry.constData()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // The "p" form searches PATH, which lets callers pass plain names such as "find" and "sh". It
    // returns an error number on failure, and the pid is then not to be relied on.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Empty when the file cannot be opened, for instance because the process or thread has ended. The
// figures built on it then come out as 0.
QByteArray procFile(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first number on the line that starts with `name`, or 0 without such a line. "VmRSS:   20480
// kB" gives 20480. Matching at the line start keeps "voluntary_ctxt_switches:" from also finding
// the "nonvoluntary" line.
std::int64_t fieldOf(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

} // namespace

LaunchedApplication::LaunchedApplication(const QString& program, const QStringList& environment)
{
    int questions[2];
    int steps[2];
    // Close-on-exec keeps these ends out of other children, such as the busy loops; an extra copy
    // of a write end would hold back the end-of-file.
    if (pipe2(questions, O_CLOEXEC) != 0 || pipe2(steps, O_CLOEXEC) != 0) {
        return;
    }
    // A question written after the program has ended must fail, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList added{QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("KESTOVANE_START_PROBE=1")};
    added.append(environment);
    // Taken just before the spawn, so every recorded time includes creating the process.
    m_launched = std::chrono::steady_clock::now();
    m_pid = spawn(program, {}, mergedEnvironment(added), questions[0], steps[1]);
    ::close(questions[0]);
    ::close(steps[1]);
    // Only this process's ends are kept. With its copy of the write end closed, reading reports
    // end-of-file once the program and its children have let go of theirs.
    m_questions = questions[1];
    m_steps = steps[0];
    if (m_pid <= 0) {
        m_pid = -1;
        return;
    }
    // Started last, because both threads use the process id, the pipes and the launch time set
    // above.
    m_reader = std::thread([this] { readSteps(); });
    m_asker = std::thread([this] { askQuestions(); });
}

LaunchedApplication::~LaunchedApplication()
{
    stop();
}

double LaunchedApplication::secondsSinceLaunch() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_launched).count();
}

// Body of the reader thread: collects output, cuts it into lines, and files each probe line as an
// answer or a step.
void LaunchedApplication::readSteps()
{
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        // A program the application started may hold the pipe after the application has ended:
        // the reader looks every 50 ms whether it was told to stop.
        pollfd readable{m_steps, POLLIN, 0};
        const int ready = ::poll(&readable, 1, 50);
        // A quiet pipe is polled again until stopping is asked for; after that, a timeout counts
        // as the end. Output still waiting is read first.
        if (ready == 0 && !m_stopAsking) {
            continue;
        }
        const ssize_t count = ready > 0 ? ::read(m_steps, buffer, sizeof buffer) : 0;
        if (count <= 0) {
            break;
        }
        const double now = secondsSinceLaunch();
        // A read can end in the middle of a line, so the remainder waits here for the next one.
        // All lines completed by one read share its time stamp.
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            // The prefix may stand anywhere in the line, so text put before it by logging does no
            // harm. Lines without it are ignored.
            const qsizetype at = line.indexOf(kProbePrefix);
            if (at < 0) {
                continue;
            }
            const QByteArray step = line.mid(at + kProbePrefix.size());
            std::lock_guard lock(m_mutex);
            if (step == kAnswer) {
                // Answers carry no number; each is credited to the oldest question still open.
                auto unanswered = std::find_if(m_asked.begin(), m_asked.end(), [](const Question& q) { return q.answeredAt < 0; });
                if (unanswered != m_asked.end()) {
                    unanswered->answeredAt = now;
                    std::tie(unanswered->processorAnswered, unanswered->runQueueAnswered) = mainThreadSchedule();
                }
            } else {
                m_reported.append({step, now});
            }
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    // Set under the lock, so a waiter cannot check the flag and then miss the wake-up that
    // follows.
    m_ended = true;
    m_changed.notify_all();
}

// Body of the asker thread. It keeps one question open at a time: record, write, wait for the
// answer, pause, repeat.
void LaunchedApplication::askQuestions()
{
    constexpr std::chrono::milliseconds kLateLookGap{20};
    const bool showTurns = qEnvironmentVariableIsSet("KESTOVANE_BENCH_SHOW_TURNS");
    while (!m_stopAsking) {
        {
            std::lock_guard lock(m_mutex);
            const auto [processor, runQueue] = mainThreadSchedule();
            // Recorded before the byte is written, so even an immediate answer finds its question.
            // -1 marks the values not known yet.
            m_asked.push_back({secondsSinceLaunch(), -1, processor, -1, runQueue, -1});
        }
        const char question = '?';
        if (::write(m_questions, &question, 1) != 1) {
            return;
        }
        std::unique_lock lock(m_mutex);
        const auto answered = [&] { return m_stopAsking || m_ended || m_asked.back().answeredAt >= 0; };
        // Each 20 ms without an answer ends the wait with false and, if turns are to be shown,
        // takes one look at what the main thread is doing.
        while (!m_changed.wait_for(lock, kLateLookGap, answered)) {
            if (showTurns) {
                // The lock is released while /proc is read, so the reader can stamp an answer
                // meanwhile. back() is still the same question afterwards, since only this thread
                // adds any.
                lock.unlock();
                QByteArray look = lookAtMainThread();
                lock.lock();
                m_asked.back().lateLooks.append(std::move(look));
            }
        }
        if (m_ended) {
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(kQuestionGapSeconds));
    }
}

// One line on what the program's main thread is doing, whose thread id equals the process id.
QByteArray LaunchedApplication::lookAtMainThread() const
{
    // The state after the command's ")" (R running or waiting for a processor, S or D blocked),
    // the kernel function it waits in, and the kernel's stack of the wait (root only).
    const QByteArray task = QStringLiteral("task/%1/").arg(m_pid).toLatin1();
    const QByteArray stat = procFile(m_pid, task + "stat");
    // The last ")" is searched for because a command name may itself contain one; two characters
    // further on stands the state letter.
    QByteArray look = stat.mid(stat.lastIndexOf(')') + 2, 1) + ' ' + procFile(m_pid, task + "wchan");
    const QList<QByteArray> stack = procFile(m_pid, task + "stack").split('\n');
    for (qsizetype frame = 0; frame < std::min<qsizetype>(stack.size(), 6); ++frame) {
        // Drops the address column before the first space and keeps the function name; at most six
        // frames are shown.
        look += " | " + stack[frame].mid(stack[frame].indexOf(' ') + 1);
    }
    return look;
}

// Gives the time of the first report of `step`, also when it came before this call. Empty on
// timeout, or when the output ended without it; the reports are searched before the end flag, so a
// last step is still found.
std::optional<double> LaunchedApplication::waitForStep(const QByteArray& step, double timeoutSeconds)
{
    std::unique_lock lock(m_mutex);
    std::optional<double> found;
    m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        for (const auto& [reported, at] : m_reported) {
            if (reported == step) {
                found = at;
                return true;
            }
        }
        return m_ended;
    });
    return found;
}

// The moment of the first answer in seconds since launch, not how long it took. Empty while the
// first question is open.
std::optional<double> LaunchedApplication::firstAnswer() const
{
    std::lock_guard lock(m_mutex);
    if (m_asked.empty() || m_asked.front().answeredAt < 0) {
        return std::nullopt;
    }
    return m_asked.front().answeredAt;
}

// Looks at questions asked between `from` and `to`. One still open counts as lasting until `to`:
// asked at 9.5 with `to` at 10, it counts 0.5 s. Without questions the result is 0.
double LaunchedApplication::longestAnswerSeconds(double from, double to) const
{
    std::lock_guard lock(m_mutex);
    double longest = 0;
    for (const Question& question : m_asked) {
        if (question.askedAt < from || question.askedAt > to) {
            continue;
        }
        const double answeredAt = question.answeredAt >= 0 ? question.answeredAt : to;
        longest = std::max(longest, answeredAt - question.askedAt);
    }
    return longest;
}

// The most processor time the main thread used between a question and its answer; open questions
// are left out.
double LaunchedApplication::mostAnswerProcessorSeconds(double from, double to) const
{
    std::lock_guard lock(m_mutex);
    double most = 0;
    for (const Question& question : m_asked) {
        if (question.askedAt >= from && question.askedAt <= to && question.processorAnswered >= 0) {
            most = std::max(most, question.processorAnswered - question.processorAsked);
        }
    }
    return most;
}

// The three parts come from the same question, the slowest answered one. What remains of its wall
// time was spent blocked: 40 ms with 10 on a processor and 25 on a run queue leaves 5.
LaunchedApplication::TurnParts LaunchedApplication::longestTurnParts(double from, double to) const
{
    std::lock_guard lock(m_mutex);
    TurnParts longest;
    for (const Question& question : m_asked) {
        if (question.askedAt >= from && question.askedAt <= to && question.answeredAt >= 0
            && question.answeredAt - question.askedAt > longest.wall) {
            longest = {question.answeredAt - question.askedAt, question.processorAnswered - question.processorAsked,
                question.runQueueAnswered - question.runQueueAsked};
        }
    }
    return longest;
}

std::pair<double, double> LaunchedApplication::mainThreadSchedule() const
{
    // Nanoseconds on a processor, nanoseconds waiting on a run queue, time slices.
    const QList<QByteArray> schedstat = procFile(m_pid, QStringLiteral("task/%1/schedstat").arg(m_pid).toLatin1().constData()).split(' ');
    return {double(schedstat.value(0).toLongLong()) / 1e9, double(schedstat.value(1).toLongLong()) / 1e9};
}

// `seconds` counts from the launch, so delays between successive waits do not add up. A time
// already past returns at once.
void LaunchedApplication::waitUntil(double seconds) const
{
    const double left = seconds - secondsSinceLaunch();
    if (left > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
}

// Ends the child, then the threads, then closes the pipes. Each handle is reset afterwards, so the
// destructor can run this again after an earlier call.
void LaunchedApplication::stop()
{
    if (qEnvironmentVariableIsSet("KESTOVANE_BENCH_SHOW_TURNS")) {
        printTimeline();
    }
    m_stopAsking = true;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // waitpid returns 0 while the child still runs. After 500 looks of 10 ms, about 5 seconds,
        // SIGKILL is sent once and the loop goes on until the child is reaped.
        for (int waited = 0; waitpid(m_pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 500) {
                ::kill(m_pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    if (m_questions >= 0) {
        ::close(m_questions);
        m_questions = -1;
    }
    if (m_asker.joinable()) {
        m_asker.join();
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
    // Closed only after the reader has been joined, because it polls this descriptor until it
    // ends.
    if (m_steps >= 0) {
        ::close(m_steps);
        m_steps = -1;
    }
}

void LaunchedApplication::printTimeline() const
{
    constexpr double kLongAnswerSeconds = 0.02;
    std::lock_guard lock(m_mutex);
    for (const auto& [step, at] : m_reported) {
        std::fprintf(stderr, "%8.3f s  %s\n", at, step.constData());
    }
    for (const Question& question : m_asked) {
        // An open question has answeredAt -1, which makes the difference negative, so it is not
        // listed.
        if (question.answeredAt - question.askedAt > kLongAnswerSeconds) {
            std::fprintf(stderr, "%8.3f s  answered after %.1f ms (%.1f ms on a processor, %.1f ms on a run queue)\n",
                question.askedAt, 1000 * (question.answeredAt - question.askedAt),
                1000 * (question.processorAnswered - question.processorAsked),
                1000 * (question.runQueueAnswered - question.runQueueAsked));
            for (const QByteArray& look : question.lateLooks) {
                std::fprintf(stderr, "            %s\n", look.constData());
            }
        }
    }
}

double LaunchedApplication::processorSeconds() const
{
    // Fields 14 and 15 (user and system time in clock ticks), counted after the command's ")".
    const QByteArray stat = procFile(m_pid, "stat");
    // The part after ")" starts at field 3, so fields 14 and 15 are at index 11 and 12. At 100
    // ticks a second, 150 + 50 ticks make 2 seconds, over all threads.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::int64_t LaunchedApplication::residentBytes() const
{
    return fieldOf(procFile(m_pid, "status"), "VmRSS:") * 1024;
}

std::int64_t LaunchedApplication::residentPeakBytes() const
{
    return fieldOf(procFile(m_pid, "status"), "VmHWM:") * 1024;
}

std::int64_t LaunchedApplication::bytesWritten() const
{
    // Already in bytes, unlike the kB values of the two methods above.
    return fieldOf(procFile(m_pid, "io"), "write_bytes:");
}

// Summed thread by thread, since the process's own status file counts only its main thread. The
// counts of threads that have ended drop out of the sum.
std::int64_t LaunchedApplication::contextSwitches() const
{
    std::int64_t switches = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(m_pid);
    for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = procFile(m_pid, QStringLiteral("task/%1/status").arg(thread).toLatin1().constData());
        switches += fieldOf(status, "voluntary_ctxt_switches:") + fieldOf(status, "nonvoluntary_ctxt_switches:");
    }
    return switches;
}

LaunchHome::LaunchHome()
{
    QDir().mkpath(m_home.filePath(QStringLiteral("home")));
    QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
    // The XDG base directory rules require the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString LaunchHome::songCacheFolder() const
{
    return m_home.filePath(QStringLiteral("data/Kestovane/MusicLibraryCache"));
}

// Writes the preferences where environment() points the program, so it must be called before the
// launch.
void LaunchHome::chooseMusicFolder(const QString& folder) const
{
    UserDefaults preferences(m_home.filePath(QStringLiteral("config/Kestovane/preferences.json")));
    const QByteArray bookmark = *Bookmarks::create(QUrl::fromLocalFile(folder));
    preferences.setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    // The bookmark is stored twice: in a JSON list as base64 text, and below on its own as raw
    // bytes.
    preferences.setData(QStringLiteral("musicFolderBookmarks"),
        QJsonDocument(QJsonArray{QString::fromLatin1(bookmark.toBase64())}).toJson(QJsonDocument::Compact));
    preferences.setData(QStringLiteral("musicFolderBookmark"), bookmark);
    // Puts the values on disk before the program starts and reads them.
    preferences.flush();
}

// Adds `count` pads, all with the same clip, to the same preferences file, through the slot store
// rather than a hand-written format.
void LaunchHome::storeHotspotPads(const QString& clip, int count) const
{
    UserDefaults preferences(m_home.filePath(QStringLiteral("config/Kestovane/preferences.json")));
    QList<HotspotSlot> pads = HotspotSlotStore::makeDefaultSlots(count);
    for (HotspotSlot& pad : pads) {
        pad.url = QUrl::fromLocalFile(clip);
    }
    HotspotSlotStore(&preferences).saveSlots(pads);
    preferences.flush();
}

// Replaces the folders the program would otherwise share with the user. The sound server and
// session bus addresses name sockets that are not created here.
QStringList LaunchHome::environment() const
{
    return {
        QStringLiteral("HOME=") + m_home.filePath(QStringLiteral("home")),
        QStringLiteral("XDG_CONFIG_HOME=") + m_home.filePath(QStringLiteral("config")),
        QStringLiteral("XDG_DATA_HOME=") + m_home.filePath(QStringLiteral("data")),
        QStringLiteral("XDG_CACHE_HOME=") + m_home.filePath(QStringLiteral("cache")),
        QStringLiteral("XDG_RUNTIME_DIR=") + m_home.filePath(QStringLiteral("runtime")),
        QStringLiteral("PULSE_SERVER=unix:") + m_home.filePath(QStringLiteral("runtime/no-sound-server")),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + m_home.filePath(QStringLiteral("runtime/no-bus")),
    };
}

std::int64_t emptyStartResidentBytes(const QString& program)
{
    constexpr double kLoadingTimeoutSeconds = 60;
    constexpr double kRestSeconds = 5;
    // Measured at the first call only; later calls get the same figure whatever `program` they
    // pass, even a 0 from a failed start.
    static const std::int64_t resident = [&] {
        LaunchHome home;
        QTemporaryDir music;
        home.chooseMusicFolder(music.path());
        // Declared after the folders, so the program is stopped before they are removed.
        LaunchedApplication application(program, home.environment());
        const std::optional<double> loading = application.waitForStep("loading painted", kLoadingTimeoutSeconds);
        if (!loading) {
            return std::int64_t(0);
        }
        application.waitUntil(*loading + kRestSeconds);
        return application.residentBytes();
    }();
    return resident;
}

bool dropPageCache()
{
    ::sync();
    // Written after the sync because the kernel drops only clean pages. Writing needs root;
    // without it the result is false. The flush brings out an error the buffered write would hide.
    QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
    return dropCaches.open(QIODevice::WriteOnly) && dropCaches.write("3\n") == 2 && dropCaches.flush();
}

// Seconds `find` takes to walk `root`, including its start; its output goes to /dev/null.
double findWalkSeconds(const QString& root)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = spawn(QStringLiteral("find"), {root}, mergedEnvironment({}), -1, -1);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

BusyCores::BusyCores()
{
    // hardware_concurrency may return 0 when the count is unknown, so at least one loop is
    // started.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        // Separate processes rather than threads, so their load stays out of this process's own
        // processor time.
        const pid_t pid = spawn(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")}, mergedEnvironment({}), -1, -1);
        if (pid > 0) {
            m_processes.push_back(pid);
        }
    }
}

BusyCores::~BusyCores()
{
    for (const pid_t pid : m_processes) {
        ::kill(pid, SIGKILL);
        // Reaps the killed shell, which would otherwise remain as a zombie.
        waitpid(pid, nullptr, 0);
    }
}

} // namespace kestovane::bench
