/*
 * Pins down how AsyncSemaphore hands out permits to callbacks. A wait runs its callback at once
 * while a permit is free and queues it otherwise; a signal passes its permit to the oldest waiter,
 * or raises the count when nobody waits. All calls come from the test's own thread, and callbacks
 * run inside wait or signal, so the results can be checked straight after each call.
 */
#include "platform/foundation/AsyncSemaphore.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestovane;

TEST(AsyncSemaphoreTest, FourthWaiterRunsOnlyWhenAPermitComesBack)
{
    AsyncSemaphore semaphore(3);
    std::vector<int> started;
    for (int i = 0; i < 4; ++i) {
        semaphore.wait([&, i] { started.push_back(i); });
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(semaphore.count(), 0);
    EXPECT_EQ(semaphore.waiterCount(), 1u);

    semaphore.signal();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(semaphore.count(), 0) << "the permit passes straight to the waiter";
}

TEST(AsyncSemaphoreTest, WaitersAreServedFirstComeFirstServed)
{
    AsyncSemaphore semaphore(1);
    std::vector<int> started;
    // Takes the single permit and never gives it back itself, so all five waits below have to
    // queue.
    semaphore.wait([] {});
    for (int i = 0; i < 5; ++i) {
        semaphore.wait([&, i] { started.push_back(i); });
    }
    for (int i = 0; i < 5; ++i) {
        semaphore.signal();
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    // The five signals above each went to a waiter; this sixth finds none and brings the count
    // back to 1.
    semaphore.signal();
    EXPECT_EQ(semaphore.count(), 1);
}

TEST(AsyncSemaphoreTest, SignalWithNoWaiterRaisesTheCountAboveItsStart)
{
    AsyncSemaphore semaphore(3);
    semaphore.signal();
    EXPECT_EQ(semaphore.count(), 4);
    int started = 0;
    for (int i = 0; i < 5; ++i) {
        semaphore.wait([&] { ++started; });
    }
    // The starting count is no ceiling: 3 permits plus 1 signal let four of the five callbacks
    // run.
    EXPECT_EQ(started, 4);
}

TEST(AsyncSemaphoreTest, WorkThatFinishesInsideItsStartKeepsTheOrderWithoutNesting)
{
    // Each waiter signals as soon as it runs, as work that completes at once would; a long line
    // must neither nest calls (stack depth) nor serve out of order.
    AsyncSemaphore semaphore(1);
    semaphore.wait([] {});
    std::vector<int> started;
    int depth = 0;
    int deepest = 0;
    for (int i = 0; i < 10000; ++i) {
        semaphore.wait([&, i] {
            ++depth;
            deepest = std::max(deepest, depth);
            started.push_back(i);
            semaphore.signal();
            --depth;
        });
    }
    // One signal sets off the whole line, because each callback's own signal releases the next.
    semaphore.signal();
    ASSERT_EQ(started.size(), 10000u);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(started[i], i);
    }
    // Depth 1 means that a signal made inside a callback returns before the next waiter starts.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(semaphore.count(), 1);
}
