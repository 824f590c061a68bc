/*
 * Runs playout engines against log, snapshot and history files on disk and checks what is stored,
 * what a fresh engine reads back and what is printed. Edits go through the engine, saves fall due
 * on the test clock, and the persistence queue does the writing. A test therefore moves the clock
 * and then calls waitUntilIdle before it looks at a file. Damage is set up by putting bytes in
 * place before an engine is made, as the default load happens in its constructor. A second engine
 * on the same folder plays the part of a restart.
 */
#include "FileSizeLimit.h"
#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutFileStore.h"
#include "playout/RegularFileExists.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <QImage>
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

    // Gives the bytes the store itself would write for these rows, so tests can compare whole
    // files and damage one row of otherwise valid JSON. Ids come from the items, so encoding the
    // same list twice is expected to give equal bytes. A failed encoding comes back as an empty
    // array.
    static QByteArray encodedLog(const QList<PlayoutItem>& log)
    {
        QList<PersistedItem> records;
        for (const PlayoutItem& item : log) {
            records.append(PersistedItem(item));
        }
        return PlayoutFileStore::encodeLog(records).value_or(QByteArray());
    }

    // Reads the folder as a restart would, through a short-lived engine. This is not a passive
    // look: loading can repair files, and the engine writes any pending save when it is destroyed.
    static QStringList loadedTitles()
    {
        PlayoutEngine engine;
        return titlesOf(engine.items());
    }

    const QString m_folder = AppPaths::kestovaneFolder();
};

} // namespace

// A save stores the rows as they are when it falls due, not as they were when it was asked for,
// and log and snapshot end up with the same bytes.
TEST_F(LogPersistenceTest, SavesWriteTheLatestLogToTheLogFileAndItsSnapshot)
{
    PlayoutEngine engine;
    engine.clearLog();
    clock.runDue(); // the turn ends
    engine.persistence().persistenceQueue().waitUntilIdle();
    EXPECT_EQ(contentsOf(logPath()), "[]");
    EXPECT_EQ(contentsOf(snapshotPath()), "[]");

    engine.setItems(numberedSongs(2));
    // The insert is what starts the delayed save. The setItems before it asks for none, so the
    // file still holds the empty list until the delay has run out.
    engine.insertItem(songRow("inserted"), 2);
    clock.advance(0.19);
    engine.persistence().persistenceQueue().waitUntilIdle();
    EXPECT_EQ(contentsOf(logPath()), "[]") << "written before its delay";

    // A change that asks for no save of its own still reaches the file with the delayed save.
    QList<PlayoutItem> log = engine.items();
    log[0].status = Status::played;
    log.append(songRow("added without a save"));
    engine.setItems(log);
    // 0.19 and 0.01 add up to the 0.2 second delay counted from the insert. The setItems in
    // between did not start it again, or nothing would be written yet.
    clock.advance(0.01);
    engine.persistence().persistenceQueue().waitUntilIdle();

    const QByteArray written = contentsOf(logPath());
    EXPECT_EQ(contentsOf(snapshotPath()), written);
    EXPECT_EQ(loadedTitles(), QStringList({"0", "1", "inserted", "added without a save"}));
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.items()[0].status, Status::played);
}

