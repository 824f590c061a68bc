#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestovane {

// A thread that runs one loop until it is stopped; the loop sleeps with sleepUntil(), which a
// stop cuts short. The renderers that pace themselves by the real clock are built on it.
//
// start() and stop() are for the owner's thread; sleepUntil() for the loop's own.
class StoppableThread {
public:
    StoppableThread() = default;
    ~StoppableThread() { stop(); }

    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Runs `loop` on a new thread; nothing when one runs already.
    void start(std::function<void()> loop);
    // Asks the loop to end and returns once it has.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // Loop thread: sleeps until `deadline`, or until wake() cuts the sleep short; false as soon
    // as a stop is asked (then the loop ends).
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    // Any thread: ends the loop's present (or next) sleep early.
    void wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_woken = false;
    std::thread m_thread;
};

} // namespace kestovane
