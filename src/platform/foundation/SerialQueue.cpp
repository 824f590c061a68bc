#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kestovane {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        wake = std::exchange(m_workerSleeps, false);
    }
    // A worker that is awake takes the task after the ones it runs: waking it would be a system
    // call for nothing.
    if (wake) {
        m_wake.notify_one();
    }
}

void SerialQueue::sync(const std::function<void()>& task)
{
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

// The worker takes every task waiting at once, so a burst of tasks costs one lock and one wake.
void SerialQueue::run()
{
    std::deque<std::function<void()>> taken;
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stopping && m_tasks.empty()) {
            m_workerSleeps = true;
            m_wake.wait(lock);
        }
        m_workerSleeps = false;
        if (m_tasks.empty()) {
            return; // stopping and drained
        }
        taken.swap(m_tasks);
        m_busy = true;
        lock.unlock();
        for (auto& task : taken) {
            task();
            task = nullptr; // what it holds goes now, as if it had run alone
        }
        taken.clear();
        lock.lock();
        m_busy = false;
        if (m_tasks.empty()) {
            m_idle.notify_all();
        }
    }
}

void runOnMainThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace kestovane
