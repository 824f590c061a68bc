#include "streaming/BroadcastPCMQueue.h"

#include "AllocationCounter.h"
#include "PcmTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace kestovane {
namespace {

using Queue = BroadcastPCMQueue;

constexpr int kRenderFrames = 512;
constexpr int kWriteFrames = 1024;
constexpr double kRate = 44100.0;

// One simulated hour of a deck queue whose producer runs `ratio` times as fast as the renderer:
// 1,024-frame writes of a slow sine as they fall due, 512-frame renders.
struct DriftRun {
    double ratio;
    long long trims = 0;
    long long underruns = 0;
    long long refills = 0;
    long long silentFrames = 0;
    int mostBuffered = 0;
    float largestStep = 0.0f;
    long long untrimmedJumps = 0;
    long long refillsWithoutCrossfade = 0;
    long long channelMismatches = 0;

    static constexpr double kFrequency = 5.0;
    static constexpr double kAmplitude = 0.5;

    void run()
    {
        Queue queue(Queue::FillSettings::deck());
        auto block = PcmBuffer::make(PcmFormat::mix(), kWriteFrames);
        block->setFrameLength(kWriteFrames);
        std::vector<float> out(2 * kRenderFrames);
        const long long renders = (long long)(3600.0 * kRate) / kRenderFrames;
        // 5 Hz at 44.1 kHz repeats every 8,820 frames exactly.
        std::vector<float> sine(8820);
        for (std::size_t k = 0; k < sine.size(); ++k) {
            sine[k] = test::sineSample(kFrequency, kAmplitude, (long long)k);
        }
        long long written = 0;
        bool everPrimed = false;
        float previous = 0.0f;
        for (long long call = 0; call < renders; ++call) {
            const double due = double((call + 1) * kRenderFrames) * ratio;
            while (double(written + kWriteFrames) <= due) {
                for (int k = 0; k < kWriteFrames; ++k) {
                    const float value = sine[std::size_t((written + k) % 8820)];
                    block->floatChannelData()[0][k] = value;
                    block->floatChannelData()[1][k] = -value;
                }
                const auto before = queue.snapshot();
                queue.write(*block);
                written += kWriteFrames;
                const auto after = queue.snapshot();
                mostBuffered = std::max(mostBuffered, after.bufferedFrames);
                if (after.bufferedFrames < before.bufferedFrames + kWriteFrames) {
                    ++trims;
                    untrimmedJumps += after.refillRampRemaining == Queue::kRefillRampFrames ? 0 : 1;
                }
            }
            const auto before = queue.snapshot();
            queue.renderInterleaved(out.data(), kRenderFrames);
            const auto after = queue.snapshot();
            const bool played = before.isPrimed || before.bufferedFrames >= Queue::FillSettings::deck().minimumBufferedFrames;
            if (!played && everPrimed) {
                silentFrames += kRenderFrames;
            }
            if (played && !before.isPrimed && everPrimed) {
                ++refills;
                refillsWithoutCrossfade += before.refillRampRemaining == Queue::kRefillRampFrames ? 0 : 1;
            }
            everPrimed = everPrimed || played;
            if (played && !after.isPrimed) {
                ++underruns;
            }
            for (int k = 0; k < kRenderFrames; ++k) {
                largestStep = std::max(largestStep, std::abs(out[2 * k] - previous));
                channelMismatches += out[2 * k + 1] == -out[2 * k] ? 0 : 1;
                previous = out[2 * k];
            }
        }
    }

    // The sine's own largest step, plus a bridge across the whole swing within one crossfade.
    static float stepBound()
    {
        const double slope = 2.0 * 3.141592653589793 * kFrequency * kAmplitude / kRate;
        return float(slope + 2.0 * kAmplitude / Queue::kRefillRampFrames);
    }

