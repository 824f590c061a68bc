// Starting a preview: snapping the requested start to audible material, where each file begins,
// the values handed to the schedule, and the players loaded and positioned.

#include "SeguePreviewTestSupport.h"

namespace kestovane::test {
namespace {

using Plan = SeguePreviewStartPlan;
using Mode = SegueSettings::Mode;
using Phase = SeguePreviewEngine::PreviewPhase;

// A transition timeline: A's audible end at `audioEndA` lies at timeline second `tail`, B (audible
// from 0.5 s of a 60 s file) comes in `overlap` seconds before it.
SegueTimelineModel transitionLayout(double overlap, double audioEndA = 12.0, double tail = 15.0)
{
    SegueTimelineModel model;
    model.settings.overlapSeconds = overlap;
    model.visibleTailSeconds = tail;
    model.visibleHeadSeconds = tail;
    model.effectiveOverlapSeconds = overlap;
    // The overlap is shared by both sides, so it counts once: 2 * 15 - 3 = 27 s. A negative
    // overlap is a gap and lengthens the timeline: 2 * 15 + 2 = 32 s.
    model.totalVisibleSeconds = 2 * tail - overlap;
    model.audioEndA = audioEndA;
    model.maxStartA = audioEndA - 0.15;
    model.audioStartB = 0.5;
    model.maxStartB = 59.85;
    // A's window ends at `tail`. With an end of 12 and a tail of 15 it has offset 3 and width 12;
    // with 100 and 80 it fills the whole tail, at offset 0 and width 80.
    model.trackA = {0, audioEndA, std::max(tail - audioEndA, 0.0), std::min(audioEndA, tail), audioEndA};
    model.trackB = {0.5, 0.5 + tail, tail - overlap, tail, 60.0};
    return model;
}

// audibleStart keeps a request inside a window, moves one in a gap on to the next window, and puts
// one past both windows 0.05 s before the later end. The windows here leave gaps at 0 to 3, 15 to
// 20 and 28 to 30 for the cases to fall into.
TEST(SeguePreviewStartPlanning, theRequestedStartSnapsToAudibleMaterial)
{
    SegueTimelineModel model;
    model.totalVisibleSeconds = 30.0;
    model.trackA.offset = 3.0; // A sounds from 3 to 15
    model.trackA.width = 12.0;
    model.trackB.offset = 20.0; // B from 20 to 28
    model.trackB.width = 8.0;
    struct Case {
        const char* name;
        double requested;
        double start;
    };
    const Case cases[] = {
        {"inside A: kept", 5.0, 5.0},
        {"inside B: kept", 22.0, 22.0},
        {"2 s before B: on to B", 18.0, 20.0},
        {"before A: on to A", 1.0, 3.0},
        {"-5: as 0, on to A", -5.0, 3.0},
        {"not a number: as 0, on to A", kNaN, 3.0},
        {"beyond both: just before the later end", 29.0, 27.95},
        {"beyond the timeline", 80.0, 27.95},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Plan::audibleStart(c.requested, model), c.start) << c.name;
    }

