/*
 * Checks the arithmetic of an automatic segue, meaning how long two items overlap, how loud the
 * outgoing one ends and what time remains after a leading trim, along with the soft clip that
 * applies gain to float samples. The segue tests build their input with the scan helper and
 * compare tables of worked results; the clip tests run on plain vectors. Infinite, NaN and
 * negative input appears beside ordinary values, because the functions must return usable numbers
 * for it too.
 */
#include "analysis/AutomaticSegue.h"
#include "analysis/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kestovane;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The length comes before the audible end, so scan(200, 198.5) has 1.5 s of trailing silence.
SilenceScanResult scan(double duration, double audioEnd, std::optional<double> fadeOutStart = std::nullopt)
{
    SilenceScanResult result;
    result.audioStartSeconds = 0.2;
    result.audioEndSeconds = audioEnd;
    result.duration = duration;
    result.fadeOutStartSeconds = fadeOutStart;
    return result;
}

} // namespace

TEST(AutomaticSegueTest, OverlapIsTrailingSilencePlusTheTailPartAtMostSevenSeconds)
{
    // The first row is 1.5 s of silence plus the minimum tail of 0.08. In the fifth there is no
    // silence and the tail from 198.5 to 200 counts in full. An infinite length gives 0, while a
    // NaN length only loses its silence and keeps the 0.08.
    const struct {
        SilenceScanResult outgoing;
        double expected;
    } cases[] = {
        {scan(200, 198.5), 1.58},
        {scan(200, 198.5, 197.7), 1.58}, // a fade tail below 1.2 s counts as 0.08
        {scan(200, 198.5, 190), 7.0},    // tail share 7.0, raw 8.5
        {scan(200, 198.5, 199), 1.58},   // a fade-out start after the audible end is no tail
        {scan(200, 200, 198.5), 1.5},
        {scan(180, 181), 0.08},          // negative trailing silence counts as 0
        {scan(infinity, 10), 0},
        {scan(notANumber, 10), 0.08},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(automaticOverlapSeconds(c.outgoing), c.expected, 1e-9) << c.outgoing.duration;
        // An incoming scan may be passed, but it must not change the overlap.
        EXPECT_EQ(automaticOverlapSeconds(c.outgoing, scan(5, 1, 0.5)), automaticOverlapSeconds(c.outgoing));
    }
}

TEST(AutomaticSegueTest, AutomaticSegueChoosesOverlapAndOutgoingEndVolumeByItemTypes)
{
    const std::optional<SilenceScanResult> incoming = scan(240, 239);
    // The first row adds 0.5 s of silence and a 3 s tail to 3.5; the same scan as outgoing imaging
    // stops at 3.0. Without an incoming scan the overlap stays 1.08, but the end volume is 1.0
    // instead of 0.86.
    const struct {
        const char* name;
        SilenceScanResult outgoing;
        std::optional<SilenceScanResult> incoming;
        bool outgoingImaging;
        bool incomingImaging;
        double overlap;
        double volumeEnd;
    } cases[] = {
        {"song to song with a fade tail", scan(180.5, 180, 177), incoming, false, false, 3.5, 0.72},
        {"imaging to song with a fade tail", scan(180.5, 180, 177), incoming, true, false, 3.0, 0.58},
        {"song to imaging, long tail", scan(200, 195, 185), incoming, false, true, 4.0, 0.92},
        {"short trailing silence", scan(180.05, 180), incoming, false, false, 0.13, 1.0},
        {"one second of silence", scan(181, 180), incoming, false, false, 1.08, 0.86},
        {"no incoming scan", scan(181, 180), std::nullopt, false, false, 1.08, 1.0},
        {"imaging without a tail", scan(5, 3), incoming, true, false, 0.08, 1.0},
    };
    for (const auto& c : cases) {
        const SegueSettings segue =
            makeAutomaticSegueSettings(c.outgoing, c.incoming, c.outgoingImaging, c.incomingImaging);
        EXPECT_NEAR(segue.overlapSeconds, c.overlap, 1e-9) << c.name;
        EXPECT_EQ(segue.trackAVolumeEnd, c.volumeEnd) << c.name;
        SegueSettings expected;
        // The overlap is copied because it was already checked with a tolerance; the exact
        // comparison then shows that the other settings keep their defaults.
        expected.overlapSeconds = segue.overlapSeconds;
        expected.trackAVolumeEnd = c.volumeEnd;
        EXPECT_EQ(segue, expected) << c.name;
    }
}

