#include "LogCrashScenario.h"
#include "PersistenceTestSupport.h"

#include "platform/foundation/AppPaths.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutFileStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>

#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <random>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class LogCrashTest : public KestovaneTest {};

unsigned crashSeed()
{
    bool ok = false;
    const unsigned fixed = qEnvironmentVariable("KESTOVANE_CRASH_SEED").toUInt(&ok);
    return ok ? fixed : std::random_device{}();
}

// When a saving process is killed, counted in its saves: right after it announced one (while it
// encodes the log), as soon as the log file has been replaced (while it writes the snapshot), or
// right after it reported one finished (while it starts the next).
enum class KillMoment { afterBegin, whenLogReplaced, afterDone };

// What a saving process reported before it died.
struct Progress {
    quint64 lastDone = 0;
    int begins = 0;
    int dones = 0;
};

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The helper program in its crash-server mode: it forks the processes that save and are killed.
class CrashServer {
public:
    CrashServer()
    {
        m_process.start(QStringLiteral(KESTOVANE_LOG_CRASH_CHILD), {"crash-server"});
        EXPECT_TRUE(m_process.waitForStarted(30000));
    }
    ~CrashServer()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }

    // Starts a process that saves `count` logs from save `first` on, and returns its pid.
    pid_t run(quint64 first, int count, Progress& progress)
    {
        m_process.write(QByteArray("run ") + QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n');
        pid_t pid = 0;
        while (pid == 0) {
            const QList<QByteArray> words = nextLine(progress);
            if (words.isEmpty()) {
                return 0;
            }
            if (words[0] == "pid") {
                pid = pid_t(words[1].toLongLong());
            }
        }
        return pid;
    }

    // Reads the process's reports until `done` says enough.
    bool follow(Progress& progress, const std::function<bool(const Progress&)>& done)
    {
        while (!done(progress)) {
            if (nextLine(progress).isEmpty()) {
                return false;
            }
        }
        return true;
    }

    // Reads the rest of what the process reported, up to the server's word that it has ended.
    // Returns the signal that ended it.
    int collectEnd(pid_t pid, Progress& progress)
    {
        for (;;) {
            const QList<QByteArray> words = nextLine(progress);
            if (words.isEmpty()) {
                return -1;
            }
            if (words.size() == 3 && words[0] == "ended" && pid_t(words[1].toLongLong()) == pid) {
                return words[2].toInt();
            }
        }
    }

private:
    // The next line, split into words, after counting it into the progress; empty when the
    // server fell silent.
    QList<QByteArray> nextLine(Progress& progress)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000)) {
                ADD_FAILURE() << "the crash server fell silent: " << m_process.readAllStandardError().toStdString();
                return {};
            }
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() == 2 && words[0] == "begin") {
            ++progress.begins;
        } else if (words.size() == 2 && words[0] == "done") {
            ++progress.dones;
            progress.lastDone = words[1].toULongLong();
        }
        return words;
    }

    QProcess m_process;
};

// The save a file holds when it holds one whole; none otherwise.
std::optional<quint64> saveIn(const QString& path)
{
    const auto contents = PlayoutFileStore::readLog(path);
    QList<PlayoutItem> items;
    for (const PersistedItem& record : contents.records) {
        items.append(record.toPlayoutItem());
    }
    const std::optional<quint64> save = logcrash::saveNamedBy(items);
    return contents.outcome == LoadOutcome::Read && !contents.isPartial() && save && logcrash::isWholeSave(items, *save)
        ? save
        : std::nullopt;
}

// Spins until the atomic write of the file has put a new file in place.
bool waitForReplacedFile(const QString& path, ino_t before)
{
    QElapsedTimer waited;
    waited.start();
    while (inodeOf(path) == before) {
        if (waited.elapsed() > 10000) {
            return false;
        }
    }
    return true;
}

} // namespace

