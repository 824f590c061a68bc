/*
 * Checks the path from a PCM buffer in some format to one in the mix format of 44100 Hz, two
 * channels, non-interleaved float. Plain copies handle float data and adjust only the channels and
 * the layout; the pool copies what already matches and sends the rest through a converter. The
 * pool keeps its converter between calls, so the tests count creations and compare a stream
 * converted in pieces with the same stream converted whole. Most buffers are filled from a
 * function of channel and frame, so a sample's value shows where it came from.
 */
#include "platform/audio/BroadcastPCMConverterPool.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/PcmFormat.h"

#include "PcmTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kestovane {
namespace {

// Spelled out rather than taken from PcmFormat::mix(), so that the test below can check mix()
// against it.
constexpr PcmFormat kMix{44100.0, 2, PcmSampleType::float32, false};

TEST(PcmFormatTest, cacheKeysAndMatching)
{
    struct Case {
        PcmFormat format;
        const char* key;
    };
    // A key is the rate to one decimal, the channel count, a number for the sample type, and "i"
    // or "ni" for interleaved or not.
    const Case cases[] = {
        {PcmFormat::mix(), "44100.0|2|1|ni"},
        {{48000.0, 1, PcmSampleType::int16, true}, "48000.0|1|3|i"},
        {{22050.0, 6, PcmSampleType::float64, false}, "22050.0|6|2|ni"},
        {{11025.5, 2, PcmSampleType::int32, true}, "11025.5|2|4|i"},
        {{8000.0, 2, PcmSampleType::other, false}, "8000.0|2|0|ni"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audioFormatCacheKey(c.format), c.key);
    }
    EXPECT_TRUE(audioFormatsMatch(PcmFormat::mix(), kMix));
    // Each format differs from the mix in a single field. The last is off by a millionth of a
    // hertz, so rates are compared without tolerance.
    for (PcmFormat other : {PcmFormat{48000.0, 2, PcmSampleType::float32, false}, PcmFormat{44100.0, 1, PcmSampleType::float32, false},
             PcmFormat{44100.0, 2, PcmSampleType::int16, false}, PcmFormat{44100.0, 2, PcmSampleType::float32, true},
             PcmFormat{44100.000001, 2, PcmSampleType::float32, false}}) {
        EXPECT_FALSE(audioFormatsMatch(other, kMix)) << audioFormatCacheKey(other);
    }
}

TEST(PcmBufferTest, copiesSpreadMonoDropExtraChannelsAndRefuseForeignBytes)
{
    const PcmFormat mono{44100.0, 1, PcmSampleType::float32, false};
    auto source = test::makeBuffer(100, [](int, int frame) { return float(frame); }, mono);
    auto copy = makePCMCopy(*source, kMix);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frameCapacity(), 100);
    EXPECT_EQ(copy->frameLength(), 100);
    // Mono is written to both sides, so the second channel holds the source's frame 99 as well.
    EXPECT_EQ(copy->floatChannelData()[1][99], 99.0f);

    const PcmFormat interleavedFour{44100.0, 4, PcmSampleType::float32, true};
    auto four = test::makeBuffer(10, [](int channel, int frame) { return float(10 * channel + frame); }, interleavedFour);
    auto stereo = makePCMCopy(*four, kMix);
    EXPECT_EQ(stereo->floatChannelData()[0][3], 3.0f);
    // 13 is 10 × channel 1 + frame 3: the interleaving is undone, and channels 2 and 3 are left
    // out.
    EXPECT_EQ(stereo->floatChannelData()[1][3], 13.0f);

    auto integers = PcmBuffer::make({44100.0, 2, PcmSampleType::int16, false}, 10);
    // Gives the buffer a length, so that the copy is refused for its sample type and not for being
    // empty.
    integers->setFrameLength(10);
    EXPECT_FALSE(makePCMCopy(*integers, kMix));
    EXPECT_FALSE(makePCMCopy(*PcmBuffer::make(kMix, 1), kMix)) << "an empty buffer makes no copy";

