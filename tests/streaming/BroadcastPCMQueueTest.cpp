/*
 * Pins down the queue's output sample by sample and its state after each step. A table of edge
 * cases each drives a new queue, a long seeded run compares it with the locked reference, and the
 * remaining tests feed it through a mix graph, a converter pool and the count of missing frames.
 * The expected audio is numbered by channel and source frame, so a check shows which frame was
 * played and not just that something was. A test has to bring the fill to the settings' minimum
 * before a render plays, which is why many first writes are exactly that long or longer.
 */
#include "streaming/BroadcastPCMQueue.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/BroadcastPCMConverterPool.h"
#include "playout/ProgramAudioBuffer.h"

#include "BroadcastPCMQueueReference.h"
#include "PcmTestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestovane {
namespace {

using test::numberedBuffer;
using test::numberedSample;
using Queue = BroadcastPCMQueue;
using Settings = Queue::FillSettings;

// A queue with a short cushion (the microphone's fill before the sources rose to half a second),
// whose minimum a case reaches with a few frames.
constexpr Settings kShortCushion{2048, 11025, 44100};

// Two planar output channels of one render.
struct Output {
    // Filled with 99 rather than 0, so that a frame the render fails to write can't pass for
    // silence.
    explicit Output(int frames)
        : left(std::size_t(frames), 99.0f), right(std::size_t(frames), 99.0f)
    {
    }
    std::vector<float> left;
    std::vector<float> right;

