#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kestovane {

class SegueEditorModel;

// The two trim grips of the segue timeline in transition mode: "Trim Outro" (orange) at the end of
// track A's kept audio in the first lane and "Trim Intro" (green) at the start of track B's in the
// second. Each has an edge line down its lane's waveform, a badge with the trim in seconds and a
// narrow hit strip across the edge; dragging the badge or the strip sideways sets the trim.
// Overlay mode has no grips.
//
// Plain functions on the editor's model: the canvas hit-tests and paints with them, the model
// holds the hover, selection and drag state. Main thread only.
class SegueTrimGrips final {
public:
    enum class Grip { outro, intro };

    struct Geometry {
        QRectF edgeLine;
        QRectF badge;
        QRectF hitStrip;
    };

    static constexpr double badgeWidth = 118;
    static constexpr double badgeHeight = 28;
    static constexpr double hitStripWidth = 18;

    // Where a grip's parts lie on the canvas; none in overlay mode. Nothing is moved past the
    // canvas's left border.
    static std::optional<Geometry> geometry(const SegueEditorModel& model, Grip grip, double pixelsPerSecond);
    // The grip whose badge or strip takes a press at `point`, the front one first.
    static std::optional<Grip> gripAt(const SegueEditorModel& model, QPointF point, double pixelsPerSecond);
    // The grip whose badge is under `point` (only the badges react to hovering).
    static std::optional<Grip> badgeAt(const SegueEditorModel& model, QPointF point, double pixelsPerSecond);

    // The pointer is over `hovered`'s badge, or over none: entering a badge also selects its trim;
    // leaving keeps the selection.
    static void hover(SegueEditorModel& model, std::optional<Grip> hovered);
    // One change of a drag that has moved `translationX` points since it began: the trim is the
    // one at the drag's start plus the move, held to its range and set in hundredths.
    static void dragChanged(SegueEditorModel& model, Grip grip, double translationX, double pixelsPerSecond);
    // Ends the drag; the caller restarts a playing preview.
    static void dragEnded(SegueEditorModel& model, Grip grip);
    static bool isDragging(const SegueEditorModel& model, Grip grip);
    static bool isHighlighted(const SegueEditorModel& model, Grip grip);

    // "TRIM OUTRO" / "TRIM INTRO" and the trim as "1.25s".
    static QString captionTitle(Grip grip);
    static QString valueText(const SegueEditorModel& model, Grip grip);

    static void paint(QPainter& painter, const SegueEditorModel& model, double pixelsPerSecond);

private:
    static void paintGrip(QPainter& painter, const SegueEditorModel& model, Grip grip, const Geometry& geometry);
};

} // namespace kestovane
