/*
 * Checks the watch by itself on a hand-driven clock: how a block's peak is measured, how levels
 * turn into silence and then dead air, how preferences are read and written, and how blocks arrive
 * from a service. The timing tests hand levels straight to the centre and move the clock only
 * between them, so durations come out exact. The preferences store outlives each centre, so a test
 * can change a stored value and create a new centre to see how it is read.
 */
#include "TestHome.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputSinkBox.h"
#include "studio/OnAirSafetyCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestovane::test {
namespace {

// Builds a stereo block that is silent but for one sample per channel, at different places: with
// 2048 frames the left one sits at frame 1024 and the right one at 682. A peak search that skipped
// a channel or looked only at the edges would miss them. The capacity is fixed, so `frames` must
// not exceed 2048; with 0 nothing is written.
std::unique_ptr<PcmBuffer> block(float left, float right, int frames = 2048)
{
    auto buffer = PcmBuffer::make(PcmFormat::mix(), 2048);
    buffer->setFrameLength(frames);
    for (int frame = 0; frame < frames; ++frame) {
        buffer->floatChannelData()[0][frame] = frame == frames / 2 ? left : 0.0f;
        buffer->floatChannelData()[1][frame] = frame == frames / 3 ? right : 0.0f;
    }
    return buffer;
}

class OnAirSafetyCenterTest : public KestovaneTest {
protected:
    OnAirSafetyCenterTest() : defaults(home.file(QStringLiteral("config/preferences.json")), &clock) {}

    std::shared_ptr<OnAirSafetyCenter> makeCenter()
    {
        return std::make_shared<OnAirSafetyCenter>(defaults, clock);
    }

    // Each step: advance to `at` seconds, then hand the watch one block of `level`.
    struct Step {
        // An absolute reading of the monotonic clock, so the steps of a run must be in ascending
        // order, also across two runs in one test.
        double at;
        float level;
        bool deadAir;
        // The length of the silence so far, which is reported before it counts as dead air too.
        double deadAirSeconds;
    };
    void runSteps(OnAirSafetyCenter& center, const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            clock.advance(step.at - clock.monotonicSeconds());
            center.handleProgramLevel(step.level);
            // Adds the step's time to a failure message, since all steps share the same two
            // expectations.
            SCOPED_TRACE(step.at);
            EXPECT_EQ(center.isDeadAirDetected(), step.deadAir);
            EXPECT_DOUBLE_EQ(center.deadAirSeconds(), step.deadAirSeconds);
        }
    }

    UserDefaults defaults;
};

TEST_F(OnAirSafetyCenterTest, PeakIsTheLargestSampleOfEitherChannel)
{
    struct Case {
        float left, right;
        float peak;
    };
    // The peak is a magnitude and is not clamped here: -1.5 gives 1.5. Limiting to 1.0 happens
    // later, when the level is handled.
    for (const Case& c : std::vector<Case>{{0.003f, 0.0f, 0.003f}, {0.0f, -0.0031f, 0.0031f}, {-1.5f, 0.2f, 1.5f}, {0.0f, 0.8f, 0.8f}}) {
        EXPECT_FLOAT_EQ(OnAirSafetyCenter::programPeakLevel(*block(c.left, c.right)), c.peak);
    }
    // A block without frames counts as silence, and so does the int16 buffer below, which holds no
    // float samples.
    EXPECT_EQ(OnAirSafetyCenter::programPeakLevel(*block(0.9f, 0.9f, 0)), 0.0f);
    EXPECT_EQ(OnAirSafetyCenter::programPeakLevel(*PcmBuffer::make({44100.0, 2, PcmSampleType::int16, false}, 16)), 0.0f);
}

TEST_F(OnAirSafetyCenterTest, LevelsAreClampedAndOnlyAboveTheFloorCountAsSignal)
{
    auto center = makeCenter();
    // With a threshold of 0 a silent block is dead air at once, so the flag shows directly how
    // each level was classed.
    center->setSilenceThresholdSeconds(0);
    struct Case {
        float level;
        float stored;
        bool deadAir;
    };
    // The floor itself still counts as silence: 0.003 is dead air, 0.0031 is signal. NaN needs its
    // own case because it fails every ordered comparison, so a plain clamp could let it through;
    // it must be stored as 0, like a negative level.
    for (const Case& c : std::vector<Case>{{0.003f, 0.003f, true}, {0.0031f, 0.0031f, false}, {1.5f, 1.0f, false},
                                           {std::nanf(""), 0.0f, true}, {-0.5f, 0.0f, true}}) {
        center->handleProgramLevel(c.level);
        EXPECT_FLOAT_EQ(center->lastProgramLevel(), c.stored) << c.level;
        EXPECT_EQ(center->isDeadAirDetected(), c.deadAir) << c.level;
    }
}

TEST_F(OnAirSafetyCenterTest, SilenceBecomesDeadAirAtTheThresholdAndSignalResetsIt)
{
    auto center = makeCenter();
    // Silence is counted from the first silent block, at 2.0: at 11.9 it has lasted 9.9 s, and at
    // 12.0 it reaches the 10 s threshold, which is inclusive. The 0.001 at 13.0 is below the floor
    // and extends it to 11 s. The 0.2 ends it, so the block at 14.0 starts again from 0.
    runSteps(*center, {{1.0, 0.5f, false, 0}, {2.0, 0.0f, false, 0}, {11.9, 0.0f, false, 9.9}, {12.0, 0.0f, true, 10.0},
                       {13.0, 0.001f, true, 11.0}, {13.5, 0.2f, false, 0}, {14.0, 0.0f, false, 0}});
    EXPECT_TRUE(center->lastSignalAt().has_value());
}

