// The queue a device output keeps at the sound server grows at underflows and eases back only
// after a long calm.

#include "platform/audio/ServerQueueTarget.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

ServerQueueTarget::Settings settings()
{
    return ServerQueueTarget::Settings{0.2, 1.0, 0.2, 2.0, 300.0};
}

TEST(ServerQueueTargetTest, growsAStepAtEachStallUpToItsMaximumAndABurstOfUnderflowsIsOneStall)
{
    ServerQueueTarget target(settings());
    EXPECT_DOUBLE_EQ(target.seconds(), 0.2);
    EXPECT_LT(target.nextEaseAt(), 0.0) << "nothing to ease at the start";

    EXPECT_TRUE(target.noteUnderflow(10.0));
    EXPECT_FALSE(target.noteUnderflow(10.5)) << "the same stall";
    EXPECT_FALSE(target.noteUnderflow(11.9)) << "the same stall";
    EXPECT_NEAR(target.seconds(), 0.4, 1e-9);

    for (double at = 20.0; at < 60.0; at += 5.0) {
        target.noteUnderflow(at);
    }
    EXPECT_NEAR(target.seconds(), 1.0, 1e-9) << "never past the maximum";
    EXPECT_FALSE(target.noteUnderflow(100.0));
}

TEST(ServerQueueTargetTest, easesBackAStepPerCalmPeriodAndNeverBelowTheStart)
{
    ServerQueueTarget target(settings());
    target.noteUnderflow(0.0);
    target.noteUnderflow(10.0);
    ASSERT_NEAR(target.seconds(), 0.6, 1e-9);

    EXPECT_DOUBLE_EQ(target.nextEaseAt(), 310.0) << "calm counts from the last underflow";
    EXPECT_FALSE(target.easeIfCalm(309.0));
    target.noteUnderflow(305.0);
    EXPECT_FALSE(target.easeIfCalm(310.0)) << "an underflow starts the calm again";
    EXPECT_NEAR(target.seconds(), 0.8, 1e-9) << "and that one grew it";

    EXPECT_TRUE(target.easeIfCalm(605.0));
    EXPECT_NEAR(target.seconds(), 0.6, 1e-9);
    EXPECT_FALSE(target.easeIfCalm(700.0)) << "one step per calm period";
    EXPECT_TRUE(target.easeIfCalm(905.0));
    EXPECT_TRUE(target.easeIfCalm(1205.0));
    EXPECT_DOUBLE_EQ(target.seconds(), 0.2);
    EXPECT_FALSE(target.easeIfCalm(5000.0));
    EXPECT_LT(target.nextEaseAt(), 0.0);
}

TEST(ServerQueueTargetTest, aFixedQueueNeverGrows)
{
    ServerQueueTarget target(ServerQueueTarget::Settings{0.012, 0.012, 0.2, 2.0, 300.0});
    EXPECT_FALSE(target.noteUnderflow(1.0));
    EXPECT_DOUBLE_EQ(target.seconds(), 0.012);
}

} // namespace
} // namespace kestovane::test
