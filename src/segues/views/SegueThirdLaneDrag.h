#pragma once

#include "segues/SegueTimelineModel.h"

#include <QPointF>

#include <optional>

namespace kestovane {

class SegueEditorModel;

// Moving the third item (a voice take or the overlay laid over track B) along the timeline by
// dragging its lane: the drag sets where it starts after track B's start. A press that never
// became a drag is a click, which moves the playhead to the time under the pointer.
//
// Plain functions on the editor's model, called by the canvas. Main thread only.
class SegueThirdLaneDrag final {
public:
    // A drag applies once it has moved this far, mostly horizontally.
    static constexpr double threshold = 12;

    struct DragValue {
        QPointF start;
        QPointF location;
        QPointF translation() const { return location - start; }
    };
    // What the end of a gesture asks of the editor: restart a playing preview, or seek.
    struct Ending {
        bool restartPreview = false;
        std::optional<double> seekSeconds;
    };

    static void hoverChanged(SegueEditorModel& model, bool hovering);
    // One change of the gesture: once it has moved 12 points mostly sideways, the start follows
    // the pointer from where it was when the drag began, held to 0 ... the start's limit.
    static void dragChanged(SegueEditorModel& model, const DragValue& value, double pixelsPerSecond);
    // The gesture's end, a plain click included.
    static Ending dragEnded(SegueEditorModel& model, const DragValue& value,
        const SegueTimelineModel::TrackWindow& window, double pixelsPerSecond);
};

} // namespace kestovane