    int renderFrom(Queue& queue)
    {
        Queue::OutputBuffer buffers[2] = {{left.data(), 1, 0}, {right.data(), 1, 0}};
        return queue.render(int(left.size()), buffers);
    }
};

// What a crossfade must give with `remaining` ramp frames left: at 256 the held sample itself, at
// 128 halfway, at 1 nearly all of the new sample. It does the same operations in the same order as
// the reference's render, because the cases compare floats for exact equality.
float crossfaded(float held, float sample, int remaining)
{
    return held + (1.0f - float(remaining) / 256.0f) * (sample - held);
}

struct QueueCase {
    std::string name;
    Settings settings;
    std::function<void(Queue&)> run;
};

class BroadcastPCMQueueEdgeTest : public ::testing::TestWithParam<QueueCase> {};

TEST_P(BroadcastPCMQueueEdgeTest, holdsForEachCase)
{
    Queue queue(GetParam().settings);
    GetParam().run(queue);
}

// The deck cases rest on these numbers: 22,049 frames are too few to play and 22,050 are enough, a
// fill of 132,300 stays whole, and anything trimmed goes in steps of 2,048.
const QueueCase kQueueCases[] = {
    {"freshQueueIsSilentUntilMinimumThenPlaysOldestFrameWithoutCrossfade", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 22049));
         Output silent(512);
         EXPECT_EQ(silent.renderFrom(queue), 0);
         EXPECT_EQ(silent.left, std::vector<float>(512, 0.0f));
         // A silent render must not consume anything, or the first frames would be missing once
         // playback starts.
         EXPECT_EQ(queue.snapshot().readPosition, 0);
         EXPECT_FALSE(queue.snapshot().isPrimed);
         // One more frame brings the fill to exactly the minimum, which already counts as enough.
         queue.write(*numberedBuffer(22049, 1));
         Output played(512);
         EXPECT_EQ(played.renderFrom(queue), 0);
         for (int k = 0; k < 512; ++k) {
             ASSERT_EQ(played.left[k], numberedSample(0, k)) << k;
             ASSERT_EQ(played.right[k], numberedSample(1, k)) << k;
         }
         EXPECT_TRUE(queue.snapshot().isPrimed);
         EXPECT_EQ(queue.snapshot().readPosition, 512);
     }},
    {"zeroFrameWriteChangesNothing", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 100));
         const auto before = queue.snapshot();
         queue.write(*numberedBuffer(0, 0));
         EXPECT_EQ(queue.snapshot().writePosition, before.writePosition);
         EXPECT_EQ(queue.snapshot().readPosition, before.readPosition);
     }},
    {"longWriteKeepsNewestFramesThenTrimsOneStep", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 600000));
         const auto state = queue.snapshot();
         // The ring holds at most its capacity less one, 524,287 frames, so the first 75,713 of
         // the 600,000 never enter it. The trim then takes 2,048 more from the old end.
         EXPECT_EQ(state.writePosition, 524287);
         EXPECT_EQ(state.readPosition, 2048);
         EXPECT_EQ(state.bufferedFrames, 524287 - 2048);
         EXPECT_EQ(state.refillRampRemaining, 256);
         // Primed without any render so far: the trim itself sets this from the fill it leaves.
         EXPECT_TRUE(state.isPrimed);
         // The oldest frame left is source frame 600,000 - 524,287 + 2,048, crossfaded in from 0.
         Output out(300);
         out.renderFrom(queue);
         for (int k = 0; k < 300; ++k) {
             const float sample = numberedSample(0, 600000 - 524287 + 2048 + k);
             ASSERT_EQ(out.left[k], k < 256 ? crossfaded(0.0f, sample, 256 - k) : sample) << k;
         }
     }},
    {"deckQueueOverMaximumDropsOneStepAndArmsCrossfade", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 133000));
         EXPECT_EQ(queue.snapshot().bufferedFrames, 130952);
         EXPECT_EQ(queue.snapshot().readPosition, 2048);
         EXPECT_EQ(queue.snapshot().refillRampRemaining, 256);
     }},
    {"deckQueueAtMaximumDropsNothing", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 132300));
         EXPECT_EQ(queue.snapshot().bufferedFrames, 132300);
         EXPECT_EQ(queue.snapshot().refillRampRemaining, 0);
         // Neither a render nor a trim has happened yet, and only those prime the queue, however
         // full it is.
         EXPECT_FALSE(queue.snapshot().isPrimed);
     }},
    {"shortCushionQueueTrimsItsOwnStep", kShortCushion, [](Queue& queue) {
         queue.write(*numberedBuffer(0, 50000));
         // The target of 11,025 gives a step of an eighth, 1,378 after integer division, in place
         // of the deck's 2,048.
         EXPECT_EQ(queue.snapshot().bufferedFrames, 50000 - 1378);
     }},
    {"microphoneQueueKeepsABurstUpToItsMaximumAndTrimsBeyond", Settings::microphone(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 132300));
         EXPECT_EQ(queue.snapshot().bufferedFrames, 132300);
         queue.write(*numberedBuffer(132300, 1000));
         EXPECT_EQ(queue.snapshot().bufferedFrames, 133300 - 2048);
     }},
    {"monoFeedsBothChannels", kShortCushion, [](Queue& queue) {
         const PcmFormat mono{44100.0, 1, PcmSampleType::float32, false};
         // The 2,048 frames equal the minimum, so the render below plays at once, and with nothing
         // trimmed there is no crossfade to allow for.
         queue.write(*test::makeBuffer(2048, [](int, int frame) { return numberedSample(0, frame); }, mono));
         Output out(2048);
         out.renderFrom(queue);
         for (int k = 0; k < 2048; ++k) {
             ASSERT_EQ(out.left[k], numberedSample(0, k));
             ASSERT_EQ(out.right[k], numberedSample(0, k));
         }
     }},
    {"sixChannelsContributeTheirFirstTwo", kShortCushion, [](Queue& queue) {
         const PcmFormat six{44100.0, 6, PcmSampleType::float32, false};
         // Each channel is offset by its own number, so a sample taken from the wrong channel
         // would be off by at least 1.
         queue.write(*test::makeBuffer(2048, [](int channel, int frame) { return float(channel) + numberedSample(0, frame); }, six));
         Output out(2048);
         out.renderFrom(queue);
         for (int k = 0; k < 2048; ++k) {
             ASSERT_EQ(out.left[k], numberedSample(0, k));
             ASSERT_EQ(out.right[k], 1.0f + numberedSample(0, k));
         }
     }},
    {"sixteenBitBufferAddsSilenceOfItsLength", kShortCushion, [](Queue& queue) {
         // Audio that was in the ring before the reset must not show through.
         queue.write(*numberedBuffer(0, 4096));
         queue.reset();
         auto integers = PcmBuffer::make({44100.0, 2, PcmSampleType::int16, false}, 4096);
         integers->setFrameLength(4096);
         queue.write(*integers);
         // The integer samples are not converted, yet their length counts, so the timeline keeps
         // its place while the audio is silent.
         EXPECT_EQ(queue.snapshot().bufferedFrames, 4096);
         Output out(4096);
         out.renderFrom(queue);
         EXPECT_EQ(out.left, std::vector<float>(4096, 0.0f));
         EXPECT_EQ(out.right, std::vector<float>(4096, 0.0f));
     }},
    {"resetWithAudioOnSeveralPagesThenPlaysOnlyTheNewFramesInOrder", kShortCushion, [](Queue& queue) {
         // Positions well into the ring with 20,000 frames still buffered over several pages.
         for (int round = 0; round < 2; ++round) {
             // The first round leaves 10,000 frames and the second raises that to 40,000, under
             // the maximum of 44,100, so nothing is trimmed. After the second render 20,000
             // remain, with the write position at 60,000.
             queue.write(*numberedBuffer(30000LL * round, 30000));
             Output played(20000);
             played.renderFrom(queue);
         }
         queue.reset();
         queue.write(*numberedBuffer(1000000, 9000));
         Output out(9000);
         // Takes exactly the 9,000 frames written, so one stale frame left by the reset would
         // shift the whole comparison.
         out.renderFrom(queue);
         for (int k = 0; k < 9000; ++k) {
             ASSERT_EQ(out.left[k], numberedSample(0, 1000000 + k)) << k;
             ASSERT_EQ(out.right[k], numberedSample(1, 1000000 + k)) << k;
         }
     }},
    {"overflowByHundredFramesCrossfadesFromLastSamplePlayed", Settings::deck(), [](Queue& queue) {
         queue.write(*numberedBuffer(0, 600000));
         Output first(512);
         first.renderFrom(queue);
         // Frame 511 lies past the 256-frame crossfade armed by the first trim, so this is a plain
         // source sample.
         const float held = first.left[511];
         const auto before = queue.snapshot();
         // The fill is 524,287 - 2,048 - 512 = 521,727, which leaves room for 2,560 frames; the
         // write below brings 2,660.
         const int free = Queue::kCapacity - 1 - before.bufferedFrames;
         queue.write(*numberedBuffer(600000, free + 100));
         const auto after = queue.snapshot();
         // 100 frames overflowed, then the full ring was trimmed by one step.
         EXPECT_EQ(after.readPosition, (before.readPosition + 100 + 2048) % Queue::kCapacity);
         EXPECT_EQ(after.bufferedFrames, Queue::kCapacity - 1 - 2048);
         EXPECT_EQ(after.refillRampRemaining, 256);
         // Counts the source frames gone before the next render: those the first write skipped,
         // its trim, the 512 played, the 100 overflowed and the second trim, which makes 80,421.
         const long long oldest = 600000 - 524287 + 2048 + 512 + 100 + 2048;
         Output next(512);
         next.renderFrom(queue);
         for (int k = 0; k < 512; ++k) {
             const float sample = numberedSample(0, oldest + k);
             ASSERT_EQ(next.left[k], k < 256 ? crossfaded(held, sample, 256 - k) : sample) << k;
         }
     }},
    {"underrunPlaysWhatThereIsThenFadesAndDisarmsPriming", kShortCushion, [](Queue& queue) {
         // The first render uses up 2,048 frames and leaves 100, so the second plays those and has
         // 412 to fill with the fade.
         queue.write(*numberedBuffer(0, 2048 + 100));
         Output primed(2048);
         primed.renderFrom(queue);
         Output out(512);
         EXPECT_EQ(out.renderFrom(queue), 0);
         const float last = numberedSample(0, 2147);
         for (int k = 0; k < 100; ++k) {
             ASSERT_EQ(out.left[k], numberedSample(0, 2048 + k));
         }
         for (int k = 0; k < 412; ++k) {
             ASSERT_EQ(out.left[100 + k], last * (1.0f - float(k + 1) / 512.0f)) << k;
         }
         // The block ends in mid-fade at about a fifth of the last sample, which is where the next
         // render has to pick up.
         EXPECT_EQ(out.left[511], last * (1.0f - 412.0f / 512.0f));
         EXPECT_FALSE(queue.snapshot().isPrimed);
         EXPECT_EQ(queue.snapshot().refillRampRemaining, 256);
         // The next render, short of the minimum, ends the fade (no step to silence) and stays armed.
         Output tail(512);
         tail.renderFrom(queue);
         for (int k = 0; k < 512; ++k) {
             // Of the fade's 512 frames 412 are spent, so 100 are left here, and the last of them
             // reaches exactly 0.
             ASSERT_EQ(tail.left[k], k < 100 ? last * std::max(0.0f, 1.0f - float(412 + k + 1) / 512.0f) : 0.0f) << k;
         }
         EXPECT_EQ(queue.snapshot().refillRampRemaining, 256);
     }},
    {"nullOutputBufferIsLeftUntouched", kShortCushion, [](Queue& queue) {
         queue.write(*numberedBuffer(0, 4096));
         std::vector<float> right(512, 99.0f);
         // The size of 7 is a marker: a skipped buffer must keep it, while the other channel still
         // plays and gets its real size.
         Queue::OutputBuffer buffers[2] = {{nullptr, 1, 7}, {right.data(), 1, 0}};
         EXPECT_EQ(queue.render(512, buffers), 0);
         EXPECT_EQ(buffers[0].byteSize, 7u);
         EXPECT_EQ(buffers[1].byteSize, 512u * 4);
         EXPECT_EQ(right[0], numberedSample(1, 0));
         EXPECT_EQ(queue.render(0, buffers), 0);
     }},
};

