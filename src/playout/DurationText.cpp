/*
 * Turns seconds into minutes-and-seconds text and back; both formatters reduce the value to whole
 * seconds first, by truncating or rounding, and share one helper for the range check and the
 * layout.
 */
#include "playout/DurationText.h"

#include "imaging/DurationTextParsing.h"

#include <cmath>
#include <cstdint>

namespace kestovane {

namespace {

QString minutesSecondsOf(double wholeSeconds)
{
    // 2^63: the first value that no longer fits a signed 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(wholeSeconds) || wholeSeconds >= kLimit) {
        return QStringLiteral("0:00");
    }
    // Negative values and a rounded -0 become 0 here; 225 then splits into 225 / 60 = 3 and 225 %
    // 60 = 45, giving "3:45".
    const std::int64_t total = wholeSeconds > 0 ? static_cast<std::int64_t>(wholeSeconds) : 0;
    return QString::asprintf("%lld:%02d", static_cast<long long>(total / 60), static_cast<int>(total % 60));
}

} // namespace

QString formatPlaybackTime(double seconds)
{
    return minutesSecondsOf(std::trunc(seconds));
}

QString formatMinutesSeconds(double seconds)
{
    return minutesSecondsOf(std::round(seconds));
}

std::optional<double> durationSeconds(const QString& text)
{
    return parseDurationText(text);
}

} // namespace kestovane
