#pragma once

#include "maintenance/AutoSegueScanTarget.h"
#include "maintenance/ScanCancellation.h"
#include "maintenance/SegueScanJob.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>

namespace kestovane {

// How many segue scans run at once: four per active processor, never fewer than 12 nor more
// than 64, and never more than there are targets. Pure.
int segueScanWorkerCount(qsizetype targetCount, int activeProcessorCount);

// Scans the targets with at most `width` jobs in flight, started in list order by
// enqueueNextSegueScanTarget. `onResult` sees each result (in completion order) until the run is
// cancelled; `done` gets the scans by target id once every job started has ended, after this call
// returned. Cancelling withdraws the jobs still waiting for a worker. Main thread only.
void runSegueScanPool(const QList<AutoSegueScanTarget>& targets, int width,
    std::function<void(const SegueScanResult&)> onResult, std::function<void(QHash<QUuid, SilenceScanResult>)> done,
    std::shared_ptr<ScanCancellation> cancellation = nullptr, SegueScanJob job = &scanSegueTarget);

} // namespace kestovane
