// Laying one element over another: an overlay preview's carrier and the item on top with its end
// guard, and the third item laid over a transition, ducking A and B while it sounds.

#include "SegueScheduleTestSupport.h"

namespace kestovane::test {
namespace {

using Phase = SeguePreviewEngine::PreviewPhase;
using Mode = SegueSettings::Mode;

// The frame at which a sound begins or ends is read from the rendered output, so these tests check
// what is heard as well as what the engine reports.
class SeguePreviewOverlaySchedule : public SegueScheduleRig {
protected:
    SeguePreviewOverlaySchedule()
    {
        // On top (left): audible from 0.5 to 8.5 s of a 9 s file; beneath (right): 30 s.
        top = toneItem(QStringLiteral("top"),
            {QStringLiteral("0.5*cos(2*PI*440*(t-0.5))*gte(t,0.5)*lt(t,8.5)"), QStringLiteral("0")}, 9.0);
        // Each tone fills one channel and leaves the other at zero, so the channel alone tells
        // which item sounded, even while both do.
        carrier = toneItem(QStringLiteral("carrier"), {QStringLiteral("0"), QStringLiteral("0.5*cos(2*PI*660*t)")}, 30.0);
    }

    // Overlay mode: the carrier from the timeline's start, the item on top from 5 s.
    static SegueTimelineModel overlayLayout(double total = 30.0, double audioEndA = 8.5)
    {
        // The window of the item on top is placed at 4.5 because its file is silent until 0.5 s:
        // its first sound then falls on 5.0, the overlay start in the settings. Both latest starts
        // lie 0.15 s before the end of their file.
        SegueTimelineModel model;
        model.settings = overlaySettings();
        model.totalVisibleSeconds = total;
        model.audioStartA = 0.5;
        model.audioEndA = audioEndA;
        model.maxStartA = 8.85;
        model.audioStartB = 0.0;
        model.maxStartB = 29.85;
        model.trackA = {0.0, 9.0, 4.5, 9.0, 9.0};
        model.trackB = {0.0, 30.0, 0.0, 30.0, 30.0};
        return model;
    }
    static SegueSettings overlaySettings()
    {
        SegueSettings settings;
        settings.mode = Mode::overlay;
        settings.overlayStartSeconds = 5.0;
        return settings;
    }
    void startOverlay(double from, const SegueTimelineModel& model)
    {
        // The settings come from the model, so the layout and the preview can't disagree. Running
        // what is due lets the seeks complete, after which the clock's start and the first frame
        // coincide.
        engine->startPreview(top, carrier, model.settings, std::nullopt, std::nullopt, model, from);
        clock.runDue();
    }
    // Seconds from the start to the preview's end by itself (within `limit`), or none.
    std::optional<double> endAfter(double limit)
    {
        const double began = clock.monotonicSeconds();
        // Steps of 0.01 s, so the result may be late by up to one step; the checks allow 0.011 for
        // that reason.
        while (engine->isPlaying() && clock.monotonicSeconds() - began < limit) {
            clock.advance(0.01);
        }
        return engine->isPlaying() ? std::nullopt : std::optional(clock.monotonicSeconds() - began);
    }

