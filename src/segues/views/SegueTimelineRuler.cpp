#include "segues/views/SegueTimelineRuler.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace kestovane {

namespace {
constexpr double kTickHeight = 16;
constexpr double kLabelCentreAboveBottom = 8;
constexpr double kLabelHalfWidth = 20;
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
    if (!std::isfinite(firstTickSeconds) || !std::isfinite(lastTickSeconds) || firstTickSeconds > lastTickSeconds) {
        return result;
    }
    const double interval = tickInterval(spanSeconds);
    for (int i = 0; i < kMaxTicks; ++i) {
        const double t = firstTickSeconds + i * interval;
        if (t > lastTickSeconds) {
            break;
        }
        const double x = pixelsPerSecond * (tailSeconds + t);
        if (x < 0 || x > width) {
            continue;
        }
        result.push_back({t, x, label(t)});
    }
    return result;
}

void SegueTimelineRuler::paint(QPainter& painter, QSizeF size, const QFont& font) const
{
    painter.save();
    painter.setFont(font);
    const QPen tickPen(QColor(255, 255, 255, 51), 1);
    const QColor labelColor(255, 255, 255, 77);
    for (const Tick& tick : ticks(size.width())) {
        const QRectF box(tick.x - kLabelHalfWidth, size.height() - kLabelCentreAboveBottom - 6, 2 * kLabelHalfWidth, 12);
        painter.setPen(tickPen);
        painter.drawLine(QPointF(tick.x, size.height() - kTickHeight), QPointF(tick.x, size.height()));
        painter.setPen(labelColor);
        painter.drawText(box, Qt::AlignCenter, tick.label);
    }
    painter.restore();
}

} // namespace kestovane
