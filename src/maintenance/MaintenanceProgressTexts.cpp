/*
 * Turns progress counts and two points in time into short duration texts, taking the mean pace
 * since the start for the time left. No clock is read here; the caller passes the end time.
 */
#include "maintenance/MaintenanceProgressTexts.h"

#include "maintenance/CompactDuration.h"

#include <cmath>

namespace kestovane {

namespace {

const QString kEstimating = QStringLiteral("Estimating...");

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

QString maintenanceRemainingText(bool isRunning, std::int64_t completed, std::int64_t total,
    const std::optional<QDateTime>& startedAt, const QDateTime& now)
{
    if (!isRunning || completed < 1 || total - completed <= 0 || !startedAt) {
        return kEstimating;
    }
    const double elapsed = secondsBetween(*startedAt, now);
    // A clock set back, or a start within the same millisecond, would make the rate negative or
    // infinite.
    if (elapsed <= 0) {
        return kEstimating;
    }
    // With 30 of 120 items done in 60 s the rate is 0.5 per second, so the 90 left take 180 s.
    const double rate = double(completed) / elapsed;
    if (!(rate > 0)) {
        return kEstimating;
    }
    // std::round takes halves away from zero.
    return formatCompactDuration(std::round(double(total - completed) / rate));
}

QString maintenanceElapsedText(const std::optional<QDateTime>& startedAt, const QDateTime& end)
{
    if (!startedAt) {
        return QStringLiteral("0s");
    }
    return formatCompactDuration(std::round(secondsBetween(*startedAt, end)));
}

} // namespace kestovane