// Each case puts one pairing of log and snapshot on disk, starts an engine and checks the rows it
// took, the lines it printed and the originals it moved aside.
TEST_F(LogPersistenceTest, ALogFileThatCannotBeReadGivesWayToTheSafetySnapshotAndIsKept)
{
    const QList<PlayoutItem> snapshotLog{songRow("s1"), songRow("s2")};
    const QByteArray snapshot = encodedLog(snapshotLog);
    const QByteArray good = encodedLog({songRow("l1"), songRow("l2"), songRow("l3")});
    // Taking the title out of the second of three rows leaves valid JSON with one unusable row, so
    // the load should give l1 and l3 and not fall back to the snapshot as a whole.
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
        bool reported; // one "Failed to load playout log: " line
        // Set where the unusable log has bytes to keep. A log that is absent or empty is reported
        // too, but there is nothing to move aside.
        bool logAside;
        // Set where replacing the snapshot would lose something: it is damaged itself, or the log
        // lost a row that the snapshot cannot supply.
        bool snapshotAside;
    } cases[] = {
        {"a good log", good, snapshot, {"l1", "l2", "l3"}, false, false, false},
        {"nothing saved yet", std::nullopt, std::nullopt, {}, false, false, false},
        // A start killed during a repair leaves no log beside a whole snapshot.
        {"no log file beside a snapshot", std::nullopt, snapshot, {"s1", "s2"}, true, false, false},
        {"a damaged log", QByteArray("[{\"id\":"), snapshot, {"s1", "s2"}, true, true, false},
        {"a log that is no array", QByteArray("{}"), snapshot, {"s1", "s2"}, true, true, false},
        {"an empty log file", QByteArray(), snapshot, {"s1", "s2"}, true, false, false},
        {"a damaged log and no snapshot", QByteArray("garbage"), std::nullopt, {}, true, true, false},
        {"both damaged", QByteArray("garbage"), QByteArray("garbage"), {}, true, true, true},
        // The snapshot does not hold the lost row, so a copy of it is kept before it is replaced.
        {"a row without its title", badRow, snapshot, {"l1", "l3"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the moved-aside files of the previous case as well, which would otherwise be
        // counted again below.
        QDir(folder()).removeRecursively();
        if (c.log) {
            putFile(logPath(), *c.log);
        }
        if (c.snapshot) {
            putFile(snapshotPath(), *c.snapshot);
        }

        // Capturing has to start before the engine exists, because the load in the constructor
        // already prints. The wait on the queue then lets the repair finish before the text and
        // the files are checked.
        testing::internal::CaptureStdout();
        std::optional<PlayoutEngine> engine(std::in_place);
        engine->persistence().persistenceQueue().waitUntilIdle();
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(titlesOf(engine->items()), c.titles);
        const size_t failureLines = printed.find("Failed to load playout log: ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(failureLines, c.reported ? 1u : 0u) << printed;
        // The search above only tells whether the message is there; this count shows that nothing
        // else was printed. With both files damaged it is 1 + 1 + 1 = 3 lines: the failure and one
        // for each file moved aside.
        EXPECT_EQ(lineCount(printed), int(c.reported) + int(c.logAside) + int(c.snapshotAside)) << printed;

        const QStringList logAside = filesMovedAside(logPath());
        ASSERT_EQ(logAside.size(), c.logAside ? 1 : 0);
        if (c.logAside) {
            EXPECT_EQ(contentsOf(logAside[0]), *c.log) << "the original is kept whole";
        }
        const QStringList snapshotAside = filesMovedAside(snapshotPath());
        ASSERT_EQ(snapshotAside.size(), c.snapshotAside ? 1 : 0);
        if (c.snapshotAside) {
            EXPECT_EQ(contentsOf(snapshotAside[0]), *c.snapshot);
        }
        // Whatever was loaded after a failure is on disk again, in both files.
        if (c.reported && !c.titles.isEmpty()) {
            // The first engine goes before the next one reads, so its last writes are on disk and
            // two engines never share the folder here.
            engine.reset();
            EXPECT_EQ(loadedTitles(), c.titles);
            EXPECT_EQ(contentsOf(snapshotPath()), contentsOf(logPath()));
        }
    }
}

// A row damaged in the log is taken whole from the snapshot, by its id and in the log's order,
// before the repaired log replaces the snapshot. A row that only the snapshot holds (it lags one
// save behind when its last write failed) stays out.
TEST_F(LogPersistenceTest, ARowDamagedInTheLogOnlyIsTakenFromTheSnapshot)
{
    const QList<PlayoutItem> saved{songRow("r1"), songRow("r2"), songRow("r3"), songRow("r4")};
    // Differs from the log in both directions: it lacks r4 and has a row that was removed later. A
    // repair that took over the whole snapshot would lose r4 and bring the removed row back.
    const QList<PlayoutItem> olderSave{saved[0], saved[1], songRow("removed since"), saved[2]};
    QJsonArray rows = QJsonDocument::fromJson(encodedLog(saved)).array();
    QJsonObject damaged = rows[1].toObject();
    // A number as title makes the row unusable while its id can still be read, so r2 can be looked
    // up in the snapshot.
    damaged["title"] = 42;
    rows[1] = damaged;
    // Here the whole row is a number. With no id to look up, r2 is lost from the log, and the
    // snapshot that still has it must be kept aside.
    QJsonArray unnamed = rows;
    unnamed[1] = 42;

    const struct {
        const char* name;
        QByteArray log;
        QStringList titles;
        bool snapshotKeptAside;
    } cases[] = {
        {"the damaged row names its id", toCompactJson(rows), {"r1", "r2", "r3", "r4"}, false},
        {"the damaged row names no id", toCompactJson(unnamed), {"r1", "r3", "r4"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        putFile(logPath(), c.log);
        putFile(snapshotPath(), encodedLog(olderSave));

        testing::internal::CaptureStdout();
        {
            PlayoutEngine engine;
            EXPECT_EQ(titlesOf(engine.items()), c.titles);
            engine.persistence().persistenceQueue().waitUntilIdle();
        }
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(loadedTitles(), c.titles) << "the repaired log was written";
        EXPECT_EQ(contentsOf(snapshotPath()), contentsOf(logPath()));
        ASSERT_EQ(filesMovedAside(logPath()).size(), 1);
        EXPECT_EQ(contentsOf(filesMovedAside(logPath())[0]), c.log);
        const QStringList snapshotAside = filesMovedAside(snapshotPath());
        ASSERT_EQ(snapshotAside.size(), c.snapshotKeptAside ? 1 : 0);
        if (c.snapshotKeptAside) {
            EXPECT_EQ(contentsOf(snapshotAside[0]), encodedLog(olderSave));
        }
        // Two lines are the load failure and the log moved aside. The third appears when the
        // snapshot is moved aside too.
        EXPECT_EQ(lineCount(printed), 2 + int(c.snapshotKeptAside)) << printed;
    }
}

// Rows take only "file:" URLs with an absolute local path and no host. Any other row loads, keeps
// its URL as stored and is marked missing, so nothing opens a file of the working folder or a
// network share for it.
TEST_F(LogPersistenceTest, RowsThatNameNoLocalFileLoadMarkedMissing)
{
    // A file with a cover where a relative URL would find it: in the working folder.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(writeMp3(QDir(home.file("cwd")).filePath("a.mp3"), pngImage(Qt::red)));
    QDir::setCurrent(home.file("cwd"));
    const struct {
        const char* url;
        bool accepted;
    } urls[] = {
        {"file:///music/a.mp3", true},
        {"file:/music/a.mp3", true},
        {"file:a.mp3", false},
        {"file:music/a.mp3", false},
        {"file://host/music/a.mp3", false},
        {"file://localhost/music/a.mp3", false},
        {"https://example.com/a.mp3", false},
        {"smb://host/share/a.mp3", false},
    };
    QList<PlayoutItem> log;
    for (const auto& u : urls) {
        PlayoutItem row = songRow(u.url);
        row.url = QUrl(QString::fromLatin1(u.url));
        log.append(row);
    }
    putFile(logPath(), encodedLog(log));
    putFile(snapshotPath(), encodedLog(log));

    {
        PlayoutEngine engine;
        ASSERT_EQ(engine.items().size(), log.size());
        for (qsizetype i = 0; i < log.size(); ++i) {
            SCOPED_TRACE(urls[i].url);
            EXPECT_EQ(engine.items()[i].url, log[i].url) << "kept as stored";
            EXPECT_EQ(engine.isMarkedMissing(log[i].id), !urls[i].accepted);
            // False for the accepted rows as well, yet those are not marked. Right after a load
            // the mark thus follows from the form of the URL, not from a look at the disk. For
            // "file:a.mp3" it is false although the working folder has such a file.
            EXPECT_EQ(regularFileExists(log[i].url), false);
        }
        // The file exists and has a cover, so a relative lookup would return a picture here.
        EXPECT_EQ(LogPersistence::loadEmbeddedArtwork(QUrl("file:a.mp3")), std::nullopt);
        ASSERT_TRUE(engine.persistence().restoreFromSafetySnapshot());
        EXPECT_TRUE(engine.isMarkedMissing(log[2].id)) << "restored rows are checked too";
        finishBackgroundWork(engine);
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(loadedTitles().size(), log.size()) << "every row is saved back";
}

// 270 rows of 8 MB cover art hold more artwork than a JSON reader takes in one document (2 GB).
// Large pictures are stored scaled down, so the log (and the history) read back whole; bytes that
// are no picture are too large to keep.
TEST_F(LogPersistenceTest, ALogWithMoreArtworkThanAFileCanHoldLoadsWholeAfterARestart)
{
    // Random pixels hardly compress: 1700 x 1700 x 3 bytes is about 8.7 MB, and the PNG stays
    // above the 8,000,000 bytes checked below. The fixed seed gives the same picture on every run;
    // it must not be zero, as these shifts would then yield nothing but zeros.
    QImage noise(1700, 1700, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            line[x] = state;
        }
    }
    QByteArray cover;
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG"));
    ASSERT_GT(cover.size(), 8'000'000);

    QList<PlayoutItem> log = numberedSongs(270);
    for (PlayoutItem& row : log) {
        row.albumArt = cover; // shared bytes: 2.2 GB of artwork in the log, 8 MB in memory
    }
    // 2 MB that decode to no picture, so they cannot be scaled down. Row 5 is expected to come
    // back without artwork while the rows around it keep theirs.
    log[5].albumArt = QByteArray(2 << 20, 'x');
    {
        PlayoutEngine engine;
        engine.setItems(log);
        engine.persistence().saveLogNow();
        engine.persistence().recordPlayHistory(log[0]);
        engine.persistence().recordPlayHistory(log[5]);
        engine.persistence().persistenceQueue().waitUntilIdle();
    }
    // Multiplication binds before the shift, so this is 540 << 20 = 566,231,040 bytes, or 2 MiB a
    // row. Artwork of at most 1 MiB grows by a third in Base64 and still fits that.
    EXPECT_LT(QFileInfo(logPath()).size(), 270 * 2 << 20);

    PlayoutEngine restarted;
    ASSERT_EQ(titlesOf(restarted.items()), titlesOf(log));
    for (const PlayoutItem& row : restarted.items()) {
        SCOPED_TRACE(row.title.toStdString());
        if (row.title == "5") {
            EXPECT_EQ(row.albumArt, std::nullopt);
            continue;
        }
        ASSERT_TRUE(row.albumArt);
        const QImage stored = QImage::fromData(*row.albumArt);
        EXPECT_FALSE(stored.isNull());
        EXPECT_LE(stored.width(), 1024);
        EXPECT_EQ(stored.width(), stored.height());
        EXPECT_LE(row.albumArt->size(), 1 << 20);
    }
    ASSERT_EQ(restarted.playHistory().size(), 2);
    EXPECT_LE(QImage::fromData(restarted.playHistory()[0].albumArt.value_or(QByteArray())).width(), 1024);
    // The fallback is 2 MB on purpose: if the artwork were missing, the width check above would
    // pass with a null image of width 0, but this one fails.
    EXPECT_LE(restarted.playHistory()[0].albumArt.value_or(QByteArray(2 << 20, 'x')).size(), 1 << 20);
    EXPECT_EQ(restarted.playHistory()[1].albumArt, std::nullopt);
}

// A restore that finds no snapshot must change nothing. One that succeeds replaces the rows, ends
// playback and clears the current row and the stop-point wait.
TEST_F(LogPersistenceTest, RestoringTheSafetySnapshotStopsPlaybackAndWritesItBack)
{
    PlayoutEngine engine;
    engine.setItems(numberedSongs(3));
    engine.setIsPlaying(true);
    engine.setCurrentIndex(1);
    engine.setItemStatus(1, Status::playing);
    // A write still in the queue could put the snapshot back after it is removed, and the failing
    // restore would then succeed.
    engine.persistence().persistenceQueue().waitUntilIdle();
    QFile::remove(snapshotPath());

    EXPECT_FALSE(engine.persistence().restoreFromSafetySnapshot());
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "2"}));

    const QByteArray snapshot = encodedLog({songRow("s1", {}, Status::played), songRow("s2", {}, Status::playing)});
    putFile(snapshotPath(), snapshot);
    engine.setAwaitingManualAdvanceAtStopPoint(true);

    EXPECT_TRUE(engine.persistence().restoreFromSafetySnapshot());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.awaitingManualAdvanceAtStopPoint());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"s1", "s2"}));
    EXPECT_EQ(engine.items()[0].status, Status::played);
    // s2 was stored as playing, but nothing plays after a restore, so it comes back queued. A row
    // stored as played stays played.
    EXPECT_EQ(engine.items()[1].status, Status::queued);
    engine.persistence().persistenceQueue().waitUntilIdle();
    EXPECT_EQ(loadedTitles(), QStringList({"s1", "s2"}));
    EXPECT_EQ(contentsOf(logPath()), contentsOf(snapshotPath()));
}

