// The trim grips: where they lie, how a drag sets a trim, hover and selection, and the release.
#include "SegueEditorWindowTestSupport.h"

#include "segues/views/SegueTrimGrips.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace kestovane::test {
namespace {

using Grip = SegueTrimGrips::Grip;
using Selection = SegueEditorModel::TrimSelection;

// Each row is one drag at 100 points per second, with the result rounded to hundredths. An outro
// of 2.0 moved 50.6 points right becomes 2.0 - 0.506 = 1.494, so 1.49; an intro moved 123.6 points
// right becomes 1.236, so 1.24. The range is 0 to a maximum that depends on the track: 19.85 for
// 20 s, 30 for 60 s, and 0 for 0.1 s.
TEST(SegueTrimGripsModelTest, aDragSetsTheTrimInHundredthsFromItsStartHeldToItsRange)
{
    struct Case {
        const char* what;
        double lengthA;
        Grip grip;
        double startValue;
        double translationX;
        double expected;
    };
    // 100 points per second; dragging the outro left trims more, the intro right trims more.
    const Case cases[] = {
        {"outro left by 123.4 points", 20, Grip::outro, 0, -123.4, 1.23},
        {"outro right gives audio back", 20, Grip::outro, 2.0, 50.6, 1.49},
        {"intro right by 123.6 points", 20, Grip::intro, 0, 123.6, 1.24},
        {"intro left below 0", 20, Grip::intro, 0.3, -400, 0.0},
        {"outro past its maximum", 20, Grip::outro, 0, -1e6, 19.85},
        {"intro past the 30 s cap", 60, Grip::intro, 0, 1e6, 30.0},
        {"a maximum of 0 keeps 0", 0.1, Grip::outro, 0, -500, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = analysedEditor(c.lengthA, c.lengthA);
        // Both trims get the start value, so a row needs no separate field for its grip.
        model->setTrimTrackAEndSeconds(c.startValue);
        model->setTrimTrackBStartSeconds(c.startValue);
        // Every change counts from the drag's start, never from the previous change.
        SegueTrimGrips::dragChanged(*model, c.grip, c.translationX / 2, 100);
        // The half-way change before this one would show up if changes added up: the first row
        // would end near 1.85 instead of 1.23.
        SegueTrimGrips::dragChanged(*model, c.grip, c.translationX, 100);
        const double trim = c.grip == Grip::outro ? model->trimTrackAEndSeconds() : model->trimTrackBStartSeconds();
        EXPECT_DOUBLE_EQ(trim, c.expected);
        EXPECT_EQ(model->trimSelection(), c.grip == Grip::outro ? Selection::trackA : Selection::trackB);
        SegueTrimGrips::dragEnded(*model, c.grip);
        EXPECT_FALSE(SegueTrimGrips::isDragging(*model, c.grip));
    }
}

TEST(SegueTrimGripsModelTest, gripsLieOnTheirLanesNeverLeftOfTheCanvasAndNotInOverlayMode)
{
    // The third item makes the lanes lower, which moves the grips, so both layouts are measured.
    SegueEditorRequest withPartner = editorRequest();
    withPartner.incomingOverlayPartner = editorItem(QStringLiteral("X"), QStringLiteral("0:03"));
    auto threeLanes = analysedEditor(20, 20, withPartner);
    const auto outro = SegueTrimGrips::geometry(*threeLanes, Grip::outro, 20);
    const auto intro = SegueTrimGrips::geometry(*threeLanes, Grip::intro, 20);
    // Both results are optional and are dereferenced below.
    ASSERT_TRUE(outro && intro);
    EXPECT_EQ(outro->badge.top(), 47);
    // One lane further down: 47 + 98.
    EXPECT_EQ(intro->badge.top(), 145);
    EXPECT_EQ(outro->hitStrip.height(), 100);
    EXPECT_EQ(intro->edgeLine.height(), 82);

    auto twoLanes = analysedEditor(20, 20);
    // With two lanes the body is 130 points high instead of 82. The badge stays at half height and
    // so moves down by 24, and the hit strip grows by the full 48.
    EXPECT_EQ(SegueTrimGrips::geometry(*twoLanes, Grip::outro, 20)->badge.top(), 71);
    EXPECT_EQ(SegueTrimGrips::geometry(*twoLanes, Grip::intro, 20)->hitStrip.height(), 148);
    // Edges right beside the left border: nothing moves off the canvas.
    for (Grip grip : {Grip::outro, Grip::intro}) {
        // At 0.01 points per second, 20 s take up only 0.2 points. The badge and the hit strip,
        // which would reach past the border, are held at 0.
        const auto parts = SegueTrimGrips::geometry(*twoLanes, grip, 0.01);
        EXPECT_GE(parts->edgeLine.left(), 0);
        EXPECT_EQ(parts->badge.left(), 0);
        EXPECT_EQ(parts->hitStrip.left(), 0);
    }

    twoLanes->setMode(SegueSettings::Mode::overlay);
    EXPECT_FALSE(SegueTrimGrips::geometry(*twoLanes, Grip::outro, 20));
    // This point lies on the outro badge in transition mode, at left 0 and top 71, so only the
    // mode can make the search come up empty.
    EXPECT_FALSE(SegueTrimGrips::gripAt(*twoLanes, QPointF(1, 71), 0.01));
}

// Sets up the two-track window with an overlap of 3 s, and finds grips by asking for their
// geometry at the canvas's current scale, so that mouse events land where the grip is now.
class SegueTrimGripsTest : public SegueEditorWindowRig {
protected:
    SegueTrimGripsTest()
        : window(open())
        , model(window.model())
        , canvas(window.canvas())
    {
        model.setOverlapSeconds(3.0);
    }
    // The pointer moving over the canvas with no button held.
    void hoverAt(QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, point, canvas.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the hover flags can be read at once,
        // and the event may live on the stack.
        QCoreApplication::sendEvent(&canvas, &move);
    }
    QPoint badgeCentre(Grip grip) const
    {
        // Call this only in transition mode: in overlay mode there is no geometry to dereference.
        return SegueTrimGrips::geometry(model, grip, canvas.pixelsPerSecond())->badge.center().toPoint();
    }

    SegueEditorWindow& window;
    SegueEditorModel& model;
    SegueTimelineCanvas& canvas;
};

TEST_F(SegueTrimGripsTest, draggingABadgeWithTheMouseTrimsAndOverlayModeOffersNone)
{
    const QPoint from = badgeCentre(Grip::outro);
    // Taken before the drag, while the scale is at its smallest.
    const double pps = canvas.pixelsPerSecond();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&canvas, from - QPoint(40, 0));
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, from - QPoint(40, 0));
    // Trimming shortens the timeline, so the scale grows while the drag goes on.
    const double trim = model.trimTrackAEndSeconds();
    EXPECT_GT(trim, 0.5);
    // 40 points at the starting scale are the most the drag can trim, plus half a hundredth for
    // rounding.
    EXPECT_LE(trim, 40 / pps + 0.005);
    EXPECT_NEAR(trim * 100, std::round(trim * 100), 1e-9) << "in hundredths";
    EXPECT_EQ(model.overlapSeconds(), 3.0) << "the grip, not the grab area behind it, took the drag";
    EXPECT_FALSE(model.isDraggingTrimAHandle());

