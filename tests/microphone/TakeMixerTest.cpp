#include "PcmTestSignals.h"

#include "microphone/TakeMixer.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace kestovane::test {
namespace {

std::vector<float> takeAll(TakeMixer& mixer, bool everything = false)
{
    mixer.take(everything);
    const std::span<const float> taken = mixer.taken();
    std::vector<float> frames(taken.begin(), taken.end());
    mixer.release();
    return frames;
}

TEST(TakeMixerTest, AMicrophoneComingBackWithinFramesAlreadyTakenAddsNothing)
{
    TakeMixer mixer;
    mixer.add(*makeBuffer(1000, [](int, int) { return 0.5f; }), CaptureMicrophone::main, 1.0);
    ASSERT_EQ(takeAll(mixer).size(), 2000u);

    // The second microphone starts 0.001 s in: its 100 frames lie wholly before frame 1000.
    mixer.add(*makeBuffer(100, [](int, int) { return 0.25f; }), CaptureMicrophone::second, 1.001);
    mixer.add(*makeBuffer(200, [](int, int) { return 0.5f; }), CaptureMicrophone::main, 1.0 + 1000.0 / 44100);
    const std::vector<float> out = takeAll(mixer, true);
    ASSERT_EQ(out.size(), 400u);
    EXPECT_FLOAT_EQ(out.front(), 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

// Where both microphones spoke their samples are summed, whichever came first; where one spoke
// alone its samples stand as they are, a negative zero reading +0 as it would summed onto silence.
TEST(TakeMixerTest, OverlappingMicrophonesSumAndALoneOneIsCopied)
{
    TakeMixer mixer;
    mixer.add(*makeBuffer(1000, [](int c, int) { return c == 0 ? 0.5f : -0.0f; }), CaptureMicrophone::main, 1.0);
    // The second one from frame 500 to 1500, waited for before frames 500 on are ready.
    mixer.add(*makeBuffer(1000, [](int c, int) { return c == 0 ? 0.25f : 0.125f; }), CaptureMicrophone::second, 1.0 + 500.0 / 44100);
    // The main one again from frame 1000, onto what the second one sent alone.
    mixer.add(*makeBuffer(300, [](int c, int) { return c == 0 ? 0.0625f : -0.0f; }), CaptureMicrophone::main, 1.0 + 1000.0 / 44100);

    const std::vector<float> out = takeAll(mixer, true);
    ASSERT_EQ(out.size(), 3000u);
    struct Expected {
        int frame;
        float left;
        float right;
    };
    for (const Expected& expected : {Expected{0, 0.5f, 0.0f}, Expected{499, 0.5f, 0.0f}, Expected{500, 0.75f, 0.125f},
             Expected{999, 0.75f, 0.125f}, Expected{1000, 0.3125f, 0.125f}, Expected{1299, 0.3125f, 0.125f},
             Expected{1300, 0.25f, 0.125f}, Expected{1499, 0.25f, 0.125f}}) {
        SCOPED_TRACE(expected.frame);
        EXPECT_EQ(out[std::size_t(expected.frame) * 2], expected.left);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[std::size_t(expected.frame) * 2 + 1]), std::bit_cast<std::uint32_t>(expected.right));
    }
}

} // namespace
} // namespace kestovane::test
