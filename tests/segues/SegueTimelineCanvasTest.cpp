// The segue timeline: scale, seeking and zoom, the overlap grab areas driven by the mouse, and
// what each lane shows.
#include "SegueEditorWindowTestSupport.h"

#include <QTest>

#include <cmath>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;
using Lane = SegueTimelineCanvas::Lane;
using LaneBody = SegueTimelineCanvas::LaneBody;

// Gives each test a window with two tracks and no third item, with the overlap at 3 s as the
// common starting point. The drag helper and the two point helpers work on that canvas. Their
// points are computed afresh on every call, because a changed overlap or mode moves the lanes.
class SegueTimelineCanvasTest : public SegueEditorWindowRig {
protected:
    SegueTimelineCanvasTest()
        : window(open())
        , model(window.model())
        , canvas(window.canvas())
    {
        model.setOverlapSeconds(3.0);
    }

    // Presses at `from`, moves through `path` (offsets from `from`) and releases at the last.
    void drag(QPointF from, const std::vector<QPointF>& path)
    {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (const QPointF& step : path) {
            QTest::mouseMove(&canvas, (from + step).toPoint());
        }
        // The release needs at least one step, since back() on an empty path is undefined.
        // Positions are rounded to whole pixels after the offset is added, so a fractional start
        // can shift a point by up to half a pixel.
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, (from + path.back()).toPoint());
    }
    // The point lies 40 points in from the corner of the first lane's grab area. Take it anew
    // after a drag: the area travels with the lane.
    QPointF firstGrabPoint() const
    {
        const QRectF area = canvas.grabAreaRect(Lane::first);
        return QPointF(area.left() + 40, area.top() + 40);
    }
    // A point of the scrub surface at x: the strip below the lanes, above the canvas's bottom.
    QPoint scrubPoint(int x) const { return QPoint(x, canvas.height() - 3); }

    // The declaration order matters: model and canvas are initialised from window, so window has
    // to come first.
    SegueEditorWindow& window;
    SegueEditorModel& model;
    SegueTimelineCanvas& canvas;
};

TEST_F(SegueTimelineCanvasTest, theScaleSpreadsTheTimelineOverTheWidthAndNeverLessThanOneSecond)
{
    EXPECT_DOUBLE_EQ(canvas.pixelsPerSecond(), canvas.width() / model.totalVisibleSeconds());
    const struct {
        double total;
        // The divisor is never below 1 s: 500 points over 25 s give 20, while 1, 0.4 and -3 s all
        // give 500. This also keeps an empty timeline from dividing by zero.
        double pixelsPerSecond;
    } cases[] = {{25.0, 20.0}, {1.0, 500.0}, {0.4, 500.0}, {-3.0, 500.0}};
    for (const auto& row : cases) {
        EXPECT_DOUBLE_EQ(SegueTimelineCanvas::pixelsPerSecond(500, row.total), row.pixelsPerSecond) << row.total;
    }
}

TEST_F(SegueTimelineCanvasTest, clicksOnTheScrubSurfaceSeekWithinTheTimeline)
{
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, scrubPoint(canvas.width() / 2));
    EXPECT_NEAR(model.playheadSeconds(), model.totalVisibleSeconds() / 2, 0.05);
    EXPECT_FALSE(window.previewEngine().isPlaying()) << "stopped, a click only moves the playhead";

    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, scrubPoint(-25));
    EXPECT_EQ(model.playheadSeconds(), 0.0) << "left of the canvas: 0";
    // Starts 10 points inside the right edge and ends 50 points beyond it. The scrub surface keeps
    // following the pointer during the drag and holds the time to the timeline's end.
    drag(QPointF(scrubPoint(canvas.width() - 10)), {QPointF(60, 0)});
    EXPECT_DOUBLE_EQ(model.playheadSeconds(), model.totalVisibleSeconds()) << "dragged past the right edge: the end";

    window.setPlayheadSeconds(2.0);
    startPreview(window);
    clock.advance(0.5);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, scrubPoint(canvas.width() / 2));
    // Work that the click has left due on the clock runs before the engine's state and position
    // are read.
    clock.runDue();
    EXPECT_TRUE(window.previewEngine().isPlaying());
    EXPECT_NEAR(window.previewEngine().timelinePositionSeconds(), model.totalVisibleSeconds() / 2, 0.1)
        << "a click while playing restarts the preview from it";
}