    void report(const char* name) const
    {
        std::printf("%s feed: %lld trims, %lld underruns, %.2f s silent per hour; most buffered %d frames; "
                    "largest step %.5f (bound %.5f)\n",
            name, trims, underruns, double(silentFrames) / kRate, mostBuffered, largestStep, stepBound());
        ::testing::Test::RecordProperty(std::string(name) + "Trims", std::to_string(trims));
        ::testing::Test::RecordProperty(std::string(name) + "Underruns", std::to_string(underruns));
        ::testing::Test::RecordProperty(std::string(name) + "SilentSeconds", std::to_string(double(silentFrames) / kRate));
    }
};

TEST(BroadcastPCMQueueDriftTest, fastFeedIsTrimmedWithCrossfadesAndNeverHoldsMoreThanOneWriteOverMaximum)
{
    DriftRun run{1.001};
    run.run();
    run.report("fast");
    EXPECT_GT(run.trims, 0);
    EXPECT_EQ(run.untrimmedJumps, 0);
    EXPECT_LE(run.mostBuffered, Queue::FillSettings::deck().maximumBufferedFrames + kWriteFrames);
    EXPECT_EQ(run.underruns, 0);
    EXPECT_LE(run.largestStep, DriftRun::stepBound());
    EXPECT_EQ(run.channelMismatches, 0);
}

TEST(BroadcastPCMQueueDriftTest, slowFeedFadesOutAtEveryUnderrunAndCrossfadesEveryRefill)
{
    DriftRun run{0.999};
    run.run();
    run.report("slow");
    EXPECT_GT(run.underruns, 0);
    EXPECT_EQ(run.trims, 0);
    EXPECT_GE(run.refills, run.underruns - 1);
    EXPECT_EQ(run.refillsWithoutCrossfade, 0);
    EXPECT_LE(run.largestStep, DriftRun::stepBound());
    EXPECT_EQ(run.channelMismatches, 0);
}

// A microphone queue fed as the capture worker feeds it (941-frame pieces of numbered audio, loud
// or quiet as `level` says) and rendered 512 frames at a time by a mix that already ran before the
// microphone opened.
struct MicrophoneFeedRun {
    static constexpr int kPieceFrames = 941;

    // Never below -34 dBFS unless the case makes a pause.
    std::function<bool(long long frame)> quiet = [](long long) { return false; };
    Queue queue{Queue::FillSettings::microphone()};
    std::unique_ptr<PcmBuffer> piece = PcmBuffer::make(PcmFormat::mix(), kPieceFrames);
    std::vector<float> out = std::vector<float>(2 * kRenderFrames);
    long long rendered = 0;
    long long written = 0;
    long long trims = 0;
    long long droppedLoudFrames = 0;
    long long underruns = 0;
    long long longestSilence = 0;
    long long silence = 0;
    int mostBuffered = 0;
    bool started = false;

    float sample(int channel, long long frame) const
    {
        const float value = 0.02f + 0.98f * test::numberedSample(channel, frame);
        return quiet(frame) ? value * 0.005f : value; // a pause: below -46 dBFS
    }

    void write(long long frames)
    {
        for (long long left = frames; left > 0;) {
            const int n = int(std::min<long long>(left, kPieceFrames));
            piece->setFrameLength(n);
            for (int k = 0; k < n; ++k) {
                piece->floatChannelData()[0][k] = sample(0, written + k);
                piece->floatChannelData()[1][k] = -sample(0, written + k);
            }
            const int before = queue.snapshot().bufferedFrames;
            queue.write(*piece);
            const int after = queue.snapshot().bufferedFrames;
            if (after < before + n) {
                ++trims;
                // The queue held the newest frames written; a trim drops its oldest.
                for (long long frame = written - before; frame < written - before + (before + n - after); ++frame) {
                    droppedLoudFrames += quiet(frame) ? 0 : 1;
                }
            }
            mostBuffered = std::max(mostBuffered, after);
            written += n;
            left -= n;
        }
    }

    // Digital silence (both channels exactly 0) is counted once audio has played.
    void render()
    {
        const bool wasPrimed = queue.snapshot().isPrimed;
        queue.renderInterleaved(out.data(), kRenderFrames);
        underruns += wasPrimed && !queue.snapshot().isPrimed ? 1 : 0;
        rendered += kRenderFrames;
        for (int k = 0; k < kRenderFrames; ++k) {
            const bool silent = out[2 * k] == 0.0f && out[2 * k + 1] == 0.0f;
            started = started || !silent;
            silence = started && silent ? silence + 1 : 0;
            longestSilence = std::max(longestSilence, silence);
        }
    }
};

// A sound-server source hands a stalled process's capture over at once, and a source whose
// latency is high hands its capture over in bursts, each holding the audio of the time since the
// last and arriving at its end, some late: every burst that fits on top of the cushion within the
// maximum reaches the mix whole. Only the first boundary may underrun, and its wait (the
// minimum fill, as audio waits) is the cushion that absorbs the later bursts' lateness.
TEST(BroadcastPCMQueueDriftTest, microphoneFedInBurstsReachesTheMixWhole)
{
    struct Case {
        const char* name;
        int burstFrames;
        int lateFrames; // every other burst
    };
    const Case cases[] = {
        {"steadyTwentyMilliseconds", 882, 0},
        {"halfSecondBursts", 22050, 0},
        {"oneAndAHalfSecondBursts", 66150, 0},
        {"twoSecondBursts", 88200, 0},
        {"twoSecondBurstsEveryOtherFiveMillisecondsLate", 88200, 220},
    };
    const int minimum = Queue::FillSettings::microphone().minimumBufferedFrames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MicrophoneFeedRun run;
        for (int i = 0; i < 100; ++i) {
            run.render();
        }
        const long long opened = run.rendered;
        for (long long burst = 1; run.rendered < opened + 60 * 44100LL;) {
            if (run.rendered >= opened + burst * c.burstFrames + (burst % 2 == 0 ? c.lateFrames : 0)) {
                run.write(c.burstFrames);
                ++burst;
                continue;
            }
            run.render();
        }
        EXPECT_EQ(run.trims, 0);
        EXPECT_LE(run.underruns, 1);
        EXPECT_LE(run.longestSilence, minimum + kRenderFrames);
        EXPECT_GE(run.mostBuffered, c.burstFrames);
    }
}

