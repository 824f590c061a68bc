#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The drawing that the clip editors' waveform strips share: the shaded trimmed-off ends, the trim
// handle tags and the playhead line, over a waveform that spans the strip edge to edge. Each
// editor keeps its own geometry and pointer rules.
namespace kestovane {

QColor blackWithOpacity(double opacity);
QColor whiteWithOpacity(double opacity);
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

// Shades [0, xStart) and [xEnd, width) of `bounds`.
void paintTrimShades(QPainter& painter, const QRectF& bounds, double xStart, double xEnd, const QColor& shade);
// A rounded tag with a soft shadow and a white symbol centred on it.
void paintTrimHandle(QPainter& painter, const QRectF& tag, double cornerRadius, const QColor& fill, const QString& symbol);
// A 2-point line at x over the strip's height, with a faint dark edge.
void paintPlayheadLine(QPainter& painter, double x, double height, const QColor& color);

} // namespace kestovane