TEST(AutomaticSegueTest, TimeAfterLeadingTrim)
{
    // A trim point past the end gives 0, not a negative time, and a negative point trims nothing.
    // If either value is not finite, the result is 0.
    const struct {
        double time, point, expected;
    } cases[] = {{200, 190, 10}, {200, 250, 0}, {200, -1, 200}, {0, 5, 0}, {-3, 1, 0}, {infinity, 1, 0},
        {notANumber, 1, 0}, {200, infinity, 0}, {200, notANumber, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeAfterLeadingTrim(c.time, c.point), c.expected) << c.time << " " << c.point;
    }
}

TEST(AutomaticSegueTest, SoftClipAppliesTheGainAndBendsPeaksUnderTheCeiling)
{
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // 0.9 x 1.5 is 1.35, which bends to 0.996517, while 0.788 x 1.25 lands on the knee at 0.985
    // and is kept. A gain close to 1 skips the clip as well, so 2.0 stays above the ceiling.
    const struct {
        float gain;
        float in;
        float out;
    } cases[] = {
        {1.0004f, 0.5f, 0.5f},  // within 0.0005 of 1: untouched
        {1.0004f, 2.0f, 2.0f},
        {0.0f, 0.7f, 0.0f},
        {1.5f, 0.5f, 0.75f},
        {1.5f, 0.9f, 0.996517f},
        {1.5f, -0.9f, -0.996517f},
        {1.0f / 0.8f, 0.788f, 0.985f}, // exactly the knee after the gain stays
        {2.0f, nanf, 0.0f},
        {2.0f, 1e38f, 0.999f},
        {-1.0f, 0.5f, 0.5f}, // a negative gain changes nothing
        {nanf, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        std::vector<float> samples{c.in};
        applyGainWithSoftClip(std::span<float>(samples), 1, c.gain);
        EXPECT_NEAR(samples[0], c.out, 2e-6) << c.gain << " x " << c.in;
    }

    std::vector<float> sweep;
    for (float x = -4.0f; x <= 4.0f; x += 0.01f) {
        sweep.push_back(x);
    }
    const std::vector<float> original = sweep;
    applyGainWithSoftClip(std::span<float>(sweep), 1, 3.0f);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        EXPECT_LE(std::fabs(sweep[i]), 0.999f);
        // Bending may change the size of a sample but not its sign; an input of exactly 0 is
        // exempt.
        EXPECT_FALSE(original[i] != 0.0f && std::signbit(sweep[i]) != std::signbit(original[i]));
    }
}

TEST(AutomaticSegueTest, SoftClipProcessesEveryUsableBufferWholeAndNothingWithoutFrames)
{
    std::vector<float> left{0.2f, 0.4f, 0.6f};
    std::vector<float> right{0.1f, 0.3f};
    // Sizes are in bytes, and 3 is less than one float, so this buffer is passed over, as is the
    // null one despite its stated 16 bytes.
    float tooSmall = 0.5f;
    const FloatSampleBuffer buffers[] = {
        {left.data(), left.size() * sizeof(float)},
        {nullptr, 16},
        {&tooSmall, 3},
        {right.data(), right.size() * sizeof(float)},
    };
    applyGainWithSoftClip(buffers, 1, 0.5f); // one frame asked for, whole buffers processed
    EXPECT_EQ(left, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(right, (std::vector<float>{0.05f, 0.15f}));
    EXPECT_EQ(tooSmall, 0.5f);

    // With no frames nothing is touched; another pass would have halved 0.05 to 0.025.
    applyGainWithSoftClip(buffers, 0, 0.5f);
    EXPECT_EQ(right, (std::vector<float>{0.05f, 0.15f}));
}
