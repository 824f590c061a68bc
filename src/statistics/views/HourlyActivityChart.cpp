/*
 * Paints one bar per hour and answers tooltips from the same geometry. setActivity stores the
 * counts and the peak and asks for a repaint. barRect and columnAt both build on columnRect, so
 * what is drawn and what the pointer hits agree at any width. No rectangle is cached: painting and
 * hit testing work them out again from the current size, m_hours and m_peak.
 */
#include "statistics/views/HourlyActivityChart.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace kestovane {

namespace {

constexpr int kLabelHeight = 10;
constexpr int kLabelSpacing = 5;
constexpr double kBarRadius = 4;
constexpr int kLabelPixelSize = 9;

} // namespace

HourlyActivityChart::HourlyActivityChart(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HourlyActivityChart::setActivity(const QList<HourlyPlayCount>& hours, int peak)
{
    // m_peak is stored raised to 1, so the argument is raised too before comparing; otherwise a
    // peak of 0 would never match and would repaint on each call.
    if (hours == m_hours && std::max(peak, 1) == m_peak) {
        return;
    }
    m_hours = hours;
    m_peak = std::max(peak, 1);
    update();
}

int HourlyActivityChart::barHeight(qint64 count, qint64 peak)
{
    // Multiplying first keeps the fraction: 3 of 7 gives 288 / 7 = 41, where 3 / 7 alone would be
    // 0. The result has no upper cap, so peak must be the largest count for bars to stay within
    // 96.
    return int(std::max<qint64>(count * kTallestBar / std::max<qint64>(peak, 1), kShortestBar));
}

QString HourlyActivityChart::columnToolTip(const HourlyPlayCount& hour)
{
    return QString::asprintf("%lld plays from %02d:00", static_cast<long long>(hour.count), hour.hour);
}

QRectF HourlyActivityChart::columnRect(int index) const
{
    const int count = std::max(columnCount(), 1);
    // 24 columns have 23 gaps, so 595 px gives (595 - 115) / 24 = 20 px each. An empty list counts
    // as one column to avoid dividing by zero.
    const double width = std::max(0.0, (double(this->width()) - kColumnSpacing * (count - 1)) / count);
    return QRectF(index * (width + kColumnSpacing), 0, width, height());
}

QRectF HourlyActivityChart::barRect(int index) const
{
    const QRectF column = columnRect(index);
    const int barHeight = HourlyActivityChart::barHeight(m_hours[index].count, m_peak);
    // With a height of 128 the bars stand on y = 113, and the tallest starts at 17.
    const double bottom = column.bottom() - kLabelHeight - kLabelSpacing;
    return QRectF(column.left(), bottom - barHeight, column.width(), barHeight);
}

int HourlyActivityChart::columnAt(QPointF point) const
{
    // A point in the gap between two columns belongs to neither and gives -1.
    for (int index = 0; index < columnCount(); ++index) {
        if (columnRect(index).contains(point)) {
            return index;
        }
    }
    return -1;
}

bool HourlyActivityChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = columnAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget by Qt.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), columnToolTip(m_hours[index]), this, columnRect(index).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

void HourlyActivityChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont labelFont = TypeScale::font(TextStyle{kLabelPixelSize, QFont::Medium, true});
    painter.setFont(labelFont);
    for (int index = 0; index < columnCount(); ++index) {
        const QRectF bar = barRect(index);
        // The gradient spans the bar's own height, so even a short bar runs through all three
        // colours.
        QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
        gradient.setColorAt(0, namedColor(NamedColor::blue, 0.7));
        gradient.setColorAt(0.5, namedColor(NamedColor::cyan, 0.9));
        gradient.setColorAt(1, namedColor(NamedColor::red, 0.8));
        QPainterPath shape;
        shape.addRoundedRect(bar, kBarRadius, kBarRadius);
        painter.setOpacity(barOpacity(index));
        painter.fillPath(shape, gradient);
        // Restored so that the label of an idle hour is not dimmed with its bar.
        painter.setOpacity(1.0);
        const int hour = m_hours[index].hour;
        if (hasLabel(hour)) {
            const QRectF column = columnRect(index);
            // The slot has a fixed width of 30 px, so the two digits still fit when the column is
            // narrower.
            const QRectF slot(column.center().x() - 15, column.bottom() - kLabelHeight - 2, 30, kLabelHeight + 2);
            painter.setPen(namedColor(NamedColor::secondaryLabel));
            painter.drawText(slot, Qt::AlignCenter, QString::asprintf("%02d", hour));
        }
    }
}

} // namespace kestovane
