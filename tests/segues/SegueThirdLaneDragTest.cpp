// Moving the third item by dragging its lane, and clicks on the lane.
#include "SegueEditorWindowTestSupport.h"

#include "segues/views/SegueThirdLaneDrag.h"

#include <QSignalSpy>
#include <QTest>

namespace kestovane::test {
namespace {

using DragValue = SegueThirdLaneDrag::DragValue;

// Each row stays one drag, since dragEnded is not called between the three changes. The start of
// 1.0 is the drag's base: 50 to 80 is 30 points, so 3 s on top of 1.0 gives 4.0. The later moves
// count from the same press point, not from 4.0.
TEST(SegueThirdLaneDragModelTest, theStartFollowsARealDragHeldToZeroAndALimitSetByTrackB)
{
    // 10 points per second; the limit follows track B's length (-1: no analysis, no duration text).
    const struct {
        double lengthB;
        // Track B's length is held between 4 and 60 s: 200 gives 60, 10 stays 10 and 2 becomes 4.
        // Without an analysis or a duration text the limit is 20. In the row for 2 s the first
        // move already lands exactly on the limit.
        double limit;
    } cases[] = {{200, 60}, {10, 10}, {2, 4}, {-1, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengthB);
        auto model = analysedEditor(30, c.lengthB);
        model->setIncomingOverlayStartSeconds(1.0);
        SegueThirdLaneDrag::dragChanged(*model, {QPointF(50, 10), QPointF(80, 12)}, 10);
        EXPECT_DOUBLE_EQ(model->incomingOverlayStartSeconds(), 4.0) << "30 points right: 3 s later";
        SegueThirdLaneDrag::dragChanged(*model, {QPointF(50, 10), QPointF(5000, 10)}, 10);
        EXPECT_DOUBLE_EQ(model->incomingOverlayStartSeconds(), c.limit);
        SegueThirdLaneDrag::dragChanged(*model, {QPointF(50, 10), QPointF(-5000, 10)}, 10);
        EXPECT_DOUBLE_EQ(model->incomingOverlayStartSeconds(), 0.0);
    }
}

TEST(SegueThirdLaneDragModelTest, shortOrMostlyVerticalMovesAreClicksThatSeekWithinTheLane)
{
    // Drag points are measured from the lane's own left edge, so x 20 at 10 points per second is 2
    // s into the lane, or 12.0 on the timeline. The lane ends at 13.0, which is what x 31 (13.1)
    // and x 36 (13.6) are held to.
    const SegueTimelineModel::TrackWindow lane{.offset = 10, .width = 3};
    const struct {
        const char* what;
        QPointF end;
        double seekSeconds;
    } cases[] = {
        {"no movement", QPointF(20, 10), 12.0},
        {"11 points across", QPointF(31, 10), 13.0},
        {"mostly vertical", QPointF(36, 30), 13.0},
        {"released right of the lane", QPointF(35, 100), 13.0},
        {"released left of the lane", QPointF(-5, 100), 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = analysedEditor(30, 30);
        model->setIncomingOverlayStartSeconds(2.0);
        // The leftward row presses at x 5 instead of 20, so its path is 10 points across and 90
        // down and ends left of the lane.
        const DragValue value{c.end.x() < 0 ? QPointF(5, 10) : QPointF(20, 10), c.end};
        SegueThirdLaneDrag::dragChanged(*model, value, 10);
        EXPECT_EQ(model->incomingOverlayStartSeconds(), 2.0);
        const SegueThirdLaneDrag::Ending ending = SegueThirdLaneDrag::dragEnded(*model, value, lane, 10);
        EXPECT_FALSE(ending.restartPreview);
        // An assertion, because the next line dereferences the optional.
        ASSERT_TRUE(ending.seekSeconds);
        EXPECT_DOUBLE_EQ(*ending.seekSeconds, c.seekSeconds);
        EXPECT_FALSE(model->isDraggingIncomingOverlay());
    }
}

class SegueThirdLaneDragTest : public SegueEditorWindowRig {};

TEST_F(SegueThirdLaneDragTest, aRealDragRestartsAPlayingPreviewAndAClickSeeksIt)
{
    SegueEditorWindow& window = open(true);
    SegueEditorModel& model = window.model();
    SegueTimelineCanvas& canvas = window.canvas();
    model.setOverlapSeconds(3.0);
    window.setPlayheadSeconds(9.0);
    startPreview(window);
    clock.advance(0.5);

    const std::optional<QRectF> lane = canvas.thirdLaneRect();
    ASSERT_TRUE(lane);
    // The lane's place depends on the model and the scale, so the point is taken from its current
    // rectangle. The region check that follows makes sure no other grab area covers it.
    const QPoint inLane = QPointF(lane->left() + 2, lane->bottom() - 10).toPoint();
    ASSERT_EQ(canvas.regionAt(inLane), SegueTimelineCanvas::Region::thirdLane);
    const double startBefore = model.incomingOverlayStartSeconds();
    QSignalSpy playing(&window.previewEngine(), &SeguePreviewEngine::isPlayingChanged);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, inLane);
    QTest::mouseMove(&canvas, inLane + QPoint(30, 0));
    EXPECT_TRUE(model.isDraggingIncomingOverlay());
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, inLane + QPoint(30, 0));
    EXPECT_GT(model.incomingOverlayStartSeconds(), startBefore);
    EXPECT_FALSE(model.isDraggingIncomingOverlay());
    // One change for the stop and one for the new start; a preview that had merely kept playing
    // would give 0.
    EXPECT_EQ(playing.count(), 2) << "restarted with the new placement";
    EXPECT_TRUE(window.previewEngine().isPlaying());

    clock.runDue();
    // The drag moved the lane, so its rectangle is read again before a point in it is chosen.
    const std::optional<QRectF> moved = canvas.thirdLaneRect();
    const QPoint clicked = QPointF(moved->center().x(), moved->bottom() - 10).toPoint();
    const double start = model.incomingOverlayStartSeconds();
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, clicked);
    clock.runDue();
    EXPECT_EQ(model.incomingOverlayStartSeconds(), start);
    // The canvas's left edge is timeline second 0, so dividing the canvas x by the scale gives the
    // time directly.
    EXPECT_NEAR(window.previewEngine().timelinePositionSeconds(), clicked.x() / canvas.pixelsPerSecond(), 0.1)
        << "a click seeks the playing preview to the time under the pointer";
}

} // namespace
} // namespace kestovane::test
