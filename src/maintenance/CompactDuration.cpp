#include "maintenance/CompactDuration.h"

#include <cmath>
#include <cstdint>

namespace kestovane {

QString formatCompactDuration(double seconds)
{
    // Beyond this a count of seconds means nothing to the operator; it also keeps the
    // conversion below inside the integer range.
    constexpr double kLongest = 1e15;
    const std::int64_t whole = seconds > 0 ? std::int64_t(std::trunc(std::min(seconds, kLongest))) : 0;
    if (whole >= 3600) {
        return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole % 3600 / 60);
    }
    if (whole >= 60) {
        return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    }
    return QStringLiteral("%1s").arg(whole);
}

} // namespace kestovane
