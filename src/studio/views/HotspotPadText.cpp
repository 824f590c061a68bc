/*
 * Fits text into a box by trying ever smaller fonts and returns the first at which the lines pass.
 * If none does, the lines of the last size tried are cut with an ellipsis. The returned font
 * belongs to the returned lines, so both must be used together.
 */
#include "studio/views/HotspotPadText.h"

#include <QFontMetricsF>

#include <cmath>

namespace kestovane {

namespace {

constexpr double kShrinkStep = 1.0; // pixels: fonts are set in whole pixels

// Word-wrapped lines of `text` within `width`; a word wider than the line stays whole.
QStringList wrap(const QString& text, const QFontMetricsF& metrics, double width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            lines << line;
            line = word;
        }
    }
    // Empty text still yields one empty line, so the result is never an empty list.
    if (!line.isEmpty() || lines.isEmpty()) {
        lines << line;
    }
    return lines;
}

bool fits(const QStringList& lines, const QFontMetricsF& metrics, const QSizeF& box, int maxLines)
{
    if (lines.size() > maxLines) {
        return false;
    }
    for (const QString& line : lines) {
        if (metrics.horizontalAdvance(line) > box.width()) {
            return false;
        }
    }
    return true;
}

} // namespace

FittedText fitText(const QString& text, const QFont& font, const QSizeF& box, int maxLines)
{
    const double fullSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const double smallest = fullSize * kSmallestTextScale;
    FittedText fitted{font, {}};
    // From 14 px the limit is 10.08, so 14, 13, 12 and 11 are tried; from 11 px it is 7.92 and 8
    // is the last. The tiny tolerance keeps a rounding error from dropping a size that equals the
    // limit.
    for (double size = fullSize; size >= smallest - 1e-9; size -= kShrinkStep) {
        fitted.font.setPixelSize(std::max(1, int(std::lround(size))));
        const QFontMetricsF metrics(fitted.font);
        fitted.lines = maxLines == 1 ? QStringList{text} : wrap(text, metrics, box.width());
        if (fits(fitted.lines, metrics, box, maxLines)) {
            return fitted;
        }
    }
    // Still too long at the smallest size: the last line takes the rest, cut with an ellipsis.
    const QFontMetricsF metrics(fitted.font);
    QStringList lines = fitted.lines.mid(0, maxLines);
    // With four wrapped lines and room for two, the second becomes lines two to four joined, so
    // the ellipsis shows that text is missing. maxLines must be at least 1, or last() would be
    // called on an empty list.
    if (fitted.lines.size() > maxLines) {
        lines.last() = fitted.lines.mid(maxLines - 1).join(u' ');
    }
    for (QString& line : lines) {
        line = metrics.elidedText(line, Qt::ElideRight, box.width());
    }
    fitted.lines = lines;
    return fitted;
}

} // namespace kestovane
