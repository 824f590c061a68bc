#include "studio/views/PlayheadGlow.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace kestovane {

namespace {

constexpr int kBarWidth = 2;
// Four rings of glow, 1 point each, fading out to the 4-point blur radius.
constexpr double kGlowAlphas[] = {0.30, 0.18, 0.10, 0.05};
constexpr int kGlowWidth = 4;

// The bar and its glow for one colour and height, drawn once: painting many thin translucent
// rectangles on every tick costs far more than copying one small picture.
QPixmap playheadPicture(const QColor& accent, int height, qreal ratio)
{
    QPixmap picture(QSize(kBarWidth + 2 * kGlowWidth, height) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    int ring = 0;
    for (const double alpha : kGlowAlphas) {
        QColor glow = accent;
        glow.setAlphaF(float(0.7 * alpha));
        painter.fillRect(QRect(kGlowWidth - 1 - ring, 0, 1, height), glow);
        painter.fillRect(QRect(kGlowWidth + kBarWidth + ring, 0, 1, height), glow);
        ++ring;
    }
    painter.fillRect(QRect(kGlowWidth, 0, kBarWidth, height), QColor(255, 255, 255, 230));
    return picture;
}

} // namespace

void paintPlayhead(QPainter& painter, double x, double height, const QColor& accent)
{
    static QHash<QString, QPixmap> pictures;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int rows = int(std::ceil(height));
    const QString key = QStringLiteral("%1/%2/%3").arg(accent.rgba()).arg(rows).arg(ratio);
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        if (pictures.size() > 16) {
            pictures.clear();
        }
        found = pictures.insert(key, playheadPicture(accent, rows, ratio));
    }
    painter.drawPixmap(QPointF(x - kGlowWidth, 0), *found);
}

} // namespace kestovane
