#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestovane {

// The time texts of the two maintenance progress records.

// The estimated time left at the pace so far: "Estimating..." unless the scan is running, has
// finished at least one item, has items left and has been running for some time; otherwise the
// left items at the rate of the finished ones, as a compact duration.
QString maintenanceRemainingText(bool isRunning, std::int64_t completed, std::int64_t total,
    const std::optional<QDateTime>& startedAt, const QDateTime& now);

// "0s" without a start; otherwise the whole seconds nearest to (end - start), compact.
QString maintenanceElapsedText(const std::optional<QDateTime>& startedAt, const QDateTime& end);

} // namespace kestovane
