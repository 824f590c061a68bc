/*
 * Checks that requests to give memory back are gathered until they settle and then answered by one
 * job. Time moves by hand through ManualClock and jobs wait in HeldTaskRunner until runAll(), so a
 * due return and its execution can be told apart.
 */
#include "platform/foundation/SettledMemoryReturn.h"

#include "platform/foundation/ManualClock.h"
#include "HeldTaskRunner.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kestovane {
namespace {

class SettledMemoryReturnTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setShared(&clock); }
    // Unsets the shared clock before the fixture's own clock member is destroyed.
    void TearDown() override { Clock::setShared(nullptr); }

    ManualClock clock;
    std::shared_ptr<test::HeldTaskRunner> runner = std::make_shared<test::HeldTaskRunner>();
    int givenBack = 0;
};

// A burst of requests, some of them from other threads, is answered once, a settling time after
// its last request, on the runner's worker and not on the main thread.
TEST_F(SettledMemoryReturnTest, ABurstOfRequestsIsAnsweredOnceWhenItHasSettled)
{
    SettledMemoryReturn settled([this] { ++givenBack; }, runner);
    settled.request();
    clock.advance(SettledMemoryReturn::kSettleSeconds - 0.5);
    std::unique_ptr<QThread> asker(QThread::create([&settled] { settled.request(); }));
    asker->start();
    asker->wait();
    // Lets a request made on the other thread reach this one if it was posted here.
    QCoreApplication::processEvents();
    settled.request();
    // This is well past the settling time of the first request but 0.1 s short of it for the last;
    // the next 0.2 s crosses it.
    clock.advance(SettledMemoryReturn::kSettleSeconds - 0.1);
    EXPECT_TRUE(runner->jobs.empty()) << "a request within the settling time puts the return off";
    clock.advance(0.2);
    EXPECT_EQ(givenBack, 0) << "the return runs off the main thread";
    EXPECT_EQ(runner->runAll(), 1);
    EXPECT_EQ(givenBack, 1);

    settled.request();
    clock.advance(SettledMemoryReturn::kSettleSeconds + 0.1);
    EXPECT_EQ(runner->runAll(), 1) << "a later burst is answered again";
    EXPECT_EQ(givenBack, 2);
}

TEST_F(SettledMemoryReturnTest, NothingIsGivenBackAfterItGoes)
{
    {
        SettledMemoryReturn settled([this] { ++givenBack; }, runner);
        settled.request();
    }
    // The request was still pending when its owner went, so passing the settling time must queue
    // no job.
    clock.advance(SettledMemoryReturn::kSettleSeconds + 1);
    EXPECT_EQ(runner->runAll(), 0);
    EXPECT_EQ(givenBack, 0);
}

} // namespace
} // namespace kestovane
