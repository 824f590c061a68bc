// The preview engine's idle state, its stop, the playhead clock's start, file access tokens and
// the engine's destruction.

#include "SeguePreviewTestSupport.h"

#include <QSignalSpy>

namespace kestovane::test {
namespace {

using Phase = SeguePreviewEngine::PreviewPhase;

// The tests share one notion of idle, checked after a stop on a fresh engine, after a stop in
// mid-preview and after a repeated stop, so anything a preview leaves behind shows up in the same
// place.
class SeguePreviewLifecycle : public SeguePreviewRig {
protected:
    // Spies on every announced field of the engine.
    std::vector<std::unique_ptr<QSignalSpy>> spyOnEverything()
    {
        // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved. A
        // spy counts from its construction on, so the moment this is called decides which
        // announcements are seen.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // A braced list needs one common element type, which works here because these signals
        // share one signature. A signal with other parameters would need its own spy outside the
        // loop.
        for (auto signal : {&SeguePreviewEngine::isPlayingChanged, &SeguePreviewEngine::isPausedChanged,
                 &SeguePreviewEngine::previewPhaseChanged, &SeguePreviewEngine::timelinePositionSecondsChanged,
                 &SeguePreviewEngine::timelineDurationSecondsChanged, &SeguePreviewEngine::timelineAnchorSecondsChanged}) {
            spies.push_back(std::make_unique<QSignalSpy>(engine.get(), signal));
        }
        return spies;
    }
    // Counts can't be negative, so a sum of 0 proves that no spied signal was emitted.
    static int announcements(const std::vector<std::unique_ptr<QSignalSpy>>& spies)
    {
        int count = 0;
        for (const auto& spy : spies) {
            count += int(spy->count());
        }
        return count;
    }
    // The trace adds the moment to each failure, as one test may call this more than once.
    void expectIdle(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(engine->isPaused());
        EXPECT_EQ(engine->previewPhase(), Phase::idle);
        EXPECT_EQ(engine->timelinePositionSeconds(), 0.0);
        EXPECT_EQ(engine->timelineDurationSeconds(), 0.0);
        EXPECT_EQ(engine->timelineAnchorSeconds(), 0.0);
        EXPECT_FALSE(engine->timelineAnchorTime());
        EXPECT_FALSE(engine->activeTimeline());
        EXPECT_FALSE(engine->transitionBTimelineAnchorSeconds());
        EXPECT_FALSE(engine->hasTimelineTicker());
        EXPECT_TRUE(engine->accessTokens().empty());
        // The volume belongs to idle too: stop has to bring back 1.0 even after a preview had
        // lowered it.
        for (MediaPlayer* player : {&engine->playerA(), &engine->playerB(), &engine->playerOverlay()}) {
            EXPECT_FALSE(player->hasItem());
            EXPECT_EQ(player->rate(), 0.0);
            EXPECT_EQ(player->volume(), 1.0f);
        }
    }
};

TEST_F(SeguePreviewLifecycle, stopOnAFreshEngineAnnouncesNothingAndLeavesThreeEmptyPlayers)
{
    // Connected before the stop, so that even an announcement of an unchanged value would be
    // counted.
    const auto spies = spyOnEverything();
    engine->stop();
    EXPECT_EQ(announcements(spies), 0);
    expectIdle("after stop on a fresh engine");
    EXPECT_EQ(engine->output(), nullptr) << "the output opens at the first start, not before";
}

TEST_F(SeguePreviewLifecycle, stopDuringAPreviewCancelsEveryTimerAndEmptiesTokensAndPlayers)
{
    startAt(5.0, transition(3.0));
    ASSERT_TRUE(engine->isPlaying());
    ASSERT_EQ(engine->accessTokens().size(), 2u);
    // Gives stop something to undo: a volume other than 1 and a player that is running.
    engine->playerA().setVolume(0.3f);
    engine->playerA().play();
    // What the schedule does once the players are positioned: a pending start of B, the clock.
    bool trackBStarted = false;
    // Due 7 s from here. Only 1 s passes before the stop, so the callback is still pending when
    // the preview ends.
    engine->scheduleTimer(7.0, [&] { trackBStarted = true; });
    engine->beginTimeline(5.0);
    engine->startTimelineTicker();
    clock.advance(1.0);
    ASSERT_GE(clock.pendingTimerCount(), 2);

    engine->stop();
    expectIdle("after stop during a preview");
    // Runs whatever is already due before counting, so the count covers just the timers armed for
    // later.
    clock.runDue();
    EXPECT_EQ(clock.pendingTimerCount(), 0) << "a timer of the stopped preview is still armed";
    // Goes well past the 6 s that were left until the pending start, so a timer that had survived
    // would have set the flag.
    clock.advance(10.0);
    EXPECT_FALSE(trackBStarted);
    EXPECT_EQ(accessStops.value(itemA.url), 1);
    EXPECT_EQ(accessStops.value(itemB.url), 1);

    // New spies, because a set made before the first stop would also have counted that stop's own
    // announcements.
    const auto spies = spyOnEverything();
    engine->stop();
    EXPECT_EQ(announcements(spies), 0) << "a second stop changed something";
    expectIdle("after a second stop");
    EXPECT_EQ(accessStops.value(itemA.url), 1);
}

TEST_F(SeguePreviewLifecycle, seeksCutShortByStopDoNothingForTheStoppedPreview)
{
    // Started directly and stopped before the clock runs what is due, so the seeks complete after
    // the stop. Their completions must not mark a player as positioned or go on to prepare B, and
    // each file's access must still be released exactly once.
    engine->startPreview(itemA, itemB, transition(3.0), std::nullopt, std::nullopt, timeline(), 5.0);
    engine->stop();
    clock.runDue();
    EXPECT_FALSE(engine->isPlayerAPositioned());
    EXPECT_FALSE(engine->isPlayerBPositioned());
    EXPECT_EQ(engine->trackBPreparations, 0);
    EXPECT_EQ(accessStops.value(itemA.url), 1);
    EXPECT_EQ(accessStops.value(itemB.url), 1);
    expectIdle("after the cut-short seeks completed");
}

TEST_F(SeguePreviewLifecycle, aTokenReleasedEarlierIsNotReleasedAgainAndOneThatNeverStartedIsNeverReleased)
{
    // Set before the start, since access is requested while the preview starts.
    refusedAccess = {itemB.url};
    startAt(5.0, transition(3.0));
    ASSERT_EQ(engine->accessTokens().size(), 2u);
    // Copies are kept because stop empties the engine's list, while the flags are still read
    // afterwards. The tokens are listed in order, A's first and then B's.
    const SeguePreviewEngine::AccessToken tokenA = engine->accessTokens()[0];
    const SeguePreviewEngine::AccessToken tokenB = engine->accessTokens()[1];
    EXPECT_EQ(tokenA->url, itemA.url);
    EXPECT_TRUE(tokenA->didStart);
    EXPECT_FALSE(tokenB->didStart) << "a token is recorded even when its access did not start";

    engine->releaseAccessToken(tokenA);
    EXPECT_TRUE(tokenA->didRelease);
    EXPECT_EQ(engine->accessTokens().size(), 2u) << "a token released alone stays listed until stop";
    // Stop goes through both tokens but must pass over A's, already released, and B's, never
    // started. The counts are therefore 1 and 0, where a stop that ignored the flags would give 2
    // and 1.
    engine->stop();
    EXPECT_EQ(accessStops.value(itemA.url), 1);
    EXPECT_EQ(accessStops.value(itemB.url), 0);
    EXPECT_FALSE(tokenB->didRelease);
}

TEST_F(SeguePreviewLifecycle, beginTimelineHoldsThePlayheadToTheTimeline)
{
    struct Case {
        const char* name;
        double seconds;
        double expected;
    };
    const SegueTimelineModel layout = timeline(); // 27 s long
    ASSERT_DOUBLE_EQ(layout.totalVisibleSeconds, 27.0);
    for (const Case& c : {Case{"negative", -3.0, 0.0}, Case{"inside", 8.5, 8.5}, Case{"beyond the end", 40.0, 27.0},
             Case{"not a number", kNaN, 0.0}}) {
        SCOPED_TRACE(c.name);
        startAt(5.0, transition(3.0), layout);
        // The clock doesn't move between this reading and the call, so the anchor time can be
        // compared exactly.
        const double before = clock.monotonicSeconds();
        engine->beginTimeline(c.seconds);
        EXPECT_EQ(engine->timelinePositionSeconds(), c.expected);
        EXPECT_EQ(engine->timelineAnchorSeconds(), c.expected);
        EXPECT_EQ(engine->timelineAnchorTime(), before);
    }

    engine->stop();
    // Stop has set the duration back to 0, so the allowed range is 0 to 0 and even 5.0, valid a
    // moment ago, ends at 0.
    for (double seconds : {-3.0, 5.0, 100.0}) {
        engine->beginTimeline(seconds);
        EXPECT_EQ(engine->timelinePositionSeconds(), 0.0) << "with a duration of 0, " << seconds << " gives 0";
    }
}

TEST_F(SeguePreviewLifecycle, destroyingTheEngineStopsItsPreview)
{
    startAt(5.0, transition(3.0));
    engine->playerA().play();
    // Due 3 s from here, while the engine is destroyed after 0.5 s. FAIL returns from the function
    // it stands in, which works because this lambda returns void.
    engine->scheduleTimer(3.0, [] { FAIL() << "a timer outlived its engine"; });
    engine->beginTimeline(5.0);
    engine->startTimelineTicker();
    clock.advance(0.5);

    engine.reset();
    clock.runDue();
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_EQ(accessStops.value(itemA.url), 1);
    EXPECT_EQ(accessStops.value(itemB.url), 1);
    // Passes the moment at which the timer would have fired; the failure inside its callback would
    // be reported here.
    clock.advance(5.0);
}

} // namespace
} // namespace kestovane::test
