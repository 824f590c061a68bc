// The capture worker's rules with blocks injected as the capture handler would hand them over:
// no daemon, the handler's timing on a clock the test steps.

#include "AllocationCounter.h"
#include "MicrophoneFixture.h"
#include "PcmTestSignals.h"

#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneCapturePath.h"

#include <map>
#include <mutex>

namespace kestovane::test {
namespace {

// Keeps what each microphone handed over.
class RecordingSink final : public MicrophoneCaptureSink {
public:
    // Runs while the worker processes blocks and the test may be reading, so the totals and the
    // order are updated under one lock.
    void receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone microphone) override
    {
        std::lock_guard guard(lock);
        frames[microphone] += buffer.frameLength();
        order.push_back(microphone);
    }
    // Indexing the map inserts a zero for a microphone that never delivered, so even this read
    // changes the map and needs the lock.
    std::int64_t framesOf(CaptureMicrophone microphone)
    {
        std::lock_guard guard(lock);
        return frames[microphone];
    }
    std::mutex lock;
    std::map<CaptureMicrophone, std::int64_t> frames;
    std::vector<CaptureMicrophone> order;
};

std::vector<float> toneBlock(double hz, double amplitude, int frames, long long first = 0)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        interleaved[std::size_t(f) * 2] = interleaved[std::size_t(f) * 2 + 1] = sineSample(hz, amplitude, first + f);
    }
    return interleaved;
}

// Runs the capture path without a service or an event loop: feed() plays the capture handler, and
// the reporters store what the worker announces. Tests call waitUntilIdle() before reading the
// stored vectors, since they read them without taking the lock.
struct PathFixture : ::testing::Test {
    // Called while the path member is being constructed. The lambdas keep only the fixture pointer
    // and lock on each call, because they may run on the worker's thread.
    MicrophoneCapturePath::Reporters reporters()
    {
        MicrophoneCapturePath::Reporters result;
        result.published = [this](const MicrophoneCapturePath::Publication& publication) {
            std::lock_guard guard(lock);
            publications.push_back(publication);
        };
        result.talkoverChanged = [this](CaptureMicrophone microphone, bool active) {
            std::lock_guard guard(lock);
            talkovers.emplace_back(microphone, active);
        };
        return result;
    }
    void feed(CaptureMicrophone microphone, const std::vector<float>& block, double timestamp, int rate = 44100)
    {
        // The path takes a frame count, not a sample count: a block of 882 interleaved floats is
        // passed as 441 stereo frames.
        path.captured(microphone, block.data(), int(block.size() / 2), 2, rate, timestamp);
    }

    MicProcessorState mainChain;
    MicProcessorState secondChain;
    CaptureSinkBox sinks;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::mutex lock;
    std::vector<MicrophoneCapturePath::Publication> publications;
    std::vector<std::pair<CaptureMicrophone, bool>> talkovers;
    double handlerTime = 0;
    // Declared last so that it is built after, and destroyed before, the lock and vectors its
    // reporters write to. Each reading of the injected clock moves it on by 12 ms, so a handler
    // that reads it on entry and on exit appears to have taken 12 ms.
    MicrophoneCapturePath path{mainChain, secondChain, sinks, reporters(), [this] { return handlerTime += 0.012; }};
};

TEST(SignalEvaluationTest, ALevelCountsAsSpeechFromSevenDecibelsOverTheRMSOrThePeak)
{
    struct Case {
        double rms, peak;
        bool active;
    };
    // The RMS cases pin the limit closely: -59 counts and -59.1 does not, with a peak of -80 that
    // can't help. The peak cases only bracket theirs, which lies above -55 and no higher than -50.
    for (const Case c : {Case{-60, -50, true}, Case{-60, -55, false}, Case{-59, -80, true}, Case{-59.1, -80, false}}) {
        // A fresh state per case keeps the talkover hold of an earlier level out of the next one.
        RealtimeState state;
        state.setGainAndMute(1, false);
        EXPECT_EQ(state.evaluateSignal(c.rms, c.peak, 1.0).signalActive, c.active) << c.rms << " / " << c.peak;
    }
}

