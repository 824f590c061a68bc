#include "FileSizeLimit.h"
#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutFileStore.h"

#include <QJsonDocument>
#include <QProcess>

#include <functional>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

class LogPersistenceTest : public KestovaneTest {
protected:
    // Asking AppPaths would create the folder again.
    QString folder() const { return m_folder; }
    QString logPath() const { return QDir(m_folder).filePath("playoutLog.json"); }
    QString snapshotPath() const { return QDir(m_folder).filePath("playoutLog.safetySnapshot.json"); }
    QString historyPath() const { return QDir(m_folder).filePath("playHistory.json"); }

    static QByteArray encodedLog(const QList<PlayoutItem>& log)
    {
        QList<PersistedItem> records;
        for (const PlayoutItem& item : log) {
            records.append(PersistedItem(item));
        }
        return PlayoutFileStore::encodeLog(records).value_or(QByteArray());
    }

    static QStringList loadedTitles()
    {
        PlayoutEngine engine;
        return titlesOf(engine.items());
    }

    const QString m_folder = AppPaths::kestovaneFolder();
};

} // namespace

TEST_F(LogPersistenceTest, SavesWriteTheLatestLogToTheLogFileAndItsSnapshot)
{
    PlayoutEngine engine;
    engine.clearLog();
    engine.persistenceQueue().waitUntilIdle();
    EXPECT_EQ(contentsOf(logPath()), "[]");
    EXPECT_EQ(contentsOf(snapshotPath()), "[]");

    engine.setItems(numberedSongs(2));
    engine.insertItem(songRow("inserted"), 2);
    clock.advance(0.19);
    engine.persistenceQueue().waitUntilIdle();
    EXPECT_EQ(contentsOf(logPath()), "[]") << "written before its delay";

    // A change that asks for no save of its own still reaches the file with the delayed save.
    QList<PlayoutItem> log = engine.items();
    log[0].status = Status::played;
    log.append(songRow("added without a save"));
    engine.setItems(log);
    clock.advance(0.01);
    engine.persistenceQueue().waitUntilIdle();

    const QByteArray written = contentsOf(logPath());
    EXPECT_EQ(contentsOf(snapshotPath()), written);
    EXPECT_EQ(loadedTitles(), QStringList({"0", "1", "inserted", "added without a save"}));
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.items()[0].status, Status::played);
}

