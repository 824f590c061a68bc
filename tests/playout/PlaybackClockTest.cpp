// The on-air deck and the engine's clock: seeking within the row on air, the clock's catch of an
// end or overlap start that the deck's own observers missed, and the automatic fade-out armed at
// its fade start.

#include "PlaybackFixture.h"

#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Kind = Decks::BoundaryObserverKind;

class PlaybackClockTest : public PlaybackFixture {
protected:
    // A 10 s song at 0.5 that hands over at 8 s, then a 4 s song at 0.25.
    void loadFadingPair(double fadeOut, double overlap = 0.0)
    {
        PlayoutItem first = song("first", 0.5f, 10);
        first.segueToNext.trimTrackAEndSeconds = 2.0;
        first.segueToNext.trackAFadeOutSeconds = fadeOut;
        first.segueToNext.overlapSeconds = overlap;
        engine.appendItems({first, song("second", 0.25f, 4)});
    }
};

TEST_F(PlaybackClockTest, ASeekMovesTheDeckReanchorsTheScheduleAndTellsTheRecorder)
{
    loadFadingPair(0.0);
    engine.play();
    renderFor(1.0);
    sinks->events.clear();
    engine.schedule().seek(6.0);
    renderFor(0.001);
    EXPECT_EQ(sinks->events, QStringList({"seek A to 6.00"}));
    EXPECT_NEAR(engine.deckA()->currentTime(), 6.0, 0.01);
    EXPECT_DOUBLE_EQ(engine.currentPlaybackTime(), 6.0);
    ASSERT_TRUE(engine.playbackScheduleAnchorDate());
    EXPECT_NEAR(double(engine.playbackScheduleAnchorDate()->msecsTo(clock.now())), 6000.0, 5.0);
    EXPECT_EQ(engine.items()[0].scheduledTime, engine.playbackScheduleAnchorDate());
    EXPECT_FLOAT_EQ(playFor(2.1), 0.25f) << "the row ended at its segue end, 2 s after the seek";
}

TEST_F(PlaybackClockTest, TheClockEndsARowWhoseEndObserverWasMissed)
{
    loadFadingPair(0.0);
    engine.play();
    renderFor(0.5);
    engine.decks().removeBoundaryObserver(Deck::a, Kind::end, engine.deckA());
    renderFor(7.45);
    EXPECT_EQ(engine.currentIndex(), 0);
    renderFor(0.1);
    EXPECT_EQ(engine.currentIndex(), 1) << "caught by the 0.1 s tick";
}

TEST_F(PlaybackClockTest, TheFadeOutIsArmedAtItsStartOrBeginsAtOnceWhenThatHasPassed)
{
    loadFadingPair(3.0); // fades from 5 s to 8 s
    engine.play();
    renderFor(0.5);
    EXPECT_TRUE(engine.decks().hasBoundaryObserver(Deck::a, Kind::fade));
    renderFor(4.4);
    EXPECT_FALSE(engine.handOver().isFadeOutRunning());
    renderFor(1.6); // 6.5 s: half way
    EXPECT_TRUE(engine.handOver().isFadeOutRunning());
    EXPECT_NEAR(engine.deckAManualVolumeMultiplier(), 0.5f, 0.011f);
    EXPECT_NEAR(engine.programOutput().programCaptureState().gain(u"A"), 0.5f, 0.011f);
    EXPECT_NEAR(heardSecondsAgo(0.0), 0.25f, 0.01f);
    renderFor(1.45);
    EXPECT_NEAR(engine.deckAManualVolumeMultiplier(), 0.0f, 0.021f);
    EXPECT_FLOAT_EQ(playFor(0.2), 0.25f) << "the row ended at 8 s, where its fade ends";

    // Re-armed within 0.06 s of the fade start, the fade begins at once.
    engine.clearLog();
    loadFadingPair(3.0);
    engine.play();
    renderFor(0.2);
    engine.schedule().seek(4.97);
    renderFor(0.001);
    EXPECT_TRUE(engine.handOver().isFadeOutRunning());
    EXPECT_FALSE(engine.decks().hasBoundaryObserver(engine.activeDeck(), Kind::fade));
}

TEST_F(PlaybackClockTest, NoFadeOutForAShortFadeAndALengthLearntLaterStillArmsIt)
{
    loadFadingPair(0.05);
    engine.play();
    renderFor(0.3);
    EXPECT_FALSE(engine.decks().hasBoundaryObserver(Deck::a, Kind::fade));
    engine.stop();
    engine.clearLog();

    // No duration text: the length comes from the player once it has opened the file.
    PlayoutItem unknown = song("unknown", 0.5f, 4);
    unknown.duration.reset();
    unknown.segueToNext.trackAFadeOutSeconds = 1.0;
    engine.appendItems({unknown, song("next", 0.25f)});
    engine.play();
    renderFor(0.3);
    EXPECT_TRUE(engine.decks().hasBoundaryObserver(engine.activeDeck(), Kind::fade));
}

} // namespace
