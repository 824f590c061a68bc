/*
 * Works out where the timeline ruler's ticks fall, which of them have room for a label, and paints
 * both. ticks() is the base step: labelledTicks() filters its result by measured text width, and
 * paint() draws a line for every tick it returns but text only for the labelled ones. Nothing is
 * cached, so the fields must hold the wanted span and scale before each call.
 */
#include "segues/views/SegueTimelineRuler.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
constexpr double kTickHeight = 16;
constexpr double kLabelCentreAboveBottom = 8;
constexpr double kLabelHalfWidth = 20;
constexpr double kLabelGap = 4;
// Ticks are counted, not accumulated, so a long ruler never drifts; the count is bounded so a
// wild scale can never loop for long.
constexpr int kMaxTicks = 10000;
} // namespace

double SegueTimelineRuler::tickInterval(double spanSeconds)
{
    if (spanSeconds > 60) {
        return 10;
    }
    return spanSeconds > 30 ? 5 : 2;
}

QString SegueTimelineRuler::label(double seconds)
{
    if (seconds == 0) {
        return QStringLiteral("0s");
    }
    const long long whole = static_cast<long long>(std::trunc(seconds));
    if (seconds > 0) {
        return QStringLiteral("+%1s").arg(whole);
    }
    return QStringLiteral("%1s").arg(whole);
}

std::vector<SegueTimelineRuler::Tick> SegueTimelineRuler::ticks(double width) const
{
    std::vector<Tick> result;
    // NaN makes every comparison below false, so without this test a NaN bound would fill the list
    // up to kMaxTicks.
    if (!std::isfinite(firstTickSeconds) || !std::isfinite(lastTickSeconds) || firstTickSeconds > lastTickSeconds) {
        return result;
    }
    const double interval = tickInterval(spanSeconds);
    for (int i = 0; i < kMaxTicks; ++i) {
        const double t = firstTickSeconds + i * interval;
        if (t > lastTickSeconds) {
            break;
        }
        // The seam sits tailSeconds from the left edge: with a tail of 12 s at 10 points per
        // second, t = -12 lands at x = 0 and t = 0 at x = 120.
        const double x = pixelsPerSecond * (tailSeconds + t);
        if (x < 0 || x > width) {
            continue;
        }
        result.push_back({t, x, label(t)});
    }
    return result;
}

std::vector<SegueTimelineRuler::Tick> SegueTimelineRuler::labelledTicks(double width, const QFont& font) const
{
    const QFontMetricsF metrics(font);
    std::vector<Tick> shown;
    double lastRight = -1e9;
    for (const Tick& tick : ticks(width)) {
        // A short label still reserves 40 points, so after one centred at x = 100 the next must be
        // centred at 144 or beyond.
        const double half = std::max(kLabelHalfWidth, metrics.horizontalAdvance(tick.label) / 2);
        if (tick.x - half < std::max(lastRight + kLabelGap, 0.0) || tick.x + half > width) {
            continue;
        }
        lastRight = tick.x + half;
        shown.push_back(tick);
    }
    return shown;
}

void SegueTimelineRuler::paint(QPainter& painter, QSizeF size, const QFont& font) const
{
    painter.save();
    painter.setFont(font);
    painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
    for (const Tick& tick : ticks(size.width())) {
        painter.drawLine(QPointF(tick.x, size.height() - kTickHeight), QPointF(tick.x, size.height()));
    }
    painter.setPen(QColor(255, 255, 255, 77));
    const QFontMetricsF metrics(font);
    for (const Tick& tick : labelledTicks(size.width(), font)) {
        const double half = std::max(kLabelHalfWidth, metrics.horizontalAdvance(tick.label) / 2);
        const QRectF box(tick.x - half, size.height() - kLabelCentreAboveBottom - 6, 2 * half, 12);
        painter.drawText(box, Qt::AlignCenter, tick.label);
    }
    painter.restore();
}

} // namespace kestovane