    auto destination = PcmBuffer::make(kMix, 4);
    EXPECT_FALSE(copyPCMData(*integers, *destination));
    // A refused copy leaves the destination's length as it was.
    EXPECT_EQ(destination->frameLength(), 0);
    auto longer = test::makeBuffer(8, [](int channel, int frame) { return float(channel * 100 + frame); });
    EXPECT_TRUE(copyPCMData(*longer, *destination));
    // Eight frames into room for four: the copy succeeds with the first four, and the length says
    // how many arrived.
    EXPECT_EQ(destination->frameLength(), 4);
    EXPECT_EQ(destination->floatChannelData()[1][3], 103.0f);
}

TEST(BroadcastPCMConverterPoolTest, bufferInTheMixFormatIsCopiedWithoutAConverter)
{
    BroadcastPCMConverterPool pool;
    auto source = test::makeBuffer(300, [](int channel, int frame) { return float(channel + frame); });
    auto converted = pool.convert(*source);
    ASSERT_TRUE(converted);
    EXPECT_NE(converted.get(), source.get());
    // The samples are in storage of their own, so the source's buffer can be refilled without
    // changing the result.
    EXPECT_NE(converted->floatChannelData()[0], source->floatChannelData()[0]);
    EXPECT_EQ(converted->frameLength(), 300);
    EXPECT_EQ(converted->floatChannelData()[1][299], 300.0f);
    EXPECT_EQ(pool.converterCreationCount(), 0);
}

TEST(BroadcastPCMConverterPoolTest, outputCapacityFollowsTheRateRatio)
{
    BroadcastPCMConverterPool pool;
    const PcmFormat at48k{48000.0, 2, PcmSampleType::float32, false};
    auto converted = pool.convert(*test::makeBuffer(1024, [](int, int f) { return test::sineSample(1000, 0.5, f, 48000); }, at48k));
    ASSERT_TRUE(converted);
    // 1024 × 44100 / 48000 = 940.8, whose whole part plus 64 gives 1004.
    EXPECT_EQ(converted->frameCapacity(), 1004);
    EXPECT_GT(converted->frameLength(), 0);

    const PcmFormat interleaved{44100.0, 2, PcmSampleType::float32, true};
    converted = pool.convert(*test::makeBuffer(100, [](int, int f) { return float(f) / 100.0f; }, interleaved));
    ASSERT_TRUE(converted);
    // By the same sum 100 frames would give 164, but the capacity is not allowed below 256.
    EXPECT_EQ(converted->frameCapacity(), 256);
    // The second buffer has the mix's rate and channels but is interleaved, which is enough to
    // need a converter.
    EXPECT_EQ(pool.converterCreationCount(), 2);
    EXPECT_EQ(BroadcastPCMConverterPool::outputCapacity(44100, 48000, 1024), 1004);
    EXPECT_EQ(BroadcastPCMConverterPool::outputCapacity(44100, 22050, 1024), 2112);
}

TEST(BroadcastPCMConverterPoolTest, formatWithoutConverterIsTriedOnceUntilAnotherFormatComes)
{
    BroadcastPCMConverterPool pool;
    const PcmFormat tooManyChannels{48000.0, 65, PcmSampleType::float32, false};
    auto unconvertible = test::makeBuffer(512, [](int, int) { return 0.25f; }, tooManyChannels);
    EXPECT_FALSE(pool.convert(*unconvertible));
    // A failed attempt counts as a creation, so the unchanged count after the second call shows
    // that the pool remembered the failure.
    EXPECT_EQ(pool.converterCreationCount(), 1);
    EXPECT_FALSE(pool.convert(*unconvertible));
    EXPECT_EQ(pool.converterCreationCount(), 1);

    const PcmFormat mono48k{48000.0, 1, PcmSampleType::float32, false};
    auto mono = pool.convert(*test::makeBuffer(1024, [](int, int) { return 0.5f; }, mono48k));
    ASSERT_TRUE(mono);
    EXPECT_EQ(pool.converterCreationCount(), 2);
    // Mono goes to both sides at its own level.
    const int middle = mono->frameLength() / 2;
    // Measured in the middle, away from the filter's settling at the edges.
    EXPECT_NEAR(mono->floatChannelData()[0][middle], 0.5f, 1e-3);
    EXPECT_EQ(mono->floatChannelData()[0][middle], mono->floatChannelData()[1][middle]);
}

