/*
 * Checks how log rows become saved show records and come back, and what loading such records does
 * to a running log. The first group of tests works without an engine: a row is turned into a
 * ShowSnapshotItem, encoded to JSON, decoded again and rebuilt with makePlayoutItem, or a
 * hand-made JSON object enters that path halfway. The second group feeds records to a
 * PlayoutEngine and looks at the rows, the current index, the playing flag and the saves that
 * reach LogSaves. Those saves arrive through the test clock, so a test has to run or advance the
 * clock before it counts them.
 */
#include "AudioFixtures.h"
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/PlayoutEngine.h"
#include "playout/ShowSnapshotItem.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThreadPool>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;
using Type = PlayoutItem::PlayoutItemType;

QJsonObject jsonOf(const ShowSnapshotItem& record)
{
    return encodeRecord(record, ShowSnapshotItem::encode).value();
}

// Comes back empty when the object does not decode, which is what the rejection cases test for.
std::optional<ShowSnapshotItem> recordFrom(const QJsonObject& object)
{
    return decodeRecord(object, ShowSnapshotItem::decode);
}

// The smallest record that decodes.
QJsonObject minimalRecord(const QString& itemType = QStringLiteral("song"))
{
    // The tests take this as their base and change keys on it. Each of these five keys is
    // required, as the rejection cases show by removing them one at a time; a key that becomes
    // required later has to be added here, or the tests built on this record fail together.
    return QJsonObject{
        {"id", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
        {"url", "file:///music/a.mp3"},
        {"title", "A"},
        {"itemType", itemType},
        {"segueToNext", QJsonObject{}},
    };
}

// The object must decode: value() on an empty optional throws. With preservingStatus false a
// stored "played" comes back as queued.
PlayoutItem rowFrom(const QJsonObject& object, bool preservingStatus = true)
{
    return makePlayoutItem(recordFrom(object).value(), preservingStatus);
}

// Records keep the id and the status text of the row they are made from; new ids and the reset of
// "playing" come only when the records are turned back into rows.
QList<ShowSnapshotItem> snapshotOf(const QList<PlayoutItem>& items)
{
    QList<ShowSnapshotItem> records;
    for (const PlayoutItem& item : items) {
        records.append(ShowSnapshotItem(item));
    }
    return records;
}

QList<Status> statusesOf(const QList<PlayoutItem>& items)
{
    QList<Status> statuses;
    for (const PlayoutItem& item : items) {
        statuses.append(item.status);
    }
    return statuses;
}

// Needs no engine, only the clock and the temporary home that the base fixture supplies.
class ShowSnapshotTest : public KestovaneTest {};

class ShowLoadTest : public KestovaneTest {
protected:
    // The constructor body runs once both members exist, so the engine can be attached here
    // although it is declared after saves. Members are destroyed in reverse order, so the engine
    // goes first and saves is still there while it does.
    ShowLoadTest() { saves.attach(engine, clock); }

    // Puts the rows in the log with `current` as the current row, on air while playing.
    void startWith(const QList<PlayoutItem>& rows, std::optional<int> current = std::nullopt, bool playing = true)
    {
        // The rows go in before the index that points into them. In the next line `current` is
        // tested for holding a value, not for being non-zero, so row 0 counts as a current row;
        // without a current row the engine is never set playing.
        engine.setItems(rows);
        engine.setIsPlaying(current && playing);
        engine.setCurrentIndex(current);
        // Lets the saves caused by this set-up happen and then forgets them, so that a test counts
        // only the saves of its own action.
        clock.runDue();
        saves.clear();
    }

    LogSaves saves;
    PlayoutEngine engine;
};

} // namespace

