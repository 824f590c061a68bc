#include "studio/views/PlayheadGlow.h"

#include <QPainter>

namespace kestovane {

namespace {

constexpr double kBarWidth = 2;
// Four rings of glow, 1 point each, fading out to the 4-point blur radius.
constexpr double kGlowAlphas[] = {0.30, 0.18, 0.10, 0.05};

} // namespace

void paintPlayhead(QPainter& painter, double x, double height, const QColor& accent)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    double spread = 0;
    for (const double alpha : kGlowAlphas) {
        spread += 1;
        QColor glow = accent;
        glow.setAlphaF(float(0.7 * alpha));
        painter.fillRect(QRectF(x - spread, 0, 1, height), glow);
        painter.fillRect(QRectF(x + kBarWidth + spread - 1, 0, 1, height), glow);
    }
    painter.fillRect(QRectF(x, 0, kBarWidth, height), QColor(255, 255, 255, 230));
    painter.restore();
}

} // namespace kestovane
