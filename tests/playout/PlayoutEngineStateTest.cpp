/*
 * Checks the engine's state apart from log editing: what a new engine holds, when it counts a row
 * as current, which setters announce a change, how volume and ducking reach the program capture,
 * and how long its clock timer runs. Each test makes its own engine, so it starts from the initial
 * state and nothing carries over. Signals are counted with spies, and the capture gains are read
 * back from the program output.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "platform/foundation/AppPaths.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"

#include <QDir>
#include <QSignalSpy>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

class PlayoutEngineStateTest : public KestovaneTest {};

} // namespace

TEST_F(PlayoutEngineStateTest, ANewEngineHoldsNothingOnAirAndKnowsItsFiles)
{
    PlayoutEngine engine;
    EXPECT_TRUE(engine.items().isEmpty());
    EXPECT_TRUE(engine.playHistory().isEmpty());
    EXPECT_EQ(engine.currentIndex(), std::nullopt);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.hasCurrentItem());
    EXPECT_EQ(engine.activeDeck(), PlayoutEngine::Deck::a);
    EXPECT_EQ(engine.deckAVolumeMultiplier(), 1.0f);
    EXPECT_EQ(engine.currentPlaybackTime(), 0.0);
    // The refresh time starts in year 1, far before any time the clock could give.
    EXPECT_EQ(engine.lastScheduledTimeClockRefresh().date().year(), 1);
    EXPECT_EQ(engine.persistence().persistenceQueue().label(), "Kestovane.Playout.Persistence");
    EXPECT_EQ(engine.segueAnalysisQueue().label(), "Kestovane.Playout.SegueAnalysis");

    const QDir folder(AppPaths::kestovaneFolder());
    EXPECT_TRUE(folder.exists());
    EXPECT_EQ(engine.persistence().persistenceURL(), QUrl::fromLocalFile(folder.filePath("playoutLog.json")));
    EXPECT_EQ(engine.persistence().historyURL(), QUrl::fromLocalFile(folder.filePath("playHistory.json")));
    EXPECT_EQ(engine.persistence().safetySnapshotURL(), QUrl::fromLocalFile(folder.filePath("playoutLog.safetySnapshot.json")));

    // Rows alone do not make one current: nothing plays and no index is set.
    engine.setItems(numberedSongs(10));
    EXPECT_FALSE(engine.hasCurrentItem());
}

TEST_F(PlayoutEngineStateTest, HasCurrentItemNeedsPlaybackOrAStopPointAndARowOnAir)
{
    // Two things are needed: playback or a wait at a stop point, and an index inside the log. With
    // five rows the last valid index is 4, so 5 fails even while waiting, and -1 fails while
    // playing.
    const struct {
        bool playing;
        bool awaiting;
        std::optional<int> current;
        bool expected;
    } cases[] = {
        {false, true, 3, true},
        {false, true, 5, false},
        {true, false, 4, true},
        {true, false, std::nullopt, false},
        {false, false, 3, false},
        {true, false, -1, false},
    };
    PlayoutEngine engine;
    engine.setItems(numberedSongs(5));
    for (const auto& c : cases) {
        engine.setIsPlaying(c.playing);
        engine.setAwaitingManualAdvanceAtStopPoint(c.awaiting);
        engine.setCurrentIndex(c.current);
        // The -99 only stands for a missing index in the failure message.
        EXPECT_EQ(engine.hasCurrentItem(), c.expected) << c.playing << c.awaiting << c.current.value_or(-99);
    }
}

TEST_F(PlayoutEngineStateTest, PropertiesAnnounceOnlyRealChangesAndRowEditsAlways)
{
    PlayoutEngine engine;
    QSignalSpy reset(&engine, &PlayoutEngine::rowsReset);
    QSignalSpy changed(&engine, &PlayoutEngine::rowsChanged);
    QSignalSpy playing(&engine, &PlayoutEngine::isPlayingChanged);
    QSignalSpy index(&engine, &PlayoutEngine::currentIndexChanged);

    const QList<PlayoutItem> log = numberedSongs(3);
    engine.setItems(log);
    EXPECT_EQ(reset.count(), 1);

    // The same ids in the same order do not count as a reset, so a listener is not told of the new
    // title. A change to a row that has to be seen goes through setItem().
    QList<PlayoutItem> sameIDs = log;
    sameIDs[1].title = "retitled";
    engine.setItems(sameIDs);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(engine.items()[1].title, "retitled") << "stored, only not announced";

    PlayoutItem edited = engine.items()[1];
    edited.status = Status::played;
    engine.setItem(1, edited);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), QVariantList({1, 1}));
    EXPECT_EQ(engine.items()[1].status, Status::played);
    // There is no row 7, so nothing is stored or announced.
    engine.setItem(7, edited);
    EXPECT_EQ(changed.count(), 1);

    engine.setIsPlaying(true);
    engine.setIsPlaying(true);
    EXPECT_EQ(playing.count(), 1);
    engine.setCurrentIndex(2);
    engine.setCurrentIndex(2);
    engine.setCurrentIndex(std::nullopt);
    // Three calls give two signals: the change to 2 and the change back to none.
    EXPECT_EQ(index.count(), 2);

    QSignalSpy managed(&engine, &PlayoutEngine::automaticallyManagedSegueItemIDsChanged);
    engine.setAutomaticallyManagedSegueItemIDs({log[0].id});
    engine.setAutomaticallyManagedSegueItemIDs({log[0].id});
    EXPECT_EQ(managed.count(), 1);
}

TEST_F(PlayoutEngineStateTest, DeckMultipliersPushCaptureGainsEvenWhenUnchanged)
{
    PlayoutEngine engine;
    ProgramCaptureState& capture = engine.programOutput().programCaptureState();
    QSignalSpy deckA(&engine, &PlayoutEngine::deckAVolumeMultiplierChanged);

    // Puts the capture off level behind the engine's back. The multiplier is already 1.0, so
    // setting it again sends no signal, yet it must still bring the capture back to 1.0.
    capture.setGains({0.3f, 0.3f, 0.3f});
    engine.setDeckAVolumeMultiplier(1.0f);
    EXPECT_EQ(deckA.count(), 0);
    EXPECT_EQ(capture.gain(u"A"), 1.0f);

    engine.setCurrentDuckingMultiplier(0.5f);
    engine.setDeckAVolumeMultiplier(0.8f);
    engine.setDeckAManualVolumeMultiplier(0.5f);
    engine.setDeckBVolumeMultiplier(4.0f);
    EXPECT_EQ(deckA.count(), 1);
    // Deck A comes to 0.8 * 0.5 * 0.5 = 0.2. Deck B would be 4.0 * 0.5 = 2.0 and is held to 1.0. A
    // name that is not a known deck reads the same 0.2 as deck A here.
    EXPECT_FLOAT_EQ(capture.gain(u"A"), 0.2f);
    EXPECT_FLOAT_EQ(capture.gain(u"B"), 1.0f);
    EXPECT_FLOAT_EQ(capture.gain(u"anything else"), 0.2f);

    engine.setMicrophoneDuckingMultiplier(0.4f);
    engine.setVoiceTrackDuckingMultiplier(0.7f);
    engine.setCurrentDuckingMultiplier(0.5f); // any of the five pushes the gains
    // The overlay takes the lowest ducking, 0.4, and not the product 0.4 * 0.7 = 0.28.
    EXPECT_FLOAT_EQ(capture.gain(u"Overlay"), 0.4f);
    EXPECT_FLOAT_EQ(capture.gain(u"O"), 0.4f);

    // A negative multiplier would make deck B's gain -4.0, which is held to 0.
    engine.setCurrentDuckingMultiplier(-1.0f);
    EXPECT_EQ(capture.gain(u"B"), 0.0f);
}

TEST_F(PlayoutEngineStateTest, TheClockTicksWhileTheEngineLivesAndStopsWithIt)
{
    // Counted first, so that timers the fixture may already have do not matter.
    const int before = clock.pendingTimerCount();
    {
        PlayoutEngine engine;
        EXPECT_EQ(clock.pendingTimerCount(), before + 1);
        engine.startClockTimer(); // a restart replaces the running timer
        EXPECT_EQ(clock.pendingTimerCount(), before + 1);
        engine.setItems(numberedSongs(2));
        engine.persistence().scheduleLogSave(0.2);
        // Lets the clock timer tick and the delayed save fall due while the engine is still there.
        clock.advance(1.0);
    }
    EXPECT_EQ(clock.pendingTimerCount(), before);
    // A timer left behind would now call into the destroyed engine.
    clock.advance(1.0);
}
