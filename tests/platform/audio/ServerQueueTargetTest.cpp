// The queue a device output keeps at the sound server grows at underflows and eases back only
// after a long calm.

#include "platform/audio/ServerQueueTarget.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

ServerQueueTarget::Settings settings()
{
    // The first two values are the starting length and the maximum, the last is the calm period,
    // all in seconds.
    return ServerQueueTarget::Settings{0.2, 1.0, 0.2, 2.0, 300.0};
}

TEST(ServerQueueTargetTest, doublesAtEachStallUpToItsMaximumAndABurstOfShortfallsIsOneStall)
{
    ServerQueueTarget target(settings());
    EXPECT_DOUBLE_EQ(target.seconds(), 0.2);
    EXPECT_LT(target.nextEaseAt(), 0.0) << "nothing to ease at the start";

    EXPECT_TRUE(target.noteShortfall(10.0));
    EXPECT_FALSE(target.noteShortfall(10.5)) << "the same stall";
    // Still counted with the shortfall at 10.0, 1.9 s earlier, so the queue has doubled once, from
    // 0.2 to 0.4.
    EXPECT_FALSE(target.noteShortfall(11.9)) << "the same stall";
    EXPECT_NEAR(target.seconds(), 0.4, 1e-9);

    EXPECT_TRUE(target.noteShortfall(20.0));
    EXPECT_NEAR(target.seconds(), 0.8, 1e-9);
    // Doubling 0.8 would give 1.6; the maximum cuts it to 1.0, which still counts as growth and
    // returns true.
    EXPECT_TRUE(target.noteShortfall(30.0));
    EXPECT_NEAR(target.seconds(), 1.0, 1e-9) << "never past the maximum";
    // Long past the last stall, but already at the maximum: false here means that the queue did
    // not grow.
    EXPECT_FALSE(target.noteShortfall(100.0));
}

TEST(ServerQueueTargetTest, easesBackAStepPerCalmPeriodAndNeverBelowTheStart)
{
    ServerQueueTarget target(settings());
    target.noteShortfall(0.0);
    ASSERT_NEAR(target.seconds(), 0.4, 1e-9);

    EXPECT_DOUBLE_EQ(target.nextEaseAt(), 300.0) << "calm counts from the last shortfall";
    EXPECT_FALSE(target.easeIfCalm(299.0));
    // Doubles 0.4 to 0.8 and moves the next easing from 300 to 295 + 300 = 595.
    target.noteShortfall(295.0);
    EXPECT_FALSE(target.easeIfCalm(300.0)) << "a shortfall starts the calm again";
    EXPECT_NEAR(target.seconds(), 0.8, 1e-9) << "and that one grew it";

    EXPECT_TRUE(target.easeIfCalm(595.0));
    EXPECT_NEAR(target.seconds(), 0.6, 1e-9);
    // The step at 595 began a new calm period, which ends at 895.
    EXPECT_FALSE(target.easeIfCalm(700.0)) << "one step per calm period";
    EXPECT_TRUE(target.easeIfCalm(895.0));
    // The third step: 0.8 went to 0.6, then 0.4, and now 0.2, the starting length, where easing
    // ends.
    EXPECT_TRUE(target.easeIfCalm(1195.0));
    EXPECT_DOUBLE_EQ(target.seconds(), 0.2);
    EXPECT_FALSE(target.easeIfCalm(5000.0));
    EXPECT_LT(target.nextEaseAt(), 0.0);
}

TEST(ServerQueueTargetTest, aFixedQueueNeverGrows)
{
    // Start and maximum are equal, which leaves no room to grow even at the first shortfall.
    ServerQueueTarget target(ServerQueueTarget::Settings{0.012, 0.012, 0.2, 2.0, 300.0});
    EXPECT_FALSE(target.noteShortfall(1.0));
    EXPECT_DOUBLE_EQ(target.seconds(), 0.012);
}

} // namespace
} // namespace kestovane::test
