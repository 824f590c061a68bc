#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace kestovane {

// Bounds how many pieces of asynchronous work run at once without blocking a thread. `wait` takes
// the work's start as a continuation: it runs at once while a permit is free, else it joins the line
// and runs when a `signal` hands it the permit. Waiters are served first come, first served, and a
// waiter is never dropped. Main thread only.
class AsyncSemaphore {
public:
    explicit AsyncSemaphore(std::int64_t permits);

    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    void wait(std::function<void()> continuation);
    // Gives one permit back: straight to the oldest waiter, else to the free count (which may then
    // rise above the count the semaphore was made with).
    void signal();

    std::int64_t count() const { return m_count; }
    std::size_t waiterCount() const { return m_waiters.size(); }

private:
    void resumeReady();

    std::int64_t m_count;
    std::deque<std::function<void()>> m_waiters;
    // Waiters that were handed a permit but have not run yet: a continuation that signals again
    // while it runs adds to this list instead of nesting one call inside the other.
    std::deque<std::function<void()>> m_ready;
    bool m_resuming = false;
};

} // namespace kestovane