// After the load, artwork is read from the audio files in the background and filled in where a
// song has none, and the log is then saved with it.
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
    // These three rows point at the file that does have a cover, so they stay unchanged because of
    // the path, the type or the artwork they carry, not for lack of a picture to take.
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
        // The edit comes after the load and before finishBackgroundWork lets the results in. In
        // the first case "no cover" is then at row 0 and "song" at row 1, so the cover read for
        // row 0 must not go to the row now standing there.
        c.edit(engine);
        finishBackgroundWork(engine);
        EXPECT_EQ(titlesOf(engine.items()), c.titles);
        const int song = c.titles.indexOf("song");
        EXPECT_EQ(engine.items()[song].albumArt, c.artwork);
        EXPECT_TRUE(saves.logs.isEmpty());
        // saves is declared after the engine and so is destroyed before it; the writer is cleared
        // while both still exist.
        engine.persistence().setLogWriter({});
    }
}

// The clock is not moved here, so the delay never runs out; the write has to come from the
// engine's destruction or, in the child process, from the application quitting.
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
    // The child's row stands before the earlier one, which shows that it loaded the stored log and
    // saved it whole with its own row added.
    EXPECT_EQ(loadedTitles(), QStringList({"edited before quitting", "last edit"}));
}

// Writes fail in two ways, at the folder and partway through a file. In both, the edits stay in
// memory, the last good files keep their bytes and a later save stores everything.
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
                // Moving the folder away rather than deleting it keeps the good files, so they can
                // be compared after the mend.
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
        engine.persistence().saveLogNow();
        clock.runDue();
        engine.persistence().recordPlayHistory(songRow("first"));
        engine.persistence().persistenceQueue().waitUntilIdle();
        const QByteArray savedLog = contentsOf(logPath());
        const QByteArray savedHistory = contentsOf(historyPath());

        // Rows and entries larger than the size limit below.
        PlayoutItem large = songRow("large");
        // 200 KiB is above the 64 KiB limit, so the write fails, yet small enough to be stored
        // although it is no picture: the reload at the end expects these bytes back.
        large.albumArt = QByteArray(200 * 1024, 'x');
        c.breakWrites();
        testing::internal::CaptureStdout();
        {
            // The limit lasts until the end of this block. The wait for the queue stands inside
            // it, because the writes must be tried while the limit holds.
            std::optional<FileSizeLimit> limit;
            if (c.limitFileSize) {
                limit.emplace(64 * 1024);
            }
            engine.insertItem(large, 2);
            engine.persistence().saveLogNow();
            clock.runDue();
            engine.persistence().recordPlayHistory(large);
            engine.persistence().persistenceQueue().waitUntilIdle();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        c.mendWrites();

        EXPECT_EQ(lineCount(printed), 2) << printed;
        // rfind from position 0 matches at the very start only, so the log's message comes first;
        // the line break in the next search puts the history's message on a line of its own.
        EXPECT_EQ(printed.rfind("Failed to save playout log: ", 0), 0u) << printed;
        EXPECT_NE(printed.find("\nFailed to save play history: "), std::string::npos) << printed;
        EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "large"}));
        EXPECT_EQ(engine.playHistory().size(), 2);
        EXPECT_EQ(contentsOf(logPath()), savedLog);
        EXPECT_EQ(contentsOf(snapshotPath()), savedLog);
        EXPECT_EQ(contentsOf(historyPath()), savedHistory);
        // The three are the log, its snapshot and the history.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3) << "no temporary file is left";

        // Any later change brings a new save of the whole log, so the large row is stored along
        // with this status. The history likewise ends with three entries: first, large and next.
        engine.setItemStatus(0, Status::played);
        clock.runDue();
        engine.persistence().recordPlayHistory(songRow("next"));
        engine.persistence().persistenceQueue().waitUntilIdle();
        PlayoutEngine reloaded;
        EXPECT_EQ(titlesOf(reloaded.items()), QStringList({"0", "1", "large"}));
        EXPECT_EQ(reloaded.items()[2].albumArt, large.albumArt);
        EXPECT_EQ(reloaded.playHistory().size(), 3);
        EXPECT_EQ(contentsOf(snapshotPath()), contentsOf(logPath()));
    }
}

