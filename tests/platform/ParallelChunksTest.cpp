#include "TestHome.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/ParallelStableSort.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace kestovane;

namespace {

// How often each position was handed out.
std::vector<int> visitsOf(qsizetype count, qsizetype chunkSize, QThreadPool& pool)
{
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
    forEachChunkInParallel(count, chunkSize, [&](qsizetype first, qsizetype end) {
        for (qsizetype i = first; i < end; ++i) {
            visits[std::size_t(i)].fetch_add(1);
        }
    }, &pool);
    std::vector<int> plain;
    for (const std::atomic<int>& visit : visits) {
        plain.push_back(visit.load());
    }
    return plain;
}

} // namespace

TEST(ParallelChunksTest, HandsOutEveryPositionExactlyOnce)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    struct Case {
        qsizetype count;
        qsizetype chunkSize;
    };
    for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{1001, 64}, Case{50, 1}, Case{10, 0}}) {
        const std::vector<int> visits = visitsOf(c.count, c.chunkSize, pool);
        EXPECT_EQ(qsizetype(visits.size()), c.count);
        for (std::size_t i = 0; i < visits.size(); ++i) {
            EXPECT_EQ(visits[i], 1) << "count " << c.count << ", chunk " << c.chunkSize << ", position " << i;
        }
    }
}

// Called from the only thread of its pool (a single core): the helpers it queues can never start,
// so it must do the chunks itself and take them back rather than wait for them.
TEST(ParallelChunksTest, FinishesOnTheOnlyThreadOfItsOwnPool)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::vector<int> visits;
    pool.start([&] { visits = visitsOf(10000, 100, pool); });
    pool.waitForDone();
    ASSERT_EQ(visits.size(), 10000u);
    EXPECT_TRUE(std::all_of(visits.cbegin(), visits.cend(), [](int visit) { return visit == 1; }));
}

// The side-by-side sort gives std::stable_sort's order, ties in their first order, for lists that
// are short, a run or two long, an odd number of runs, and reversed.
TEST(ParallelStableSortTest, OrdersAsStableSortDoesWhateverTheLength)
{
    struct Item {
        int key;
        int position;
        bool operator==(const Item&) const = default;
    };
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    for (const int count : {0, 1, 17, 64, 65, 200, 1000, 5003}) {
        std::vector<Item> items;
        for (int i = 0; i < count; ++i) {
            // Many equal keys, scattered; the second half descending.
            items.push_back({i < count / 2 ? (i * 7919) % 13 : count - i, i});
        }
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), byKey);
        parallelStableSort(items, byKey, 16);
        EXPECT_TRUE(items == expected) << "count " << count;
    }
}

// Qt's raster engine splits a tall fill over the global pool and waits for it on the painting
// thread: the application's own work must leave that pool free, or a repaint waits behind it.
TEST(ParallelChunksTest, BackgroundWorkLeavesQtsGlobalPoolFree)
{
    std::atomic<int> globalThreadsSeen{0};
    const auto note = [&] { globalThreadsSeen.fetch_add(QThreadPool::globalInstance()->contains(QThread::currentThread()) ? 1 : 0); };
    forEachChunkInParallel(64, 1, [&](qsizetype, qsizetype) { note(); });

    std::atomic<bool> jobRan{false};
    BackgroundTaskRunner::threadPool()->start([&]() -> BackgroundTaskRunner::Continuation {
        note();
        jobRan = true;
        return {};
    });
    workerThreadPool().waitForDone();
    EXPECT_TRUE(jobRan);
    EXPECT_EQ(globalThreadsSeen.load(), 0);
}
