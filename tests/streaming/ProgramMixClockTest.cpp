// The program mix follows the program device's clock: a deck's queue fed a hair faster or slower
// than the mix renders keeps its cushion over hours, and the trim that does it is bounded, heard
// as nothing, and neutral when nothing plays or the mix plays on the program device itself.

#include "PcmTestSignals.h"

#include "streaming/ProgramMixInlets.h"
#include "streaming/TrimmedRateResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestovane::test {
namespace {

using Source = ProgramMixInlets::Source;

constexpr double kMixRate = 44100.0;
constexpr int kRenderFrames = 480;
constexpr int kWriteFrames = 1024;

// Deck A fed as the program device plays it, `rate` times the mix's pace, in 1,024-frame blocks
// of a sine, with the feed held up once a minute (0.3 s without a block, then the backlog at once),
// and rendered by the mix 480 frames at a time, as the null device renders it.
struct ClockRun {
    static constexpr double kStallEverySeconds = 60.0;
    static constexpr double kStallSeconds = 0.3;

    double rate;
    ProgramMixInlets inlets;
    std::unique_ptr<PcmBuffer> block = makeBuffer(kWriteFrames, [](int, int) { return 0.0f; });
    // 440 Hz repeats every 2,205 frames at 44.1 kHz.
    std::vector<float> period = [] {
        std::vector<float> samples(2205);
        for (std::size_t frame = 0; frame < samples.size(); ++frame) {
            samples[frame] = sineSample(440.0, 0.5, (long long)frame);
        }
        return samples;
    }();
    std::vector<float> out = std::vector<float>(2 * kRenderFrames);
    long long rendered = 0;
    long long written = 0;
    bool feeding = true;

    // Measured once the queue first played: its mean fill over its first 10 s (its reference),
    // the fill's mean over each minute, the extremes, and the trim's largest size.
    long long playedFrames = -1;
    double referenceSum = 0.0;
    double reference = 0.0;
    static constexpr int kRendersPerMinute = 60 * 44100 / kRenderFrames;
    double minuteSum = 0.0;
    int minuteRenders = 0;
    std::vector<double> minuteMeans;
    int leastFill = BroadcastPCMQueue::kCapacity;
    int mostFill = 0;
    int unprimedRenders = 0;
    double largestTrim = 0.0;

    BroadcastPCMQueue& queue() { return inlets.queue(Source::deckA); }
    double trim() { return inlets.clockServo().trim(); }

    void feedDue()
    {
        const double seconds = double(rendered) / kMixRate;
        const double intoMinute = std::fmod(seconds, kStallEverySeconds);
        if (!feeding || (seconds >= kStallEverySeconds && intoMinute < kStallSeconds)) {
            return;
        }
        for (const double due = double(rendered) * rate; double(written + kWriteFrames) <= due; written += kWriteFrames) {
            for (int frame = 0; frame < kWriteFrames; ++frame) {
                const float value = period[std::size_t((written + frame) % 2205)];
                block->floatChannelData()[0][frame] = value;
                block->floatChannelData()[1][frame] = value;
            }
            inlets.write(Source::deckA, *block);
        }
    }

    void renderOnce()
    {
        inlets.render(Source::deckA, out.data(), kRenderFrames);
        rendered += kRenderFrames;
        largestTrim = std::max(largestTrim, std::abs(trim()));
        const BroadcastPCMQueue::Snapshot fill = queue().snapshot();
        if (playedFrames < 0 && !fill.isPrimed) {
            return;
        }
        playedFrames = std::max(playedFrames, 0LL) + kRenderFrames;
        unprimedRenders += fill.isPrimed ? 0 : 1;
        if (playedFrames <= 10 * 44100) {
            referenceSum += fill.bufferedFrames;
            reference = referenceSum / double(playedFrames / kRenderFrames);
            return;
        }
        leastFill = std::min(leastFill, fill.bufferedFrames);
        mostFill = std::max(mostFill, fill.bufferedFrames);
        minuteSum += fill.bufferedFrames;
        if (++minuteRenders == kRendersPerMinute) {
            minuteMeans.push_back(minuteSum / kRendersPerMinute);
            minuteSum = 0.0;
            minuteRenders = 0;
        }
    }

