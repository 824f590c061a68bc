#pragma once

#include "analysis/AnalysisTask.h"
#include "analysis/SilenceScanResult.h"
#include "maintenance/AnalysisJob.h"
#include "maintenance/AnalysisJobGroup.h"
#include "maintenance/AutoSegueScanTarget.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// What the scan of one segue target found: nothing when its file could not be read or decoded.
struct SegueScanResult {
    QUuid id;
    QString title;
    std::optional<SilenceScanResult> scan;
};

using SegueScanGroup = AnalysisJobGroup<SegueScanResult>;
// Starts the scan of one target at a priority; it reports through the callback.
using SegueScanJob = std::function<std::unique_ptr<AnalysisJob>(
    const AutoSegueScanTarget& target, AnalysisPriority priority, SegueScanGroup::Finished finished)>;

// The silence scan of the target's file, from the shared analysis requests (their caches first).
// No file checks: a missing or unreadable file simply gives no scan. Main thread.
std::unique_ptr<AnalysisJob> scanSegueTarget(
    const AutoSegueScanTarget& target, AnalysisPriority priority, SegueScanGroup::Finished finished);

// Adds `job` for the target at `nextIndex` to the group and moves the index on, when a target is
// left: at background priority for a target that holds a point (it is scanned only as the
// follower of one that lacks a point), utility otherwise. Main thread.
void enqueueNextSegueScanTarget(
    qsizetype& nextIndex, const QList<AutoSegueScanTarget>& targets, SegueScanGroup& group, const SegueScanJob& job);

} // namespace kestovane