// A process saves one log after another and is killed with SIGKILL at a random moment, often in
// the middle of a write. Each file must then hold a whole save, and a fresh engine must load the
// last log the process reported saved or the one it was saving, never a damaged or an empty one;
// leftover temporary files must not disturb loading.
TEST_F(LogCrashTest, AKilledSaveLeavesTheLastSavedLogOrTheOneInFlight)
{
    const unsigned seed = crashSeed();
    std::cout << "[ SEED     ] KESTOVANE_CRASH_SEED=" << seed << std::endl;
    RecordProperty("seed", int(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> savesBeforeKill(1, 3);
    std::uniform_int_distribution<int> moments(0, 2);

    const QString logPath = QDir(AppPaths::kestovaneFolder()).filePath("playoutLog.json");
    const QString snapshotPath = QDir(AppPaths::kestovaneFolder()).filePath("playoutLog.safetySnapshot.json");
    // What a write killed between linking its temporary file and renaming it leaves behind.
    putFile(logPath + QStringLiteral(".kestovane-write-XqefZa"), "[{\"id\":\"");
    putFile(snapshotPath + QStringLiteral(".kestovane-write-kPuwQe"), "");
    putFile(logPath + QStringLiteral(".notes"), "not a temporary file of the log");

    CrashServer server;
    constexpr int kKills = 50;
    quint64 onDisk = 0; // the save the log file holds; 0 before the first
    int inFlightArrived = 0;
    int snapshotBehind = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const int saves = savesBeforeKill(random);
        // The first kill waits for a finished save, so there always is a log to expect.
        const auto moment = kill == 0 ? KillMoment::afterDone : KillMoment(moments(random));
        Progress progress{onDisk};
        // Far more saves than awaited, so the process is always busy when it is killed.
        const pid_t pid = server.run(onDisk + 1, saves + 1000, progress);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(server.follow(progress, [&](const Progress& p) {
            return moment == KillMoment::afterDone ? p.dones >= saves : p.begins >= saves;
        }));
        if (moment == KillMoment::whenLogReplaced) {
            ASSERT_TRUE(waitForReplacedFile(logPath, inodeOf(logPath)));
        }
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_EQ(server.collectEnd(pid, progress), SIGKILL);

        // Each file on its own holds a whole save: the snapshot is a copy, not a repair kit.
        const std::optional<quint64> inLog = saveIn(logPath);
        const std::optional<quint64> inSnapshot = saveIn(snapshotPath);
        ASSERT_TRUE(inLog && inSnapshot) << "a damaged file";
        snapshotBehind += *inSnapshot < *inLog ? 1 : 0;

        PlayoutEngine engine;
        const std::optional<quint64> save = logcrash::saveNamedBy(engine.items());
        ASSERT_TRUE(save) << "an empty or foreign log after the last reported save " << progress.lastDone;
        ASSERT_TRUE(*save == progress.lastDone || *save == progress.lastDone + 1)
            << "loaded save " << *save << " after the last reported save " << progress.lastDone;
        ASSERT_TRUE(logcrash::isWholeSave(engine.items(), *save)) << "save " << *save << " arrived damaged";
        EXPECT_EQ(*save, *inLog);
        inFlightArrived += *save == progress.lastDone + 1 ? 1 : 0;
        onDisk = *save;
    }

    std::cout << "[ CRASHES  ] " << kKills << " kills: the save in flight arrived " << inFlightArrived
              << " times, the snapshot was behind the log " << snapshotBehind << " times" << std::endl;
    EXPECT_TRUE(filesMovedAside(logPath).isEmpty());
    EXPECT_TRUE(filesMovedAside(snapshotPath).isEmpty());
    // Each start removed what killed writes left beside the files, and only that.
    const QStringList leftovers = QDir(AppPaths::kestovaneFolder()).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList({"playoutLog.json", "playoutLog.json.notes", "playoutLog.safetySnapshot.json"}))
        << leftovers.join(' ').toStdString();
}

namespace {

enum class LogDamage { cutShort, oneRowDamaged, missing };

QByteArray encodedSave(quint64 save)
{
    QList<PersistedItem> records;
    for (const PlayoutItem& item : logcrash::logForSave(save)) {
        records.append(PersistedItem(item));
    }
    return PlayoutFileStore::encodeLog(records).value();
}

// The saved log with the title of one row replaced by a number: that row cannot be read, the
// others can.
QByteArray withDamagedRow(QByteArray log, quint64 save, int row)
{
    const QByteArray title = QByteArray("\"title\":\"") + logcrash::rowTitle(save, row).toUtf8() + '"';
    return log.replace(title, "\"title\":404");
}

// A history of `count` entries of which the one at `damaged` lacks its title.
QByteArray historyWithDamagedEntry(int count, int damaged)
{
    QList<PlayHistoryEntry> entries;
    for (int i = 0; i < count; ++i) {
        PlayHistoryEntry entry;
        entry.date = QDateTime::fromSecsSinceEpoch(1'800'000'000 + i * 200, Qt::UTC);
        entry.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        entry.title = QStringLiteral("entry %1").arg(i);
        entry.albumArt = QByteArray(logcrash::kArtworkBytes, 'h');
        entry.itemType = QStringLiteral("song");
        entries.append(entry);
    }
    QByteArray bytes = PlayoutFileStore::encodeHistory(entries).value();
    const QByteArray title = QByteArray("\"title\":\"entry ") + QByteArray::number(damaged) + '"';
    return bytes.replace(title, "\"untitled\":1");
}

// Runs the helper program's start that repairs, killed `killAfter` microseconds after it began
// (0: never). Returns the signal that ended it, and how long it took when it was not killed.
struct RepairRun {
    int signal = -1;
    long long microseconds = 0;
};

RepairRun runRepair(long long killAfter)
{
    QProcess process;
    process.start(QStringLiteral(KESTOVANE_LOG_CRASH_CHILD), {"repair", QString::number(killAfter)});
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "the repairing start did not end";
        return {};
    }
    RepairRun run;
    run.signal = process.exitStatus() == QProcess::CrashExit ? SIGKILL : process.exitCode();
    // After the lines the repair prints.
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (words.size() == 2 && words[0] == "repaired") {
        run.microseconds = words[1].toLongLong();
    }
    if (run.signal != SIGKILL && run.signal != 0) {
        ADD_FAILURE() << "the repairing start failed: " << process.readAllStandardError().toStdString();
    }
    return run;
}

} // namespace

