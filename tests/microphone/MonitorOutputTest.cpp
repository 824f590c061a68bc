// The processed monitor without a device: the test renders its graph itself, as the output's
// render thread would.

#include "AllocationCounter.h"
#include "PcmTestSignals.h"
#include "TestHome.h"

#include "microphone/ProcessedMonitorOutput.h"

namespace kestovane::test {
namespace {

// Gives each test a monitor of its own and helpers that queue constant levels, so a rendered
// sample tells directly which blocks it came from.
class MonitorOutputTest : public KestovaneTest {
protected:
    void scheduleLevel(CaptureMicrophone microphone, float level, int frames = 441)
    {
        monitor.schedule(*makeBuffer(frames, [level](int, int) { return level; }), microphone);
    }
    // One rendered block; every frame of it when `frames` is given.
    std::vector<float> render(int frames = 441)
    {
        // Filled with a value no test queues, so samples the graph fails to write can't pass for
        // silence.
        std::vector<float> out(std::size_t(frames) * 2, -9.0f);
        monitor.graph().render(out.data(), frames);
        return out;
    }

    ProcessedMonitorOutput monitor{ProcessedMonitorOutput::Options{QString(), false}};
};

TEST_F(MonitorOutputTest, TwoMicrophonesAreHeardTogetherAndTheRenderAllocatesNothing)
{
    monitor.configure(true, QStringLiteral("monitor_sink"));
    scheduleLevel(CaptureMicrophone::main, 0.25f);
    scheduleLevel(CaptureMicrophone::second, 0.5f);
    // The output vector is sized before the mark begins, which leaves only the render inside the
    // marked scope.
    const auto before = audioThreadAllocationCount();
    std::vector<float> out(882);
    {
        AudioThreadMark mark;
        monitor.graph().render(out.data(), 441);
    }
    EXPECT_EQ(audioThreadAllocationCount(), before);
    // 0.25 + 0.5 = 0.75: the microphones are summed at full level, not averaged.
    for (float sample : out) {
        ASSERT_FLOAT_EQ(sample, 0.75f);
    }
    EXPECT_EQ(monitor.pendingFrames(CaptureMicrophone::main), 0);
}

// Queues 100 blocks of 441 frames, one second at 44100 Hz, without rendering. Each level encodes
// its block number, so a first sample above 0.5 means playback starts after block 50.
TEST_F(MonitorOutputTest, MoreThanAThirdOfASecondQueuedStartsOverFromTheNewestBlock)
{
    monitor.configure(true, QString());
    for (int block = 0; block < 100; ++block) {
        scheduleLevel(CaptureMicrophone::main, float(block) / 100.0f);
    }
    const auto pending = monitor.pendingFrames(CaptureMicrophone::main);
    // The limit may be passed by one block, while the lower bound rules out a queue that restarts
    // on each block.
    EXPECT_LE(pending, ProcessedMonitorOutput::kMaximumPendingFrames + 441);
    EXPECT_GT(pending, 441);
    // What plays first is the block the queue restarted from, not the oldest one.
    const auto out = render();
    EXPECT_GT(out[0], 0.5f);
}

TEST_F(MonitorOutputTest, SwitchedOffItIgnoresBuffersAndDropsWhatWasQueued)
{
    monitor.configure(true, QStringLiteral("monitor_sink"));
    // Ten blocks' worth, so anything that survived the switch would be heard in the render below.
    scheduleLevel(CaptureMicrophone::main, 0.5f, 4410);
    monitor.configure(false, QStringLiteral("monitor_sink"));
    scheduleLevel(CaptureMicrophone::main, 0.5f);
    EXPECT_EQ(monitor.pendingFrames(CaptureMicrophone::main), 0);
    monitor.configure(true, QString());
    EXPECT_EQ(monitor.activeOutputDeviceUID(), QStringLiteral("monitor_sink")) << "an empty id keeps the device";
    for (float sample : render()) {
        ASSERT_EQ(sample, 0.0f) << "what was queued before is gone";
    }
    // Shows that the monitor is really on again, so the silence above came from an emptied queue.
    scheduleLevel(CaptureMicrophone::main, 0.5f);
    EXPECT_FLOAT_EQ(render()[0], 0.5f);
}

TEST_F(MonitorOutputTest, AudioAtAnotherRateIsConvertedToTheMonitorsRate)
{
    monitor.configure(true, QString());
    const PcmFormat capture{48000, 2, PcmSampleType::float32, false};
    for (int block = 0; block < 10; ++block) {
        // The sine's position runs on across blocks, giving the converter one continuous signal.
        monitor.schedule(*makeBuffer(480, [block](int, int f) { return sineSample(440, 0.5, block * 480 + f, 48000); }, capture),
            CaptureMicrophone::main);
    }
    // 4800 frames at 48000 Hz last 0.1 s, which is 4410 frames at 44100 Hz. The tolerance leaves
    // room for frames the converter has not delivered yet.
    EXPECT_NEAR(double(monitor.pendingFrames(CaptureMicrophone::main)), 4410, 128);
}

} // namespace
} // namespace kestovane::test
