/*
 * Checks a queue that runs submitted closures one by one on a thread other than the caller's.
 * Tasks record what they see in locals captured by reference, and the tests read these after
 * waitUntilIdle() or the queue's destructor has returned, which is what makes the plain,
 * non-atomic ones readable.
 */
#include "TestHome.h"

#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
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
                // fetch_add returns the count before the addition, so anything but 0 means another
                // task is still between its add and its subtract.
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
    // Waiting for the queue does not run this thread's event loop, so the posted result stays
    // undelivered until processEvents().
    queue.waitUntilIdle();
    EXPECT_FALSE(deliveredOnMain);
    test::processEvents();
    EXPECT_TRUE(deliveredOnMain);
}

// Tasks submitted while the worker is busy run together after it, each in turn, and what a task
// holds is let go as soon as it has run, not when its neighbours have; a task may submit more.
TEST(SerialQueueTest, TasksQueuedBehindABusyOneRunInTurnAndLetGoOfWhatTheyHoldOneByOne)
{
    SerialQueue queue(QStringLiteral("Kestovane.Test"));
    std::mutex gate;
    std::unique_lock held(gate);
    // Blocks the worker while the test holds the gate, so the next tasks pile up behind this one.
    queue.async([&] { std::lock_guard wait(gate); });
    auto resource = std::make_shared<int>(7);
    std::weak_ptr<int> watched = resource;
    std::vector<std::string> events;
    // The move leaves the closure as sole owner, so the weak pointer expires once the closure is
    // destroyed.
    queue.async([&events, resource = std::move(resource)] { events.push_back("held " + std::to_string(*resource)); });
    queue.async([&] {
        events.push_back(watched.expired() ? "released" : "still held");
        queue.async([&] { events.push_back("submitted from a task"); });
    });
    held.unlock();
    queue.waitUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"held 7", "released", "submitted from a task"}));
}
