#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestovane {

// A named serial worker: tasks run one at a time, in the order they were submitted, on the
// queue's own thread. It stands where a serial dispatch queue would; results go back to the main
// thread with runOnMainThread().
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs every task already submitted, then stops the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Any thread.
    void async(std::function<void()> task);
    // Blocks the caller until the task has run on the queue. Never call from the queue itself.
    void sync(const std::function<void()>& task);
    // Blocks until every task submitted so far has run (used at quit and by tests).
    void waitUntilIdle();
    // True when called from a task running on this queue.
    bool isCurrent() const;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_workerSleeps = false; // waiting for a task, not yet woken
    std::thread m_thread;
};

// Queues fn to run on the main (GUI) thread's event loop. Safe from any thread except the
// real-time audio thread.
void runOnMainThread(std::function<void()> fn);
bool isMainThread();

} // namespace kestovane
