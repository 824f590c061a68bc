/*
 * Checks how the play history is recorded, trimmed, saved, loaded and queried. recordPlayHistory()
 * appends an entry in memory at once and announces it, while the file is written through the
 * persistence queue and artwork is read in the background and put on the entry later. An engine
 * loads the history when it is constructed, so a test stores its file first, and waits for the
 * queue before it builds a second engine to see what was saved. Dates come from the test clock,
 * which makes exact comparisons possible.
 */
#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutFileStore.h"
#include "playout/PlaybackStatistics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class PlayHistoryTest : public KestovaneTest {
protected:
    // Observing starts before a test makes its engine, so an announcement during loading would be
    // caught as well.
    PlayHistoryTest()
    {
        NotificationCenter::defaultCenter().observe(QString(NotificationName::playbackHistoryDidChange), &observer,
            [this](const Notification& notification) { posters.append(notification.object()); });
    }

    QString historyPath() const { return QDir(AppPaths::kestovaneFolder()).filePath("playHistory.json"); }

    // Entries titled "0", "1", ..., a minute apart, the last one a minute before now.
    QList<PlayHistoryEntry> numberedEntries(int count) const
    {
        QList<PlayHistoryEntry> entries;
        for (int i = 0; i < count; ++i) {
            // With a count of 3 the entries lie 180, 120 and 60 s back, oldest first, as the
            // history keeps them. The three empty values are the album name, the artwork and the
            // artwork path.
            entries.append({clock.now().addSecs(60 * (i - count)), QUrl::fromLocalFile("/music/x.mp3"),
                QString::number(i), "Artist", std::nullopt, std::nullopt, std::nullopt, "song"});
        }
        return entries;
    }

    // Call this before constructing the engine that should see the entries; one that already
    // exists has done its loading.
    void storeHistory(const QList<PlayHistoryEntry>& entries)
    {
        putFile(historyPath(), PlayoutFileStore::encodeHistory(entries).value_or(QByteArray()));
    }

    QObject observer;
    // The object each notification came from, in order of arrival. The pointers are just compared,
    // not followed.
    QList<QObject*> posters;
};

// The row points at a file of the test's choice, because a song's artwork is read from there. The
// default artist matches the one in numberedEntries().
PlayoutItem songFrom(const QString& file, const QString& title, std::optional<QString> artist = "Artist")
{
    PlayoutItem item = songRow(title);
    item.url = QUrl::fromLocalFile(file);
    item.artist = std::move(artist);
    return item;
}

} // namespace

TEST_F(PlayHistoryTest, EachRecordingIsAppendedSavedAndAnnounced)
{
    PlayoutEngine engine;
    QSignalSpy changed(&engine, &PlayoutEngine::playHistoryChanged);
    PlayoutItem song = songRow("Song", "Artist");
    song.albumName = "Album";
    song.albumArtPath = "/art/cover.jpg";
    engine.persistence().recordPlayHistory(song);
    clock.advance(1.25);
    engine.persistence().recordPlayHistory(imagingRow("Sweeper"));

    const QList<PlayHistoryEntry>& history = engine.playHistory();
    ASSERT_EQ(history.size(), 2);
    // The clock moved 1.25 s after this recording, so its date lies 1250 ms back: an entry keeps
    // the time of its own recording, to the millisecond.
    const PlayHistoryEntry expectedSong{clock.now().addMSecs(-1250), song.url, "Song", QString("Artist"),
        QString("Album"), std::nullopt, QString("/art/cover.jpg"), "song"};
    EXPECT_EQ(history[0], expectedSong);
    EXPECT_EQ(history[1].itemType, "imaging");
    EXPECT_EQ(history[1].date, clock.now());
    EXPECT_EQ(posters, QList<QObject*>({&engine, &engine}));
    EXPECT_EQ(changed.count(), 2);

    // The write is still queued when recordPlayHistory() returns; an engine built before the queue
    // is idle could load an older file or none.
    engine.persistence().persistenceQueue().waitUntilIdle();
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.playHistory(), history);
    EXPECT_EQ(posters.size(), 2) << "loading announces nothing";
}

