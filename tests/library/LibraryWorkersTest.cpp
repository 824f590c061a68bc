#include "library/BatchedTagReads.h"
#include "library/LibraryWorkers.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <unistd.h>

namespace kestovane {
namespace {

int nicenessHere()
{
    return threadNiceness(gettid());
}

int nicenessOn(QThreadPool& pool)
{
    std::promise<int> niceness;
    pool.start([&niceness] { niceness.set_value(nicenessHere()); });
    return niceness.get_future().get();
}

// The library's bulk work runs below the window's thread: its jobs, the threads they start (the
// song cache's decoders) and the tag readers' own pool. The window's thread and the shared pool,
// which the rest of the application uses, stay where they were.
TEST(LibraryWorkersTest, LibraryWorkRunsAtBackgroundPriorityAndNothingElseDoes)
{
    const int mainNiceness = nicenessHere();

    std::promise<std::pair<int, int>> started;
    LibraryWorkers::start([&started] {
        int startedThread = 0;
        std::thread([&startedThread] { startedThread = nicenessHere(); }).join();
        started.set_value({nicenessHere(), startedThread});
    });
    const auto [job, threadOfJob] = started.get_future().get();
    EXPECT_GE(job, kBackgroundNiceness);
    EXPECT_GE(threadOfJob, kBackgroundNiceness);
    std::promise<int> ran;
    QFuture<void> run = LibraryWorkers::run([&ran] { ran.set_value(nicenessHere()); });
    EXPECT_GE(ran.get_future().get(), kBackgroundNiceness); // waited for without taking the job here
    run.waitForFinished();

    QThreadPool readers;
    readers.setMaxThreadCount(1);
    QTemporaryDir artwork;
    const QString missing = artwork.filePath(QStringLiteral("missing.mp3"));
    BatchedTagReads::start({{missing, missing}}, artwork.path(), 1, readers, [](QList<BatchedTagReads::Read>) {});
    EXPECT_GE(nicenessOn(readers), kBackgroundNiceness);
    readers.waitForDone();

    // A future waited for on the window's thread while every library worker is taken runs its job
    // there: the window's thread stays as it was.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < LibraryWorkers::pool().maxThreadCount(); ++i) {
        LibraryWorkers::start([released] { released.wait(); });
    }
    EXPECT_EQ(LibraryWorkers::run([] { return nicenessHere(); }).result(), mainNiceness);
    release.set_value();
    LibraryWorkers::pool().waitForDone();

    EXPECT_EQ(nicenessHere(), mainNiceness);
    EXPECT_EQ(nicenessOn(workerThreadPool()), mainNiceness);
}

} // namespace
} // namespace kestovane
