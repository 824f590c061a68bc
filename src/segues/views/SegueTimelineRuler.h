#pragma once

#include <QSizeF>
#include <QString>

#include <vector>

class QFont;
class QPainter;

namespace kestovane {

// The time ruler along the bottom of the segue timeline: short ticks at a regular interval from
// the left edge, each labelled with its whole seconds relative to the seam (the end of track A's
// visible tail in transition mode, the left edge in overlay mode). A plain value built from the
// timeline at each paint.
struct SegueTimelineRuler {
    struct Tick {
        double seconds = 0;
        double x = 0;
        QString label;
    };

    double spanSeconds = 0;      // chooses the interval
    double firstTickSeconds = 0; // minus the tail
    double lastTickSeconds = 0;  // no tick after this
    double tailSeconds = 0;      // seconds from the left edge to the seam
    double pixelsPerSecond = 1;

    // 10 s above a span of 60 s, 5 s above 30 s, else 2 s.
    static double tickInterval(double spanSeconds);
    // "0s", "+12s", "-3s": whole seconds truncated toward zero.
    static QString label(double seconds);

    // The ticks that fall within 0 ... width.
    std::vector<Tick> ticks(double width) const;
    // The ticks whose labels are drawn: from the left, a label whose text (in `font`) would touch
    // the one before, or pass an end of the ruler, is left out, so labels never run together or
    // show cut.
    std::vector<Tick> labelledTicks(double width, const QFont& font) const;
    // Labels in `font` (a small monospaced face).
    void paint(QPainter& painter, QSizeF size, const QFont& font) const;
};

} // namespace kestovane