// The repairing starts are killed in cycles of their own: one damage, one to three starts killed
// at random moments, then a start that must find everything. Each cycle starts several processes,
// which a busy machine makes slow, so the cycles are spread over a few tests of a handful each.
class LogCrashRepairTest : public LogCrashTest, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kCyclesPerTest = 5;
    static constexpr int kTests = 6;
};

// A start that finds the log damaged (or missing) repairs it from the safety snapshot, and one that
// finds history entries damaged writes the readable ones back. Starts are killed at random moments
// of that repair, one to three in a row: the next start must still show every row of the snapshot
// and every readable history entry. Each test's cycles meet every kind of damage.
TEST_P(LogCrashRepairTest, AStartKilledWhileRepairingNeverLosesTheLogOrTheHistory)
{
    const int group = GetParam();
    const unsigned seed = crashSeed();
    std::cout << "[ SEED     ] KESTOVANE_CRASH_SEED=" << seed << std::endl;
    RecordProperty("seed", int(seed));
    std::mt19937 random(seed + unsigned(group)); // tests given one seed still differ
    const QString folder = AppPaths::kestovaneFolder();
    const QString logPath = QDir(folder).filePath("playoutLog.json");
    const QString snapshotPath = QDir(folder).filePath("playoutLog.safetySnapshot.json");
    const QString historyPath = QDir(folder).filePath("playHistory.json");
    constexpr int kHistoryEntries = 40;

    const auto damageFiles = [&](quint64 save, LogDamage damage) {
        QDir(folder).removeRecursively();
        // The snapshot holds the same bytes as the log before it was damaged.
        const QByteArray whole = encodedSave(save);
        putFile(snapshotPath, whole);
        if (damage == LogDamage::cutShort) {
            putFile(logPath, whole.left(whole.size() / 2));
        } else if (damage == LogDamage::oneRowDamaged) {
            putFile(logPath, withDamagedRow(whole, save, logcrash::rowCount(save) / 2));
        }
        putFile(historyPath, historyWithDamagedEntry(kHistoryEntries, 7));
    };

    // How long a start that repairs takes, so the kills fall inside it.
    damageFiles(1, LogDamage::oneRowDamaged);
    const RepairRun calibration = runRepair(0);
    ASSERT_EQ(calibration.signal, 0);
    ASSERT_GT(calibration.microseconds, 0);
    std::uniform_int_distribution<long long> killAfter(1, calibration.microseconds * 3 / 2);

    int killed = 0;
    for (int cycle = 0; cycle < kCyclesPerTest; ++cycle) {
        SCOPED_TRACE(cycle);
        // A save of its own for each cycle of every test.
        const quint64 save = 2 + quint64(group * kCyclesPerTest + cycle);
        const auto damage = LogDamage((group + cycle) % 3);
        damageFiles(save, damage);
        const int kills = std::uniform_int_distribution<int>(1, 3)(random);
        for (int kill = 0; kill < kills; ++kill) {
            killed += runRepair(killAfter(random)).signal == SIGKILL ? 1 : 0;
        }

        PlayoutEngine engine;
        ASSERT_TRUE(logcrash::isWholeSave(engine.items(), save))
            << "damage " << int(damage) << ": " << engine.items().size() << " rows after the kills";
        EXPECT_EQ(engine.playHistory().size(), kHistoryEntries - 1);
    }
    std::cout << "[ CRASHES  ] " << killed << " of the starts were killed while repairing (a start takes about "
              << calibration.microseconds << " µs)" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Cycles, LogCrashRepairTest, ::testing::Range(0, LogCrashRepairTest::kTests));
