#include "app/ElapsedTimeText.h"

#include <cmath>
#include <limits>

namespace kestovane {

QString elapsedTimeText(qint64 seconds)
{
    if (seconds < 0) {
        seconds = 0;
    }
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600) {
        return twoDigits(seconds / 60) + u':' + twoDigits(seconds % 60);
    }
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds % 3600 / 60) + u':' + twoDigits(seconds % 60);
}

QString recordingDurationText(double seconds)
{
    // Checked before the conversion: turning a non-finite or out-of-range double into an integer
    // is undefined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max())) {
        return elapsedTimeText(0);
    }
    return elapsedTimeText(qint64(std::floor(seconds)));
}

} // namespace kestovane