TEST_F(ShowSnapshotTest, ARowGoesToJsonAndBackWithEverythingButItsIdScheduleAndScanDetails)
{
    PlayoutItem row = songRow("Blue Monday", "New Order", Status::played);
    row.albumName = "Power, Corruption & Lies";
    row.duration = "7:29";
    // The length is given explicitly. The four bytes 89 50 4E 47 become the base64 text "iVBORw=="
    // checked below: six characters of data and two of padding.
    row.albumArt = QByteArray("\x89PNG", 4);
    row.albumArtPath = "/art/blue.png";
    // Set so that its absence from the JSON and from the rebuilt row shows it was dropped, not
    // merely never there.
    row.scheduledTime = clock.now();
    row.segueToNext.mode = SegueSettings::Mode::overlay;
    row.segueToNext.overlapSeconds = 3.5;
    row.segueToNext.overlayStartSeconds = 12;
    SilenceScanResult scan;
    scan.audioStartSeconds = 0.4;
    scan.audioEndSeconds = 448.2;
    scan.duration = 449;
    // This confidence and the fade-out start below are the two scan details a record does not
    // carry. The rebuilt scan has confidence 1.0 in place of 0.6 and no fade-out start.
    scan.confidence = 0.6;
    scan.fadeOutStartSeconds = 440;
    row.silenceScan = scan;
    row.isVoiceTrack = true;
    row.voiceTrackDuckingEnabled = true;
    row.stopAfter = true;
    row.publishMetadata = false;
    row.defaultTrimStartSeconds = 1.5;
    row.defaultTrimEndSeconds = 2.5;
    row.introPointSeconds = 18.25;

    const QJsonObject json = jsonOf(ShowSnapshotItem(row));
    // QUuid writes lower-case digits, so the record's upper-case form has to be compared after
    // toUpper().
    EXPECT_EQ(json["id"].toString(), row.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json["url"].toString(), "file:///music/Blue%20Monday.mp3");
    EXPECT_EQ(json["itemType"].toString(), "song");
    EXPECT_EQ(json["status"].toString(), "played");
    EXPECT_EQ(json["albumArt"].toString(), "iVBORw==");
    EXPECT_FALSE(json.contains("scheduledTime"));
    EXPECT_FALSE(json.contains("silenceScan"));
    // The total catches a key that is added or lost without a check of its own. It holds for a row
    // with a scan and an intro point; without them four keys drop out, as the end of this test
    // shows.
    EXPECT_EQ(json.size(), 21);

    const PlayoutItem back = rowFrom(json);
    // A rebuilt row gets a fresh id, so loading the same show twice does not put one id in the log
    // twice.
    EXPECT_NE(back.id, row.id);
    EXPECT_FALSE(back.scheduledTime);
    EXPECT_EQ(back.url, row.url);
    EXPECT_EQ(back.title, row.title);
    EXPECT_EQ(back.artist, row.artist);
    EXPECT_EQ(back.albumName, row.albumName);
    EXPECT_EQ(back.duration, row.duration);
    EXPECT_EQ(back.albumArt, row.albumArt);
    EXPECT_EQ(back.albumArtPath, row.albumArtPath);
    EXPECT_EQ(back.itemType, Type::song);
    EXPECT_EQ(back.status, Status::played);
    EXPECT_EQ(back.segueToNext, row.segueToNext);
    EXPECT_TRUE(back.isVoiceTrack);
    EXPECT_TRUE(back.voiceTrackDuckingEnabled);
    EXPECT_TRUE(back.stopAfter);
    EXPECT_FALSE(back.publishMetadata);
    EXPECT_EQ(back.defaultTrimStartSeconds, 1.5);
    EXPECT_EQ(back.defaultTrimEndSeconds, 2.5);
    EXPECT_EQ(back.introPointSeconds, 18.25);
    ASSERT_TRUE(back.silenceScan);
    EXPECT_EQ(back.silenceScan->audioStartSeconds, 0.4);
    EXPECT_EQ(back.silenceScan->audioEndSeconds, 448.2);
    EXPECT_EQ(back.silenceScan->duration, 449);
    EXPECT_EQ(back.silenceScan->confidence, 1.0);
    EXPECT_FALSE(back.silenceScan->fadeOutStartSeconds);

    // Values that are not set must leave their keys out altogether. A key stored as null would
    // still make contains() true and fail here.
    row.silenceScan.reset();
    row.introPointSeconds.reset();
    const QJsonObject withoutScan = jsonOf(ShowSnapshotItem(row));
    for (const char* key : {"silenceTrimStart", "silenceTrimEnd", "silenceTrimDuration", "introPointSeconds"}) {
        EXPECT_FALSE(withoutScan.contains(key)) << key;
    }
}