// GoogleTest builds each test's name from the case name, so names must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Queue, BroadcastPCMQueueEdgeTest, ::testing::ValuesIn(kQueueCases),
    [](const auto& info) { return info.param.name; });

// The lock-free queue against the plain locked form of the same arithmetic, over seeded random
// writes (short, long, mono, silent) and renders (short, long, with a missing channel).
TEST(BroadcastPCMQueueTest, matchesLockedReferenceOverRandomOperations)
{
    const Settings roomy{4096, 300000, 520000}; // lets the ring run full and overflow
    for (const Settings settings : {Settings::deck(), Settings::overlay(), kShortCushion, roomy}) {
        Queue queue(settings);
        test::BroadcastPCMQueueReference reference(settings);
        // Seeded afresh for each of the settings, so all of them see the same operations and a
        // failure comes back at the same operation number.
        std::mt19937 random(20260715);
        long long produced = 0;
        for (int operation = 0; operation < 34000; ++operation) {
            const int kind = int(random() % 10);
            if (kind < 4) {
                // Long writes make the fill climb: an operation brings about 2,450 frames on
                // average and renders about 575, more than one trim step per write can take back.
                // Lengths of 0 occur for both writes and renders.
                const int frames = kind == 0 ? int(random() % 40000) : int(random() % 3000);
                auto buffer = numberedBuffer(produced, frames);
                produced += frames;
                queue.write(*buffer);
                reference.write(*buffer);
            } else {
                const int frames = kind == 4 ? int(random() % 6000) : int(random() % 1100);
                // Without its buffer the left channel's last output goes stale, and both queues
                // must hold the same stale value for the next crossfade.
                const bool leftMissing = random() % 16 == 0;
                // The two spare samples keep the pointers valid for a render of 0 frames, and they
                // show a write past the end, since the whole vectors are compared.
                std::vector<float> mine(2 * std::size_t(frames) + 2, 7.0f);
                std::vector<float> theirs(mine);
                std::vector<Queue::OutputBuffer> mineBuffers{{leftMissing ? nullptr : mine.data(), 2, 0}, {mine.data() + 1, 2, 0}};
                std::vector<Queue::OutputBuffer> theirBuffers{
                    {leftMissing ? nullptr : theirs.data(), 2, 0}, {theirs.data() + 1, 2, 0}};
                ASSERT_EQ(queue.render(frames, mineBuffers), 0);
                reference.render(frames, theirBuffers);
                ASSERT_EQ(mine, theirs) << "operation " << operation;
                // Only the right buffer is there in every render.
                ASSERT_EQ(mineBuffers[1].byteSize, theirBuffers[1].byteSize);
            }
            // Comparing the state after each operation catches a difference where it arises,
            // before a later render makes it audible.
            const auto state = queue.snapshot();
            ASSERT_EQ(state.readPosition, reference.readPos) << "operation " << operation;
            ASSERT_EQ(state.writePosition, reference.writePos);
            ASSERT_EQ(state.isPrimed, reference.isPrimed);
            ASSERT_EQ(state.refillRampRemaining, reference.refillRampRemaining);
            ASSERT_EQ(queue.lastOutput(0), reference.lastOutput[0]);
            ASSERT_EQ(queue.lastOutput(1), reference.lastOutput[1]);
        }
    }
}