TEST_F(SegueTimelineCanvasTest, zoomStopsThePreviewAndKeepsThePlayheadBesideTheSeam)
{
    // The seam lies at this time on the timeline, at the end of the visible tail. Zooming changes
    // the tail's length, so the playhead's absolute time changes while its 1.5 s offset from the
    // seam stays.
    const double tail = model.timelineModel().visibleTailSeconds;
    window.setPlayheadSeconds(tail + 1.5);
    startPreview(window);
    window.setTimelineZoom(2.0);
    EXPECT_FALSE(window.previewEngine().isPlaying());
    EXPECT_EQ(model.timelineZoom(), 2.0);
    // The tail is read again here because the zoom has changed it. After the return to 1.0 the
    // first value holds again, so that check can use the stored one.
    EXPECT_NEAR(model.playheadSeconds() - model.timelineModel().visibleTailSeconds, 1.5, 0.05);
    window.setTimelineZoom(1.0);
    EXPECT_NEAR(model.playheadSeconds() - tail, 1.5, 0.05) << "zooming back returns it to its offset from the seam";

    // Zoom is held to 0.5 through 4.0, so 9.0 and 0.1 end at the two limits.
    window.setTimelineZoom(9.0);
    EXPECT_EQ(model.timelineZoom(), 4.0);
    window.setTimelineZoom(0.1);
    EXPECT_EQ(model.timelineZoom(), 0.5);
}

TEST_F(SegueTimelineCanvasTest, aShortOrMostlyVerticalDragIsAClickThatSeeksWithinTheLane)
{
    const QPointF start = QPointF(canvas.grabAreaRect(Lane::second).left() + 60, canvas.grabAreaRect(Lane::second).top() + 60);
    // The lane and the scale can be read once for all rows, because a click changes only the
    // playhead and leaves the overlap at 3.0.
    const SegueTimelineModel::TrackWindow laneB = model.timelineModel().trackB;
    const double pps = canvas.pixelsPerSecond();
    const struct {
        QPointF move;
        // A drag needs at least 12 points of travel and more movement across than down. The row
        // with 20 both ways shows that a tie counts as vertical.
        const char* what;
    } cases[] = {{QPointF(8, 0), "under 12 points"}, {QPointF(20, 20), "mostly vertical"}, {QPointF(-11, 3), "short, leftwards"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        drag(start, {row.move});
        EXPECT_EQ(model.overlapSeconds(), 3.0);
        EXPECT_FALSE(model.isDragging());
        // The helper sends whole pixels, so the expected time is computed from the rounded x and
        // not from the fractional start.
        const double clickedX = std::round(start.x() + row.move.x());
        // The pointer is first taken relative to the lane's left edge, then turned into seconds
        // and added to the lane's offset. The formula has no limit of its own, so it holds only
        // while the click lies within the lane.
        EXPECT_NEAR(model.playheadSeconds(), laneB.offset + (clickedX - pps * laneB.offset) / pps, 0.01)
            << "the time under the pointer in track B's lane";
    }
}

TEST_F(SegueTimelineCanvasTest, aDragMovesTheOverlapFromWhereItBeganAndIsHeldToItsRange)
{
    // The scale follows the overlap, so each step is computed with the scale it met.
    double pps = canvas.pixelsPerSecond();
    // Kept for the whole drag, although the lane moves away from it: each step below is an offset
    // from this press point.
    const QPointF start = firstGrabPoint();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    // Start and target are rounded alike, so the 30 points arrive exactly and the tight tolerance
    // below can hold.
    QTest::mouseMove(&canvas, (start + QPointF(30, 0)).toPoint());
    EXPECT_TRUE(model.isDragging());
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    const double afterFirstStep = model.overlapSeconds();
    EXPECT_NEAR(afterFirstStep, 3.0 - 30 / pps, 1e-6) << "lane A moved right: less overlap";
    // 40 points across and 60 down: the step is mostly vertical, so it changes nothing, even
    // though the drag had already begun.
    QTest::mouseMove(&canvas, (start + QPointF(40, 60)).toPoint());
    EXPECT_EQ(model.overlapSeconds(), afterFirstStep) << "a vertical step is skipped";
    EXPECT_TRUE(model.isDragging()) << "without ending the drag";
    // The first step shortened the overlap and so changed the scale. The next step is converted
    // with the scale in force when it arrives.
    pps = canvas.pixelsPerSecond();
    QTest::mouseMove(&canvas, (start + QPointF(-60, 10)).toPoint());
    EXPECT_NEAR(model.overlapSeconds(), 3.0 + 60 / pps, 1e-6) << "from where the drag began, not step by step";
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, (start + QPointF(-60, 10)).toPoint());
    EXPECT_FALSE(model.isDragging());

    drag(firstGrabPoint(), {QPointF(20, 0), QPointF(5000, 0)});
    EXPECT_EQ(model.overlapSeconds(), -120.0) << "a gap of at most two minutes";
    // Brings the lanes back from the two-minute gap, so the second drag starts from the usual 3 s.
    model.setOverlapSeconds(3.0);
    drag(firstGrabPoint(), {QPointF(-20, 0), QPointF(-5000, 0)});
    EXPECT_EQ(model.overlapSeconds(), model.maxOverlapSeconds());
}

