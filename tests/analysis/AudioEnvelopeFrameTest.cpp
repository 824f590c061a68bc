// Envelope frames: about 45 ms of magnitude samples each, at least 16 samples, the last one shorter.

#include "analysis/AudioEnvelopeFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestovane {
namespace {

TEST(MakeEnvelopeFrames, cutsSamplesIntoFramesCentredOnTheirTime)
{
    std::vector<float> samples(1000, 0.5f);
    samples[0] = -1.0f;   // counts as 0
    samples[1] = std::nanf("");
    samples[2] = 0.8f;
    // 1000 samples over 1.45 s: frames of 31 samples (45 ms), the last one 8 samples long.
    const std::vector<AudioEnvelopeFrame> frames = makeEnvelopeFrames(samples, 10.0, 1.45);
    ASSERT_EQ(frames.size(), 33u);
    EXPECT_DOUBLE_EQ(frames.front().time, 10.0 + 15.5 / 1000.0 * 1.45);
    EXPECT_DOUBLE_EQ(frames.back().time, 10.0 + 1.45 * (992.0 + 1000.0) * 0.5 / 1000.0);
    EXPECT_FLOAT_EQ(frames.front().peak, 0.8f);
    EXPECT_NEAR(frames.front().rms, std::sqrt((28 * 0.25 + 0.64) / 31.0), 1e-6);
    EXPECT_FLOAT_EQ(frames.back().rms, 0.5f);

    // Whole-file samples, about 240 per second: the 16-sample minimum, about 67 ms.
    EXPECT_EQ(makeEnvelopeFrames(std::vector<float>(2400, 0.1f), 0.0, 10.0).size(), 150u);
}

TEST(MakeEnvelopeFrames, givesNothingWithoutSamplesOrDuration)
{
    EXPECT_TRUE(makeEnvelopeFrames({}, 0.0, 1.0).empty());
    EXPECT_TRUE(makeEnvelopeFrames(std::vector<float>(100, 0.5f), 0.0, 0.0).empty());
    EXPECT_TRUE(makeEnvelopeFrames(std::vector<float>(100, 0.5f), 0.0, -1.0).empty());
}

} // namespace
} // namespace kestovane