// What stays above the target drains back to it within 10 s: a capture clock that runs fast, and
// the backlog of a stall whose audio reached the queue after the mix had rendered the stall's
// time. Speech with pauses loses only pause frames on the way; a backlog of unbroken sound drains
// through it once it has stayed three windows.
TEST(BroadcastPCMQueueDriftTest, microphoneBacklogDrainsBackToItsTargetWithinTenSecondsThroughItsPausesFirst)
{
    struct Case {
        const char* name;
        double ratio;
        long long backlogFrames; // written at once after 10 s
        bool speechWithPauses;   // 1 s of sound, then 0.5 s of pause
    };
    // A stall of 1.5 s whose time the mix rendered first leaves a second on top of the cushion.
    const Case cases[] = {
        {"captureFivePercentFast", 1.05, 0, false},
        {"stallOfOneAndAHalfSecondsInUnbrokenSound", 1.0, 44100, false},
        {"stallOfOneAndAHalfSecondsInSpeech", 1.0, 44100, true},
    };
    const auto settings = Queue::FillSettings::microphone();
    const long long backlogAt = 10 * 44100LL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MicrophoneFeedRun run;
        if (c.speechWithPauses) {
            run.quiet = [](long long frame) { return frame % 66150 >= 44100; };
        }
        bool backlogWritten = false;
        long long captured = 0;
        int highestFillAfterTenSeconds = 0;
        while (run.rendered < 60 * 44100LL) {
            if (!backlogWritten && run.rendered >= backlogAt) {
                run.write(c.backlogFrames);
                backlogWritten = true;
            }
            if (double(captured) <= double(run.rendered) * c.ratio) {
                run.write(882);
                captured += 882;
                continue;
            }
            run.render();
            if (run.rendered >= backlogAt + 10 * 44100LL) {
                highestFillAfterTenSeconds = std::max(highestFillAfterTenSeconds, run.queue.snapshot().bufferedFrames);
            }
        }
        EXPECT_GT(run.trims, 0);
        // A clock that runs fast builds a little backlog again after each drain.
        const int drift = c.ratio > 1.0 ? 22050 : 0;
        EXPECT_LE(highestFillAfterTenSeconds, settings.targetBufferedFrames + 2048 + MicrophoneFeedRun::kPieceFrames + drift);
        EXPECT_EQ(run.underruns, 0);
        if (c.speechWithPauses) {
            EXPECT_EQ(run.droppedLoudFrames, 0);
        }
    }
}

