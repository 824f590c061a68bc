// The playhead of a running preview: from the sounding player's heard time mapped back onto the
// timeline, otherwise on the clock from its last anchor, always within the timeline.

#include "SeguePreviewTestSupport.h"

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;
using Sounding = SegueTimelineModel::SoundingTimes;
using Anchors = SegueTimelineModel::TrackBAnchors;

// Works on the models alone, without engine or clock, so each rule of the mapping can be checked
// with plain numbers.
TEST(SeguePreviewPlayheadMapping, theSoundingPlayerIsMappedBackOntoTheTimeline)
{
    // A's audible end at 12 s in its file lies at 15 on the timeline, and B begins at 15 - 3 = 12
    // with its file at 0.5.
    SegueTimelineModel transition;
    transition.settings.overlapSeconds = 3.0;
    transition.visibleTailSeconds = 15.0;
    transition.audioEndA = 12.0;
    transition.audioStartB = 0.5;
    transition.audioStartOverlay = 1.0;
    transition.trackOverlay = SegueTimelineModel::TrackWindow{1.0, 5.0, 20.0, 4.0, 5.0};
    SegueTimelineModel withoutThirdWindow = transition;
    withoutThirdWindow.trackOverlay.reset();
    // In an overlay the roles turn: B is the carrier from the timeline's beginning, and A sits on
    // top from 5 s.
    SegueTimelineModel overlay;
    overlay.settings.mode = Mode::overlay;
    overlay.settings.overlayStartSeconds = 5.0;
    overlay.audioStartA = 0.5;
    overlay.audioStartB = 0.2;

    struct Case {
        const char* name;
        // A reference, so the models above must be declared before the cases and outlive them.
        const SegueTimelineModel& model;
        Sounding sounding;
        std::optional<Anchors> anchors;
        std::optional<double> position;
    };
    // A at 10 s is 2 s before its end, so 15 - 2 = 13. B at 3 s gives 12 + (3 - 0.5) = 14.5, and
    // with anchors 12.5 + (3 - 0.6) = 14.9, as they replace the planned start. The third item
    // gives 20 + (4 - 1) = 23. In the overlay B gives 3 - 0.2 = 2.8, and A alone 5 + (2.5 - 0.5) =
    // 7.
    const Case cases[] = {
        {"nothing sounding", transition, {}, std::nullopt, std::nullopt},
        {"A: from its audible end", transition, {10.0, {}, {}}, std::nullopt, 13.0},
        {"B without anchors", transition, {{}, 3.0, {}}, std::nullopt, 14.5},
        {"B through its anchors, started late", transition, {{}, 3.0, {}}, Anchors{12.5, 0.6}, 14.9},
        {"B is followed while A overlaps", transition, {11.0, 3.0, {}}, std::nullopt, 14.5},
        {"B's time not a number: A", transition, {10.0, kNaN, {}}, std::nullopt, 13.0},
        {"A's time infinite: nothing", transition, {kInfinity, {}, {}}, std::nullopt, std::nullopt},
        {"the third item alone", transition, {{}, {}, 4.0}, std::nullopt, 23.0},
        {"the third item without its window", withoutThirdWindow, {{}, {}, 4.0}, std::nullopt, std::nullopt},
        {"overlay: B from its audible start", overlay, {2.0, 3.0, {}}, std::nullopt, 2.8},
        {"overlay: only A, from the overlay start", overlay, {2.5, {}, {}}, std::nullopt, 7.0},
        {"overlay: the third item is not consulted", overlay, {{}, {}, 4.0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> position = c.model.playbackTimelinePosition(c.sounding, c.anchors);
        // Asserted, not just expected, because both values are dereferenced below once a position
        // exists.
        ASSERT_EQ(position.has_value(), c.position.has_value());
        if (position) {
            EXPECT_DOUBLE_EQ(*position, *c.position);
        }
    }
}

class SeguePreviewPlayhead : public SeguePreviewRig {
protected:
    // One tick's worth of slack: the playhead moves on ticks of 0.03 s.
    static constexpr double kTick = SeguePreviewEngine::timelineTickSeconds;

    // The order in which the engine's clock is begun: first the anchor that sets the position,
    // then the ticks that move it on.
    void beginClock(double at)
    {
        engine->beginTimeline(at);
        engine->startTimelineTicker();
    }
};

TEST_F(SeguePreviewPlayhead, beforeTheClockBeginsThePlayheadStaysAtTheStart)
{
    startAt(5.0, SeguePreviewRig::transition(3.0));
    clock.advance(1.0);
    // A tick made by hand, as no ticker runs yet: it must not move the playhead before the
    // timeline has an anchor.
    engine->tickTimeline();
    EXPECT_EQ(engine->timelinePositionSeconds(), 5.0);
    EXPECT_FALSE(engine->hasTimelineTicker());
}

TEST_F(SeguePreviewPlayhead, withNothingSoundingThePlayheadRunsOnTheClockFromItsAnchor)
{
    // No player is started here, so the position can come from nothing but the clock.
    startAt(5.0, SeguePreviewRig::transition(-2.0)); // a gap: nothing sounds between A and B
    beginClock(5.0);
    clock.advance(1.0);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 6.0, kTick);

    // The new anchor replaces the old one entirely: 9 + 0.5 = 9.5, although 1.5 s have passed
    // since the first.
    beginClock(9.0); // re-anchored, as at B's start
    clock.advance(0.5);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 9.5, kTick);
}

