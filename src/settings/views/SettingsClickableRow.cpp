/*
 * Sizes a clickable row after the layout set on it and paints its highlight. The visible contents
 * are child widgets, which Qt draws over whatever paintEvent() leaves, so the button itself paints
 * no text or icon.
 */
#include "settings/views/SettingsClickableRow.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace kestovane {

SettingsClickableRow::SettingsClickableRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsClickableRow::setHighlight(const QColor& fill, const QColor& outline, double radius)
{
    m_fill = fill;
    m_outline = outline;
    m_radius = radius;
    update();
}

QSize SettingsClickableRow::sizeHint() const
{
    // A button does not take its hint from its layout by itself; without this the contents would
    // not set the row's height, which the size policy fixes to the hint.
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize SettingsClickableRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void SettingsClickableRow::paintEvent(QPaintEvent*)
{
    // Fully transparent colours, the initial state, mean no highlight.
    if (m_fill.alpha() == 0 && m_outline.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Moving in by half a pixel centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    painter.setPen(QPen(m_outline, 1));
    painter.drawPath(shape);
}

} // namespace kestovane