TEST_F(ShowSnapshotTest, RecordsThatLackAKeyHoldTheWrongKindOrNameNoLocalFileDoNotDecode)
{
    const struct {
        const char* name;
        const char* key;
        QJsonValue value; // undefined removes the key
    } cases[] = {
        {"no id", "id", QJsonValue::Undefined},
        {"no url", "url", QJsonValue::Undefined},
        {"no title", "title", QJsonValue::Undefined},
        {"no type", "itemType", QJsonValue::Undefined},
        {"no segue", "segueToNext", QJsonValue::Undefined},
        {"title as a number", "title", 7},
        {"flag as text", "stopAfter", "yes"},
        {"trim as text", "silenceTrimStart", "0.4"},
        {"segue of the wrong kind", "segueToNext", QJsonArray{}},
        {"web address", "url", "https://example.com/a.mp3"},
        {"file on another host", "url", "file://server/share/a.mp3"},
        {"relative path", "url", "music/a.mp3"},
    };
    for (const auto& c : cases) {
        // Starts from a fresh record each time, so a case carries exactly one defect and a change
        // from the case before cannot hide it.
        QJsonObject object = minimalRecord();
        if (c.value.isUndefined()) {
            object.remove(c.key);
        } else {
            object[c.key] = c.value;
        }
        EXPECT_FALSE(recordFrom(object)) << c.name;
    }
    // The control: the unchanged record decodes, so each refusal above is due to the one key that
    // was altered.
    EXPECT_TRUE(recordFrom(minimalRecord()));
}

TEST_F(ShowSnapshotTest, RecordsBecomeRowsUnderTheTypeStatusAndScanRules)
{
    // Each case lays `extra` over the minimal record. "Song" shows that type and publish default
    // are decided separately: the unknown text falls back to the song type, yet only the exact
    // text "song" publishes by default. The stored window needs all three numbers, a length above
    // 0 and a start before its end; a start of -1.0 with end 180.2 and length 181.0 is raised to
    // 0.0 and kept.
    const struct {
        const char* name;
        QJsonObject extra;
        QString itemType;
        bool preservingStatus;
        Type type;
        Status status;
        bool publishes;
        // The expected audio start and end in seconds, or nothing where the row must come out
        // without a scan.
        std::optional<std::pair<double, double>> scanWindow;
    } cases[] = {
        {"plain song", {}, "song", true, Type::song, Status::queued, true, std::nullopt},
        {"imaging publishes nothing by default", {}, "imaging", true, Type::imaging, Status::queued, false, std::nullopt},
        {"other letter case is a song that does not publish", {}, "Song", true, Type::song, Status::queued, false,
            std::nullopt},
        {"stored publish flag wins", {{"publishMetadata", true}}, "imaging", true, Type::imaging, Status::queued, true,
            std::nullopt},
        {"played stays played", {{"status", "played"}}, "song", true, Type::song, Status::played, true, std::nullopt},
        {"playing comes back queued", {{"status", "playing"}}, "song", true, Type::song, Status::queued, true,
            std::nullopt},
        {"unknown status is queued", {{"status", "Played"}}, "song", true, Type::song, Status::queued, true,
            std::nullopt},
        {"status not kept", {{"status", "played"}}, "song", false, Type::song, Status::queued, true, std::nullopt},
        {"stored window", {{"silenceTrimStart", 0.4}, {"silenceTrimEnd", 180.2}, {"silenceTrimDuration", 181.0}},
            "song", true, Type::song, Status::queued, true, std::pair{0.4, 180.2}},
        {"negative start becomes 0", {{"silenceTrimStart", -1.0}, {"silenceTrimEnd", 180.2}, {"silenceTrimDuration", 181.0}},
            "song", true, Type::song, Status::queued, true, std::pair{0.0, 180.2}},
        {"no length, no scan", {{"silenceTrimStart", 0.4}, {"silenceTrimEnd", 180.2}, {"silenceTrimDuration", 0.0}},
            "song", true, Type::song, Status::queued, true, std::nullopt},
        {"start after end, no scan", {{"silenceTrimStart", 9.0}, {"silenceTrimEnd", 3.0}, {"silenceTrimDuration", 181.0}},
            "song", true, Type::song, Status::queued, true, std::nullopt},
        {"a missing number, no scan", {{"silenceTrimStart", 0.4}, {"silenceTrimEnd", 180.2}}, "song", true, Type::song,
            Status::queued, true, std::nullopt},
    };
    for (const auto& c : cases) {
        QJsonObject object = minimalRecord(c.itemType);
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) {
            object[it.key()] = it.value();
        }
        const PlayoutItem row = rowFrom(object, c.preservingStatus);
        EXPECT_EQ(row.itemType, c.type) << c.name;
        EXPECT_EQ(row.status, c.status) << c.name;
        EXPECT_EQ(row.publishMetadata, c.publishes) << c.name;
        // None of the cases stores these flags, so this checks that a missing flag reads as false.
        EXPECT_FALSE(row.isVoiceTrack || row.stopAfter || row.voiceTrackDuckingEnabled) << c.name;
        // Stops the test on a mismatch, because the lines below dereference the scan.
        ASSERT_EQ(row.silenceScan.has_value(), c.scanWindow.has_value()) << c.name;
        if (c.scanWindow) {
            EXPECT_EQ(row.silenceScan->audioStartSeconds, c.scanWindow->first) << c.name;
            EXPECT_EQ(row.silenceScan->audioEndSeconds, c.scanWindow->second) << c.name;
            EXPECT_EQ(row.silenceScan->confidence, 1.0) << c.name;
        }
    }

    // Negative trims are raised to 0 and do not make the record fail to decode.
    QJsonObject negativeTrims = minimalRecord();
    negativeTrims["defaultTrimStartSeconds"] = -3;
    negativeTrims["defaultTrimEndSeconds"] = -0.5;
    const PlayoutItem row = rowFrom(negativeTrims);
    EXPECT_EQ(row.defaultTrimStartSeconds, 0.0);
    EXPECT_EQ(row.defaultTrimEndSeconds, 0.0);
}