    void runFor(double seconds)
    {
        for (const long long end = rendered + (long long)(seconds * kMixRate); rendered < end;) {
            feedDue();
            renderOnce();
        }
    }
};

TEST(ProgramMixClockTest, ADeckFedOffTheMixClockForAnHourKeepsItsCushionWithoutRunningDryOrTrimming)
{
    const BroadcastPCMQueue::FillSettings deck = BroadcastPCMQueue::FillSettings::deck();
    for (const double rate : {1.000139, 0.999861}) {
        ClockRun run{rate};
        run.runFor(3600.0);

        EXPECT_EQ(run.queue().lackedFrames(), 0) << rate;
        EXPECT_EQ(run.unprimedRenders, 0) << rate << ": it never ran dry";
        EXPECT_LT(run.mostFill, deck.maximumBufferedFrames) << rate << ": never trimmed";
        EXPECT_GT(run.leastFill, 0) << rate;
        // Each minute's mean fill (the stalls included) within 50 ms of the cushion it started with.
        ASSERT_GE(run.minuteMeans.size(), 55u) << rate;
        for (std::size_t minute = 0; minute < run.minuteMeans.size(); ++minute) {
            ASSERT_NEAR(run.minuteMeans[minute], run.reference, 0.05 * kMixRate) << rate << " in minute " << minute;
        }
        EXPECT_NEAR(run.trim(), rate - 1.0, 30e-6) << rate << ": the mix reads the deck at the device's pace";
        EXPECT_LE(run.largestTrim, ProgramClockServo::kMaximumTrim) << rate;
    }
}

TEST(ProgramMixClockTest, TheTrimIsBoundedAndNeutralWithoutAPlayingDeckOrOnTheProgramDevice)
{
    {
        ClockRun silent{1.0};
        silent.feeding = false;
        silent.runFor(60.0);
        EXPECT_EQ(silent.largestTrim, 0.0) << "nothing plays";
    }
    {
        ClockRun stops{1.000139};
        stops.runFor(600.0);
        EXPECT_GT(stops.trim(), 50e-6) << "a deck plays off the mix's clock";
        stops.feeding = false;
        stops.runFor(2.0);
        EXPECT_FALSE(stops.queue().snapshot().isPrimed);
        EXPECT_EQ(stops.trim(), 0.0) << "the deck stopped";
    }
    {
        ClockRun monitored{1.000139};
        monitored.inlets.clockServo().setNeutral(true);
        monitored.runFor(600.0);
        EXPECT_EQ(monitored.largestTrim, 0.0) << "the mix plays on the program device";
    }
    {
        // Far beyond any clock: the trim stops at its bound, never past it.
        ClockRun runaway{1.01};
        runaway.runFor(120.0);
        EXPECT_EQ(runaway.largestTrim, ProgramClockServo::kMaximumTrim);
    }
}

// What the trim does to the sound: a tone read at a trimmed ratio comes out as the same tone,
// that much higher or lower, without added noise, however the ratio changes from one call to the
// next; and an untrimmed read passes every sample as it is.
TEST(ProgramMixClockTest, TheResamplerShiftsATonesPitchByItsRatioAndNothingElse)
{
    constexpr double kFrequency = 1000.0;
    for (const double ratio : {1.0, 1.0004, 0.9996, 1.000139}) {
        TrimmedRateResampler resampler;
        long long pulled = 0;
        const auto pull = [&](float* interleaved, int frames) {
            for (int frame = 0; frame < frames; ++frame, ++pulled) {
                interleaved[2 * frame] = sineSample(kFrequency, 0.5, pulled);
                interleaved[2 * frame + 1] = -sineSample(kFrequency, 0.5, pulled);
            }
        };
        std::vector<float> out(2 * 44100);
        // Calls of uneven lengths, untrimmed at first, then the ratio nudged around its value at each.
        double position = 0.0;
        float largestError = 0.0f;
        for (int at = 0, call = 0; at < 44100; ++call) {
            const int frames = std::min(44100 - at, 97 + 61 * (call % 7));
            const double callRatio = ratio == 1.0 || call < 4 ? 1.0 : ratio + 1e-5 * ((call % 3) - 1);
            resampler.process(out.data() + 2 * at, frames, callRatio, pull);
            for (int frame = at; frame < at + frames; ++frame, position += callRatio) {
                const float expected = float(0.5 * std::sin(2.0 * std::numbers::pi * kFrequency * position / kMixRate));
                if (frame >= 64) {
                    largestError = std::max(largestError, std::abs(out[2 * std::size_t(frame)] - expected));
                }
                ASSERT_EQ(out[2 * std::size_t(frame) + 1], -out[2 * std::size_t(frame)]) << ratio;
                if (ratio == 1.0) {
                    ASSERT_EQ(out[2 * std::size_t(frame)], sineSample(kFrequency, 0.5, frame)) << "frame " << frame;
                }
            }
            at += frames;
        }
        EXPECT_LT(largestError, 0.5f * 1e-3f) << ratio << ": below -66 dB of the tone";
    }
}

} // namespace
} // namespace kestovane::test
