/*
 * Links segue targets to the analysis job group: one function starts a target's silence scan and
 * labels the answer with its id and title, the other feeds the next target of a list to the group.
 */
#include "maintenance/SegueScanJob.h"

#include "maintenance/SilenceScanRequest.h"

namespace kestovane {

std::unique_ptr<AnalysisJob> scanSegueTarget(
    const AutoSegueScanTarget& target, AnalysisPriority priority, SegueScanGroup::Finished finished)
{
    return SilenceScanRequest::start(target.url, priority,
        [id = target.id, title = target.title, finished = std::move(finished)](std::optional<SilenceScanResult> scan) {
            finished(SegueScanResult{id, title, std::move(scan)});
        });
}

void enqueueNextSegueScanTarget(
    qsizetype& nextIndex, const QList<AutoSegueScanTarget>& targets, SegueScanGroup& group, const SegueScanJob& job)
{
    if (nextIndex >= targets.size()) {
        return;
    }
    const AutoSegueScanTarget target = targets[nextIndex++];
    const AnalysisPriority priority = target.hasSeguePoint ? AnalysisPriority::background : AnalysisPriority::utility;
    // The target is copied, but `job` is held by reference, so the caller must keep it alive for
    // as long as the group may still call this lambda.
    group.add([&job, target, priority](SegueScanGroup::Finished finished) { return job(target, priority, std::move(finished)); });
}

} // namespace kestovane