TEST_F(ShowSnapshotTest, AVoiceTrackWithoutStoredWindowTakesItsFileLength)
{
    const QString path = home.file("vt.wav");
    // 1.5 s at 48000 frames a second is exactly 72000 frames, so the length read back can be held
    // to a millionth of a second.
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, {{sineExpression(440, 0.5)}, 1.5, 48000}));

    QJsonObject object = minimalRecord();
    // The flag is what makes the difference: a plain song without a stored window gets no scan, as
    // in the cases above.
    object["isVoiceTrack"] = true;
    object["url"] = QUrl::fromLocalFile(path).toString();
    const PlayoutItem row = rowFrom(object);
    ASSERT_TRUE(row.silenceScan);
    EXPECT_NEAR(row.silenceScan->audioEndSeconds, 1.5, 1e-6);
    EXPECT_NEAR(row.silenceScan->duration, 1.5, 1e-6);
    EXPECT_EQ(row.silenceScan->audioStartSeconds, 0.0);
    EXPECT_EQ(row.silenceScan->confidence, 1.0);

    // A missing file does not make the record invalid, since decoding only looks at the form of
    // the address. The row is built, just without a scan.
    object["url"] = QUrl::fromLocalFile(home.file("gone.wav")).toString();
    EXPECT_FALSE(rowFrom(object).silenceScan);
}

TEST_F(ShowLoadTest, ReplacingEverythingStopsAndLoadsNothingAsOnAir)
{
    const QList<ShowSnapshotItem> show =
        snapshotOf({songRow("A", "x", Status::played), songRow("B", "x", Status::playing), songRow("C", "x")});
    startWith(numberedSongs(3), 1);
    // startWith sets only the index and the playing flag, so the row itself is marked as playing
    // here. That change comes after startWith emptied the saves, hence the second run of the clock
    // and the second clear.
    engine.setItemStatus(1, Status::playing);
    clock.runDue();
    saves.clear();

    engine.loadShowSnapshot(show, ShowLoadMode::replaceAll);
    clock.runDue();

    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.currentIndex());
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"A", "B", "C"}));
    // A row saved while it was on air would otherwise show as playing and never be started.
    EXPECT_EQ(statusesOf(engine.items()), QList<Status>({Status::played, Status::queued, Status::queued}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(engine.items()[i].id, show[i].id);
    }
    ASSERT_FALSE(saves.logs.isEmpty());
    EXPECT_EQ(saves.logs.last(), engine.items());
    // The save carries the present clock time, so replacing the log is saved without delay, unlike
    // inserted rows, which are saved a moment later.
    EXPECT_EQ(saves.times.last(), clock.monotonicSeconds());
}

