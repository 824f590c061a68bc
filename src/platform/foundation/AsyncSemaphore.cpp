/*
 * A permit is either counted free or handed by signal() straight to the oldest waiter, which
 * leaves the count unchanged. Handed-over continuations run from the single loop in resumeReady().
 */
#include "platform/foundation/AsyncSemaphore.h"

#include <utility>

namespace kestovane {

AsyncSemaphore::AsyncSemaphore(std::int64_t permits)
    : m_count(permits)
{
}

void AsyncSemaphore::wait(std::function<void()> continuation)
{
    if (m_count > 0) {
        // Taken before the call: with one permit, a wait() made inside the continuation queues
        // instead of running too.
        --m_count;
        continuation();
        return;
    }
    m_waiters.push_back(std::move(continuation));
}

void AsyncSemaphore::signal()
{
    if (m_waiters.empty()) {
        ++m_count;
        return;
    }
    m_ready.push_back(std::move(m_waiters.front()));
    m_waiters.pop_front();
    resumeReady();
}

void AsyncSemaphore::resumeReady()
{
    if (m_resuming) {
        return;
    }
    m_resuming = true;
    while (!m_ready.empty()) {
        std::function<void()> next = std::move(m_ready.front());
        m_ready.pop_front();
        next();
    }
    m_resuming = false;
}

} // namespace kestovane
