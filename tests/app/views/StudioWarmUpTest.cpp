// The studio's fonts and icons are loaded a step per pass of the event loop, never all in one.

#include "TestHome.h"

#include "app/views/StudioWarmUp.h"

#include <memory>

namespace kestovane::test {
namespace {

class StudioWarmUpTest : public KestovaneTest {
};

TEST_F(StudioWarmUpTest, EachStepRunsOnAPassOfItsOwn)
{
    std::vector<int> ran;
    std::vector<StudioWarmUp::Step> steps;
    for (int step = 0; step < 3; ++step) {
        // The number is captured by value, since the steps run long after the loop variable is
        // gone.
        steps.emplace_back([&ran, step] { ran.push_back(step); });
    }
    StudioWarmUp warmUp(std::move(steps));
    warmUp.start();
    // Handles what is due now without moving time, which shows that start() leaves even the first
    // step for later.
    clock.advance(0);
    EXPECT_TRUE(ran.empty()) << "nothing runs in the pass that starts it";
    for (std::size_t pass = 1; pass <= 3; ++pass) {
        clock.advance(StudioWarmUp::kStepGapSeconds);
        EXPECT_EQ(ran.size(), pass) << "one step a pass";
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(warmUp.isFinished());
    // Starting again after the end must neither repeat the steps nor fail; a whole second gives
    // any repeated step time to show up.
    warmUp.start();
    clock.advance(1);
    EXPECT_EQ(ran.size(), 3u) << "a second start runs nothing again";
}

TEST_F(StudioWarmUpTest, WhatWaitsForTheWarmUpComesAPassAfterItsLastStep)
{
    std::vector<QString> ran;
    StudioWarmUp warmUp({[&ran] { ran.push_back(QStringLiteral("fonts")); }, [&ran] { ran.push_back(QStringLiteral("icons")); }});
    // This test never calls start(): asking to be told of the end is enough to set the steps
    // going. Two steps and the callback take three passes.
    warmUp.whenFinished([&ran] { ran.push_back(QStringLiteral("studio")); });
    for (int pass = 0; pass < 3; ++pass) {
        clock.advance(StudioWarmUp::kStepGapSeconds);
        EXPECT_EQ(ran.size(), std::size_t(pass + 1)) << "one a pass, the studio on its own";
    }
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("fonts"), QStringLiteral("icons"), QStringLiteral("studio")}));

    warmUp.whenFinished([&ran] { ran.push_back(QStringLiteral("later")); });
    EXPECT_EQ(ran.size(), 3u) << "not in the pass that asks";
    clock.advance(StudioWarmUp::kStepGapSeconds);
    EXPECT_EQ(ran.back(), QStringLiteral("later")) << "a finished warm-up lets it follow on the next pass";
}

TEST_F(StudioWarmUpTest, AWarmUpThatGoesLeavesNoStepBehind)
{
    int ran = 0;
    auto warmUp = std::make_unique<StudioWarmUp>(std::vector<StudioWarmUp::Step>{[&ran] { ++ran; }, [&ran] { ++ran; }});
    warmUp->start();
    clock.advance(StudioWarmUp::kStepGapSeconds);
    // Destroyed with its second step still pending. That step would raise ran to 2 if it outlived
    // its owner.
    warmUp.reset();
    clock.advance(1);
    EXPECT_EQ(ran, 1);
}

TEST_F(StudioWarmUpTest, TheStudiosStepsRunWithoutADisplayOrTheme)
{
    // Built without a list, the warm-up brings its own steps.
    StudioWarmUp warmUp;
    warmUp.start();
    // The limit of 20 passes makes a warm-up that never finishes fail the test instead of looping
    // forever.
    for (int pass = 0; pass < 20 && !warmUp.isFinished(); ++pass) {
        clock.advance(StudioWarmUp::kStepGapSeconds);
    }
    EXPECT_TRUE(warmUp.isFinished());
}

} // namespace
} // namespace kestovane::test