TEST_F(ShowLoadTest, ReplacingTheQueueKeepsPlayedRowsThenTheRowOnAir)
{
    // Played rows A and D come first in their old order, then C if it is on air, then the show;
    // the queued B goes. In the first case C lands at index 2 and stays current. In the second C
    // is only queued, so it goes too and no row is current. The row's status decides this, not the
    // playing flag, which startWith sets in both cases.
    const struct {
        const char* name;
        Status currentStatus;
        QStringList titles;
        std::optional<int> current;
    } cases[] = {
        {"on air", Status::playing, {"A", "D", "C", "S1", "S2"}, 2},
        {"stopped on a queued row", Status::queued, {"A", "D", "S1", "S2"}, std::nullopt},
    };
    for (const auto& c : cases) {
        startWith({songRow("A", "x", Status::played), songRow("B"), songRow("C", "x", c.currentStatus),
                      songRow("D", "x", Status::played)},
            2);
        engine.loadShowSnapshot(snapshotOf({songRow("S1"), songRow("S2")}), ShowLoadMode::replaceQueuedKeepPlayed);
        clock.runDue();

        EXPECT_EQ(titlesOf(engine.items()), c.titles) << c.name;
        EXPECT_EQ(engine.currentIndex(), c.current) << c.name;
        EXPECT_TRUE(engine.isPlaying()) << c.name;
        ASSERT_EQ(saves.logs.size(), 1) << c.name;
        EXPECT_EQ(saves.logs.last(), engine.items()) << c.name;
    }
}

TEST_F(ShowLoadTest, AppendingGoesOnPlayingAndSavesEvenWhenTheShowIsEmpty)
{
    startWith(numberedSongs(2), 0);

    engine.loadShowSnapshot({}, ShowLoadMode::appendToEnd);
    clock.runDue();
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1"}));
    // Nothing was added, yet one save is expected. The saves are not cleared before the second
    // append, so the count there is 2.
    EXPECT_EQ(saves.logs.size(), 1);

    engine.loadShowSnapshot(snapshotOf({songRow("S1", "x", Status::played), songRow("S2")}), ShowLoadMode::appendToEnd);
    clock.runDue();
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "S1", "S2"}));
    // Appended rows keep a stored "played", unlike rows put in with insertSnapshotItems, which all
    // become queued.
    EXPECT_EQ(engine.items()[2].status, Status::played);
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(saves.logs.size(), 2);
}

