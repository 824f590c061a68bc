// A preview's volumes: A's fade-out and pause, the ducking and its restore, and fades and ducks
// on one player multiplying rather than pulling the volume in turns.

#include "SegueScheduleTestSupport.h"

#include "platform/foundation/UserDefaults.h"

namespace kestovane::test {
namespace {

using Phase = SeguePreviewEngine::PreviewPhase;
// Ramps move in steps of this length, so a volume is exact just after a tick. Checks that follow a
// ramp advance by this much, or wait a little past the ramp's end.
constexpr double kTick = SeguePreviewEngine::rampTickSeconds;

// The rig's clock is moved by hand, so each test decides which moment it looks at. A volume read
// between two advances doesn't change on its own.
class SeguePreviewGains : public SegueScheduleRig {
protected:
    // Seconds on the clock since the preview began.
    double since(double began) const { return clock.monotonicSeconds() - began; }

    // The fade defaults to 0, which the engine treats as a very short ramp, so a test that passes
    // only a reduction sees the full duck after one tick.
    static SegueSettings ducking(double reduction, double fadeSeconds = 0.0, bool enabled = true)
    {
        SegueSettings settings;
        settings.overlayDuckingEnabled = enabled;
        settings.overlayDuckingReduction = reduction;
        settings.overlayDuckingFadeSeconds = fadeSeconds;
        return settings;
    }
    // Reads the three factors and the player's volume at the same moment. A ramp that wrote the
    // volume directly, without going through its own factor, would make the two sides differ. The
    // message carries the clock time because callers run this once per tick.
    void expectVolumeIsTheProduct(const MediaPlayer& player)
    {
        const SeguePreviewEngine::PlayerGain gain = engine->gainOf(player);
        EXPECT_FLOAT_EQ(player.volume(), gain.preview * gain.fade * gain.duck) << "at " << clock.monotonicSeconds();
    }
};

TEST_F(SeguePreviewGains, aFadesOutBeforeItsAudibleEndAndPausesThere)
{
    struct Case {
        const char* name;
        double fade;
        double from; // the timeline start: A's audible end lies at 15
        // The times must ascend: the loop advances the clock by the difference to the time already
        // passed, and a smaller time would ask it to go backwards.
        std::vector<std::pair<double, float>> volumes; // seconds after the start, A's volume
        double pausedAfter;
    };
    // From 5 the audible end is 10 s away, so a 2 s fade runs from 8 to 10 s: still 1.0 at 7.9,
    // half at 9.0. From 14 just 1 s is left, but the slope stays that of a 2 s fade: 0.5 s in it
    // is 1 - 0.5 / 2 = 0.75, and the pause cuts it near one half. A fade of 0.05 s is dropped, yet
    // the pause still comes.
    const Case cases[] = {
        {"2 s, 10 s before the end", 2.0, 5.0, {{7.9, 1.0f}, {9.0, 0.5f}, {9.98, 0.01f}}, 10.0},
        {"2 s, 1 s before the end: at once", 2.0, 14.0, {{0.0, 1.0f}, {0.5, 0.75f}, {0.98, 0.51f}}, 1.0},
        {"0.05 s: none", 0.05, 5.0, {{9.98, 1.0f}}, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegueSettings settings = transition(3.0);
        settings.trackAFadeOutSeconds = c.fade;
        startAt(c.from, settings);
        const double began = clock.monotonicSeconds();
        for (const auto& [at, volume] : c.volumes) {
            // Advancing by what is left until the wanted time, not by a fixed step, keeps rounding
            // from adding up over the list.
            clock.advance(at - since(began));
            EXPECT_NEAR(engine->playerA().volume(), volume, 0.02) << at;
            // A keeps running through its fade; a rate of 0 here would mean the pause had come
            // before the audible end.
            EXPECT_EQ(engine->playerA().rate(), 1.0) << at;
        }
        // A hundredth of a second past the end gives the pause timer room to fire.
        clock.advance(c.pausedAfter + 0.01 - since(began));
        EXPECT_EQ(engine->playerA().rate(), 0.0);
        engine->stop();
    }
}

TEST_F(SeguePreviewGains, duckingScalesThePlayerAndTheRestoreUndoesOnlyTheDuck)
{
    // With 80 percent stored, the level at rest is 0.8. A restore that went to full volume instead
    // of the preview volume would show as 1.0.
    UserDefaults::standard().setDouble(SeguePreviewEngine::previewVolumeKey, 80.0);
    struct Case {
        const char* name;
        SegueSettings settings;
        // Delay until the duck begins, in seconds from the call; the duration then counts from
        // that beginning to the start of the restore.
        double after;
        double duration;
        std::vector<std::pair<double, float>> volumes; // seconds after the call, A's volume
    };
    // In the first case the duck begins at 1.0 s and reaches 0.8 * 0.5 = 0.4 at 1.25 s; the
    // restore begins at 1 + 2 = 3.0 s and is back at 0.8 by 3.25 s. The reduction is held to 0.9,
    // so 0.95 leaves 0.8 * 0.1 = 0.08. A reduction of 0.001 counts as none. A duration of 0 is
    // raised to 0.1 s, so the duck still holds at 1.06 s and is gone one tick after 1.1 s.
    const Case cases[] = {
        {"0.5 from 0.8, restored to the preview volume", ducking(0.5, 0.25), 1.0, 2.0,
            {{0.99, 0.8f}, {1.3, 0.4f}, {2.9, 0.4f}, {3.3, 0.8f}}},
        {"0.95 ducks by 0.9", ducking(0.95, 0.25), 1.0, 2.0, {{1.3, 0.08f}}},
        {"0.001: none", ducking(0.001, 0.25), 1.0, 2.0, {{1.3, 0.8f}}},
        {"0: none", ducking(0.0, 0.25), 1.0, 2.0, {{1.3, 0.8f}}},
        {"disabled: none", ducking(0.5, 0.25, false), 1.0, 2.0, {{1.3, 0.8f}}},
        {"a fade of 0 takes 0.01 s", ducking(0.5, 0.0), 1.0, 2.0, {{1.0 + kTick, 0.4f}}},
        {"a duration of 0 lasts 0.1 s", ducking(0.5, 0.0), 1.0, 0.0, {{1.06, 0.4f}, {1.1 + kTick, 0.8f}}},
        {"a negative delay ducks at once", ducking(0.5, 0.0), -2.0, 2.0, {{kTick, 0.4f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(5.0, transition(3.0));
        // Confirms the level before the duck, since the expected volumes are all worked out from
        // 0.8.
        ASSERT_FLOAT_EQ(engine->playerA().volume(), 0.8f);
        // Taken right before the call because the delay counts from the call, not from the start
        // of the preview.
        const double called = clock.monotonicSeconds();
        engine->scheduleOverlayDucking({&engine->playerA()}, c.settings, c.after, c.duration);
        for (const auto& [at, volume] : c.volumes) {
            clock.advance(at - since(called));
            EXPECT_NEAR(engine->playerA().volume(), volume, 0.005) << at;
        }
        engine->stop();
    }
}

TEST_F(SeguePreviewGains, aPauseIsArmedOnlyMoreThanAHundredthOfASecondAhead)
{
    // The distance from the first number to the second decides. 3.005 - 3.0 = 0.005 s arms
    // nothing, while 3.02 - 3.0 = 0.02 s arms a pause. The 0.1 s advance is past both moments, so
    // a rate of 1 means that no pause was armed.
    for (const auto& [until, pauses] : {std::pair{3.005, false}, std::pair{3.02, true}}) {
        startAt(5.0, transition(3.0));
        engine->schedulePause(engine->playerA(), 3.0, until);
        clock.advance(0.1);
        EXPECT_EQ(engine->playerA().rate(), pauses ? 0.0 : 1.0) << until;
        engine->stop();
    }
}

TEST_F(SeguePreviewGains, stopInTheMiddleOfARampLeavesTheVolumeToStop)
{
    SegueSettings settings = transition(3.0);
    settings.trackAFadeOutSeconds = 2.0;
    startAt(5.0, settings);
    // The fade runs from 8 to 10 s after the start, so 9 s lies in its middle, with one more
    // second of ramp steps to come.
    clock.advance(9.0);
    ASSERT_NEAR(engine->playerA().volume(), 0.5f, 0.02);
    engine->stop();
    // Compared exactly: stop sets the volume back itself, whatever the ramp had reached.
    EXPECT_EQ(engine->playerA().volume(), 1.0f);
    // Longer than the second of ramp that was left, so a surviving step would have lowered the
    // volume by now.
    clock.advance(2.0);
    EXPECT_EQ(engine->playerA().volume(), 1.0f) << "a ramp of the stopped preview went on";
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// B fades in over 1 s from its start at 7 s while a duck of 0.5 begins at the same moment and is
// restored 0.6 s later: each tick's volume is the product, and the fade never steps back.
TEST_F(SeguePreviewGains, aFadeInUnderADuckMultipliesAndNeverFlutters)
{
    SegueSettings settings = transition(3.0);
    settings.trackBFadeInSeconds = 1.0;
    startAt(5.0, settings);
    // B's start at 12 on the timeline is 7 s after a start at 5, hence the delay of 7. The duck
    // falls for 0.3 s, holds until 0.6 s and is back at 1 by 0.9 s, all inside the fade-in of 1 s.
    engine->scheduleOverlayDucking({&engine->playerB()}, ducking(0.5, 0.3), 7.0, 0.6);
    clock.advance(7.0);
    float lastFade = 0.0f;
    float lowestDuck = 1.0f;
    // The limit of 100 ticks ends the loop if the fade never completes; the check for a final fade
    // of 1 then fails instead of the test hanging.
    for (int tick = 0; tick < 100 && engine->gainOf(engine->playerB()).fade < 1.0f; ++tick) {
        clock.advance(kTick);
        const SeguePreviewEngine::PlayerGain gain = engine->gainOf(engine->playerB());
        expectVolumeIsTheProduct(engine->playerB());
        EXPECT_GE(gain.fade, lastFade) << "the fade-in stepped back at " << clock.monotonicSeconds();
        lastFade = gain.fade;
        // Keeps the deepest duck seen, which proves that the duck really ran under the fade.
        // Without it the product check would also pass with a duck that stayed at 1.
        lowestDuck = std::min(lowestDuck, gain.duck);
    }
    EXPECT_EQ(lastFade, 1.0f);
    EXPECT_NEAR(lowestDuck, 0.5f, 0.01);
    clock.advance(0.5);
    EXPECT_EQ(engine->playerB().volume(), 1.0f) << "B ends at the preview volume";
}

// A fades out over 3 s from 7 s; a duck from 6 s is restored at 8 s, in the middle of the fade:
// the restore lifts only the duck, never A above its fade.
TEST_F(SeguePreviewGains, aRestoreInTheMiddleOfAFadeOutNeverLiftsAAboveItsFade)
{
    SegueSettings settings = transition(3.0);
    settings.trackAFadeOutSeconds = 3.0;
    startAt(5.0, settings);
    const double began = clock.monotonicSeconds();
    engine->scheduleOverlayDucking({&engine->playerA()}, ducking(0.5, 0.3), 6.0, 2.0);
    clock.advance(6.0);
    float lastFade = 1.0f;
    // Stops short of 10 s, where A is paused at its audible end. The fade there is about 0.05 / 3
    // = 0.017, which the last check allows for with 0.03.
    while (since(began) < 9.95) {
        clock.advance(kTick);
        const SeguePreviewEngine::PlayerGain gain = engine->gainOf(engine->playerA());
        expectVolumeIsTheProduct(engine->playerA());
        EXPECT_LE(gain.fade, lastFade) << "the fade-out rose at " << since(began);
        // The small margin covers float rounding. With a duck of at most 1 the volume can't exceed
        // preview times fade.
        EXPECT_LE(engine->playerA().volume(), gain.preview * gain.fade + 1e-6f);
        lastFade = gain.fade;
        // Half a tick either side picks the tick nearest 9 s, since the ticks need not land on it
        // exactly. The fade is then (10 - 9) / 3 and the duck, restored from 8 to 8.3 s, is back
        // at 1.
        if (std::abs(since(began) - 9.0) < kTick / 2) {
            EXPECT_NEAR(engine->playerA().volume(), 1.0f / 3.0f, 0.02f) << "a third of the fade left, the duck restored";
        }
    }
    EXPECT_LT(lastFade, 0.03f);
}

} // namespace
} // namespace kestovane::test