// The converter keeps its state from buffer to buffer: a stream converted in pieces is the stream
// converted whole, without a seam where the pieces meet.
TEST(BroadcastPCMConverterPoolTest, streamConvertedInPiecesEqualsItConvertedWhole)
{
    constexpr int kFrames = 48000;
    const PcmFormat at48k{48000.0, 2, PcmSampleType::float32, false};
    auto sine = [](int channel, int frame) { return (channel ? -1.0f : 1.0f) * test::sineSample(1000, 0.5, frame, 48000); };

    BroadcastPCMConverterPool whole;
    auto all = whole.convert(*test::makeBuffer(kFrames, sine, at48k));
    ASSERT_TRUE(all);

    BroadcastPCMConverterPool pieces;
    std::vector<float> joined;
    // 48000 / 256 is 187.5, so there are 188 pieces and the last one runs 128 frames past the
    // whole stream. That is one reason why only the common length is compared.
    for (int start = 0; start < kFrames; start += 256) {
        auto piece = test::makeBuffer(256, [&](int channel, int frame) { return sine(channel, start + frame); }, at48k);
        auto converted = pieces.convert(*piece);
        ASSERT_TRUE(converted) << start;
        joined.insert(joined.end(), converted->floatChannelData()[0], converted->floatChannelData()[0] + converted->frameLength());
    }
    // A new converter for a later piece would lose the state carried over from the one before.
    EXPECT_EQ(pieces.converterCreationCount(), 1);
    const int common = std::min<int>(int(joined.size()), all->frameLength());
    // The full stream comes to 44100 frames, less what a converter still holds back. The minimum
    // keeps the loop from passing on a nearly empty result.
    ASSERT_GT(common, 43000);
    double largestDifference = 0.0;
    double largestStep = 0.0;
    for (int k = 0; k < common; ++k) {
        largestDifference = std::max(largestDifference, double(std::abs(joined[k] - all->floatChannelData()[0][k])));
        if (k > 0) {
            largestStep = std::max(largestStep, double(std::abs(joined[k] - joined[k - 1])));
        }
    }
    EXPECT_LT(largestDifference, 1e-4);
    // A 1 kHz sine of amplitude 0.5 moves at most 2π × 1000 × 0.5 / 44100 per frame (give or take
    // the filter's ripple): nothing jumps where two pieces meet.
    EXPECT_LT(largestStep, 2.0 * std::numbers::pi * 1000.0 * 0.5 / 44100.0 * 1.05);
}

TEST(BroadcastPCMConverterPoolTest, tapBlocksOfInterleavedSamplesConvert)
{
    BroadcastPCMConverterPool pool;
    std::vector<float> block(2 * 480);
    for (int k = 0; k < 480; ++k) {
        block[2 * k] = test::sineSample(440, 0.5, k, 48000);
        // A constant on the right and a sine on the left: swapped or mixed channels would show in
        // the check of the right channel below.
        block[2 * k + 1] = 0.25f;
    }
    auto converted = pool.convertInterleaved(block.data(), 480, 2, 48000.0);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(audioFormatsMatch(converted->format(), kMix));
    // 480 × 44100 / 48000 = 441, plus 64 makes 505.
    EXPECT_EQ(converted->frameCapacity(), BroadcastPCMConverterPool::outputCapacity(44100, 48000, 480));
    EXPECT_NEAR(converted->floatChannelData()[1][converted->frameLength() - 1], 0.25f, 1e-3);
    // No frames give no buffer, as opposed to an empty one.
    EXPECT_FALSE(pool.convertInterleaved(block.data(), 0, 2, 48000.0));
}

} // namespace
} // namespace kestovane