TEST_F(LogPersistenceTest, ALogFileThatCannotBeReadGivesWayToTheSafetySnapshotAndIsKept)
{
    const QList<PlayoutItem> snapshotLog{songRow("s1"), songRow("s2")};
    const QByteArray snapshot = encodedLog(snapshotLog);
    const QByteArray good = encodedLog({songRow("l1"), songRow("l2"), songRow("l3")});
    QJsonArray withBadRow = QJsonDocument::fromJson(good).array();
    QJsonObject second = withBadRow[1].toObject();
    second.remove("title");
    withBadRow[1] = second;
    const QByteArray badRow = toCompactJson(withBadRow);

    const struct {
        const char* name;
        std::optional<QByteArray> log; // none: no log file
        std::optional<QByteArray> snapshot;
        QStringList titles;
        bool logMovedAside;
        bool snapshotMovedAside;
    } cases[] = {
        {"a good log", good, snapshot, {"l1", "l2", "l3"}, false, false},
        {"no log file: nothing saved yet", std::nullopt, snapshot, {}, false, false},
        {"a damaged log", QByteArray("[{\"id\":"), snapshot, {"s1", "s2"}, true, false},
        {"a log that is no array", QByteArray("{}"), snapshot, {"s1", "s2"}, true, false},
        {"an empty log file", QByteArray(), snapshot, {"s1", "s2"}, false, false},
        {"a damaged log and no snapshot", QByteArray("garbage"), std::nullopt, {}, true, false},
        {"both damaged", QByteArray("garbage"), QByteArray("garbage"), {}, true, true},
        {"a row without its title", badRow, snapshot, {"l1", "l3"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        if (c.log) {
            putFile(logPath(), *c.log);
        }
        if (c.snapshot) {
            putFile(snapshotPath(), *c.snapshot);
        }

        testing::internal::CaptureStdout();
        std::optional<PlayoutEngine> engine(std::in_place);
        engine->persistenceQueue().waitUntilIdle();
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(titlesOf(engine->items()), c.titles);
        const bool failed = c.logMovedAside || (c.log && c.log->isEmpty());
        const size_t failureLines = printed.find("Failed to load playout log: ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(failureLines, failed ? 1u : 0u) << printed;
        EXPECT_EQ(lineCount(printed), int(failed) + int(c.logMovedAside) + int(c.snapshotMovedAside)) << printed;

        const QStringList logAside = filesMovedAside(logPath());
        ASSERT_EQ(logAside.size(), c.logMovedAside ? 1 : 0);
        if (c.logMovedAside) {
            EXPECT_EQ(contentsOf(logAside[0]), *c.log) << "the original is kept whole";
        }
        const QStringList snapshotAside = filesMovedAside(snapshotPath());
        ASSERT_EQ(snapshotAside.size(), c.snapshotMovedAside ? 1 : 0);
        if (c.snapshotMovedAside) {
            EXPECT_EQ(contentsOf(snapshotAside[0]), *c.snapshot);
        }
        // Whatever was loaded after a failure is on disk again, in both files.
        if (failed && !c.titles.isEmpty()) {
            engine.reset();
            EXPECT_EQ(loadedTitles(), c.titles);
            EXPECT_EQ(contentsOf(snapshotPath()), contentsOf(logPath()));
        }
    }
}

TEST_F(LogPersistenceTest, RestoringTheSafetySnapshotStopsPlaybackAndWritesItBack)
{
    PlayoutEngine engine;
    engine.setItems(numberedSongs(3));
    engine.setIsPlaying(true);
    engine.setCurrentIndex(1);
    engine.setItemStatus(1, Status::playing);
    engine.persistenceQueue().waitUntilIdle();
    QFile::remove(snapshotPath());

    EXPECT_FALSE(engine.restoreFromSafetySnapshot());
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "2"}));

    const QByteArray snapshot = encodedLog({songRow("s1", {}, Status::played), songRow("s2", {}, Status::playing)});
    putFile(snapshotPath(), snapshot);
    engine.setAwaitingManualAdvanceAtStopPoint(true);

    EXPECT_TRUE(engine.restoreFromSafetySnapshot());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.awaitingManualAdvanceAtStopPoint());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"s1", "s2"}));
    EXPECT_EQ(engine.items()[0].status, Status::played);
    EXPECT_EQ(engine.items()[1].status, Status::queued);
    engine.persistenceQueue().waitUntilIdle();
    EXPECT_EQ(loadedTitles(), QStringList({"s1", "s2"}));
    EXPECT_EQ(contentsOf(logPath()), contentsOf(snapshotPath()));
}

