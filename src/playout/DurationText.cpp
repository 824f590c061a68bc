#include "playout/DurationText.h"

#include "imaging/DurationTextParsing.h"

#include <cmath>
#include <cstdint>

namespace kestovane {

QString formatMinutesSeconds(double seconds)
{
    const double rounded = std::round(seconds);
    // 2^63: the first value that no longer fits a signed 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded >= kLimit) {
        return QStringLiteral("0:00");
    }
    const std::int64_t total = rounded > 0 ? static_cast<std::int64_t>(rounded) : 0;
    return QString::asprintf("%lld:%02d", static_cast<long long>(total / 60), static_cast<int>(total % 60));
}

std::optional<double> durationSeconds(const QString& text)
{
    return parseDurationText(text);
}

} // namespace kestovane
