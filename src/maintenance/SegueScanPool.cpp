/*
 * Sizes the segue scan pool and supplies its steps: start the next target, take a result, hand
 * over the scans at the end. The last two steps share one map through a shared pointer, which
 * keeps it alive after runSegueScanPool() has returned.
 */
#include "maintenance/SegueScanPool.h"

#include "maintenance/BoundedScanPool.h"

#include <algorithm>

namespace kestovane {

int segueScanWorkerCount(qsizetype targetCount, int activeProcessorCount)
{
    // 2 processors give 8, raised to 12; 8 give 32; 20 give 80, cut to 64. The target count caps
    // last, so an empty list gives 0.
    const qsizetype perProcessors = std::clamp<qsizetype>(4 * qsizetype(activeProcessorCount), 12, 64);
    return int(std::min(targetCount, perProcessors));
}

void runSegueScanPool(const QList<AutoSegueScanTarget>& targets, int width,
    std::function<void(const SegueScanResult&)> onResult, std::function<void(QHash<QUuid, SilenceScanResult>)> done,
    std::shared_ptr<ScanCancellation> cancellation, SegueScanJob job)
{
    using Pool = BoundedScanPool<SegueScanResult>;
    auto scans = std::make_shared<QHash<QUuid, SilenceScanResult>>();
    Pool::Steps steps;
    steps.inputCount = targets.size();
    steps.width = width;
    // The step owns the job because the lambdas added to the group refer to it.
    steps.startNext = [targets, job = std::move(job)](qsizetype& next, Pool::Group& group) {
        enqueueNextSegueScanTarget(next, targets, group, job);
    };
    steps.take = [scans, onResult = std::move(onResult)](SegueScanResult result) {
        // A failed scan leaves no entry in the map but still reaches `onResult`.
        if (result.scan) {
            scans->insert(result.id, *result.scan);
        }
        if (onResult) {
            onResult(result);
        }
    };
    steps.finish = [scans, done = std::move(done)] { done(std::move(*scans)); };
    Pool::run(std::move(steps), std::move(cancellation));
}

} // namespace kestovane
