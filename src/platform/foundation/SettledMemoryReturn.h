#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace kestovane {

class BackgroundTaskRunner;

// Gives freed memory back to the system once the work that freed it has settled. Giving pages
// back clears them from every core that runs one of the process's threads, a range at a time,
// while it holds the heap's locks: in the middle of a burst of work (a large library read,
// scanned and indexed at start) that takes long enough on a busy machine to hold up the window
// whenever it needs the heap, and once the workers have gone quiet it is quick. Requests that
// come within kSettleSeconds of each other are answered by one return, off the main thread,
// kSettleSeconds after the last.
class SettledMemoryReturn {
public:
    static constexpr double kSettleSeconds = 3.0;

    // Made on the main thread; `giveBack` runs through `runner`.
    SettledMemoryReturn(std::function<void()> giveBack, std::shared_ptr<BackgroundTaskRunner> runner);
    SettledMemoryReturn(const SettledMemoryReturn&) = delete;
    SettledMemoryReturn& operator=(const SettledMemoryReturn&) = delete;

    // Any thread but the audio thread.
    void request();

    // The application's: the C library's heaps (returnFreedMemoryToSystem) on a worker. Made on
    // first use, which must come after the application object.
    static SettledMemoryReturn& shared();

private:
    void rearm();

    std::function<void()> m_giveBack;
    std::shared_ptr<BackgroundTaskRunner> m_runner;
    // Requests from other threads are queued to it: it lives on the main thread, and one still
    // queued when this goes is dropped with it.
    QObject m_mainThreadContext;
    // Main thread only.
    quint64 m_latestRequest = 0;
};

} // namespace kestovane
