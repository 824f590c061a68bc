/*
 * Splits a range into chunks that the calling thread and pool helpers claim from one shared atomic
 * counter until it passes the end. The caller then takes back helpers that have not started and
 * waits for the others to report, because they reach its `work` through a pointer.
 */
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

namespace {

struct ChunkQueue {
    qsizetype count = 0;
    qsizetype chunkSize = 1;
    const std::function<void(qsizetype, qsizetype)>* work = nullptr;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable helperDone;
    int helpersDone = 0;

    void drain()
    {
        for (;;) {
            // Each claim gets its own start: with count 10 and chunkSize 4 the starts are 0, 4 and
            // 8, and the last chunk is cut to [8, 10).
            const qsizetype first = next.fetch_add(chunkSize);
            if (first >= count) {
                return;
            }
            (*work)(first, std::min(first + chunkSize, count));
        }
    }

    void markHelperDone()
    {
        const std::lock_guard lock(mutex);
        ++helpersDone;
        helperDone.notify_all();
    }
};

class ChunkHelper final : public QRunnable {
public:
    explicit ChunkHelper(std::shared_ptr<ChunkQueue> queue)
        : m_queue(std::move(queue))
    {
        // The caller's unique_ptr owns the helper, so the pool must not delete it.
        setAutoDelete(false);
    }

    void run() override
    {
        m_queue->drain();
        m_queue->markHelperDone();
    }

private:
    std::shared_ptr<ChunkQueue> m_queue;
};

} // namespace

void forEachChunkInParallel(qsizetype count, qsizetype chunkSize,
    const std::function<void(qsizetype first, qsizetype end)>& work, QThreadPool* pool)
{
    if (count <= 0) {
        return;
    }
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    const qsizetype chunks = (count + chunkSize - 1) / chunkSize;
    if (!pool) {
        pool = &workerThreadPool();
    }
    // The caller works too, so three chunks need at most two helpers; a pool of one thread gets
    // none.
    const int helperCount = int(std::min<qsizetype>(chunks - 1, std::max(pool->maxThreadCount() - 1, 0)));
    auto queue = std::make_shared<ChunkQueue>();
    queue->count = count;
    queue->chunkSize = chunkSize;
    queue->work = &work;
    std::vector<std::unique_ptr<ChunkHelper>> helpers;
    helpers.reserve(std::size_t(helperCount));
    for (int i = 0; i < helperCount; ++i) {
        helpers.push_back(std::make_unique<ChunkHelper>(queue));
        pool->start(helpers.back().get());
    }
    queue->drain();
    int takenBack = 0;
    for (const std::unique_ptr<ChunkHelper>& helper : helpers) {
        // By now every chunk is claimed, so a helper still queued has no work left.
        takenBack += pool->tryTake(helper.get()) ? 1 : 0;
    }
    std::unique_lock lock(queue->mutex);
    // Each helper counts once, as finished or as taken back.
    queue->helperDone.wait(lock, [&] { return queue->helpersDone + takenBack == helperCount; });
}

} // namespace kestovane