TEST(SignalEvaluationTest, TalkoverHoldsForAQuarterSecondAndAHalfThenTurnsOffOnce)
{
    RealtimeState state;
    state.setGainAndMute(1, false);
    EXPECT_TRUE(state.evaluateSignal(-20, -10, 1.00).talkoverChanged);
    EXPECT_TRUE(state.evaluateSignal(-90, -90, 1.45).talkoverActive) << "0.45 s after the last speech";
    // Speech at 1.00 is still held at 1.45 and released at 1.46. The change flag marks the edges,
    // up at 1.00 and up again here, and is down by 1.5 although talkover is still off.
    const SignalEvaluation released = state.evaluateSignal(-90, -90, 1.46);
    EXPECT_FALSE(released.talkoverActive);
    EXPECT_TRUE(released.talkoverChanged);
    EXPECT_FALSE(state.evaluateSignal(-90, -90, 1.5).talkoverChanged);

    state.evaluateSignal(-20, -10, 2.0);
    // At 2.01 the speech from 2.0 would be well inside the 0.45 s hold, so talkover can only be
    // off because the mute in between cleared it.
    state.setGainAndMute(1, true);
    state.setGainAndMute(1, false);
    EXPECT_FALSE(state.evaluateSignal(-90, -90, 2.01).talkoverActive) << "muting forgot the last speech";
    state.setGainAndMute(1, true);
    EXPECT_FALSE(state.evaluateSignal(-20, -10, 2.02).talkoverActive) << "a muted microphone never talks over";
}

TEST(SignalEvaluationTest, AHandlerSlowerThanItsBlockCountsAsAnOverloadAndTheLabelNamesTheFormat)
{
    RealtimeState state;
    // The time the block itself lasts: 256 frames at 48 kHz are about 5.33 ms, so 12 ms overruns
    // it and 2 ms does not.
    const double budget = 256.0 / 48000.0 * 1000.0;
    CallbackTimingSnapshot timing = state.recordCallbackTiming(12, budget, RealtimeState::formatLabelFor(48000, 2, false));
    EXPECT_EQ(timing.overloadCount, 1);
    // The first reading seeds the average as it is, rather than being blended with zero.
    EXPECT_DOUBLE_EQ(timing.smoothedCallbackMS, 12);
    EXPECT_EQ(timing.formatLabel, QStringLiteral("48000 Hz \u00b7 2 ch \u00b7 non-interleaved"));
    timing = state.recordCallbackTiming(2, budget, timing.formatLabel);
    // The count is a running total, so a handler back within its budget leaves it at 1.
    EXPECT_EQ(timing.overloadCount, 1);
    // Later readings weigh 12 percent: 10.56 + 0.24 gives 10.8 ms.
    EXPECT_DOUBLE_EQ(timing.smoothedCallbackMS, 0.88 * 12 + 0.12 * 2);
}

TEST_F(PathFixture, PublishesAtMostTenTimesASecondPerMicrophoneWithTheBlocksTiming)
{
    path.state(CaptureMicrophone::main).setGainAndMute(1, false);
    path.state(CaptureMicrophone::second).setGainAndMute(1, false);
    // One second of 10 ms blocks each, handed over a tenth of a second at a time.
    for (int i = 0; i < 100; ++i) {
        feed(CaptureMicrophone::main, toneBlock(440, 0.3, 441, i * 441), 1.0 + i / 100.0);
        // These blocks hold only 5.33 ms of audio but are stamped 10 ms apart, so the publishing
        // rate has to follow the timestamps and not the frames received.
        feed(CaptureMicrophone::second, toneBlock(440, 0.3, 256, i * 256), 1.005 + i / 100.0, 48000);
        if (i % 10 == 9) {
            path.waitUntilIdle();
        }
    }
    EXPECT_EQ(path.droppedBlocks(), 0);
    std::map<CaptureMicrophone, int> counts;
    for (const auto& publication : publications) {
        ++counts[publication.microphone];
    }
    for (const auto microphone : {CaptureMicrophone::main, CaptureMicrophone::second}) {
        // Timestamps run from 1.0 to 1.99, which leaves room for ten publications a tenth of a
        // second apart, at 1.0, 1.1 and so on to 1.9. The lower bound tolerates one fewer.
        EXPECT_LE(counts[microphone], 10);
        EXPECT_GE(counts[microphone], 9);
    }
    const auto& last = publications.back();
    EXPECT_EQ(last.microphone, CaptureMicrophone::second);
    EXPECT_GT(last.timing.overloadCount, 0) << "12 ms for 256 frames at 48 kHz";
    EXPECT_NEAR(last.timing.budgetMS, 5.333, 0.01);
    EXPECT_TRUE(last.signalActive);
}

