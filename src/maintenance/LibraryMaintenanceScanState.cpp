/*
 * Turns the record's counts and times into the remaining and elapsed texts, read against the
 * shared clock; once finishedAt is set the elapsed time stands still.
 */
#include "maintenance/LibraryMaintenanceScanState.h"

#include "platform/foundation/Clock.h"
#include "maintenance/MaintenanceProgressTexts.h"

namespace kestovane {

QString LibraryMaintenanceScanState::remainingText() const
{
    return maintenanceRemainingText(isRunning, completed, total, startedAt, Clock::shared().now());
}

QString LibraryMaintenanceScanState::elapsedText() const
{
    return maintenanceElapsedText(startedAt, finishedAt.value_or(Clock::shared().now()));
}

} // namespace kestovane
