// Analysis work runs on a worker and hands its result back on the main thread.

#include "AnalysisTestFiles.h"

#include "analysis/AnalysisTask.h"
#include "analysis/SilenceScanner.h"

#include <QThread>

namespace kestovane::test {
namespace {

class AnalysisTask : public KestovaneTest {};

TEST_F(AnalysisTask, scanRunsOnAWorkerAndItsResultArrivesOnTheMainThread)
{
    const QUrl url = writeAnalysisFile(home, "tone.wav", 30.0, toneBetween(1.0, 29.0));
    QThread* worker = nullptr;
    std::optional<SilenceScanResult> delivered;
    bool deliveredOnMainThread = false;
    // Both lambdas capture locals by reference, which works because the test waits for the worker
    // and for the delivery before it returns.
    runAnalysisTask<std::optional<SilenceScanResult>>(
        [&] {
            worker = QThread::currentThread();
            return computeSilenceScan(url);
        },
        [&](std::optional<SilenceScanResult> scan) {
            delivered = scan;
            deliveredOnMainThread = isMainThread();
        });
    EXPECT_FALSE(delivered) << "published through the main thread's event loop, not at once";
    // The order matters: the worker must finish first, since only then does the event loop have a
    // result to deliver.
    analysisThreadPool().waitForDone();
    processEvents();

    // The test body itself runs on the main thread, so a different thread means the scan did not
    // block it.
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_TRUE(deliveredOnMainThread);
    ASSERT_TRUE(delivered);
    EXPECT_NEAR(delivered->audioStartSeconds, 1.0, 0.02);
}

} // namespace
} // namespace kestovane::test