TEST(BroadcastPCMQueueTest, interleavedRenderFillsASourceNodeBlock)
{
    Queue queue(kShortCushion);
    queue.write(*numberedBuffer(0, 2048));
    std::vector<float> block(2 * 256);
    EXPECT_EQ(queue.renderInterleaved(block.data(), 256), 0);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(block[2 * k], numberedSample(0, k));
        ASSERT_EQ(block[2 * k + 1], numberedSample(1, k));
    }
}

// The queue as the source of a mix graph's node at the mix rate: the graph plays its frames.
TEST(BroadcastPCMQueueTest, sourceNodeOfAMixGraphPlaysTheQueue)
{
    // The graph's callback holds a reference to the queue, so the queue is declared first and
    // outlives the graph.
    Queue queue(kShortCushion);
    queue.write(*numberedBuffer(0, 4096));
    AudioGraph graph(44100);
    auto fill = [&queue](float* interleaved, int frames) { queue.renderInterleaved(interleaved, frames); };
    SourceNode* node = graph.addSourceNode(fill, 44100);
    ASSERT_TRUE(graph.connectNode(node));
    std::vector<float> block(2 * 512);
    graph.render(block.data(), 512);
    for (int k = 0; k < 512; ++k) {
        ASSERT_NEAR(block[2 * k], numberedSample(0, k), 1e-6) << k;
        ASSERT_NEAR(block[2 * k + 1], numberedSample(1, k), 1e-6) << k;
    }
    // The graph took exactly one block from the queue and read nothing ahead.
    EXPECT_EQ(queue.snapshot().readPosition, 512);
}

