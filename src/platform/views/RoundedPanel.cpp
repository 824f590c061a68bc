/*
 * Draws the panel once into a pixmap and copies that on later paints. The setters drop the pixmap
 * and ask for a repaint, and paintEvent() rebuilds it when it is missing or no longer matches the
 * widget's size or pixel ratio.
 */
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
    // Whatever changes the drawing must clear the pixmap, or the next paint would copy the old
    // look.
    m_picture = QPixmap();
    update();
}

void RoundedPanel::setOutline(const QColor& color)
{
    m_outline = color;
    m_picture = QPixmap();
    update();
}

void RoundedPanel::setRound(bool round)
{
    m_round = round;
    m_picture = QPixmap();
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.size() != size() * ratio || m_picture.devicePixelRatio() != ratio) {
        m_picture = QPixmap(size() * ratio);
        // The painter now works in the widget's own coordinates: 100x40 at ratio 2 fills a 200x80
        // pixmap.
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // For a 100x40 panel the area is 99x39 and the radius 19.5, which makes a capsule.
        const double radius = m_round ? std::min(area.width(), area.height()) / 2 : m_cornerRadius;
        QPainterPath shape;
        shape.addRoundedRect(area, radius, radius);
        painter.fillPath(shape, m_fill);
        if (m_outline.isValid()) {
            painter.setPen(QPen(m_outline, 1));
            painter.drawPath(shape);
        }
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

} // namespace kestovane