    PlayoutItem top;
    PlayoutItem carrier;
};

TEST_F(SeguePreviewOverlaySchedule, theItemOnTopComesInOnItsFrameAndTheEndGuardEndsThePreview)
{
    startOverlay(0.0, overlayLayout());
    // The frame at which the preview's clock starts; the expected frames below are counted from
    // here.
    const std::int64_t begin = now();
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    // Just short of the entry at 5 s, to show that the phase doesn't change early.
    clock.advance(4.9);
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    const std::optional<double> end = endAfter(20.0);
    ASSERT_TRUE(end);
    // The measured time began after the first 4.9 s, so they are added back. The item sounds for
    // 8.5 - 0.5 = 8 s from 5.0 to 13.0, and the guard adds 0.75 s.
    EXPECT_NEAR(*end + 4.9, 13.75, 0.011) << "0.75 s after A's end on the timeline";
    EXPECT_EQ(engine->previewPhase(), Phase::done);
    EXPECT_TRUE(everShowed(Phase::overlap));
    EXPECT_EQ(firstSound(kRight, begin), begin) << "the carrier plays at once";
    EXPECT_EQ(firstSound(kLeft, begin), begin + frames(5.0)) << "the item on top enters on its frame";
    // The frame at 13 s is the first silent one, so the last sounding frame is one before it.
    EXPECT_EQ(lastSound(kLeft, begin), begin + frames(13.0) - 1);
}

TEST_F(SeguePreviewOverlaySchedule, aStartAfterTheItemOnTopLeavesItSilentAndEndsByTheGuard)
{
    struct Case {
        const char* name;
        double total;
        double endsAfter;
    };
    // The start at 20 lies behind the item's end at 13, so the guard takes the time left on the
    // timeline, held to between 1 and 3 s: 30 - 20 = 10 becomes 3, 21.5 - 20 = 1.5 stays, and 20.5
    // - 20 = 0.5 becomes 1.
    const Case cases[] = {{"3 s after the start", 30.0, 3.0}, {"at the timeline's end", 21.5, 1.5},
        {"never sooner than 1 s", 20.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded phases build up over a test, and an overlap left from an earlier case would
        // spoil the last check of this one.
        phases.clear();
        startOverlay(20.0, overlayLayout(c.total));
        const std::int64_t begin = now();
        const std::optional<double> end = endAfter(10.0);
        ASSERT_TRUE(end);
        EXPECT_NEAR(*end, c.endsAfter, 0.011);
        EXPECT_FALSE(firstSound(kLeft, begin)) << "A sounded in its tail";
        EXPECT_EQ(firstSound(kRight, begin), begin);
        EXPECT_FALSE(everShowed(Phase::overlap));
    }
}

TEST_F(SeguePreviewOverlaySchedule, aVeryShortItemOnTopCountsATenthOfASecondInTheGuard)
{
    // Audible from 0.5 to 0.55 s, the item lasts 0.05 s, which the guard raises to 0.1 s before it
    // adds its 0.75 s.
    startOverlay(0.0, overlayLayout(30.0, 0.55));
    const std::optional<double> end = endAfter(10.0);
    ASSERT_TRUE(end);
    EXPECT_NEAR(*end, 5.0 + 0.1 + 0.75, 0.011);
}

TEST_F(SeguePreviewOverlaySchedule, anItemThatCannotBeDecodedEndsTheOverlayPreviewWithItsTitle)
{
    // Pointers to the members, because the items are changed in place and startOverlay reads them
    // from the fixture.
    for (PlayoutItem* broken : {&top, &carrier}) {
        SCOPED_TRACE(broken->title.toStdString());
        const QUrl good = broken->url;
        broken->url = undecodableFile(broken->title);
        // Takes in whatever the failed start prints, so it doesn't end up in the test's own
        // output. The capture has to be ended in the same round, before the next one begins
        // another.
        testing::internal::CaptureStdout();
        startOverlay(0.0, overlayLayout());
        clock.advance(0.1);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(engine->failureMessage(), QStringLiteral("Could not play ") + broken->title);
        // Put back so that the next round has one broken item, not two; otherwise the title in the
        // message could be that of the wrong one.
        broken->url = good;
    }
}

// A transition of the two tones (A's end at 15 on the timeline, B due at 12) with a third item.
class SeguePreviewThirdItem : public SegueScheduleRig {
protected:
    SeguePreviewThirdItem()
    {
        third = toneItem(QStringLiteral("third"), {QStringLiteral("0.1*cos(2*PI*880*t)"), QStringLiteral("0")}, 6.0);
    }
    SegueTimelineModel withThirdWindow(double offset, double width)
    {
        // The window begins at 0.2 s in the file, where the item's sound starts, and the offset
        // says where that moment lies on the timeline. An offset of 9 in a preview from 5
        // therefore means a start 4 s after the clock's.
        SegueTimelineModel model = timeline(Mode::transition, 3.0);
        // The same settings go to the engine on start, so the layout and the ducking are based on
        // one set of values.
        model.settings = settings;
        model.trackOverlay = SegueTimelineModel::TrackWindow{0.2, 0.2 + width, offset, width, 6.0};
        model.audioStartOverlay = 0.2;
        model.maxStartOverlay = 5.85;
        return model;
    }
    void startWithThird(double from, const SegueTimelineModel& model, std::optional<AudioAnalysis> analysis)
    {
        engine->startPreview(itemA, itemB, settings, third, analysis, model, from);
        clock.runDue();
    }
    float duckOf(const MediaPlayer& player) const { return engine->gainOf(player).duck; }

    PlayoutItem third;
    // With a ducking fade of 0 the full duck is reached within a tick or so, which lets the tests
    // compare with 0.5 and 1.0 exactly.
    SegueSettings settings = [] {
        SegueSettings s = transition(3.0);
        s.overlayDuckingEnabled = true;
        s.overlayDuckingReduction = 0.5;
        s.overlayDuckingFadeSeconds = 0.0;
        return s;
    }();
};

TEST_F(SeguePreviewThirdItem, itSoundsInItsWindowWithAAndBDuckedAndRestoredAfter)
{
    startWithThird(5.0, withThirdWindow(9.0, 2.0), analysisOf(6.0)); // 4 s after the clock's start
    MediaPlayer& item = engine->playerOverlay();
    EXPECT_EQ(engine->accessTokens().size(), 3u);
    // One hundredth before the item's start: neither the item nor the duck may have begun.
    clock.advance(3.99);
    EXPECT_NE(item.timeControlStatus(), MediaPlayer::TimeControlStatus::playing);
    EXPECT_EQ(duckOf(engine->playerA()), 1.0f);
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    // Now 4.05 s after the clock's start. The extra 0.05 s gives the duck's short ramp time to
    // finish.
    clock.advance(0.01 + 0.05);
    EXPECT_EQ(engine->previewPhase(), Phase::overlap);
    EXPECT_EQ(duckOf(engine->playerA()), 0.5f);
    EXPECT_EQ(duckOf(engine->playerB()), 0.5f) << "B is ducked before it starts";
    clock.advance(0.95);
    // At 5.0 s the item has played for exactly 1 s from 0.2. A start on a timer instead of a frame
    // would leave a small difference, which this comparison would show.
    EXPECT_DOUBLE_EQ(item.currentTime(), 0.2 + 1.0) << "it started on its frame, at its audible start";

    clock.advance(1.0); // 6.0: its width after its start
    EXPECT_EQ(item.rate(), 0.0) << "paused at the end of its window";
    clock.advance(0.05);
    EXPECT_EQ(duckOf(engine->playerA()), 1.0f);
    EXPECT_EQ(duckOf(engine->playerB()), 1.0f);
    // The third token is the item's own, released as soon as its window ends and not held until
    // the preview stops.
    EXPECT_TRUE(engine->accessTokens()[2]->didRelease);
    EXPECT_EQ(engine->previewPhase(), Phase::overlap);
    // Passes 7 s after the clock's start, where B is due, as 12 - 5 = 7.
    clock.advance(1.0);
    EXPECT_EQ(engine->previewPhase(), Phase::playingB) << "B started after the item";
}

TEST_F(SeguePreviewThirdItem, itsWindowDecidesWhereAndHowLongItPlays)
{
    struct Case {
        const char* name;
        double offset;
        double width;
        double heardFrom;  // its file second at the clock's start, when it starts at once
        double pausedAt;   // seconds after the clock's start
    };
    // A window from 4 is entered 1 s in, so the file is at 0.2 + 1 = 1.2, and its whole width of 3
    // s counts from that moment, not the 2 s left of it. A window from 4.8 to 5.3 is entered at
    // 0.2 + 0.2 = 0.4, and the 0.3 s left are raised to 1 s.
    const Case cases[] = {
        {"a clock start 1 s into its window: its width from then", 4.0, 3.0, 1.2, 3.0},
        {"a window ending within 1 s", 4.8, 0.5, 0.4, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithThird(5.0, withThirdWindow(c.offset, c.width), analysisOf(6.0));
        const double started = clock.monotonicSeconds();
        MediaPlayer& item = engine->playerOverlay();
        if (c.heardFrom > 0) {
            EXPECT_DOUBLE_EQ(item.currentTime(), c.heardFrom) << "it starts at once, inside its window";
            clock.advance(SeguePreviewEngine::rampTickSeconds);
            EXPECT_EQ(duckOf(engine->playerA()), 0.5f) << "the ducking begins at once";
        }
        // Stops 0.02 s before the expected pause, less the time that has already passed; the next
        // advance of 0.04 s ends 0.02 s after it.
        clock.advance(c.pausedAt - 0.02 - clock.monotonicSeconds() + started);
        EXPECT_EQ(item.rate(), 1.0);
        clock.advance(0.04);
        EXPECT_EQ(item.rate(), 0.0);
        engine->stop();
    }
}

TEST_F(SeguePreviewThirdItem, withoutItsAnalysisNothingIsDoneForIt)
{
    startWithThird(5.0, withThirdWindow(9.0, 2.0), std::nullopt);
    EXPECT_EQ(engine->accessTokens().size(), 2u);
    EXPECT_FALSE(engine->playerOverlay().hasItem());
    // 5 s after the clock's start lies inside the window from 4 to 6 s, where a duck would be at
    // its deepest.
    clock.advance(5.0);
    EXPECT_EQ(duckOf(engine->playerA()), 1.0f);
}

} // namespace
} // namespace kestovane::test
