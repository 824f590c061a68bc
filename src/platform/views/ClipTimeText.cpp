#include "platform/views/ClipTimeText.h"

#include <cmath>
#include <cstdint>

namespace kestovane {
namespace {

// Far below a tenth, far above the error of a few additions of times within a day.
constexpr double kTenthTolerance = 1e-6;
// Keeps the count of tenths well inside a 64-bit integer.
constexpr double kLargestSeconds = 1e12;

} // namespace

QString formatClipTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        seconds = 0;
    }
    seconds = std::min(seconds, kLargestSeconds);
    // Whole tenths are counted once, then split, so the seconds and tenths always agree.
    const auto tenthsTotal = static_cast<std::int64_t>(std::floor(seconds * 10 + kTenthTolerance));
    const std::int64_t minutes = tenthsTotal / 600;
    const std::int64_t wholeSeconds = (tenthsTotal / 10) % 60;
    const std::int64_t tenths = tenthsTotal % 10;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg(wholeSeconds, 2, 10, QLatin1Char('0'))
        .arg(tenths);
}

} // namespace kestovane
