/*
 * Draws a share as two capsules, a faint track and a tinted fill on top, whose length is worked
 * out from the stored count and peak at paint time, so a resize needs no new values.
 */
#include "statistics/views/RankingBar.h"

#include "platform/views/NamedColor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

namespace {

void fillCapsule(QPainter& painter, const QRectF& area, const QColor& color)
{
    QPainterPath shape;
    const double radius = area.height() / 2;
    shape.addRoundedRect(area, radius, radius);
    painter.fillPath(shape, color);
}

} // namespace

RankingBar::RankingBar(qint64 count, qint64 peak, const QColor& tint, double tintOpacity, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_peak(std::max<qint64>(peak, 1))
    , m_tint(tint)
    , m_tintOpacity(tintOpacity)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RankingBar::setValues(qint64 count, qint64 peak, double tintOpacity)
{
    // The peak is compared as it is stored, raised to at least 1, which also keeps fillWidth from
    // dividing by zero.
    if (count == m_count && std::max<qint64>(peak, 1) == m_peak && tintOpacity == m_tintOpacity) {
        return;
    }
    m_count = count;
    m_peak = std::max<qint64>(peak, 1);
    m_tintOpacity = tintOpacity;
    update();
}

double RankingBar::fillWidth(double width) const
{
    // 30 of 120 in 200 px gives 50 px; a count above the peak stops at the full width.
    return std::clamp(width * double(m_count) / double(m_peak), 0.0, width);
}

void RankingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillCapsule(painter, QRectF(rect()), namedColor(NamedColor::secondaryLabel, 0.12));
    QColor tint = m_tint;
    // Scales the tint's own alpha instead of replacing it: 0.5 at opacity 0.5 becomes 0.25.
    tint.setAlphaF(tint.alphaF() * m_tintOpacity);
    fillCapsule(painter, QRectF(0, 0, fillWidth(), height()), tint);
}

} // namespace kestovane