TEST_F(SegueTimelineCanvasTest, inOverlayModeTheDragPlacesTheItemOnTopWithinItsLimit)
{
    model.setMode(Mode::overlay);
    ASSERT_TRUE(model.isTrackBOverlay());
    // In this mode the first lane holds the item on top, so the same grab point now moves the
    // overlay's start. Right means later here, whereas in transition mode right means less
    // overlap.
    drag(firstGrabPoint(), {QPointF(-20, 0), QPointF(-5000, 0)});
    EXPECT_EQ(model.overlayStartSeconds(), 0.0);
    drag(firstGrabPoint(), {QPointF(20, 0), QPointF(5000, 0)});
    EXPECT_DOUBLE_EQ(model.overlayStartSeconds(), 12.0) << "the length of track A beneath it";
}

TEST_F(SegueTimelineCanvasTest, aDragIsIgnoredWhileATrimGripIsDragged)
{
    // The flag is set by hand to put the model in the state of a grip drag. Both steps are long
    // enough to count as real drags, so only the flag can hold them back.
    model.setIsDraggingTrimAHandle(true);
    drag(firstGrabPoint(), {QPointF(40, 0), QPointF(80, 0)});
    EXPECT_EQ(model.overlapSeconds(), 3.0);
    EXPECT_FALSE(model.isDragging());
}

TEST_F(SegueTimelineCanvasTest, theGrabAreasOfferAtLeast24PointsAndTheCursorFollowsTheRegion)
{
    // A track of 0.1 s makes the lane narrower than the smallest grab area, which is then widened
    // to 24 points.
    model.setAnalysisB(analysisOf(0.1));
    const QRectF area = canvas.grabAreaRect(Lane::second);
    EXPECT_LT(canvas.pixelsPerSecond() * model.timelineModel().trackB.width, 24.0);
    EXPECT_EQ(area.width(), 24.0);
    // The grab area is 22 points taller than the lane body: 130 gives 152 here, and 82 gives 104
    // with a third item.
    EXPECT_EQ(area.height(), 152.0);
    EXPECT_EQ(canvas.regionAt(area.topLeft() + QPointF(20, 30)), SegueTimelineCanvas::Region::secondGrabArea);

    QTest::mouseMove(&canvas, (area.topLeft() + QPointF(20, 30)).toPoint());
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    QTest::mouseMove(&canvas, scrubPoint(5));
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
}

TEST_F(SegueTimelineCanvasTest, theLaneOutlineFollowsTheTrimState)
{
    // Paints the canvas into an image and reads one pixel, just inside the first lane's left edge
    // at half its height. The colour bounds are loose so that blending at the edge does not
    // matter. Lanes are fetched on every call because a drag moves them. Canvas coordinates are
    // used as image pixels, which agree at a device pixel ratio of 1.
    const auto orangeAtLeftEdge = [&] {
        const QImage image = canvas.grab().toImage();
        const SegueTimelineCanvas::LaneContent lane = canvas.lanes().front();
        const QRectF box = canvas.laneRect(lane);
        const QColor pixel = image.pixelColor(QPoint(int(box.left()) + 1, int(box.center().y())));
        return pixel.red() > 180 && pixel.green() > 90 && pixel.green() < 190 && pixel.blue() < 90;
    };
    EXPECT_FALSE(orangeAtLeftEdge());
    model.setTrimSelection(SegueEditorModel::TrimSelection::trackA);
    ASSERT_TRUE(model.isTrimAHighlighted());
    EXPECT_TRUE(orangeAtLeftEdge());
    // The overlap drag is made while track A is selected and is long enough to be real, so the
    // outline is painted again at a new place.
    drag(firstGrabPoint(), {QPointF(30, 0)});
    EXPECT_TRUE(orangeAtLeftEdge()) << "an overlap drag does not change the highlight";
    model.setTrimSelection(SegueEditorModel::TrimSelection::none);
    EXPECT_FALSE(orangeAtLeftEdge());
}

