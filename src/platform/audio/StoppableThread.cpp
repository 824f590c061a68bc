/*
 * Runs a loop on its own thread and ends it through a flag and a condition variable that
 * sleepUntil() watches.
 */
#include "platform/audio/StoppableThread.h"

namespace kestovane {

void StoppableThread::start(std::function<void()> loop)
{
    if (m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Cleared so that a start after a stop does not end at once.
        m_stopping = false;
    }
    m_thread = std::thread(std::move(loop));
}

void StoppableThread::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        // Setting the flag under the mutex keeps the notification from slipping between the
        // sleeper's test and its wait.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool StoppableThread::sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, deadline, [this] { return m_stopping || m_woken; });
    m_woken = false;
    return !m_stopping;
}

void StoppableThread::wake()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

} // namespace kestovane