// The silence of a queue that ran dry is counted when the audio that ends it goes on from where
// its source was (the source played on and reached the queue late), from the frame it ran dry to
// the render that plays again; a source that stopped and started afresh, or a reset, leaves none.
TEST(BroadcastPCMQueueTest, silenceOfAQueueThatRanDryWhileItsSourcePlayedOnIsCounted)
{
    struct Case {
        const char* name;
        Queue::SourceRun refill;
        bool resetWhileDry;
        long long lacked;
    };
    // 30,000 frames play in 58 renders of 512 and 304 of the 59th: 208 missing frames, then ten
    // silent renders before the refill reaches the minimum.
    const Case cases[] = {
        {"sourcePlayedOn", Queue::SourceRun::continues, false, 208 + 10 * 512},
        {"sourceStartedAfresh", Queue::SourceRun::startsAfresh, false, 0},
        {"queueResetMeanwhile", Queue::SourceRun::continues, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue queue(Settings::deck());
        queue.write(*numberedBuffer(0, 30000));
        std::vector<float> block(2 * 512);
        for (int render = 0; render < 59 + 10; ++render) {
            queue.renderInterleaved(block.data(), 512);
        }
        if (c.resetWhileDry) {
            queue.reset();
        }
        // While the queue is dry the gap is still open; it counts only once audio that continues
        // the source plays again.
        EXPECT_EQ(queue.lackedFrames(), 0);
        // The refill is exactly the minimum, so the very next render plays and closes the gap.
        queue.write(*numberedBuffer(30000, Settings::deck().minimumBufferedFrames), c.refill);
        queue.renderInterleaved(block.data(), 512);
        // The last frame of the block is past the 256-frame crossfade, so it is the refill's own
        // audio and not a remnant of the ramp.
        EXPECT_NE(block[2 * 511], 0.0f) << "plays again";
        EXPECT_EQ(queue.lackedFrames(), c.lacked);
        // Playing on counts nothing more.
        queue.write(*numberedBuffer(52050, 4096), Queue::SourceRun::continues);
        queue.renderInterleaved(block.data(), 512);
        EXPECT_EQ(queue.lackedFrames(), c.lacked);
    }
}

// A program tap's block (interleaved, at the engine graph's 48 kHz) reaches a deck queue in the
// mix format.
TEST(BroadcastPCMQueueTest, programTapBlockIsConvertedAndQueued)
{
    std::vector<float> samples(2 * 1024);
    for (int k = 0; k < 1024; ++k) {
        samples[2 * k] = test::sineSample(440, 0.5, k, 48000);
        // The right channel is the left one negated, so the two channels carry different audio.
        samples[2 * k + 1] = -samples[2 * k];
    }
    ProgramAudioBuffer tapBlock(1024);
    tapBlock.fill(samples.data(), 1024, {48000, 2});
    BroadcastPCMConverterPool pool;
    Queue queue(Settings::deck());
    auto converted = pool.convertInterleaved(tapBlock.samples().data(), tapBlock.frameLength(), tapBlock.channelCount(),
        tapBlock.format().sampleRate);
    ASSERT_TRUE(converted);
    // The reference's write copies samples without looking at their rate, so audio has to be in
    // the mix format before it is queued.
    EXPECT_TRUE(audioFormatsMatch(converted->format(), PcmFormat::mix()));
    queue.write(*converted);
    EXPECT_EQ(queue.snapshot().bufferedFrames, converted->frameLength());
    // 1,024 frames at 48 kHz last as long as about 940 at 44.1 kHz; the margin of 40 leaves the
    // converter some freedom in how many frames it returns for one block.
    EXPECT_NEAR(converted->frameLength(), 1024 * 44100 / 48000, 40);
}

} // namespace
} // namespace kestovane