// A voice take is recorded as imaging that says it is a take; the other entries are written as
// before, and a history file written before takes were told apart reads as it did.
TEST_F(PlayHistoryTest, AVoiceTakeIsToldApartAndAnOlderHistoryFileReadsAsBefore)
{
    // As an earlier version wrote it: no entry says whether it is a take.
    putFile(historyPath(), R"([{"date":790000000,"title":"Old Song","artist":"Amy","itemType":"song"},)"
                           R"({"date":790000060,"title":"Old Sweeper","artist":"Sweepers","itemType":"imaging"}])");
    {
        // The block ends this engine before its file is removed.
        PlayoutEngine older;
        ASSERT_EQ(older.playHistory().size(), 2);
        for (const PlayHistoryEntry& entry : older.playHistory()) {
            // A missing key reads as "not said", which is kept apart from false.
            EXPECT_EQ(entry.isVoiceTrack, std::nullopt) << entry.title.toStdString();
        }
        EXPECT_EQ(older.playHistory()[1].itemType, "imaging");
        EXPECT_EQ(older.playHistory()[1].artist, QString("Sweepers"));
    }
    // Without this the next engine would load the two old entries and the count of 3 below would
    // be 5.
    QFile::remove(historyPath());

    PlayoutEngine engine;
    PlayoutItem take = imagingRow("Take 1");
    take.isVoiceTrack = true;
    take.artist = QStringLiteral("Morning Show");
    engine.persistence().recordPlayHistory(take);
    engine.persistence().recordPlayHistory(imagingRow("Sweeper"));
    engine.persistence().recordPlayHistory(songRow("Song"));
    const QList<PlayHistoryEntry>& history = engine.playHistory();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].itemType, "imaging");
    EXPECT_EQ(history[0].isVoiceTrack, true);
    EXPECT_EQ(history[1].isVoiceTrack, std::nullopt);
    EXPECT_EQ(history[2].isVoiceTrack, std::nullopt);

    engine.persistence().persistenceQueue().waitUntilIdle();
    // The file itself is read, since reloaded entries do not show whether an unset flag was left
    // out or written as some value.
    QFile file(historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toObject().value("isVoiceTrack"), QJsonValue(true));
    for (int i : {1, 2}) {
        EXPECT_FALSE(stored[i].toObject().contains("isVoiceTrack")) << "written as before";
    }
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.playHistory(), history);
    // The statistics tell the take apart from the sweeper (newest first).
    const QList<RecentPlayedItem> recent = PlaybackStatisticsSnapshot::compute(reloaded.playHistory(), 10).recentItems;
    // The take was recorded first and so comes last here. In the statistics the flag is a plain
    // bool, and an entry that does not say reads as false.
    ASSERT_EQ(recent.size(), 3);
    EXPECT_TRUE(recent[2].isVoiceTrack);
    EXPECT_FALSE(recent[1].isVoiceTrack);
}

TEST_F(PlayHistoryTest, TheHistoryKeepsTheNewest500FromTheNextRecordingOn)
{
    storeHistory(numberedEntries(700));
    PlayoutEngine engine;
    // Loading does not trim; the limit is applied when the next entry is recorded.
    EXPECT_EQ(engine.playHistory().size(), 700);

    engine.persistence().recordPlayHistory(songRow("new"));
    ASSERT_EQ(engine.playHistory().size(), 500);
    // The recording makes 701 entries, so the oldest 201, titled "0" to "200", go.
    EXPECT_EQ(engine.playHistory().first().title, "201");
    EXPECT_EQ(engine.playHistory().last().title, "new");
    engine.persistence().persistenceQueue().waitUntilIdle();
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.playHistory(), engine.playHistory());
}

TEST_F(PlayHistoryTest, ASongsFileArtworkLandsOnItsEntryAndIsSaved)
{
    const QByteArray cover = pngImage(Qt::green);
    const QString file = home.file("cover.mp3");
    ASSERT_TRUE(writeMp3(file, cover));

    PlayoutEngine engine;
    // All three rows use the same file with a cover, so a difference in the result comes from the
    // row's type or its artwork path, not from the file.
    PlayoutItem imaging = songFrom(file, "Sweeper");
    imaging.itemType = PlayoutItem::PlayoutItemType::imaging;
    PlayoutItem withPath = songFrom(file, "Has a path");
    withPath.albumArtPath = "/art/cover.jpg";
    engine.persistence().recordPlayHistory(songFrom(file, "Song"));
    engine.persistence().recordPlayHistory(imaging);
    engine.persistence().recordPlayHistory(withPath);
    EXPECT_EQ(engine.playHistory()[0].albumArt, std::nullopt) << "recorded at once, without waiting for the file";

    // The artwork reaches the engine through the event loop, which has not run until here. This
    // also waits for the write that follows, so the reload below finds the cover.
    finishBackgroundWork(engine);
    EXPECT_EQ(engine.playHistory()[0].albumArt, cover);
    EXPECT_EQ(engine.playHistory()[1].albumArt, std::nullopt) << "imaging reads no artwork";
    EXPECT_EQ(engine.playHistory()[2].albumArt, std::nullopt);
    // This counts notifications, one per recording. The playHistoryChanged signal is separate and
    // does fire when artwork is applied.
    EXPECT_EQ(posters.size(), 3) << "the artwork is not announced";
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.playHistory()[0].albumArt, cover);
}