    // The position has to be taken before the mode changes, since overlay mode has no grips to ask
    // for one.
    const QPoint introAt = badgeCentre(Grip::intro);
    model.setMode(SegueSettings::Mode::overlay);
    EXPECT_NE(canvas.regionAt(introAt), SegueTimelineCanvas::Region::trimIntro);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, introAt);
    QTest::mouseMove(&canvas, introAt + QPoint(40, 0));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, introAt + QPoint(40, 0));
    EXPECT_EQ(model.trimTrackBStartSeconds(), 0.0);
}

TEST_F(SegueTrimGripsTest, hoveringABadgeSelectsItsTrimAndLeavingKeepsTheSelection)
{
    hoverAt(badgeCentre(Grip::outro));
    EXPECT_TRUE(model.isHoveringTrimAEdge());
    EXPECT_EQ(model.trimSelection(), Selection::trackA);
    // Goes straight from one badge to the other, so entering the second has to clear the first
    // one's hover flag as well.
    hoverAt(badgeCentre(Grip::intro));
    EXPECT_FALSE(model.isHoveringTrimAEdge());
    EXPECT_TRUE(model.isHoveringTrimBEdge());
    EXPECT_EQ(model.trimSelection(), Selection::trackB);
    EXPECT_TRUE(model.isTrimBHighlighted());
    EXPECT_FALSE(model.isTrimAHighlighted()) << "the first lane's highlight moved to the second";
    // A point on the scrub strip in the bottom right corner, away from both grips. Hover ends
    // there, but the selection stays until something else sets it.
    hoverAt(QPoint(canvas.width() - 2, canvas.height() - 3));
    EXPECT_FALSE(model.isHoveringTrimBEdge());
    EXPECT_EQ(model.trimSelection(), Selection::trackB);
}

TEST_F(SegueTrimGripsTest, aReleaseRestartsAPlayingPreviewEvenUnchangedAndLeavesAnIdleOneAlone)
{
    const QPoint at = badgeCentre(Grip::intro);
    QSignalSpy playing(&window.previewEngine(), &SeguePreviewEngine::isPlayingChanged);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_FALSE(window.previewEngine().isPlaying());
    // Press and release without movement is enough to select, and the idle preview sends no
    // signal.
    EXPECT_EQ(model.trimSelection(), Selection::trackB) << "a click on a grip selects it";

    window.setPlayheadSeconds(8.0);
    startPreview(window);
    clock.advance(0.5);
    // Starting the preview has already sent a change, so the spy is emptied to count only what the
    // click causes.
    playing.clear();
    // The earlier point is still on the grip, because the first click changed no trim.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(model.trimTrackBStartSeconds(), 0.0);
    // The trim is still 0.0, so the restart comes from the release itself and does not wait for a
    // changed value.
    EXPECT_EQ(playing.count(), 2) << "stopped and started again";
    EXPECT_TRUE(window.previewEngine().isPlaying());
}

} // namespace
} // namespace kestovane::test
