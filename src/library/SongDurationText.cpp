/*
 * Formats seconds as minutes and padded seconds: 65.9 truncates to 65 and gives "1:05".
 */
#include "library/SongDurationText.h"

#include <cmath>

namespace kestovane {

QString songDurationText(double seconds)
{
    const auto whole = static_cast<qint64>(std::trunc(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kestovane