TEST_F(LogPersistenceTest, LoadedSongsWithoutArtworkTakeTheArtworkOfTheirFiles)
{
    const QByteArray cover = pngImage(Qt::red);
    const QString withCover = home.file("with-cover.mp3");
    const QString withoutCover = home.file("without-cover.mp3");
    ASSERT_TRUE(writeMp3(withCover, cover));
    ASSERT_TRUE(writeMp3(withoutCover));
    auto row = [&](const char* title, const QString& file) {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(file);
        return item;
    };
    QList<PlayoutItem> log{row("song", withCover), row("no cover", withoutCover), row("has a path", withCover),
        row("imaging", withCover), row("has artwork", withCover), row("no file", home.file("gone.mp3"))};
    log[2].albumArtPath = "/art/cover.jpg";
    log[3].itemType = PlayoutItem::PlayoutItemType::imaging;
    log[4].albumArt = QByteArray("own");

    putFile(logPath(), encodedLog(log));
    {
        PlayoutEngine engine;
        finishBackgroundWork(engine);
        const QList<PlayoutItem>& items = engine.items();
        EXPECT_EQ(items[0].albumArt, cover);
        for (int i : {1, 2, 3, 5}) {
            EXPECT_EQ(items[i].albumArt, std::nullopt) << i;
        }
        EXPECT_EQ(items[4].albumArt, QByteArray("own"));
    }
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.items()[0].albumArt, cover) << "the backfill saves the log";

    // Rows that moved, or got artwork, before the reads ended are left alone, and nothing is saved.
    const struct {
        const char* name;
        std::function<void(PlayoutEngine&)> edit;
        QStringList titles;
        std::optional<QByteArray> artwork; // of the row titled "song"
    } cases[] = {
        {"the row moved", [](PlayoutEngine& e) { e.setItems({e.items()[1], e.items()[0]}); }, {"no cover", "song"}, std::nullopt},
        {"the row got artwork", [](PlayoutEngine& e) {
             PlayoutItem item = e.items()[0];
             item.albumArt = QByteArray("chosen");
             e.setItem(0, item);
         }, {"song", "no cover"}, QByteArray("chosen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putFile(logPath(), encodedLog({row("song", withCover), row("no cover", withoutCover)}));
        PlayoutEngine engine;
        LogSaves saves;
        saves.attach(engine, clock);
        c.edit(engine);
        finishBackgroundWork(engine);
        EXPECT_EQ(titlesOf(engine.items()), c.titles);
        const int song = c.titles.indexOf("song");
        EXPECT_EQ(engine.items()[song].albumArt, c.artwork);
        EXPECT_TRUE(saves.logs.isEmpty());
        engine.setLogWriter({});
    }
}

TEST_F(LogPersistenceTest, APendingDelayedSaveIsWrittenWhenTheEngineGoesOrTheApplicationQuits)
{
    {
        PlayoutEngine engine;
        engine.insertItem(songRow("last edit"), 0);
    }
    EXPECT_EQ(loadedTitles(), QStringList({"last edit"}));

    // A process that quits through its event loop without ever destroying its engine.
    QProcess child;
    child.start(QStringLiteral(KESTOVANE_LOG_CRASH_CHILD), {"quit-with-pending-save", "edited before quitting"});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(loadedTitles(), QStringList({"edited before quitting", "last edit"}));
}

TEST_F(LogPersistenceTest, AFailedWriteKeepsTheLogInMemoryAndTheOldFilesAndTheNextSaveWritesIt)
{
    const QString movedFolder = folder() + QStringLiteral(".moved");
    const struct {
        const char* name;
        std::function<void()> breakWrites;
        std::function<void()> mendWrites;
        bool limitFileSize;
    } cases[] = {
        {"the folder is a regular file",
            [&] {
                QDir().rename(folder(), movedFolder);
                putFile(folder(), "a file where the folder was");
            },
            [&] {
                QFile::remove(folder());
                QDir().rename(movedFolder, folder());
            },
            false},
        // Stands in for a full disk.
        {"a file-size limit", [] {}, [] {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        PlayoutEngine engine;
        engine.setItems(numberedSongs(2));
        engine.saveLogNow();
        engine.recordPlayHistory(songRow("first"));
        engine.persistenceQueue().waitUntilIdle();
        const QByteArray savedLog = contentsOf(logPath());
        const QByteArray savedHistory = contentsOf(historyPath());

        // Rows and entries larger than the size limit below.
        PlayoutItem large = songRow("large");
        large.albumArt = QByteArray(200 * 1024, 'x');
        c.breakWrites();
        testing::internal::CaptureStdout();
        {
            std::optional<FileSizeLimit> limit;
            if (c.limitFileSize) {
                limit.emplace(64 * 1024);
            }
            engine.insertItem(large, 2);
            engine.saveLogNow();
            engine.recordPlayHistory(large);
            engine.persistenceQueue().waitUntilIdle();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        c.mendWrites();

        EXPECT_EQ(lineCount(printed), 2) << printed;
        EXPECT_EQ(printed.rfind("Failed to save playout log: ", 0), 0u) << printed;
        EXPECT_NE(printed.find("\nFailed to save play history: "), std::string::npos) << printed;
        EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "large"}));
        EXPECT_EQ(engine.playHistory().size(), 2);
        EXPECT_EQ(contentsOf(logPath()), savedLog);
        EXPECT_EQ(contentsOf(snapshotPath()), savedLog);
        EXPECT_EQ(contentsOf(historyPath()), savedHistory);
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3) << "no temporary file is left";

        engine.setItemStatus(0, Status::played);
        engine.recordPlayHistory(songRow("next"));
        engine.persistenceQueue().waitUntilIdle();
        PlayoutEngine reloaded;
        EXPECT_EQ(titlesOf(reloaded.items()), QStringList({"0", "1", "large"}));
        EXPECT_EQ(reloaded.items()[2].albumArt, large.albumArt);
        EXPECT_EQ(reloaded.playHistory().size(), 3);
        EXPECT_EQ(contentsOf(snapshotPath()), contentsOf(logPath()));
    }
}
