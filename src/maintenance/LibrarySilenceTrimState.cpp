/*
 * Keeps the record of one silence-trim scan from start to end: started() makes a fresh running
 * record, reportProgress() updates it, and finish() closes it from the outcome. The text methods
 * change nothing and measure against the same shared clock that stamped the start.
 */
#include "maintenance/LibrarySilenceTrimState.h"

#include "platform/foundation/Clock.h"
#include "maintenance/MaintenanceProgressTexts.h"

#include <algorithm>

namespace kestovane {

LibrarySilenceTrimState LibrarySilenceTrimState::started(std::int64_t songCount, int workers)
{
    LibrarySilenceTrimState state;
    state.isRunning = true;
    state.total = songCount;
    state.startedAt = Clock::shared().now();
    // The song count caps first and the floor of 1 comes last: 8 workers over 3 songs show 3, and
    // an empty list still shows 1.
    state.workerCount = std::max<std::int64_t>(std::min<std::int64_t>(workers, songCount), 1);
    return state;
}

void LibrarySilenceTrimState::reportProgress(std::int64_t completedCount, const QString& title)
{
    completed = completedCount;
    currentTitle = title;
}

void LibrarySilenceTrimState::finish(std::int64_t applied, const LibrarySilenceTrimScanOutcome& outcome)
{
    completed = total;
    currentTitle.clear();
    appliedCount = applied;
    failedCount = outcome.failures;
    skippedDetails = outcome.skippedDetails;
    isRunning = false;
    didFinish = true;
}

QString LibrarySilenceTrimState::remainingText() const
{
    return maintenanceRemainingText(isRunning, completed, total, startedAt, Clock::shared().now());
}

QString LibrarySilenceTrimState::elapsedText() const
{
    return maintenanceElapsedText(startedAt, Clock::shared().now());
}

} // namespace kestovane
