#include "TestHome.h"

#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <mutex>
#include <vector>

using namespace kestovane;

TEST(SerialQueueTest, RunsTasksOneAtATimeInSubmissionOrderOffTheCallingThread)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    bool onQueue = true;
    {
        SerialQueue queue(QStringLiteral("Kestovane.Test"));
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) {
                    overlapped = true;
                }
                order.push_back(i);
                onQueue = onQueue && queue.isCurrent();
                running.fetch_sub(1);
            });
        }
        queue.waitUntilIdle();
        EXPECT_EQ(order.size(), 200u);
        EXPECT_FALSE(queue.isCurrent());
    }
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(onQueue);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(SerialQueueTest, DestructionRunsEverySubmittedTask)
{
    std::atomic<int> done{0};
    {
        SerialQueue queue(QStringLiteral("Kestovane.Test"));
        for (int i = 0; i < 50; ++i) {
            queue.async([&] { ++done; });
        }
    }
    EXPECT_EQ(done.load(), 50);
}

TEST(SerialQueueTest, ResultsPublishedOnTheMainThreadArriveThere)
{
    SerialQueue queue(QStringLiteral("Kestovane.Test"));
    bool deliveredOnMain = false;
    queue.async([&] { runOnMainThread([&] { deliveredOnMain = isMainThread(); }); });
    queue.waitUntilIdle();
    EXPECT_FALSE(deliveredOnMain);
    test::processEvents();
    EXPECT_TRUE(deliveredOnMain);
}