TEST_F(PlayHistoryTest, InAFullHistoryTheArtworkFollowsThePositionNotTheEntry)
{
    const QByteArray cover = pngImage(Qt::green);
    const QString file = home.file("cover.mp3");
    ASSERT_TRUE(writeMp3(file, cover));
    // The file of the second song does not exist, so artwork on the last entry can only have come
    // from the first song's file.
    const struct {
        const char* name;
        PlayoutItem next;
        bool nextGetsArtwork;
    } cases[] = {
        {"another song", songFrom(home.file("gone.mp3"), "Other"), false},
        {"the same title and artist", songFrom(home.file("gone.mp3"), "Song"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeHistory(numberedEntries(500));
        PlayoutEngine engine;
        engine.persistence().recordPlayHistory(songFrom(file, "Song"));
        // The first song was recorded at position 499 and is now at 498. Its artwork still arrives
        // for 499 and is applied there if title and artist match: "Other" gets nothing, a second
        // "Song" by the same artist gets the cover.
        engine.persistence().recordPlayHistory(c.next); // before the artwork arrives: every entry moves up one
        finishBackgroundWork(engine);
        EXPECT_EQ(engine.playHistory()[498].albumArt, std::nullopt);
        EXPECT_EQ(engine.playHistory()[499].albumArt.has_value(), c.nextGetsArtwork);
    }
}

TEST_F(PlayHistoryTest, ArtworkGoesOnlyToAnEntryWithTheSameTitleAndArtistAndNoArtwork)
{
    // Entry 1 has no artist and entry 2 already has an artwork path, which counts as having
    // artwork.
    QList<PlayHistoryEntry> stored = numberedEntries(3);
    stored[1].artist = std::nullopt;
    stored[2].albumArtPath = "/art/x.jpg";
    // Position, title and artist must all match. A missing artist equals a missing one but not an
    // empty string, and a position outside the list is ignored.
    const struct {
        const char* name;
        int index;
        QString title;
        std::optional<QString> artist;
        bool applied;
    } cases[] = {
        {"a match", 0, "0", QString("Artist"), true},
        {"another title", 0, "zero", QString("Artist"), false},
        {"another artist", 0, "0", QString("Other"), false},
        {"no artist on either", 1, "1", std::nullopt, true},
        {"no artist against an empty one", 1, "1", QString(""), false},
        {"an artwork path", 2, "2", QString("Artist"), false},
        {"past the end", 3, "3", QString("Artist"), false},
        {"negative", -1, "0", QString("Artist"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew for each case, because artwork applied in the case before is saved to the
        // file.
        storeHistory(stored);
        PlayoutEngine engine;
        QSignalSpy changed(&engine, &PlayoutEngine::playHistoryChanged);
        engine.persistence().applyHistoryArtwork("art", c.index, c.title, c.artist);
        // Counted over the whole history, so artwork that landed on the wrong entry fails the case
        // too.
        int withArtwork = 0;
        for (const PlayHistoryEntry& entry : engine.playHistory()) {
            withArtwork += entry.albumArt ? 1 : 0;
        }
        EXPECT_EQ(withArtwork, c.applied ? 1 : 0);
        // The signal comes with a real change; a refused artwork emits nothing.
        EXPECT_EQ(changed.count(), c.applied ? 1 : 0);
        if (c.applied) {
            EXPECT_EQ(engine.playHistory()[c.index].albumArt, QByteArray("art"));
        }
    }
    // A second arrival leaves the first artwork in place.
    storeHistory(stored);
    PlayoutEngine engine;
    engine.persistence().applyHistoryArtwork("first", 0, "0", QString("Artist"));
    engine.persistence().applyHistoryArtwork("second", 0, "0", QString("Artist"));
    EXPECT_EQ(engine.playHistory()[0].albumArt, QByteArray("first"));
    engine.persistence().persistenceQueue().waitUntilIdle();
    PlayoutEngine reloaded;
    EXPECT_EQ(reloaded.playHistory()[0].albumArt, QByteArray("first")) << "the artwork is saved";
}

TEST_F(PlayHistoryTest, TheRuleWindowHoldsTheSongsOfTheLastMinutes)
{
    // "3" becomes imaging and "4" gets a type that differs from "song" in case alone. Neither
    // counts as a song, which leaves "0", "1" and "2", at 5, 4 and 3 minutes back.
    QList<PlayHistoryEntry> stored = numberedEntries(5); // 5 to 1 minutes ago
    stored[3].itemType = "imaging";
    stored[4].itemType = "Song";
    storeHistory(stored);
    PlayoutEngine engine;
    // The cut-off itself is inside the window: at 3 minutes, "2" is exactly 180 s old and is
    // included. This holds because the clock has not moved since the entries were made.
    const struct {
        int minutes;
        QStringList titles;
    } cases[] = {
        {0, {}},         // one minute: the entry exactly at the cut-off is a "Song", not a song
        {-5, {}},
        {2, {}},         // 2 minutes ago: the imaging entry
        {3, {"2"}},      // exactly at the cut-off
        {10, {"0", "1", "2"}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const auto& entry : engine.persistence().automationRuleHistory(c.minutes)) {
            titles.append(entry.title);
            EXPECT_EQ(entry.artist, QString("Artist"));
        }
        EXPECT_EQ(titles, c.titles) << c.minutes;
    }
    engine.persistence().recordPlayHistory(songRow("now", "Now"));
    // Entry "4" is exactly one minute old and inside this window as well, but its type keeps it
    // out, so the new song stands alone.
    const auto recent = engine.persistence().automationRuleHistory(1);
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0], (PlayoutEngine::AutomationRuleHistoryEntry{clock.now(), "now", QString("Now")}));
}

TEST_F(PlayHistoryTest, AHistoryFileThatCannotBeReadWhollyIsKeptAsideBeforeAnythingIsWritten)
{
    const QByteArray good = PlayoutFileStore::encodeHistory(numberedEntries(3)).value_or(QByteArray());
    // Two entries of the good file are damaged in different ways. A title is required, so entry 1
    // is dropped; a url is not, so entry 2 loads without one.
    QJsonArray entries = QJsonDocument::fromJson(good).array();
    QJsonObject withoutTitle = entries[1].toObject();
    withoutTitle.remove("title");
    entries[1] = withoutTitle;
    QJsonObject withoutUrl = entries[2].toObject();
    withoutUrl.remove("url");
    entries[2] = withoutUrl;
    const QByteArray badEntry = QJsonDocument(entries).toJson(QJsonDocument::Compact);

    // One unreadable entry is enough to move the file aside, although the other entries still
    // load.
    const struct {
        const char* name;
        QByteArray stored;
        QStringList titles;
        bool movedAside;
    } cases[] = {
        {"not JSON", "[{\"date\":", {}, true},
        {"an entry without its title", badEntry, {"0", "2"}, true},
        {"a good file", good, {"0", "1", "2"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files moved aside by the case before, which would otherwise be counted again.
        QDir(AppPaths::kestovaneFolder()).removeRecursively();
        putFile(historyPath(), c.stored);

        // Capturing starts before the engine exists, because the message is printed while it
        // loads.
        testing::internal::CaptureStdout();
        // Held in an optional so that it can be destroyed before the reload further down.
        std::optional<PlayoutEngine> engine(std::in_place);
        engine->persistence().persistenceQueue().waitUntilIdle();
        const std::string printed = testing::internal::GetCapturedStdout();

        QStringList titles;
        for (const PlayHistoryEntry& entry : engine->playHistory()) {
            titles.append(entry.title);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(printed.find("Failed to load play history: ") != std::string::npos, c.movedAside) << printed;
        const QStringList aside = filesMovedAside(historyPath());
        ASSERT_EQ(aside.size(), c.movedAside ? 1 : 0);
        if (c.movedAside) {
            // The file kept aside holds the original bytes, including the entry that could not be
            // loaded.
            EXPECT_EQ(contentsOf(aside[0]), c.stored);
        }
        // Two titles identify the damaged-entry case. With entry 1 dropped, the entry without a
        // url has moved up to position 1.
        if (c.titles.size() == 2) {
            EXPECT_EQ(engine->playHistory()[1].url, std::nullopt) << "an entry without url loads";
        }

        engine->persistence().recordPlayHistory(songRow("next"));
        // There is no wait for the queue here: the write must be finished by the time the engine
        // is gone. The reload then finds the loaded entries and the new one, so 1, 3 and 4 entries
        // in the three cases.
        engine.reset();
        PlayoutEngine reloaded;
        EXPECT_EQ(reloaded.playHistory().size(), c.titles.size() + 1);
        if (c.movedAside) {
            // The new write went to the history file and left the one kept aside as it was.
            // value(0) gives an empty path if there is none, where an index would be out of range.
            EXPECT_EQ(contentsOf(filesMovedAside(historyPath()).value(0)), c.stored);
        }
    }
}
