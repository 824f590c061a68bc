// A transition preview's schedule as heard: A from its start point, B on the frame of its moment
// (or at once when it is ready only later), A silent from its audible end, the end by itself, and
// what becomes of starts that are stopped, restarted or cannot play.

#include "SegueScheduleTestSupport.h"

namespace kestovane::test {
namespace {

using Phase = SeguePreviewEngine::PreviewPhase;

using SeguePreviewSchedule = SegueScheduleRig;

// The timeline of the two tones with an overlap of 3: A's audible end (12 s) at 15 s, B due at 12 s.
TEST_F(SeguePreviewSchedule, aTransitionPlaysAThenBOnItsFrameAndEndsByItself)
{
    startAt(5.0, transition(3.0)); // 10 s before A's end: A from 2 s, B due 7 s later
    const std::int64_t begin = now();
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    EXPECT_TRUE(engine->timelineAnchorTime()) << "A and the clock begin at once";

    clock.advance(6.9);
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 11.9, 0.04);
    clock.advance(0.2);
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    EXPECT_TRUE(everShowed(Phase::overlap)) << "B's moment shows the overlap before B's start";
    EXPECT_EQ(engine->transitionBTimelineAnchorSeconds(), 12.0);
    EXPECT_EQ(engine->transitionBSourceAnchorSeconds(), 0.5);

    clock.advance(7.8); // 14.9 s after the start
    EXPECT_TRUE(engine->isPlaying());
    clock.advance(0.2);
    EXPECT_FALSE(engine->isPlaying()) << "B runs 8 s";
    EXPECT_EQ(engine->previewPhase(), Phase::done);
    EXPECT_EQ(engine->failureMessage(), QString());

    EXPECT_EQ(firstSound(kLeft, begin), begin) << "A sounds at once";
    EXPECT_EQ(firstSound(kRight, begin), begin + frames(7.0)) << "B starts on the frame of its moment";
    EXPECT_EQ(lastSound(kLeft, begin), begin + frames(10.0) - 1) << "A is silent from its audible end";
    EXPECT_NEAR(rms(kRight, begin + frames(14.0)), kToneRms, 0.01);
    EXPECT_NEAR(rms(kLeft, begin + frames(9.0)), kToneRms, 0.01) << "A and B overlap";
}

TEST_F(SeguePreviewSchedule, aStartInsideTheOverlapWaitsForBAndThenStartsAAndBTogether)
{
    engine->playerB().setDecodingStalled(true);
    startAt(13.0, transition(3.0)); // 2 s before A's end: B due at once
    const std::int64_t held = now();
    clock.advance(1.0);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->timelinePositionSeconds(), 13.0) << "the playhead stands still while B is held";
    EXPECT_FALSE(engine->timelineAnchorTime());
    EXPECT_FALSE(firstSound(kLeft, held)) << "A waits silently for B";

    engine->playerB().setDecodingStalled(false);
    const std::int64_t released = now();
    clock.advance(1.0);
    const std::optional<std::int64_t> aStart = firstSound(kLeft, released);
    ASSERT_TRUE(aStart);
    EXPECT_EQ(firstSound(kRight, released), aStart) << "A and B start on one frame";
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    EXPECT_GT(engine->timelinePositionSeconds(), 13.5);
}

TEST_F(SeguePreviewSchedule, whereBComesInDependsOnWhenItIsReady)
{
    struct Case {
        const char* name;
        double from;
        double holdBSeconds; // B's decoding held this long after the start
        double bHeardAfter;  // B's first frame, seconds after the start
        double bAnchor;      // the timeline second B is anchored at
    };
    const Case cases[] = {
        // 3.04 s before A's end: B due 0.04 s after A, not deferred.
        {"due within the deferral threshold, ready", 11.96, 0.0, 0.04, 12.0},
        // Due at 7 s, ready only at 8 s: at once then, anchored at the playhead of its moment.
        {"ready after its moment", 5.0, 8.0, 8.0, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->playerB().setDecodingStalled(c.holdBSeconds > 0);
        startAt(c.from, transition(3.0));
        const std::int64_t begin = now();
        if (c.holdBSeconds > 0) {
            clock.advance(c.holdBSeconds);
            EXPECT_EQ(engine->previewPhase(), Phase::overlap) << "B's moment has come; B waits";
            engine->playerB().setDecodingStalled(false);
        }
        clock.advance(c.bHeardAfter + 0.5 - c.holdBSeconds);
        EXPECT_EQ(firstSound(kLeft, begin).value_or(-1), begin) << "A is not deferred";
        const std::optional<std::int64_t> bStart = firstSound(kRight, begin);
        ASSERT_TRUE(bStart);
        EXPECT_NEAR(double(*bStart - begin) / kRate, c.bHeardAfter, c.holdBSeconds > 0 ? 0.011 : 0.0);
        EXPECT_GE(engine->transitionBTimelineAnchorSeconds().value_or(0), c.bAnchor) << "never before its anchor";
        EXPECT_NEAR(*engine->transitionBTimelineAnchorSeconds(), c.bAnchor, 0.04);
        EXPECT_EQ(engine->transitionBSourceAnchorSeconds(), 0.5);
        EXPECT_NEAR(engine->timelinePositionSeconds(), c.bAnchor + 0.5, 0.04) << "the playhead follows B from its anchor";
        EXPECT_EQ(engine->previewPhase(), Phase::playingB);
    }
}

TEST_F(SeguePreviewSchedule, bFadesInOnlyOverMoreThanAFiftiethOfASecond)
{
    struct Case {
        double fadeIn;
        std::vector<float> volumes; // B's volume at its start, then every 0.03 s
    };
    const Case cases[] = {{0.05, {1.0f, 1.0f, 1.0f}}, {0.06, {0.0f, 0.5f, 1.0f}}};
    for (const Case& c : cases) {
        SegueSettings settings = transition(3.0);
        settings.trackBFadeInSeconds = c.fadeIn;
        startAt(5.0, settings);
        clock.advance(7.0);
        for (float volume : c.volumes) {
            EXPECT_NEAR(engine->playerB().volume(), volume, 1e-5) << c.fadeIn << " s at " << clock.monotonicSeconds();
            clock.advance(SeguePreviewEngine::rampTickSeconds);
        }
    }
}

TEST_F(SeguePreviewSchedule, aStartAfterAsEndLeavesASilentAndShowsNoOverlap)
{
    startAt(17.0, transition(3.0));
    const std::int64_t begin = now();
    clock.advance(3.0);
    EXPECT_FALSE(firstSound(kLeft, 0)) << "A sounded";
    EXPECT_EQ(firstSound(kRight, begin), begin) << "B is under way from the start";
    EXPECT_FALSE(everShowed(Phase::overlap));
    EXPECT_EQ(engine->previewPhase(), Phase::playingB);
}

TEST_F(SeguePreviewSchedule, theEndComesNoSoonerThanThreeSecondsAfterBsStart)
{
    engine->forcedRunSeconds = 1.0;
    startAt(5.0, transition(3.0));
    clock.advance(9.9); // B started at 7 s
    EXPECT_TRUE(engine->isPlaying());
    clock.advance(0.2);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->previewPhase(), Phase::done);
}

