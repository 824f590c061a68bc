/*
 * Edits a playout log through the engine and checks what each edit leaves behind: the order of the
 * rows, the row on air, the row to continue with, the row signals and the saves. Time stands still
 * until a test moves the clock, so delayed work runs only inside runDue() or advance(), and a save
 * can be checked to the millisecond. Most tests share the fixture's engine and its recorder of
 * saves, and use startWith() to begin from a known log with no save recorded. Titles are the rows'
 * first positions, so a title still identifies a row after its index has changed. The teardown
 * test makes its own engine, because there the end of the engine is what is tested.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"

#include <QSignalSpy>

#include <functional>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

class PlayoutEngineEditingTest : public KestovaneTest {
protected:
    // The recorder is attached before a test can edit anything, so no save goes unrecorded.
    PlayoutEngineEditingTest() { saves.attach(engine, clock); }

    // A log of `count` numbered songs, playing with `current` on air when given.
    void startWith(int count, std::optional<int> current = std::nullopt)
    {
        // The rows go in before the index and the status, which both refer to a row of the new
        // log.
        engine.setItems(numberedSongs(count));
        if (current) {
            engine.setIsPlaying(true);
            engine.setCurrentIndex(current);
            engine.setItemStatus(*current, Status::playing);
        }
        // Setting the status asks for a save at the end of the turn. It is let through here and
        // then forgotten, so a test that counts saves sees only those of its own edits.
        clock.runDue();
        saves.clear();
    }

    // Reads the title through the current index, so it shows whether the index still points at the
    // same row after an edit. No index, or one outside the log, gives an empty title.
    QString onAirTitle() const
    {
        const auto current = engine.currentIndex();
        return current && engine.isValidIndex(*current) ? engine.items()[*current].title : QString();
    }

    LogSaves saves; // outlives the engine, which may write a pending save when it goes
    PlayoutEngine engine;
};

// Holds no engine, so that the test decides when one is destroyed.
class PlayoutEngineTeardownTest : public KestovaneTest {};

} // namespace

TEST_F(PlayoutEngineEditingTest, InsertionIndexKeepsInsertsBelowTheRowOnAirAndItsOverlay)
{
    // A request is first held within 0 and the row count. Only when playing with a valid row on
    // air is one at or above that row moved to just below it, and past an overlay that stands
    // there: with row 2 on air and an overlay at 3, request 2 becomes 3 and then 4. Request 3 is
    // already below the row on air and stays 3, even though the overlay is there. An index without
    // playback, or one past the end, moves nothing.
    const struct {
        const char* name;
        int count;
        bool playing;
        std::optional<int> current;
        std::optional<int> overlayRow;
        int request;
        int expected;
    } cases[] = {
        {"idle, below zero", 5, false, std::nullopt, std::nullopt, -3, 0},
        {"idle, past the end", 5, false, std::nullopt, std::nullopt, 9, 5},
        {"idle, inside", 5, false, std::nullopt, std::nullopt, 2, 2},
        {"idle with a stale index", 5, false, 3, std::nullopt, 1, 1},
        {"above the row on air", 6, true, 2, std::nullopt, 1, 3},
        {"at the row on air", 6, true, 2, std::nullopt, 2, 3},
        {"after the row on air", 6, true, 2, std::nullopt, 4, 4},
        {"before an overlay after the row on air", 6, true, 2, 3, 2, 4},
        {"at the overlay itself", 6, true, 2, 3, 3, 3},
        {"last row on air", 6, true, 5, std::nullopt, 0, 6},
        {"playing without a row on air", 6, true, std::nullopt, std::nullopt, 1, 1},
        {"playing with an index past the end", 6, true, 6, std::nullopt, 1, 1},
    };
    for (const auto& c : cases) {
        QList<PlayoutItem> log = numberedSongs(c.count);
        if (c.overlayRow) {
            log[*c.overlayRow].segueToNext.mode = SegueSettings::Mode::overlay;
        }
        engine.setItems(log);
        engine.setIsPlaying(c.playing);
        engine.setCurrentIndex(c.current);
        EXPECT_EQ(engine.insertionIndex(c.request), c.expected) << c.name;
    }
}

TEST_F(PlayoutEngineEditingTest, InsertItemShiftsTheRowOnAirAndAnnouncesRowsBeforeTheIndex)
{
    // insertItem() only holds the request within the log and does not keep it below the row on
    // air: with row 1 on air, request 1 lands at 1 and pushes that row to 2, where
    // insertionIndex() would have answered 2. Request -5 lands at 0 and also shifts the index,
    // while 99 lands at 4, below the row on air, and leaves it at 1.
    const struct {
        int request;
        int position;
        int currentAfter;
    } cases[] = {{1, 1, 2}, {2, 2, 1}, {-5, 0, 2}, {99, 4, 1}};
    for (const auto& c : cases) {
        startWith(4, 1);
        QSignalSpy inserted(&engine, &PlayoutEngine::rowsInserted);
        std::optional<int> indexSeenWithRows;
        // Reads the index while the signal is being delivered. A listener that redraws on
        // rowsInserted must already find the shifted index, or it would mark the wrong row as on
        // air.
        const auto connection = QObject::connect(&engine, &PlayoutEngine::rowsInserted, [&] { indexSeenWithRows = engine.currentIndex(); });

        engine.insertItem(songRow("new"), c.request);

        // The lambda refers to a local of this pass while the engine lives on, so it has to go
        // before the next pass inserts a row.
        QObject::disconnect(connection);
        EXPECT_EQ(engine.items()[c.position].title, "new") << c.request;
        EXPECT_EQ(engine.items()[c.position].scheduledTime, engine.schedule().projectedStartDate(c.position)) << c.request;
        // Stops the test here when no signal came, since reading the first entry of an empty spy
        // is out of range.
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted.at(0), QVariantList({c.position, c.position}));
        EXPECT_EQ(engine.currentIndex(), c.currentAfter) << c.request;
        EXPECT_EQ(indexSeenWithRows, c.currentAfter) << c.request;
        EXPECT_EQ(onAirTitle(), "1");
    }
}

TEST_F(PlayoutEngineEditingTest, MoveItemPlacesTheRowAsSeenBeforeTheMove)
{
    // The target is counted in the log as it stands before the move. Taking row 1 to 4 closes the
    // gap it leaves first, so it ends at index 3, in front of "4". Targets 1 and 2 both mean the
    // place row 1 already has, so nothing is announced or saved. 99 and -7 are held to the end and
    // the start.
    const struct {
        int from;
        int target;
        QStringList order;
        bool saved;
    } cases[] = {
        {1, 4, {"0", "2", "3", "1", "4", "5"}, true},
        {1, 1, {"0", "1", "2", "3", "4", "5"}, false},
        {1, 2, {"0", "1", "2", "3", "4", "5"}, false},
        {1, 99, {"0", "2", "3", "4", "5", "1"}, true},
        {4, 0, {"4", "0", "1", "2", "3", "5"}, true},
        {4, -7, {"4", "0", "1", "2", "3", "5"}, true},
    };
    for (const auto& c : cases) {
        startWith(6);
        QSignalSpy moved(&engine, &PlayoutEngine::rowsMoved);
        engine.moveItem(engine.items()[c.from].id, c.target);
        // One second is well past the delay of a move's save, so a count of 0 means that none was
        // asked for.
        clock.advance(1);
        EXPECT_EQ(titlesOf(engine.items()), c.order) << c.from << "->" << c.target;
        EXPECT_EQ(saves.logs.size(), c.saved ? 1 : 0) << c.from << "->" << c.target;
        EXPECT_EQ(moved.count(), c.saved ? 1 : 0);
    }

    // The row leaves from above the row on air, whose index drops from 3 to 2 while its title
    // stays the same. The signal carries the first row, the last row and the target, all as
    // numbered before the move.
    startWith(6, 3);
    QSignalSpy moved(&engine, &PlayoutEngine::rowsMoved);
    engine.moveItem(engine.items()[1].id, 6);
    EXPECT_EQ(moved.at(0), QVariantList({1, 1, 6}));
    EXPECT_EQ(engine.currentIndex(), 2);
    EXPECT_EQ(onAirTitle(), "3");
    // An id that no row has moves nothing and announces nothing.
    engine.moveItem(QUuid::createUuid(), 0);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(PlayoutEngineEditingTest, MoveItemsKeepsTheOrderOfTheMovedRowsAndTheRowOnAir)
{
    startWith(6, 3);
    // Both rows stand above target 5, so they go in at 5 - 2 = 3, in front of "5".
    engine.moveItems({0, 2}, 5);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"1", "3", "4", "0", "2", "5"}));
    EXPECT_EQ(onAirTitle(), "3");

    // Rows 5 and 4 are "5" and "2". They arrive as "2", "5": moved rows keep their order in the
    // log, whatever the order in which they were asked for.
    engine.moveItems({5, 4}, 0);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"2", "5", "1", "3", "4", "0"}));
    EXPECT_EQ(onAirTitle(), "3");

    // Created only now, so the two real moves above are not counted.
    QSignalSpy reset(&engine, &PlayoutEngine::rowsReset);
    engine.moveItems({1}, 2); // lands where it stood
    EXPECT_EQ(reset.count(), 0);
    engine.moveItems({42}, 0);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"2", "5", "1", "3", "4", "0"}));
}

TEST_F(PlayoutEngineEditingTest, RemovingRowsNeverLeavesAnotherRowMarkedOnAir)
{
    // The index drops by the number of removed rows above it: removing 0, 1 and 4 takes it from 2
    // to 0. When the row on air itself goes, the index is cleared instead of passing to the row
    // that slides into its place, and the next row that remains becomes the continuation. With 2
    // and 3 removed that is "4"; with nothing left below there is none.
    const struct {
        const char* name;
        QSet<int> removed;
        QStringList order;
        std::optional<int> current;
        std::optional<QString> continueWith;
    } cases[] = {
        {"a row above", {0}, {"1", "2", "3", "4", "5"}, 1, std::nullopt},
        {"rows below", {3, 4}, {"0", "1", "2", "5"}, 2, std::nullopt},
        {"rows on both sides", {0, 1, 4}, {"2", "3", "5"}, 0, std::nullopt},
        {"the row on air", {2}, {"0", "1", "3", "4", "5"}, std::nullopt, "3"},
        {"the row on air and the next", {2, 3}, {"0", "1", "4", "5"}, std::nullopt, "4"},
        {"the row on air and all after it", {2, 3, 4, 5}, {"0", "1"}, std::nullopt, std::nullopt},
        {"indexes outside are ignored", {-1, 9, 0}, {"1", "2", "3", "4", "5"}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        startWith(6, 2);
        engine.removeItems(c.removed);
        EXPECT_EQ(titlesOf(engine.items()), c.order) << c.name;
        EXPECT_EQ(engine.currentIndex(), c.current) << c.name;
        if (c.current) {
            EXPECT_EQ(onAirTitle(), "2") << c.name;
        }
        // The continuation is held as an id, so it is looked up in the log and compared by title.
        const std::optional<QUuid> continuation = engine.continuationItemID();
        std::optional<QString> continuationTitle;
        for (const PlayoutItem& item : engine.items()) {
            if (continuation && item.id == *continuation) {
                continuationTitle = item.title;
            }
        }
        EXPECT_EQ(continuationTitle, c.continueWith) << c.name;
        // An id that matches no row would also give no title, so the title alone could not tell a
        // stale continuation from none.
        EXPECT_EQ(continuation.has_value(), c.continueWith.has_value()) << c.name;
        // Cleared so that the next case cannot pass or fail on this one's continuation.
        engine.setContinuationItemID(std::nullopt);
    }
}

TEST_F(PlayoutEngineEditingTest, RemovalAnnouncesEachRunBottomUpAndFollowsTheContinuation)
{
    startWith(8, 2);
    // Takes out the row on air, which makes "3" the continuation. It now stands at index 2 of "0",
    // "1", "3", "4", "5", "6", "7".
    engine.removeItems({2});
    QSignalSpy removed(&engine, &PlayoutEngine::rowsRemoved);
    engine.removeItems({0, 1, 2, 5}); // "0", "1", "3" (the continuation) and "6"
    EXPECT_EQ(removed.count(), 2);
    // The lower run is announced first. Removing row 5 does not renumber rows 0 to 2, so each
    // range is still right for a listener that applies the signals one by one.
    EXPECT_EQ(removed.at(0), QVariantList({5, 5}));
    EXPECT_EQ(removed.at(1), QVariantList({0, 2}));
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"4", "5", "7"}));
    ASSERT_TRUE(engine.continuationItemID());
    // The continuation was removed too, so it passes to "4", the next row that remains.
    EXPECT_EQ(*engine.continuationItemID(), engine.items()[0].id);

    engine.clearLog();
    EXPECT_EQ(engine.continuationItemID(), std::nullopt);
}

TEST_F(PlayoutEngineEditingTest, ReplacingTheQueueKeepsWhatPlayedAndFollowsTheRowOnAir)
{
    QList<PlayoutItem> log = numberedSongs(5);
    log[0].status = Status::queued; // a queued row above the one on air leaves the log
    log[1].status = Status::played;
    log[2].status = Status::playing;
    engine.setItems(log);
    engine.setIsPlaying(true);
    engine.setCurrentIndex(2);

    // Rows that are played or playing stay and the queued ones give way to the new list. Dropping
    // "0" from above moves the row on air from index 2 to 1.
    engine.replaceQueuedItems({songRow("a"), songRow("b")});
    clock.runDue();
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"1", "2", "a", "b"}));
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(onAirTitle(), "2");
    ASSERT_EQ(saves.logs.size(), 1);
    // The clock has not moved since the start, so time 0 shows a save without delay.
    EXPECT_EQ(saves.times[0], 0.0);

    engine.setItems(numberedSongs(2));
    engine.setCurrentIndex(2); // past the end: no row on air
    engine.replaceQueuedItems({songRow("a"), songRow("b"), songRow("c")});
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"a", "b", "c"}));
    EXPECT_EQ(engine.currentIndex(), std::nullopt);

    // The continuation is "2", a queued row that leaves with the old queue, so it has to pass to
    // the new row instead of naming one that is gone.
    startWith(4, 1);
    engine.removeItems({1});
    engine.replaceQueuedItems({songRow("x")});
    ASSERT_TRUE(engine.continuationItemID());
    EXPECT_EQ(*engine.continuationItemID(), engine.items().last().id);
}

TEST_F(PlayoutEngineEditingTest, PerItemSettingsChangeOnlyTheirRows)
{
    QList<PlayoutItem> log = numberedSongs(3);
    log[2].isVoiceTrack = true;
    engine.setItems(log);
    engine.setLastScheduledTimeClockRefresh(clock.now()); // keeps the clock's schedule refresh out of the count
    QSignalSpy changed(&engine, &PlayoutEngine::rowsChanged);

    // Row 0 is a song and row 7 does not exist. Both calls are ignored: no setting, no signal and,
    // after the delay has passed, no save.
    engine.setVoiceTrackDucking(true, 0);
    engine.setVoiceTrackDucking(true, 7);
    clock.advance(1);
    EXPECT_FALSE(engine.items()[0].voiceTrackDuckingEnabled);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(saves.logs.isEmpty());

    engine.setVoiceTrackDucking(true, 2);
    EXPECT_TRUE(engine.items()[2].voiceTrackDuckingEnabled);
    EXPECT_EQ(changed.count(), 1);

    // The log has three rows, so index 5 is ignored without a signal.
    engine.setItemStatus(5, Status::played);
    EXPECT_EQ(changed.count(), 1);
    engine.setItemStatus(1, Status::played);
    EXPECT_EQ(engine.items()[1].status, Status::played);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(PlayoutEngineEditingTest, TurningStopAfterOffEndsOnlyTheWaitOfTheRowOnAir)
{
    // Two rows carry a stop, but the wait belongs to row 1, the current one. Clearing the stop on
    // row 3 must leave the engine waiting.
    startWith(4);
    engine.setStopAfter(true, 1);
    engine.setStopAfter(true, 3);
    engine.setCurrentIndex(1);
    engine.setAwaitingManualAdvanceAtStopPoint(true);

    engine.setStopAfter(false, 3);
    EXPECT_TRUE(engine.awaitingManualAdvanceAtStopPoint());
    EXPECT_FALSE(engine.items()[3].stopAfter);

    engine.setStopAfter(false, 1);
    EXPECT_FALSE(engine.awaitingManualAdvanceAtStopPoint());
    EXPECT_FALSE(engine.items()[1].stopAfter);
}

TEST_F(PlayoutEngineEditingTest, ClearingWhilePlayingResetsEverythingAndWritesAnEmptyLogAtOnce)
{
    startWith(5, 2);
    // Values are moved away from their resting level first, since a reset of untouched ones would
    // prove nothing.
    engine.setDeckAVolumeMultiplier(0.2f);
    engine.setDeckBManualVolumeMultiplier(0.3f);
    engine.setDeckBPlaybackGain(2.0f);
    engine.setOverlayPlaybackGain(3.0f);
    engine.setMicrophoneDuckingMultiplier(0.4f);
    engine.setVoiceTrackDuckingMultiplier(0.5f);
    engine.setOverlayDuckingMultiplier(0.6f);
    engine.setLastCombinedDuckingTarget(0.4f);
    engine.setLastCombinedDuckingDuration(0.3);
    engine.setAwaitingManualAdvanceAtStopPoint(true);
    engine.setDeckAActiveItemID(engine.items()[2].id);
    engine.setCurrentPlaybackTime(42);
    engine.setCurrentPlaybackDuration(180);
    // Leaves a delayed save waiting, which the immediate save of the empty log has to replace.
    engine.persistence().scheduleLogSave(0.2);

    engine.clearLog();
    clock.runDue();

    EXPECT_TRUE(engine.items().isEmpty());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.awaitingManualAdvanceAtStopPoint());
    EXPECT_EQ(engine.currentPlaybackTime(), 0.0);
    EXPECT_EQ(engine.currentPlaybackDuration(), 0.0);
    EXPECT_EQ(engine.deckAActiveItemID(), std::nullopt);
    for (float value : {engine.deckAVolumeMultiplier(), engine.deckBVolumeMultiplier(),
             engine.deckAManualVolumeMultiplier(), engine.deckBManualVolumeMultiplier(), engine.deckAPlaybackGain(),
             engine.deckBPlaybackGain(), engine.overlayPlaybackGain(), engine.microphoneDuckingMultiplier(),
             engine.voiceTrackDuckingMultiplier(), engine.overlayDuckingMultiplier(),
             engine.lastCombinedDuckingTarget()}) {
        EXPECT_EQ(value, 1.0f);
    }
    // Tearing the players down asks the ducking to return to level within 0.05 s.
    EXPECT_EQ(engine.lastCombinedDuckingDuration(), 0.05);
    // The program capture keeps gains of its own, so the reset has to reach them as well as the
    // engine's values.
    EXPECT_EQ(engine.programOutput().programCaptureState().gain(u"A"), 1.0f);
    EXPECT_EQ(engine.programOutput().programCaptureState().gain(u"Overlay"), 1.0f);

    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(saves.times[0], 0.0);
    EXPECT_TRUE(saves.logs[0].isEmpty());
    clock.advance(1); // the delayed save of the older log was dropped
    EXPECT_EQ(saves.logs.size(), 1);
}

TEST_F(PlayoutEngineEditingTest, EachEditSavesAtOnceOrAfterItsDelay)
{
    // The delay is counted from the edit: 0.0 means a save at the end of the same turn, and none
    // means that the edit changed nothing worth writing.
    const struct {
        const char* name;
        std::function<void(PlayoutEngine&)> edit;
        std::optional<double> delay; // none: nothing is saved
    } cases[] = {
        {"insert", [](PlayoutEngine& e) { e.insertItem(songRow("x"), 1); }, 0.2},
        {"remove", [](PlayoutEngine& e) { e.removeItems({1}); }, 0.2},
        // An empty or wholly invalid set still recalculates, re-plans and saves, as every call does.
        {"remove nothing", [](PlayoutEngine& e) { e.removeItems({9}); }, 0.2},
        {"remove an empty set", [](PlayoutEngine& e) { e.removeItems({}); }, 0.2},
        {"move nothing", [](PlayoutEngine& e) { e.moveItems({-1, 9}, 0); }, 0.12},
        {"move an empty set", [](PlayoutEngine& e) { e.moveItems({}, 2); }, 0.12},
        {"move rows", [](PlayoutEngine& e) { e.moveItems({0}, 3); }, 0.12},
        {"move one row", [](PlayoutEngine& e) { e.moveItem(e.items()[0].id, 3); }, 0.12},
        {"move onto itself", [](PlayoutEngine& e) { e.moveItem(e.items()[0].id, 1); }, std::nullopt},
        {"stop after", [](PlayoutEngine& e) { e.setStopAfter(true, 2); }, 0.12},
        {"stop after, no row", [](PlayoutEngine& e) { e.setStopAfter(true, 9); }, std::nullopt},
        {"voice-track ducking", [](PlayoutEngine& e) { e.setVoiceTrackDucking(true, 3); }, 0.12},
        {"voice-track ducking on a song", [](PlayoutEngine& e) { e.setVoiceTrackDucking(true, 0); }, std::nullopt},
        {"status", [](PlayoutEngine& e) { e.setItemStatus(0, Status::played); }, 0.0},
        {"clear", [](PlayoutEngine& e) { e.clearLog(); }, 0.0},
        {"replace queue", [](PlayoutEngine& e) { e.replaceQueuedItems({songRow("x")}); }, 0.0},
        {"append", [](PlayoutEngine& e) { e.appendItems({songRow("x")}); }, 0.0},
        {"append nothing", [](PlayoutEngine& e) { e.appendItems({}); }, std::nullopt},
    };
    double start = 0;
    for (const auto& c : cases) {
        QList<PlayoutItem> log = numberedSongs(4);
        // Gives the ducking cases one row that accepts the setting, while row 0 stays a song that
        // refuses it.
        log[3].isVoiceTrack = true;
        engine.setItems(log);
        saves.clear();
        // The clock runs on from case to case, so each save is timed against its own start.
        start = clock.monotonicSeconds();

        c.edit(engine);
        if (c.delay && *c.delay > 0) {
            // Stops one millisecond short, at 0.199 s for a delay of 0.2 s, to show that the save
            // does not come early.
            clock.advance(*c.delay - 0.001);
            EXPECT_TRUE(saves.logs.isEmpty()) << c.name;
        }
        clock.advance(1);
        ASSERT_EQ(saves.logs.size(), c.delay ? 1 : 0) << c.name;
        if (c.delay) {
            EXPECT_NEAR(saves.times[0] - start, *c.delay, 1e-9) << c.name;
            EXPECT_EQ(saves.logs[0], engine.items()) << c.name;
        }
    }
}

TEST_F(PlayoutEngineEditingTest, ABurstOfDelayedSavesWritesOnceWithTheLastLog)
{
    // Each request starts the delay again: the last one comes at 0.10 s, so the write falls at
    // 0.30 s. The steps end at 0.299 s, with nothing written, and at 0.301 s, with one save. Both
    // rows went in at 0, so "b" stands above "a".
    startWith(3);
    engine.persistence().scheduleLogSave(0.2);
    clock.advance(0.05);
    engine.insertItem(songRow("a"), 0);
    clock.advance(0.05);
    engine.insertItem(songRow("b"), 0);
    clock.advance(0.199);
    EXPECT_TRUE(saves.logs.isEmpty());
    clock.advance(0.002);
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_NEAR(saves.times[0], 0.3, 1e-9);
    EXPECT_EQ(titlesOf(saves.logs[0]), QStringList({"b", "a", "0", "1", "2"}));

    // The log is taken when the delay ends: a change made meanwhile that asks for no save of its
    // own is written with it.
    engine.persistence().scheduleLogSave(0.2);
    engine.setItems(numberedSongs(1));
    clock.advance(0.3);
    EXPECT_EQ(saves.logs.last().size(), 1);
}

// A Next marks one row played and starts another, each asking for a save at once: the saves asked
// for in one turn are written once when it ends, with the log as it stands then. A delayed save
// waiting from before goes, and an edit after them in the same turn is not put off by its delay.
TEST_F(PlayoutEngineEditingTest, SavesAskedForInOneTurnAreWrittenOnceWhenItEnds)
{
    startWith(4, 0);
    engine.insertItem(songRow("a"), 4);
    engine.setItemStatus(0, Status::played);
    engine.setItemStatus(1, Status::playing);
    engine.insertItem(songRow("b"), 5);
    EXPECT_TRUE(saves.logs.isEmpty()) << "not before the turn ends";
    // Ends the turn without moving the time, so a save that still waited for its 0.2 s would not
    // be written here.
    clock.runDue();
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(titlesOf(saves.logs[0]), QStringList({"0", "1", "2", "3", "a", "b"}));
    EXPECT_EQ(saves.logs[0][0].status, Status::played);
    EXPECT_EQ(saves.logs[0][1].status, Status::playing);
    clock.advance(1);
    EXPECT_EQ(saves.logs.size(), 1) << "the delayed saves went with it";

    engine.setItemStatus(1, Status::played);
    clock.runDue();
    EXPECT_EQ(saves.logs.size(), 2) << "a later turn saves again";
}

TEST_F(PlayoutEngineTeardownTest, APendingDelayedSaveIsWrittenWhenTheEngineGoes)
{
    // Declared outside the block because the engine writes to it while being destroyed.
    LogSaves saves;
    {
        PlayoutEngine engine;
        saves.attach(engine, clock);
        engine.setItems(numberedSongs(2));
        // The save would be due after 0.2 s, but the clock does not move inside the block, so only
        // the engine's end can write it.
        engine.insertItem(songRow("last edit"), 2);
    }
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(titlesOf(saves.logs[0]), QStringList({"0", "1", "last edit"}));
    // Goes past the time the save was due, to show that it is not written a second time.
    clock.advance(1);
    EXPECT_EQ(saves.logs.size(), 1);
}