TEST_F(PathFixture, EveryProcessedBlockKeepsItsMicrophoneAndAMutedOneReachesNoSink)
{
    sinks.add(sink);
    path.state(CaptureMicrophone::main).setGainAndMute(1, false);
    path.state(CaptureMicrophone::second).setGainAndMute(1, false);
    for (int i = 0; i < 20; ++i) {
        feed(CaptureMicrophone::main, toneBlock(300, 0.3, 441, i * 441), 1.0 + i * 0.01);
        feed(CaptureMicrophone::second, toneBlock(500, 0.3, 441, i * 441), 1.0 + i * 0.01);
    }
    path.waitUntilIdle();
    EXPECT_EQ(sink->framesOf(CaptureMicrophone::main), 20 * 441);
    EXPECT_EQ(sink->framesOf(CaptureMicrophone::second), 20 * 441);

    // Muted only once the worker is idle, so the first 20 blocks are certain to have reached the
    // sink and the total can be compared unchanged afterwards.
    path.state(CaptureMicrophone::second).setGainAndMute(1, true);
    for (int i = 0; i < 20; ++i) {
        feed(CaptureMicrophone::second, toneBlock(500, 0.3, 441, i * 441), 2.0 + i * 0.01);
    }
    path.waitUntilIdle();
    EXPECT_EQ(sink->framesOf(CaptureMicrophone::second), 20 * 441) << "a muted microphone feeds no sink";
    ASSERT_FALSE(publications.empty());
    EXPECT_EQ(publications.back().microphone, CaptureMicrophone::second);
    EXPECT_GT(publications.back().levels.rmsDBFS, -30) << "its meters still move";
    EXPECT_FALSE(publications.back().talkoverActive);
}

TEST_F(PathFixture, TheCaptureHandlerNeitherAllocatesNorLosesBlocks)
{
    sinks.add(sink);
    path.state(CaptureMicrophone::main).setGainAndMute(1, false);
    // Built before the marked section, because creating the vector allocates and would be counted
    // against the handler.
    const auto block = toneBlock(1000, 0.1, 441);
    const auto before = audioThreadAllocationCount();
    for (int i = 0; i < 40; ++i) {
        AudioThreadMark mark;
        // All 40 blocks go in without a wait, so up to 0.4 s of audio may have to queue without a
        // drop if the worker lags.
        feed(CaptureMicrophone::main, block, 1.0 + i * 0.01);
    }
    EXPECT_EQ(audioThreadAllocationCount(), before);
    path.waitUntilIdle();
    EXPECT_EQ(path.droppedBlocks(), 0);
    EXPECT_EQ(sink->framesOf(CaptureMicrophone::main), 40 * 441);
}

TEST(CaptureLevelsTest, MeasuresRMSAndPeakOverBothChannels)
{
    const auto buffer = makeBuffer(1000, [](int channel, int) { return channel == 0 ? 0.5f : -0.25f; });
    const auto levels = MicrophoneCapturePath::measureLevels(*buffer);
    // The squares of both channels are averaged before the root: (0.25 + 0.0625) / 2 is 0.15625,
    // about -8.06 dBFS. The peak is the larger magnitude, 0.5, about -6.02 dBFS.
    EXPECT_NEAR(levels.rmsDBFS, 20 * std::log10(std::sqrt((0.25 + 0.0625) / 2)), 1e-6);
    EXPECT_NEAR(levels.peakDBFS, 20 * std::log10(0.5), 1e-6);
    // With no frames there is nothing to average, and the result is the -80 floor instead of a
    // division by zero or the logarithm of zero.
    const auto empty = makeBuffer(0, [](int, int) { return 1.0f; });
    EXPECT_EQ(MicrophoneCapturePath::measureLevels(*empty).rmsDBFS, -80);
    EXPECT_EQ(MicrophoneCapturePath::measureLevels(*empty).peakDBFS, -80);
}

} // namespace
} // namespace kestovane::test
