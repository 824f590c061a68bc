/*
 * Turns pointer positions in the third lane into a new overlay start, a seek or a preview restart.
 * The gesture's state lives in the model, so dragChanged and dragEnded must get the same model and
 * measure x from the same origin.
 */
#include "segues/views/SegueThirdLaneDrag.h"

#include "segues/SegueEditorModel.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kMostlyHorizontal = 1.25;

} // namespace

void SegueThirdLaneDrag::hoverChanged(SegueEditorModel& model, bool hovering)
{
    model.setIsHoveringIncomingOverlay(hovering);
}

void SegueThirdLaneDrag::dragChanged(SegueEditorModel& model, const DragValue& value, double pixelsPerSecond)
{
    const QPointF move = value.translation();
    // A move of 20 across and 16 down is ignored, since 1.25 * 16 reaches 20; with 15 down it
    // counts.
    if (std::abs(move.x()) < threshold || kMostlyHorizontal * std::abs(move.y()) >= std::abs(move.x())) {
        return;
    }
    if (!model.isDraggingIncomingOverlay()) {
        model.setIsDraggingIncomingOverlay(true);
        model.setDragStartX(value.start.x());
        model.setDragStartOverlayStart(model.incomingOverlayStartSeconds());
    }
    // Measured from the recorded start, not the last move, so rounding does not add up and a
    // repeated event changes nothing.
    const double delta = (value.location.x() - model.dragStartX()) / std::max(pixelsPerSecond, 0.1);
    model.setIncomingOverlayStartSeconds(
        std::min(std::max(model.dragStartOverlayStart() + delta, 0.0), model.overlayStartLimitSeconds()));
}

SegueThirdLaneDrag::Ending SegueThirdLaneDrag::dragEnded(SegueEditorModel& model, const DragValue& value,
    const SegueTimelineModel::TrackWindow& window, double pixelsPerSecond)
{
    const QPointF move = value.translation();
    Ending ending;
    // Needs both a started drag and enough distance at release; otherwise the gesture ends as a
    // seek.
    if (model.isDraggingIncomingOverlay() && std::hypot(move.x(), move.y()) >= threshold) {
        ending.restartPreview = true;
    } else {
        const double x = std::min(std::max(value.location.x(), 0.0), pixelsPerSecond * window.width);
        ending.seekSeconds = window.offset + x / std::max(pixelsPerSecond, 0.1);
    }
    model.setIsDraggingIncomingOverlay(false);
    return ending;
}

} // namespace kestovane