TEST_F(SeguePreviewPlayhead, theSoundingPlayerLeadsThePlayhead)
{
    startAt(5.0, SeguePreviewRig::transition(3.0)); // A at 2 s; 15 s on the timeline is A's end
    beginClock(5.0);
    engine->playerA().play();
    // B waits for a start far ahead, as while it buffers: A leads.
    engine->playerB().playAtFrame(engine->graph().currentFrame() + engine->graph().framesFor(60.0));
    clock.advance(2.0);
    // A precondition of the next check: B has a start ahead but doesn't sound yet, so it must not
    // take the lead from A.
    ASSERT_EQ(engine->playerB().timeControlStatus(), MediaPlayer::TimeControlStatus::waitingToPlay);
    // Ticks by hand at this very moment, because the last automatic tick may be up to one interval
    // old. That allows the tight tolerance: A has gone from 2 to 4 s, and 15 - (12 - 4) = 7.
    engine->tickTimeline();
    EXPECT_NEAR(engine->timelinePositionSeconds(), 15.0 + (engine->playerA().audibleTime() - 12.0), 1e-9);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 7.0, 1e-9);

    // B sounds, started 1 s late: its anchors tie it to the timeline.
    engine->playerB().pause();
    engine->playerB().play();
    // Ties B's present file time to 12.5 on the timeline, so 1 s later the playhead is at 13.5. A
    // is still playing and would put it near 8, which shows that B now leads.
    engine->setTransitionBAnchors(12.5, engine->playerB().currentTime());
    clock.advance(1.0);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 13.5, kTick);
}

TEST_F(SeguePreviewPlayhead, anOverlayPreviewFollowsTheItemOnTopWhileItSoundsAlone)
{
    SegueSettings settings;
    settings.mode = Mode::overlay;
    settings.overlayStartSeconds = 5.0;
    const SegueTimelineModel layout = timeline(Mode::overlay, 0.0, 5.0);
    // The items are passed in the reverse order, so itemB is on top in player A. Its sound begins
    // at 0.5, and a start 2 s after the overlay start puts it at 2.5 s.
    engine->startPreview(itemB, itemA, settings, std::nullopt, std::nullopt, layout, 7.0);
    clock.runDue();
    ASSERT_DOUBLE_EQ(engine->playerA().currentTime(), 2.5); // 2 s into its audio from 0.5
    beginClock(7.0);
    // The carrier in player B is left silent on purpose, since it would lead the playhead if it
    // sounded.
    engine->playerA().play();
    clock.advance(1.0);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 8.0, kTick);
}

TEST_F(SeguePreviewPlayhead, thePlayheadIsHeldToTheTimeline)
{
    startAt(5.0, SeguePreviewRig::transition(3.0)); // 27 s long
    beginClock(5.0);
    struct Case {
        double mapped;
        double shown;
    };
    for (const Case& c : {Case{-0.3, 0.0}, Case{12.0, 12.0}, Case{40.0, 27.0}, Case{kNaN, 0.0}}) {
        // Replaces the position mapped from the players, so values that no real player would give
        // can reach the limits. The next tick takes it up; what is not a number ends at 0.
        engine->forcedPlaybackPosition = c.mapped;
        clock.advance(kTick);
        EXPECT_EQ(engine->timelinePositionSeconds(), c.shown) << c.mapped;
    }
}

TEST_F(SeguePreviewPlayhead, stopReturnsThePlayheadToZeroAndEndsTheTicker)
{
    startAt(5.0, SeguePreviewRig::transition(3.0));
    beginClock(5.0);
    clock.advance(0.5);
    // Makes sure that the playhead had really moved, as the return to 0 would prove little
    // otherwise.
    ASSERT_GT(engine->timelinePositionSeconds(), 5.0);
    engine->stop();
    EXPECT_EQ(engine->timelinePositionSeconds(), 0.0);
    EXPECT_FALSE(engine->hasTimelineTicker());
    clock.advance(1.0);
    EXPECT_EQ(engine->timelinePositionSeconds(), 0.0);
    // Even a tick made by hand finds no anchor after the stop and leaves the playhead at 0.
    engine->tickTimeline();
    EXPECT_EQ(engine->timelinePositionSeconds(), 0.0) << "a tick after stop moved the playhead";
}

} // namespace
} // namespace kestovane::test
