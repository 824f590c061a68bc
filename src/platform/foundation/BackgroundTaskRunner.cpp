/*
 * Runs a job on the worker pool, then passes the continuation it returns to the main thread. The
 * runner holds no state, so threadPool() hands out one shared instance.
 */
#include "platform/foundation/BackgroundTaskRunner.h"

#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QtConcurrent/QtConcurrentRun>

namespace kestovane {
namespace {

class ThreadPoolTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        (void)QtConcurrent::run(&workerThreadPool(), [job = std::move(job)] {
            Continuation continuation = job();
            // A job with nothing to publish may return an empty function.
            if (continuation) {
                runOnMainThread(std::move(continuation));
            }
        });
    }
};

} // namespace

std::shared_ptr<BackgroundTaskRunner> BackgroundTaskRunner::threadPool()
{
    static const auto runner = std::make_shared<ThreadPoolTaskRunner>();
    return runner;
}

} // namespace kestovane