TEST_F(SegueTimelineCanvasTest, theLanesNameTheirItemsAndShowWhatTheirAnalysesAllow)
{
    std::vector<SegueTimelineCanvas::LaneContent> lanes = canvas.lanes();
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes.at(0).caption, QString::fromUtf8("A — Alpha"));
    EXPECT_EQ(lanes.at(1).caption, QString::fromUtf8("B — Bravo"));
    EXPECT_EQ(SegueTimelineCanvas::laneBody(lanes.at(0)), LaneBody::waveform);
    EXPECT_EQ(canvas.bodyRect(lanes.at(0)).height(), 130.0);
    EXPECT_EQ(canvas.laneTop(Lane::second), 132.0);

    // The mode also swaps the lanes: the overlaid track B goes on top and track A below it.
    model.setMode(Mode::overlay);
    lanes = canvas.lanes();
    EXPECT_EQ(lanes.at(0).caption, QString::fromUtf8("Overlay — Bravo"));
    EXPECT_EQ(lanes.at(1).caption, QString::fromUtf8("Underlay — Alpha"));
    model.setMode(Mode::transition);

    model.setLoadingA(true);
    EXPECT_EQ(SegueTimelineCanvas::laneBody(canvas.lanes().at(0)), LaneBody::analyzing)
        << "a load in progress wins over the analysis still stored";
    model.setLoadingA(false);
    // With no load running, a missing analysis means that the load has failed. Loading is
    // therefore cleared first, and the same absence is not confused with a load in progress.
    model.setAnalysisB(std::nullopt);
    EXPECT_EQ(SegueTimelineCanvas::laneBody(canvas.lanes().at(1)), LaneBody::loadFailed);

    // The window ends at 14 s in a file of 12 s. The end trim would be 12 - 14 = -2 and is held at
    // 0, while the end marker keeps the 14 as it is.
    SegueTimelineModel::TrackWindow pastTheEnd;
    pastTheEnd.fileStart = 2.0;
    pastTheEnd.fileEnd = 14.0;
    pastTheEnd.duration = 12.0;
    const WaveformView::Inputs inputs = SegueTimelineCanvas::waveformInputs(pastTheEnd, analysisOf(12.0), Qt::blue);
    EXPECT_EQ(inputs.overrideStartTrim, 2.0);
    EXPECT_EQ(inputs.overrideEndTrim, 0.0) << "never a negative end trim";
    ASSERT_EQ(inputs.markers.size(), 2);
    EXPECT_EQ(inputs.markers.at(0).time, 2.0);
    EXPECT_EQ(inputs.markers.at(1).time, 14.0);
}

TEST_F(SegueTimelineCanvasTest, withAThirdItemTheLanesShrinkAndThePinkLaneFollows)
{
    // The fixture's own window has no third item, so this test opens another and checks that
    // canvas instead of the member.
    SegueEditorWindow& partnered = open(true);
    SegueTimelineCanvas& third = partnered.canvas();
    const std::vector<SegueTimelineCanvas::LaneContent> lanes = third.lanes();
    ASSERT_EQ(lanes.size(), 3u);
    EXPECT_EQ(lanes.at(2).caption, QString::fromUtf8("Overlay — Xray"));
    for (const auto& lane : lanes) {
        EXPECT_EQ(third.bodyRect(lane).height(), 82.0);
    }
    // Two lanes of 98 points each lie above the third one, against 132 for the first lane when
    // there are only two.
    EXPECT_EQ(third.laneTop(Lane::third), 196.0);
    EXPECT_EQ(third.height(), 328);
    EXPECT_EQ(third.grabAreaRect(Lane::first).height(), 104.0);
}

TEST_F(SegueTimelineCanvasTest, waveformsArePaintedOnceAndRepaintedOnlyWhenTheirWindowChanges)
{
    // The first paint fills the kept pixmaps. The count is taken after it, so that the second
    // paint has something to reuse.
    canvas.grab();
    const int renders = canvas.waveformRenders();
    canvas.grab();
    EXPECT_EQ(canvas.waveformRenders(), renders) << "a repaint draws the kept pixmaps";
    window.setPlayheadSeconds(4.0);
    canvas.grab();
    EXPECT_EQ(canvas.waveformRenders(), renders) << "moving the playhead keeps the waveforms";
    model.setOverlapSeconds(5.0);
    canvas.grab();
    // Only an increase is required, not a number: how many lanes are rendered again depends on
    // whose windows changed.
    EXPECT_GT(canvas.waveformRenders(), renders) << "a new overlap changes the lanes' windows";
}

} // namespace
} // namespace kestovane::test