TEST_F(ShowLoadTest, SavedSegueRowsGoInAsAQueuedBlockBelowTheRowOnAir)
{
    // The stored statuses are played and playing on purpose: both rows must come in as queued.
    const QList<ShowSnapshotItem> segue =
        snapshotOf({songRow("S1", "x", Status::played), imagingRow("S2", Status::playing)});
    // While playing, a request for row 0 with row 0 on air is moved to 1, just below it. While
    // stopped, a request for row 1 is taken as it is, and the selected row 2 moves to 4 because
    // two rows went in above it. A request for row 9 in a log of three is brought back to 3, the
    // end.
    const struct {
        const char* name;
        std::optional<int> current;
        bool playing;
        int request;
        QStringList titles;
        std::optional<int> currentAfter;
    } cases[] = {
        {"above the row on air", 0, true, 0, {"0", "S1", "S2", "1", "2"}, 0},
        {"above the selected row while stopped", 2, false, 1, {"0", "S1", "S2", "1", "2"}, 4},
        {"below the row on air", 0, true, 2, {"0", "1", "S1", "S2", "2"}, 0},
        {"past the end", std::nullopt, false, 9, {"0", "1", "2", "S1", "S2"}, std::nullopt},
    };
    for (const auto& c : cases) {
        startWith(numberedSongs(3), c.current, c.playing);
        // Created after startWith, so the signals of filling the log are not counted.
        QSignalSpy inserted(&engine, &PlayoutEngine::rowsInserted);

        engine.insertSnapshotItems(segue, c.request);

        EXPECT_EQ(titlesOf(engine.items()), c.titles) << c.name;
        EXPECT_EQ(engine.currentIndex(), c.currentAfter) << c.name;
        // The block is announced by one signal holding its first and last row, both inclusive; for
        // two rows the last is first + 1. A signal for each row would fail here.
        ASSERT_EQ(inserted.size(), 1) << c.name;
        const int first = inserted.first().at(0).toInt();
        EXPECT_EQ(inserted.first().at(1).toInt(), first + 1) << c.name;
        EXPECT_EQ(engine.items()[first].status, Status::queued) << c.name;
        EXPECT_EQ(engine.items()[first + 1].status, Status::queued) << c.name;
        EXPECT_NE(engine.items()[first].id, segue[0].id) << c.name;

        // No save may have happened yet: an insertion is saved by a timer, which fires within the
        // 0.2 s that follow and writes the whole block once.
        EXPECT_TRUE(saves.logs.isEmpty()) << c.name;
        clock.advance(0.2);
        ASSERT_EQ(saves.logs.size(), 1) << c.name;
        EXPECT_EQ(saves.logs.last(), engine.items()) << c.name;
    }

    // Inserting nothing causes no save, even a full second later, whereas appending an empty show
    // does save.
    startWith(numberedSongs(3));
    engine.insertSnapshotItems({}, 1);
    clock.advance(1);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"0", "1", "2"}));
    EXPECT_TRUE(saves.logs.isEmpty());
}

TEST_F(ShowLoadTest, AShowMadeFromTheLogHasEveryRowInOrder)
{
    startWith({songRow("A", "x", Status::played), songRow("B", "x", Status::playing), imagingRow("C")}, 1);
    // The snapshot records the row on air as "playing" and under its own id. Turning that into
    // queued is left to loading.
    const QList<ShowSnapshotItem> show = engine.makeShowSnapshot();
    ASSERT_EQ(show.size(), 3);
    EXPECT_EQ(show[0].status, "played");
    EXPECT_EQ(show[1].status, "playing");
    EXPECT_EQ(show[1].id, engine.items()[1].id);
    EXPECT_EQ(show[2].itemType, "imaging");
}

TEST_F(ShowLoadTest, AVoiceTrackWhoseFileStatesNoLengthIsCountedInTheBackground)
{
    // A raw AAC stream states only an estimate from its bit rate.
    const QString path = home.file("take.aac");
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5:sample_rate=48000", "-c:a", "aac",
        "-f", "adts", path}));
    PlayoutItem take = songRow("take");
    take.isVoiceTrack = true;
    take.url = QUrl::fromLocalFile(path);
    startWith({});

    engine.loadShowSnapshot(snapshotOf({take, songRow("after")}), ShowLoadMode::appendToEnd);
    EXPECT_FALSE(engine.items()[0].silenceScan) << "nothing decoded on the main thread";
    // Drops what was recorded up to here, so the single save counted at the end is one that must
    // hold the measured length.
    saves.clear();

    // The order matters: first the worker has to finish counting, then the event loop has to run
    // so that its result reaches the row on this thread.
    workerThreadPool().waitForDone();
    processEvents();
    const std::optional<SilenceScanResult> scan = engine.items()[0].silenceScan;
    ASSERT_TRUE(scan);
    EXPECT_NEAR(scan->duration, 1.5, 0.05); // a raw AAC stream keeps its encoder padding
    EXPECT_EQ(scan->audioEndSeconds, scan->duration);
    EXPECT_EQ(scan->confidence, 1.0);
    EXPECT_NE(engine.items()[1].scheduledTime, std::nullopt);
    clock.advance(0.2);
    ASSERT_EQ(saves.logs.size(), 1);
    // The first index is the save, the second the row in it. The measured scan must be in the
    // saved log as well as in the engine.
    EXPECT_EQ(saves.logs[0][0].silenceScan, scan);
}
