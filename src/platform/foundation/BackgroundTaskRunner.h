#pragma once

#include <functional>
#include <memory>

namespace kestovane {

// Runs a job off the main thread and its continuation back on it. A job returns the continuation
// that publishes its result. Views and services that compute on snapshots take a runner, so tests
// can put in one that runs jobs step by step and lets a newer request overtake an older one.
class BackgroundTaskRunner {
public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation()>;

    virtual ~BackgroundTaskRunner() = default;
    // Main thread only. The continuation runs on the main thread, after `start` has returned.
    virtual void start(Job job) = 0;

    // A worker from the application's worker pool, the continuation queued to the main thread.
    static std::shared_ptr<BackgroundTaskRunner> threadPool();
};

} // namespace kestovane