    model.trackB.offset = 1.0; // sorted by offset: B first; both end before the timeline does
    // B now spans 1 to 9 and A 3 to 15, so the later end is A's and 15 - 0.05 = 14.95. Taking B's
    // end would give 8.95.
    EXPECT_DOUBLE_EQ(Plan::audibleStart(29.0, model), 14.95);
    model.trackA.width = 0.01; // a window ending within 0.05 of 0: never below 0
    model.trackA.offset = 0.0;
    // Both windows must be this short, as a longer one would supply the later end. The plain
    // subtraction would be 0.01 - 0.05 = -0.04.
    model.trackB = model.trackA;
    EXPECT_EQ(Plan::audibleStart(29.0, model), 0.0);
}

// The delay is B's offset minus the start, floored at 0; the anchor is the later of the two; the
// seek is B's audio start plus the time B has already run. A start at 17 with B at 12 gives 0, 17
// and 0.5 + 5 = 5.5.
TEST(SeguePreviewStartPlanning, aTransitionStartHandsOverWhenAndWhereBBegins)
{
    struct Case {
        const char* name;
        SegueTimelineModel model;
        double requested;
        double delayUntilB;
        double trackBRunSeconds;
        double trackBSeekSeconds;
        double trackBTimelineAnchor;
        bool startsBeforeAEnd;
    };
    // The run is what is left of A when B comes in, plus 4 s, kept within 8 to 45. With 6 s left
    // it is 10; with 60 left, 64 is cut to 45; from A's end on, 4 is raised to 8.
    const Case cases[] = {
        // A at 2 s; B due 7 s later with 3 s of A left: 3 + 4 = 7 is raised to 8.
        {"10 s before A's end, overlap 3", transitionLayout(3.0), 5.0, 7.0, 8.0, 0.5, 12.0, true},
        {"70 s before A's end, overlap 60", transitionLayout(60.0, 100.0, 80.0), 10.0, 10.0, 45.0, 0.5, 20.0, true},
        {"at A's end", transitionLayout(3.0), 15.0, 0.0, 8.0, 3.5, 15.0, false},
        {"2 s after A's end", transitionLayout(3.0), 17.0, 0.0, 8.0, 5.5, 17.0, false},
        {"2 s into an overlap of 3", transitionLayout(3.0), 13.0, 0.0, 8.0, 1.5, 13.0, true},
        {"6 s before the end in an overlap of 10", transitionLayout(10.0), 9.0, 0.0, 10.0, 4.5, 9.0, true},
        {"60 s before the end in an overlap of 80", transitionLayout(80.0, 100.0, 100.0), 40.0, 0.0, 45.0, 20.5, 40.0, true},
        // A gap of 2 s: B is due 2 s after A's end.
        {"1 s before A's end with a gap of 2", transitionLayout(-2.0), 14.0, 3.0, 8.0, 0.5, 17.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan::Transition plan = Plan::transition(c.model, c.requested);
        EXPECT_DOUBLE_EQ(plan.start, c.requested) << "the start was inside a window";
        EXPECT_DOUBLE_EQ(plan.delayUntilB, c.delayUntilB);
        EXPECT_DOUBLE_EQ(plan.trackBRunSeconds, c.trackBRunSeconds);
        EXPECT_DOUBLE_EQ(plan.trackBSeekSeconds, c.trackBSeekSeconds);
        EXPECT_DOUBLE_EQ(plan.trackBTimelineAnchor, c.trackBTimelineAnchor);
        // The comparison is strict: a start at 15, exactly on A's end, no longer counts as before
        // it.
        EXPECT_EQ(plan.startsBeforeAEnd, c.startsBeforeAEnd);
    }
}

// The time is held to 0 to 27, then mapped into each file: A by t - 3, within 0 to 12, and B by
// 0.5 + t - 12, floored at 0. `rel` counts from A's end at 15. At 27, A's 24 is held to 12, B
// stands at 15.5 and `rel` is 12.
TEST(SeguePreviewStartPlanning, filePositionsFollowTheTimelineWithinEachFile)
{
    const SegueTimelineModel model = transitionLayout(3.0);
    struct Case {
        double t;
        double sourceA;
        double sourceB;
        double rel;
    };
    // At 5 s B maps to -6.5 and is floored to 0, while the transition plan for the same start
    // seeks B to 0.5. The two values are not interchangeable before B is due.
    const Case cases[] = {
        {0.0, 0.0, 0.0, -15.0},   // before A's file begins: both at 0
        {5.0, 2.0, 0.0, -10.0},   // B not due yet: floored
        {15.0, 12.0, 3.5, 0.0},   // A's end; B 3 s in
        {27.0, 12.0, 15.5, 12.0}, // the timeline's end
        {99.0, 12.0, 15.5, 12.0}, // held to the timeline
        {kNaN, 0.0, 0.0, -15.0},
    };
    for (const Case& c : cases) {
        const SegueTimelineModel::TransitionSourcePositions positions = model.transitionSourcePositions(c.t);
        EXPECT_DOUBLE_EQ(positions.sourceA, c.sourceA) << c.t;
        EXPECT_DOUBLE_EQ(positions.sourceB, c.sourceB) << c.t;
        EXPECT_DOUBLE_EQ(positions.rel, c.rel) << c.t;
        EXPECT_DOUBLE_EQ(positions.bStartRel, -3.0);
    }
    // At 27 B maps to 15.5, well within its 60 s file, so the latest start has to be lowered for
    // the limit to take effect.
    SegueTimelineModel shortB = model;
    shortB.maxStartB = 9.85;
    EXPECT_DOUBLE_EQ(shortB.transitionSourcePositions(27.0).sourceB, 9.85) << "B is held to its latest start";
}

TEST(SeguePreviewStartPlanning, anOverlayStartDelaysTheItemOnTopUntilItsStart)
{
    SegueTimelineModel model;
    model.settings.mode = Mode::overlay;
    model.settings.overlayStartSeconds = 5.0;
    model.totalVisibleSeconds = 20.0;
    model.audioStartA = 0.5;
    model.audioEndA = 8.5;
    model.maxStartA = 8.85;
    model.audioStartB = 0.2;
    model.maxStartB = 29.85;
    struct Case {
        const char* name;
        double requested;
        double delay;
        double aStart;
        double length;
        bool underWay;
        double sourceA;
        double sourceB;
    };
    // Before second 5 A waits with its full 8 s. At 8 it is entered 3 s in, at 0.5 + 3 = 3.5, with
    // 8.5 - 3.5 = 5 s left. At 19 the position 14.5 is held to 8.85, which is past the audible
    // end, so the length falls back to its minimum of 0.1.
    const Case cases[] = {
        {"from 0", 0.0, 5.0, 0.5, 8.0, false, 0.0, 0.2},
        {"2 s before A", 3.0, 2.0, 0.5, 8.0, false, 0.0, 3.2},
        {"3 s into A", 8.0, 0.0, 3.5, 5.0, true, 3.5, 8.2},
        {"after A's end: its last 0.1 s", 19.0, 0.0, 8.85, 0.1, true, 8.85, 19.2},
        {"-5", -5.0, 5.0, 0.5, 8.0, false, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan::Overlay plan = Plan::overlay(model, c.requested);
        EXPECT_DOUBLE_EQ(plan.trackADelay, c.delay);
        EXPECT_DOUBLE_EQ(plan.trackAStartPosition, c.aStart);
        EXPECT_DOUBLE_EQ(plan.trackALength, c.length);
        EXPECT_EQ(plan.trackAUnderWay, c.underWay);
        // While A waits, its mapped position differs from its start position: at 3 it is 0.5 + 3 -
        // 5 = -1.5, floored to 0, though A will start at 0.5.
        EXPECT_DOUBLE_EQ(plan.positions.sourceA, c.sourceA);
        EXPECT_DOUBLE_EQ(plan.positions.sourceB, c.sourceB);
        EXPECT_DOUBLE_EQ(plan.start, std::max(c.requested, 0.0));
    }
    EXPECT_DOUBLE_EQ(Plan::overlay(model, 50.0).start, 50.0) << "an overlay start is not limited";
}

TEST(SeguePreviewStartPlanning, trackGainsArePlayedWithinZeroToTen)
{
    // A gain that is not finite falls back to 1, so infinity gives 1 and not the ceiling of 10.
    const std::pair<double, float> cases[] = {{1.0, 1.0f}, {2.5, 2.5f}, {25.0, 10.0f}, {kNaN, 1.0f}, {kInfinity, 1.0f},
        {-2.0, 0.0f}};
    for (const auto& [gain, played] : cases) {
        EXPECT_EQ(Plan::trackGain(gain), played) << gain;
    }
}

using SeguePreviewStart = SeguePreviewRig;

TEST_F(SeguePreviewStart, aTransitionStartLoadsAndPositionsBothPlayersWithoutPlaying)
{
    const SegueTimelineModel layout = timeline(Mode::transition, 3.0);
    // The state is set at once, but the seeks complete only when the clock runs what is due. The
    // checks before runDue therefore see a playing engine whose player A is not yet positioned.
    engine->startPreview(itemA, itemB, transition(3.0), std::nullopt, std::nullopt, layout, 5.0);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    EXPECT_EQ(engine->timelinePositionSeconds(), 5.0);
    EXPECT_EQ(engine->timelineAnchorSeconds(), 5.0);
    EXPECT_FALSE(engine->timelineAnchorTime()) << "the clock waits for the schedule";
    EXPECT_DOUBLE_EQ(engine->timelineDurationSeconds(), 27.0);
    ASSERT_TRUE(engine->activeTimeline());
    EXPECT_FALSE(engine->isPlayerAPositioned());

    clock.runDue();
    EXPECT_TRUE(engine->isPlayerAPositioned());
    EXPECT_TRUE(engine->isPlayerBPositioned());
    // The recording engine's prepareTrackB only counts its calls, so B is handed over here without
    // being started.
    EXPECT_EQ(engine->trackBPreparations, 1);
    EXPECT_EQ(engine->playerA().currentItemPath(), itemA.url.toLocalFile());
    EXPECT_EQ(engine->playerB().currentItemPath(), itemB.url.toLocalFile());
    EXPECT_DOUBLE_EQ(engine->playerA().currentTime(), 2.0);
    EXPECT_DOUBLE_EQ(engine->playerB().currentTime(), 0.5) << "B waits at its audible start";
    EXPECT_EQ(engine->playerA().rate(), 0.0);
    EXPECT_EQ(engine->playerB().rate(), 0.0);
    EXPECT_FALSE(engine->playerOverlay().hasItem());

    // Played by hand, until the schedule exists: A is heard from its position, and B at once,
    // past its half second of silence.
    EXPECT_NEAR(playAndMeasure(engine->playerA(), 0.3), kToneRms, 0.01);
    // A must be silent before B is measured, because both tones reach the left channel that
    // windowRms reads.
    engine->playerA().pause();
    // Taken before B plays, so that the last check covers B's first 10 ms. A player standing at 0
    // in the file would give silence there.
    const std::int64_t trackBStart = offline->recordedFrames();
    EXPECT_NEAR(playAndMeasure(engine->playerB(), 0.3), kToneRms, 0.01);
    EXPECT_NEAR(windowRms(trackBStart), kToneRms, 0.01);
}

TEST_F(SeguePreviewStart, aStartAfterAsEndHasBUnderWay)
{
    startAt(17.0, transition(3.0));
    // The hook that runs the schedule is empty in this rig, so the phase stays as startPreview set
    // it, although B is already under way.
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    EXPECT_DOUBLE_EQ(engine->playerB().currentTime(), 5.5);
    // The mapping gives 17 - 3 = 14, held to A's end at 12.
    EXPECT_DOUBLE_EQ(engine->playerA().currentTime(), 12.0);
}

TEST_F(SeguePreviewStart, anOverlayStartArmsTheDuckingAndPositionsOnlyTheItemOnTop)
{
    SegueSettings settings;
    settings.mode = Mode::overlay;
    settings.overlayStartSeconds = 5.0;
    const SegueTimelineModel layout = timeline(Mode::overlay, 0.0, 5.0);
    // The shorter tone (B) lies on top of A.
    ASSERT_DOUBLE_EQ(layout.audioStartA, 0.5);
    // These bounds are those of the 10 s tone, so itemB has to be passed first, in the place of
    // the item on top.
    ASSERT_DOUBLE_EQ(layout.audioEndA, 10.0);
    PlayoutItem third = toneItem(QStringLiteral("third"), sineExpression(880.0, 0.5), 2.0);
    engine->startPreview(itemB, itemA, settings, third, analysisOf(2.0), layout, 2.0);
    clock.runDue();

    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    EXPECT_EQ(engine->timelinePositionSeconds(), 2.0);
    // The item on top is due at 5, so a start at 2 ducks after 3 s, for its audible length of 10 -
    // 0.5 = 9.5 s. The ducked player is B, which holds the item beneath.
    ASSERT_EQ(engine->duckings.size(), 1u);
    EXPECT_EQ(engine->duckings[0].players, std::vector<MediaPlayer*>{&engine->playerB()});
    EXPECT_DOUBLE_EQ(engine->duckings[0].after, 3.0);
    EXPECT_DOUBLE_EQ(engine->duckings[0].duration, 9.5);
    EXPECT_TRUE(engine->isPlayerAPositioned());
    EXPECT_FALSE(engine->isPlayerBPositioned()) << "B is sought by the schedule";
    EXPECT_EQ(engine->trackBPreparations, 0);
    EXPECT_DOUBLE_EQ(engine->playerA().currentTime(), 0.0) << "A's mapped position, floored";
    EXPECT_FALSE(engine->playerOverlay().hasItem()) << "an overlay preview ignores the third item";
    EXPECT_EQ(engine->accessTokens().size(), 2u);
}

TEST_F(SeguePreviewStart, aSecondStartKeepsOnlyItsOwnTokensAndPositions)
{
    const SegueTimelineModel layout = timeline(Mode::transition, 3.0);
    engine->startPreview(itemA, itemB, transition(3.0), std::nullopt, std::nullopt, layout, 5.0);
    // This copy keeps the first start's tokens within reach once the second start has replaced the
    // engine's list.
    const std::vector<SeguePreviewEngine::AccessToken> first = engine->accessTokens();
    // The clock does not run between the two starts, so the first one's seeks are still open.
    // Swapping the items lets the urls tell whose tokens remain.
    engine->startPreview(itemB, itemA, transition(3.0), std::nullopt, std::nullopt, layout, 8.0);
    clock.runDue();

    ASSERT_EQ(engine->accessTokens().size(), 2u);
    EXPECT_EQ(engine->accessTokens()[0]->url, itemB.url);
    EXPECT_EQ(engine->accessTokens()[1]->url, itemA.url);
    for (const auto& token : first) {
        EXPECT_TRUE(token->didRelease);
    }
    EXPECT_FALSE(engine->accessTokens()[0]->didRelease) << "a late completion of the first start released a token";
    EXPECT_EQ(engine->trackBPreparations, 1) << "the interrupted first start went on";
    // The second start at 8 puts A at 8 - 3 = 5; the first would have left it at 2.
    EXPECT_DOUBLE_EQ(engine->playerA().currentTime(), 5.0);
}

TEST_F(SeguePreviewStart, aFileThatCannotBeOpenedEndsThePreviewWithItsTitle)
{
    itemB.url = QUrl::fromLocalFile(home.file(QStringLiteral("missing.wav")));
    testing::internal::CaptureStdout();
    startAt(5.0, transition(3.0));
    // Capturing ends before the checks, so that their own failure messages are not swallowed.
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->failureMessage(), QStringLiteral("Could not play B"));
    EXPECT_TRUE(printed.startsWith(QStringLiteral("SeguePreviewEngine: Could not play B: "))) << printed.toStdString();
    EXPECT_EQ(accessStops.value(itemB.url), 1) << "the token of a seek that did not finish is released once";
    // A's token is released too, as one unplayable file ends the whole preview. `value` gives 0
    // for an unknown url, so a missing release fails here just as a double one does.
    EXPECT_EQ(accessStops.value(itemA.url), 1);
}

} // namespace
} // namespace kestovane::test
