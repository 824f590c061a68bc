#pragma once

#include <QColor>

class QPainter;

namespace kestovane {

// The waveform's playhead: a white bar 2 points wide over the full height with its left edge at
// `x`, and around it a soft glow in `accent`, painted as a few widening translucent bars (a widget
// effect would repaint the whole strip on every tick).
void paintPlayhead(QPainter& painter, double x, double height, const QColor& accent);

} // namespace kestovane
