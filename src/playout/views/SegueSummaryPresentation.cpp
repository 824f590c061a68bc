/*
 * Turns a segue, and the overlay attached to it if there is one, into the colours and texts of the
 * row between two log items. presentSegue() first settles the tint, and the tick and chip colours
 * are that tint at lower opacities, so a new tint carries through to them.
 */
#include "playout/views/SegueSummaryPresentation.h"

#include "platform/views/NamedColor.h"

#include <algorithm>

namespace kestovane {

namespace {

QString summaryText(const SegueSettings& segue)
{
    if (segue.mode == SegueSettings::Mode::overlay) {
        // A negative start shows as "Overlay +0.0s", and so does NaN, because std::max keeps its
        // first argument when the comparison is false.
        return QString::asprintf("Overlay +%.1fs", std::max(0.0, segue.overlayStartSeconds));
    }
    if (segue.overlapSeconds > 0) { // a NaN overlap is no overlap
        return QString::asprintf("%.1fs overlap", segue.overlapSeconds);
    }
    return QStringLiteral("Back to back");
}

} // namespace

SegueSummaryPresentation presentSegue(const SegueSettings& segue, const std::optional<PlayoutItem>& attachedOverlay)
{
    const bool overlay = segue.mode == SegueSettings::Mode::overlay;
    SegueSummaryPresentation row;
    row.isDefaultSegue = segue == SegueSettings::defaultSegue();
    // Overlay mode is tested before the default segue, here and for the icon.
    row.tint = overlay ? namedColor(NamedColor::pink)
                       : namedColor(row.isDefaultSegue ? NamedColor::secondaryLabel : NamedColor::orange);
    row.iconSymbol = overlay ? QStringLiteral("rectangle.stack.badge.play")
        : row.isDefaultSegue ? QStringLiteral("arrow.down")
                             : QStringLiteral("slider.horizontal.3");
    row.summaryText = summaryText(segue);
    const auto tinted = [&row](double opacity) {
        QColor color = row.tint;
        // Multiplies instead of replacing, so a tint with alpha 0.5 at opacity 0.6 ends at 0.3.
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    };
    row.tickColor = tinted(row.isDefaultSegue ? 0.2 : 0.6);
    row.chipBackground = tinted(row.isDefaultSegue ? 0.08 : 0.15);
    row.chipOutline = tinted(row.isDefaultSegue ? 0.15 : 0.3);
    if (attachedOverlay) {
        // The offset comes from the attached item's own settings, not from `segue`.
        row.overlayText = attachedOverlay->title
            + QString::asprintf(" @ +%.1fs", std::max(0.0, attachedOverlay->segueToNext.overlayStartSeconds));
        row.help = QStringLiteral("Attached overlay: ") + attachedOverlay->title;
    } else {
        row.help = QStringLiteral("Edit segue");
    }
    return row;
}

} // namespace kestovane