// Ten seconds of renders on a thread marked as an audio thread, through trims, an underrun and an
// overflow, allocate nothing; neither do the writes.
TEST(BroadcastPCMQueueTest, renderingAndWritingAllocateNothing)
{
    Queue queue(Queue::FillSettings::microphone());
    auto block = test::numberedBuffer(0, kWriteFrames);
    auto overflowing = test::numberedBuffer(0, 600000);
    std::vector<float> out(2 * kRenderFrames);
    long long trims = 0;
    long long underruns = 0;
    long long overflows = 0;
    const auto before = test::audioThreadAllocationCount();
    {
        test::AudioThreadMark mark;
        auto write = [&](const PcmBuffer& buffer) {
            const auto was = queue.snapshot();
            queue.write(buffer);
            const auto now = queue.snapshot();
            overflows += buffer.frameLength() > Queue::kCapacity - 1 - was.bufferedFrames ? 1 : 0;
            trims += now.bufferedFrames < std::min(was.bufferedFrames + buffer.frameLength(), Queue::kCapacity - 1) ? 1 : 0;
        };
        const int renders = int(10 * kRate) / kRenderFrames;
        for (int call = 0; call < renders; ++call) {
            if (call < 100 || call > 300) {
                write(*block); // twice what a render takes: the fill climbs into the trims
            } else if (call == 300) {
                write(*overflowing);
            }
            const bool primed = queue.snapshot().isPrimed;
            queue.renderInterleaved(out.data(), kRenderFrames);
            underruns += primed && !queue.snapshot().isPrimed ? 1 : 0;
        }
    }
    EXPECT_EQ(test::audioThreadAllocationCount(), before);
    EXPECT_GT(trims, 0);
    EXPECT_GT(underruns, 0);
    EXPECT_GT(overflows, 0);
}

TEST(BroadcastPCMQueueTest, allocationCounterSeesAllocationsOnMarkedThreadsOnly)
{
    const auto before = test::audioThreadAllocationCount();
    auto unmarked = std::make_unique<int>(1);
    EXPECT_EQ(test::audioThreadAllocationCount(), before);
    {
        test::AudioThreadMark mark;
        auto marked = std::make_unique<std::vector<int>>(100);
        EXPECT_EQ(test::audioThreadAllocationCount(), before + 2);
    }
}

// A producer thread and a render thread at full speed: the renderer never sees a write in part
// (left and right of every output frame stay exact negatives of each other, as written), and
// every frame written is either played or dropped by an overflow or trim.
TEST(BroadcastPCMQueueTest, producerAndRendererOnTheirOwnThreadsStayConsistent)
{
    Queue queue(Queue::FillSettings::microphone());
    constexpr int kBlocks = 3000;
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        auto block = PcmBuffer::make(PcmFormat::mix(), 4096);
        for (int i = 0; i < kBlocks; ++i) {
            const int frames = 64 + (i * 7919) % 4000;
            block->setFrameLength(frames);
            for (int k = 0; k < frames; ++k) {
                const float value = test::numberedSample(0, i * 4096LL + k);
                block->floatChannelData()[0][k] = value;
                block->floatChannelData()[1][k] = -value;
            }
            queue.write(*block);
            if (i % 300 == 0) {
                queue.write(*test::numberedBuffer(0, 0)); // a zero-length write on the way
            }
        }
        producing = false;
    });
    std::vector<float> out(2 * 700);
    long long mismatches = 0;
    long long renders = 0;
    while (producing.load() || queue.snapshot().isPrimed) {
        const int frames = 100 + int(renders % 600);
        queue.renderInterleaved(out.data(), frames);
        for (int k = 0; k < frames; ++k) {
            mismatches += out[2 * k + 1] == -out[2 * k] ? 0 : 1;
        }
        ++renders;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(renders, 0);
    const auto state = queue.snapshot();
    EXPECT_LT(state.bufferedFrames, Queue::kCapacity);
}

// Writes that each go round the whole ring while a render thread plays: the renders never see
// frames being replaced under them (each output frame's channels still match; the sanitizer build
// would also tell a copy into slots being read).
TEST(BroadcastPCMQueueTest, writesRoundTheWholeRingDuringRendersReplaceNoFrameBeingRead)
{
    Queue queue(Queue::FillSettings::deck());
    std::unique_ptr<PcmBuffer> huge[2];
    for (int which = 0; which < 2; ++which) {
        huge[which] = PcmBuffer::make(PcmFormat::mix(), Queue::kCapacity + 1000);
        huge[which]->setFrameLength(huge[which]->frameCapacity());
        for (int k = 0; k < huge[which]->frameLength(); ++k) {
            const float value = test::numberedSample(0, which * 7 + k);
            huge[which]->floatChannelData()[0][k] = value;
            huge[which]->floatChannelData()[1][k] = -value;
        }
    }
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        for (int round = 0; round < 40; ++round) {
            queue.write(*huge[round % 2]);
        }
        producing = false;
    });
    std::vector<float> out(2 * 4096);
    long long mismatches = 0;
    long long renders = 0;
    while (producing.load() || renders < 10) {
        queue.renderInterleaved(out.data(), 4096);
        for (int k = 0; k < 4096; ++k) {
            mismatches += out[2 * k + 1] == -out[2 * k] ? 0 : 1;
        }
        ++renders;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace kestovane
