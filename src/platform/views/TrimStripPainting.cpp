/*
 * Paints the shared parts of a trim strip straight onto the caller's painter, in that painter's
 * coordinates, and keeps nothing between calls. Rounded shapes go through one path-filling helper.
 * A shadow is painted first as a slightly larger translucent black shape, so the shape drawn after
 * it leaves just a dark rim.
 */
#include "platform/views/TrimStripPainting.h"

#include "platform/views/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

QColor blackWithOpacity(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

QColor whiteWithOpacity(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    // Filling a path uses neither the painter's pen nor its brush, so no outline appears and the
    // caller's settings stay as they were.
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void paintTrimShades(QPainter& painter, const QRectF& bounds, double xStart, double xEnd, const QColor& shade)
{
    // With bounds 100 wide, xStart 20 and xEnd 70, the shaded parts are 0 to 20 and 70 to 100.
    if (xStart > 0) {
        painter.fillRect(QRectF(bounds.left(), bounds.top(), xStart, bounds.height()), shade);
    }
    if (xEnd < bounds.width()) {
        painter.fillRect(QRectF(bounds.left() + xEnd, bounds.top(), std::max(bounds.width() - xEnd, 0.0), bounds.height()), shade);
    }
}

void paintTrimHandle(QPainter& painter, const QRectF& tag, double cornerRadius, const QColor& fill, const QString& symbol)
{
    fillRoundedRect(painter, tag.adjusted(-1, 0, 1, 2), cornerRadius + 1, blackWithOpacity(0.25 * 0.6));
    fillRoundedRect(painter, tag, cornerRadius, fill);
    const double side = std::min(12.0, tag.width());
    const QRectF icon(tag.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    SymbolIcons::paint(painter, icon, symbol, whiteWithOpacity(1));
}

void paintPlayheadLine(QPainter& painter, double x, double height, const QColor& color)
{
    fillRoundedRect(painter, QRectF(x - 2, 0, 4, height), 2, blackWithOpacity(0.35 * 0.5));
    painter.fillRect(QRectF(x - 1, 0, 2, height), color);
}

} // namespace kestovane
