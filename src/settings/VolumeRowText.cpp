/*
 * Pure functions from a percentage to a symbol name and a text.
 */
#include "settings/VolumeRowText.h"

#include <cmath>

namespace kestovane::VolumeRowText {

QString symbolName(double percent)
{
    if (percent < 1) {
        return QStringLiteral("speaker");
    }
    return percent < 50 ? QStringLiteral("speaker.wave.1") : QStringLiteral("speaker.wave.3");
}

QString readout(double percent)
{
    // NaN and infinities read "0%", since converting them to an integer is undefined.
    const double whole = std::isfinite(percent) ? std::trunc(percent) : 0.0;
    return QString::number(static_cast<long long>(whole)) + QLatin1Char('%');
}

} // namespace kestovane::VolumeRowText