namespace {

// Waits (up to a minute) for a load on a worker to come back to the main thread.
void settleStoredFilesLoad(const PlayoutEngine& engine)
{
    QElapsedTimer waited;
    waited.start();
    // Uses real time, not the test clock, as a real thread is at work. Running out of time is not
    // reported here, so callers check isLoadingStoredFiles afterwards. Events must be processed in
    // the loop, or the worker's result would never be taken in.
    while (engine.persistence().isLoadingStoredFiles() && waited.elapsed() < 60'000) {
        QThread::msleep(1);
        processEvents();
    }
}

} // namespace

// A log too big to read without holding up the window is read on a worker. Until it is in, the
// engine stays empty and writes nothing (an empty log must never replace the stored one); then
// the rows, the history and a repair go in as a load in the constructor would put them.
TEST_F(LogPersistenceTest, ABigLogIsReadOnAWorkerAndNothingIsWrittenUntilItIsIn)
{
    QList<PlayoutItem> big = numberedSongs(6);
    for (int i = 0; i < big.size(); ++i) {
        // Six rows of 1,048,576 bytes make 6,291,456, and Base64 turns that into 8,388,608. Each
        // row has its own letter, so artwork put on the wrong row would show.
        big[i].albumArt = QByteArray(1 << 20, char('a' + i)); // 8 MB of Base64 in all
    }
    const QByteArray log = encodedLog(big);
    ASSERT_GT(log.size(), PlayoutEngine::kStoredBytesReadAtOnce);
    QList<PlayoutItem> snapshotLog = big.mid(0, 2);
    using Loading = PlayoutEngine::StoredFilesLoading;

    const struct {
        const char* name;
        QByteArray log;
        QStringList titles;
    } cases[] = {
        {"a whole log", log, titlesOf(big)},
        // Cut inside the third row: the snapshot stands in, read on the worker too.
        {"a damaged log", log.left(log.size() / 2), titlesOf(snapshotLog)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        putFile(logPath(), c.log);
        putFile(snapshotPath(), encodedLog(snapshotLog));
        PlayHistoryEntry played;
        played.date = clock.now();
        played.title = QStringLiteral("played");
        const QByteArray storedHistory = PlayoutFileStore::encodeHistory({played}).value_or(QByteArray());
        putFile(historyPath(), storedHistory);

        testing::internal::CaptureStdout();
        PlayoutEngine engine(nullptr, Loading::onWorkerWhenLarge);
        int loadedCalls = 0;
        // Registered while the load may still be running: the call has to wait for the rows and
        // then come exactly once.
        engine.whenStoredFilesLoaded(&engine, [&] { ++loadedCalls; });
        // Only the whole log is known to be over the limit; the damaged one is half as long. These
        // checks therefore apply when the load did go to a worker.
        if (engine.persistence().isLoadingStoredFiles()) {
            // Nothing but this test's own events runs before the rows come back.
            EXPECT_TRUE(engine.items().isEmpty());
            EXPECT_EQ(loadedCalls, 0);
            // Both saves are asked for while the engine is empty. They are held, so the queue goes
            // idle with the files untouched, and they run with the loaded rows later.
            engine.persistence().saveLogNow();
            engine.persistence().savePlayHistory();
            engine.persistence().persistenceQueue().waitUntilIdle();
            EXPECT_EQ(contentsOf(historyPath()), storedHistory) << "written while loading";
            if (c.log == log) {
                EXPECT_EQ(contentsOf(logPath()), log) << "written while loading";
            }
        }
        settleStoredFilesLoad(engine);
        finishBackgroundWork(engine);
        testing::internal::GetCapturedStdout();

        ASSERT_FALSE(engine.persistence().isLoadingStoredFiles());
        EXPECT_EQ(loadedCalls, 1);
        EXPECT_EQ(titlesOf(engine.items()), c.titles);
        ASSERT_EQ(engine.playHistory().size(), 1);
        EXPECT_EQ(engine.playHistory()[0].title, "played");
        EXPECT_EQ(engine.items()[1].albumArt, big[1].albumArt);
        // The saves held while loading wrote the loaded rows.
        EXPECT_EQ(loadedTitles(), c.titles);
        EXPECT_EQ(contentsOf(historyPath()), storedHistory);
    }
}

// Reset and wipe drop the saves before they delete the files: a save held while the log loads,
// and every save after the load, must leave the stored files as they were.
TEST_F(LogPersistenceTest, SavesDroppedWhileABigLogLoadsStayDroppedOnceItIsIn)
{
    QList<PlayoutItem> big = numberedSongs(6);
    for (int i = 0; i < big.size(); ++i) {
        big[i].albumArt = QByteArray(1 << 20, char('a' + i));
    }
    const QByteArray log = encodedLog(big);
    putFile(logPath(), log);
    PlayoutEngine engine(nullptr, PlayoutEngine::StoredFilesLoading::onWorkerWhenLarge);
    // Must hold here: had the log been read in the constructor, no save would be held and the drop
    // would prove nothing.
    ASSERT_TRUE(engine.persistence().isLoadingStoredFiles());
    engine.persistence().saveLogNow();
    engine.persistence().savePlayHistory();
    engine.dropPendingSaves();
    settleStoredFilesLoad(engine);
    ASSERT_FALSE(engine.persistence().isLoadingStoredFiles());
    // Dropping the saves does not stop the load; the rows still come in.
    EXPECT_EQ(titlesOf(engine.items()), titlesOf(big));

    // Tries each way to a write after the drop: an edit, a history entry, an immediate save and a
    // flush. The log must keep its six rows, and a history file must not appear.
    engine.removeItems({0});
    engine.persistence().recordPlayHistory(songRow("after"));
    engine.persistence().saveLogNow();
    engine.persistence().flushPendingSaves();
    finishBackgroundWork(engine);
    EXPECT_EQ(contentsOf(logPath()), log);
    EXPECT_FALSE(QFileInfo::exists(historyPath()));
}

// Asking for a worker changes nothing for a log under the limit: the constructor reads it, and a
// callback registered afterwards runs at once, inside whenStoredFilesLoaded.
TEST_F(LogPersistenceTest, ASmallLogIsInPlaceWhenTheEngineIsMadeWhereverItWouldBeRead)
{
    putFile(logPath(), encodedLog(numberedSongs(3)));
    PlayoutEngine engine(nullptr, PlayoutEngine::StoredFilesLoading::onWorkerWhenLarge);
    EXPECT_FALSE(engine.persistence().isLoadingStoredFiles());
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "2"}));
    bool called = false;
    engine.whenStoredFilesLoaded(&engine, [&] { called = true; });
    EXPECT_TRUE(called);
}