TEST_F(OnAirSafetyCenterTest, ThresholdZeroMarksTheFirstSilentBlock)
{
    auto center = makeCenter();
    center->setSilenceThresholdSeconds(0);
    // Zero seconds of silence already reach a threshold of zero, so no second block is needed.
    runSteps(*center, {{0.5, 0.0f, true, 0}});
}

TEST_F(OnAirSafetyCenterTest, RaisingTheThresholdClearsDeadAirUntilTheLongerSilence)
{
    auto center = makeCenter();
    center->setSilenceThresholdSeconds(5);
    runSteps(*center, {{0, 0.0f, false, 0}, {5, 0.0f, true, 5}, {7, 0.0f, true, 7}});
    center->setSilenceThresholdSeconds(15);
    // Raising the threshold drops the flag but does not restart the count: the silence that began
    // at 0 still reads 7.05 s, and becomes dead air again at 15 s.
    runSteps(*center, {{7.05, 0.0f, false, 7.05}, {14.9, 0.0f, false, 14.9}, {15, 0.0f, true, 15}});
}

TEST_F(OnAirSafetyCenterTest, SilenceIsTimedOnTheMonotonicClockNotTheWallClock)
{
    for (double step : {3600.0, -3600.0}) {
        auto center = makeCenter();
        // Read anew in each round, because the first round has already moved the shared clock on
        // by 10 s.
        const double start = clock.monotonicSeconds();
        runSteps(*center, {{start, 0.0f, false, 0}});
        // An hour either way. Timed on the wall clock, the next step would read 3602 s or a
        // negative length instead of 2 s.
        clock.stepWallClock(step);
        runSteps(*center, {{start + 2, 0.0f, false, 2}, {start + 10, 0.0f, true, 10}});
    }
}

TEST_F(OnAirSafetyCenterTest, PreferencesReadStrictlyAndEveryAssignmentWrites)
{
    {
        auto center = makeCenter();
        EXPECT_EQ(center->silenceThresholdSeconds(), 10.0);
        EXPECT_FALSE(center->autoAdvanceEnabled());
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("onAirSafetySilenceThresholdSeconds")));
        // The same value as the default in use. It is stored all the same, so setting a preference
        // to its current value is not skipped.
        center->setSilenceThresholdSeconds(10.0);
        EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("onAirSafetySilenceThresholdSeconds")));
    }
    // An integer is accepted for the threshold, while the strings further down are not converted:
    // "5" falls back to 10 s and "yes" to off.
    defaults.set(QStringLiteral("onAirSafetySilenceThresholdSeconds"), 7);
    defaults.set(QStringLiteral("onAirSafetyAutoAdvanceEnabled"), true);
    EXPECT_EQ(makeCenter()->silenceThresholdSeconds(), 7.0);
    EXPECT_TRUE(makeCenter()->autoAdvanceEnabled());

    defaults.set(QStringLiteral("onAirSafetySilenceThresholdSeconds"), QStringLiteral("5"));
    defaults.set(QStringLiteral("onAirSafetyAutoAdvanceEnabled"), QStringLiteral("yes"));
    EXPECT_EQ(makeCenter()->silenceThresholdSeconds(), 10.0);
    EXPECT_FALSE(makeCenter()->autoAdvanceEnabled());
}

TEST_F(OnAirSafetyCenterTest, BindRegistersOnceAndBlocksReachTheMainThreadInOrder)
{
    BroadcastService first;
    BroadcastService second;
    auto center = makeCenter();
    center->bind(first);
    // Binding the same service again must not add a second sink, which would deliver each block
    // twice. Binding another service afterwards is ignored, and the first one stays.
    center->bind(first);
    center->bind(second);
    EXPECT_TRUE(center->isBound());
    EXPECT_EQ(center->broadcastService(), &first);
    EXPECT_TRUE(first.needsCaptureRouting());
    EXPECT_FALSE(second.needsCaptureRouting());
    EXPECT_EQ(first.outputSinkBox().count(), 1);

    // Each block is a temporary that is gone before the event loop runs, so what lands later
    // cannot depend on the buffer still existing. The second block's 0.25 must be the level that
    // remains.
    center->receiveProgramOutputBuffer(*block(0.5f, 0.0f));
    center->receiveProgramOutputBuffer(*block(0.0f, 0.25f));
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(center->lastProgramLevel(), 0.25f);

    // A landing after the centre is gone does nothing.
    center->receiveProgramOutputBuffer(*block(0.5f, 0.0f));
    center.reset();
    QCoreApplication::processEvents();
}

TEST_F(OnAirSafetyCenterTest, AFeedThatStopsIsStaleNotSilentAndReturnClearsIt)
{
    BroadcastService service;
    auto center = makeCenter();
    // Much shorter than the gaps below, so if missing blocks were taken for silence, dead air
    // would show.
    center->setSilenceThresholdSeconds(0.5);
    center->bind(service);
    clock.advance(0.5);
    center->handleProgramLevel(0.5f);
    // The last block is 0.75 s old here and 1.25 s old after the next advance; the feed turns
    // stale between the two.
    clock.advance(0.75);
    EXPECT_FALSE(center->isProgramFeedStale());
    clock.advance(0.5);
    EXPECT_TRUE(center->isProgramFeedStale());
    clock.advance(30);
    EXPECT_TRUE(center->isProgramFeedStale());
    EXPECT_FALSE(center->isDeadAirDetected());
    center->handleProgramLevel(0.5f);
    EXPECT_FALSE(center->isProgramFeedStale());
}

} // namespace
} // namespace kestovane::test
