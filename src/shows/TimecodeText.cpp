/*
 * Converts between colon-separated times and seconds, and formats a length as hours and minutes.
 */
#include "shows/TimecodeText.h"

#include "imaging/DurationTextParsing.h"

#include <QStringList>

#include <cmath>

namespace kestovane {

std::optional<double> parseTimecodeSeconds(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    QList<double> numbers;
    // Empty pieces and pieces that give no number are dropped before counting, so ":3:25" reads
    // like "3:25".
    for (const QString& piece : text->split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const auto number = parseDurationPiece(piece)) {
            numbers.append(*number);
        }
    }
    double total = 0;
    if (numbers.size() == 2) {
        // "3:25" gives 3 * 60 + 25 = 205, and "1:02:03" gives 3600 + 120 + 3 = 3723. The parts
        // have no upper limit here.
        total = numbers[0] * 60 + numbers[1];
    } else if (numbers.size() == 3) {
        total = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    } else {
        return std::nullopt;
    }
    return std::isfinite(total) ? std::optional(total) : std::nullopt;
}

QString formatHoursMinutes(double seconds)
{
    if (!std::isfinite(seconds)) {
        return QStringLiteral("0m");
    }
    // Whole numbers held as doubles, so a length beyond any integer type still gives its text.
    const double whole = std::max(std::round(seconds), 0.0);
    // Rounding comes before the split so that it can carry over: 3599.6 becomes 3600 and reads "1h
    // 0m", not "59m". Leftover seconds are cut off, so 59 gives "0m".
    const double minutes = std::floor(std::fmod(whole, 3600.0) / 60.0);
    if (whole < 3600) {
        return QString::number(minutes, 'f', 0) + u'm';
    }
    return QString::number(std::floor(whole / 3600.0), 'f', 0) + QStringLiteral("h ") + QString::number(minutes, 'f', 0) + u'm';
}

} // namespace kestovane