TEST_F(SeguePreviewSchedule, stopWhileBWaitsForItsMomentKeepsBSilentEvenWhenItsPrerollCompletesLater)
{
    engine->playerB().setDecodingStalled(true);
    startAt(5.0, transition(3.0));
    clock.advance(3.0);
    engine->stop();
    engine->playerB().setDecodingStalled(false);
    const std::int64_t stopped = now();
    clock.advance(10.0);
    EXPECT_FALSE(firstSound(kRight, stopped));
    EXPECT_FALSE(firstSound(kLeft, stopped));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->previewPhase(), Phase::idle);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Two starts a millisecond apart: the first start's seeks are cut short, and its deferred begin,
// its B start and its preparation are run late as an interrupted preroll of it would run them.
// None of it may touch the second preview.
TEST_F(SeguePreviewSchedule, nothingOfAnEarlierStartReachesTheNextOne)
{
    engine->playerB().setDecodingStalled(true);
    startAt(13.0, transition(3.0)); // deferred: B due at once and held
    ASSERT_EQ(engine->handOvers.size(), 1u);
    const SeguePreviewEngine::TransitionHandOver first = engine->handOvers[0];
    ASSERT_TRUE(first.prepared->beginTimelineWhenReady);
    clock.advance(0.001);
    engine->playerB().setDecodingStalled(false);
    startAt(5.0, transition(3.0));
    const std::int64_t begin = now();
    const auto tokens = engine->accessTokens();

    first.prepared->beginTimelineWhenReady();
    engine->prepareTrackB(first.settings, first.tokenB, first.prepared, 13.0, 8.0);
    engine->startPreparedTrackB(first.settings, first.tokenB, first.prepared, 13.0, 8.0);
    clock.advance(2.0);
    EXPECT_NEAR(engine->timelinePositionSeconds(), 7.0, 0.04);
    EXPECT_EQ(engine->previewPhase(), Phase::playingA);
    EXPECT_FALSE(engine->transitionBTimelineAnchorSeconds());
    EXPECT_FALSE(first.prepared->didBeginTimeline || first.prepared->didStart);
    EXPECT_FALSE(tokens[0]->didRelease || tokens[1]->didRelease);
    EXPECT_FALSE(firstSound(kRight, begin)) << "B sounded before its moment";

    clock.advance(5.5);
    EXPECT_EQ(firstSound(kRight, begin), begin + frames(7.0)) << "the second preview keeps its own schedule";
}

TEST_F(SeguePreviewSchedule, aFileThatCannotBeDecodedEndsThePreviewWithItsTitle)
{
    struct Case {
        const char* name;
        bool brokenA;
        QString message;
    };
    for (const Case& c : {Case{"B", false, QStringLiteral("Could not play B")}, Case{"A", true, QStringLiteral("Could not play A")}}) {
        SCOPED_TRACE(c.name);
        PlayoutItem& broken = c.brokenA ? itemA : itemB;
        const QUrl good = broken.url;
        broken.url = undecodableFile(c.name);
        testing::internal::CaptureStdout();
        startAt(5.0, transition(3.0));
        clock.advance(4.0);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(engine->failureMessage(), c.message);
        EXPECT_EQ(engine->previewPhase(), Phase::idle);
        EXPECT_EQ(clock.pendingTimerCount(), 0);
        engine->stop();
        EXPECT_EQ(engine->failureMessage(), c.message) << "held until the next start";
        broken.url = good;
        startAt(5.0, transition(3.0));
        EXPECT_EQ(engine->failureMessage(), QString());
        engine->stop();
    }
}

} // namespace
} // namespace kestovane::test
