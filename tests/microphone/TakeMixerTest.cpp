#include "PcmTestSignals.h"

#include "microphone/TakeMixer.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

TEST(TakeMixerTest, AMicrophoneComingBackWithinFramesAlreadyTakenAddsNothing)
{
    TakeMixer mixer;
    std::vector<float> out;
    mixer.add(*makeBuffer(1000, [](int, int) { return 0.5f; }), CaptureMicrophone::main, 1.0);
    ASSERT_EQ(mixer.take(out), 1000);

    // The second microphone starts 0.001 s in: its 100 frames lie wholly before frame 1000.
    mixer.add(*makeBuffer(100, [](int, int) { return 0.25f; }), CaptureMicrophone::second, 1.001);
    mixer.add(*makeBuffer(200, [](int, int) { return 0.5f; }), CaptureMicrophone::main, 1.0 + 1000.0 / 44100);
    EXPECT_EQ(mixer.take(out, true), 200);
    ASSERT_EQ(out.size(), 400u);
    EXPECT_FLOAT_EQ(out.front(), 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
}

} // namespace
} // namespace kestovane::test
