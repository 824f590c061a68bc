/*
 * Draws one stored set of readings as a bar meter. New readings replace the stored set and
 * schedule a repaint only when they differ from it. Painting passes the level and peak through the
 * static geometry function and then works from back to front: track, bar, peak marker, text.
 */
#include "microphone/views/MicLevelMeter.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

MicLevelMeter::MicLevelMeter(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(8);
}

void MicLevelMeter::setValues(const Values& values)
{
    if (values == m_values) {
        return;
    }
    m_values = values;
    update();
}

MicLevelMeter::Geometry MicLevelMeter::geometry(double width, double level, double peak)
{
    const double drawnWidth = std::max(width, 1.0);
    // At width 200, level 0.5 and peak 0.75 give a 100-pixel bar and a marker edge at 149: the
    // pixel taken off centres the two-pixel marker on the peak. At peak 0 the outer max holds the
    // edge at 0 instead of -1.
    return {drawnWidth * std::clamp(level, 0.0, 1.0), std::max(drawnWidth * std::clamp(peak, 0.0, 1.0) - 1.0, 0.0)};
}

void MicLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(double(this->width()), 1.0);
    const double height = this->height();
    const double radius = std::min(kCornerRadius, height / 2);
    const Geometry shape = geometry(width, m_values.level, m_values.peak);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.18 * 255)));
    painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);

    if (shape.barWidth > 0) {
        // The gradient spans the bar, not the track, so the last colour sits at the bar's tip at
        // every level.
        QLinearGradient gradient(0, 0, shape.barWidth, 0);
        if (m_values.isClipping) {
            gradient.setColorAt(0, namedColor(NamedColor::orange));
            gradient.setColorAt(1, namedColor(NamedColor::red));
        } else {
            gradient.setColorAt(0, namedColor(NamedColor::green));
            gradient.setColorAt(0.5, namedColor(NamedColor::yellow));
            gradient.setColorAt(1, namedColor(NamedColor::orange));
        }
        painter.setBrush(gradient);
        // A 6-pixel bar gets radius 3, so its corners never take more than its own width.
        const double barRadius = std::min(radius, shape.barWidth / 2);
        painter.drawRoundedRect(QRectF(0, 0, shape.barWidth, height), barRadius, barRadius);
    }

    // Without antialiasing the narrow marker keeps hard edges at fractional positions.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(shape.markerLeft, 0, kMarkerWidth, height), QColor(255, 255, 255, int(0.9 * 255)));

    if (!m_values.isSignalPresent) {
        painter.setFont(TypeScale::font(TypeScale::caption2, font()));
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(QRectF(0, 0, width - 8, height), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("No signal"));
    }
}

} // namespace kestovane
