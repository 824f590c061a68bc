#include "platform/views/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

RoundedPanel::RoundedPanel(const QColor& fill, double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_cornerRadius(cornerRadius)
{
}

void RoundedPanel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void RoundedPanel::setOutline(const QColor& color)
{
    m_outline = color;
    update();
}

void RoundedPanel::setRound(bool round)
{
    m_round = round;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_round ? std::min(area.width(), area.height()) / 2 : m_cornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, m_fill);
    if (m_outline.isValid()) {
        painter.setPen(QPen(m_outline, 1));
        painter.drawPath(shape);
    }
}

} // namespace kestovane
