// The hand-over fades the studio in as a picture over the loading view's: the studio is drawn once,
// a frame after it is shown, not on every step of the fade.

#include "TestHome.h"

#include "app/views/HandOverFade.h"

#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace kestovane::test {
namespace {

class HandOverFadeTest : public KestovaneTest {
};

// A page in one colour that counts its drawings.
class CountingPage final : public QWidget {
public:
    explicit CountingPage(QColor color)
        : m_color(color)
    {
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Counts a drawing into a picture as well as one on the screen, so a grab or render of the
        // page adds to the number too.
        ++paints;
        QPainter(this).fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

// Grabs the widget with its children but not its siblings. Used on the fade, it therefore doesn't
// draw the page underneath and leaves that page's count alone.
QColor centreOf(QWidget& widget)
{
    return widget.grab().toImage().pixelColor(widget.width() / 2, widget.height() / 2);
}

TEST_F(HandOverFadeTest, BlendsTheComingPagesPictureOverTheLastOneAndDrawsThePageOnce)
{
    QStackedWidget pages;
    pages.resize(200, 120);
    auto* studio = new CountingPage(Qt::red);
    pages.addWidget(new CountingPage(Qt::blue));
    pages.addWidget(studio);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    // Taken while the blue page is still current; after the switch on the next line a grab would
    // draw the red one and spoil its count of 0.
    QPixmap loadingLook = pages.grab();
    pages.setCurrentWidget(studio);

    // Held in a QPointer because the fade may delete itself when it is over.
    QPointer<HandOverFade> fade = HandOverFade::start(loadingLook, pages, 0.3);
    EXPECT_EQ(studio->paints, 0) << "the studio is drawn a frame after it is shown, in a turn of its own";
    EXPECT_EQ(fade->geometry(), pages.rect());
    EXPECT_EQ(centreOf(*fade), QColor(Qt::blue)) << "it covers the pages with the loading view's look at once";
    clock.advance(1.0 / 60.0);
    ASSERT_EQ(studio->paints, 1) << "the studio's one drawing, for its picture";
    EXPECT_EQ(fade->opacity(), 0) << "the fade's time begins once the studio is drawn";
    EXPECT_EQ(centreOf(*fade), QColor(Qt::blue)) << "it starts from the loading view's look";

    // A third of the 0.3 s fade. An even fade would stand at 0.33, so the opacity above 0.5
    // expected below shows that it moves faster at the start. Some blue has to be left, so it
    // isn't over either.
    clock.advance(0.1);
    const QColor between = centreOf(*fade);
    EXPECT_GT(between.red(), 100);
    EXPECT_GT(between.blue(), 20);
    EXPECT_GT(fade->opacity(), 0.5);
    // Five frames add about 0.08 s, which brings the fade to about 0.18 of its 0.3 s. The forced
    // repaint would draw the studio if the fade didn't cover it.
    for (int step = 0; step < 5; ++step) {
        clock.advance(1.0 / 60.0);
        pages.repaint();
    }
    EXPECT_EQ(studio->paints, 1) << "the fade's steps leave the page under it undrawn";

    clock.advance(0.3);
    EXPECT_TRUE(fade.isNull() || fade->isHidden());
    pages.repaint();
    EXPECT_GT(studio->paints, 1) << "the live page shows once the fade is over";
}

TEST_F(HandOverFadeTest, TheComingPageIsDrawnIntoAGivenPictureOfItsSize)
{
    QStackedWidget pages;
    pages.resize(200, 120);
    pages.addWidget(new CountingPage(Qt::red));
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    // One canvas matches the pages and the other is too small. Both have to end in the page's red,
    // and the green fill would give away a canvas shown without being drawn over.
    for (const QSize canvasSize : {QSize(200, 120), QSize(50, 50)}) {
        SCOPED_TRACE(canvasSize.width());
        QPixmap canvas(canvasSize);
        canvas.fill(Qt::green);
        QPointer<HandOverFade> fade = HandOverFade::start(QPixmap(), pages, 0.3, canvas);
        // Just short of the fade's 0.3 s: the fade still exists, yet the page's picture is nearly
        // opaque. The further 0.1 s after the checks lets it end before the next canvas is tried.
        clock.advance(0.29);
        ASSERT_FALSE(fade.isNull());
        const QColor shown = centreOf(*fade);
        EXPECT_GT(shown.red(), 240);
        EXPECT_LT(shown.green(), 15) << "none of the picture's old look is left";
        clock.advance(0.1);
    }
}

TEST_F(HandOverFadeTest, ThePictureDrawnABandAtATimeIsTheWholeDrawing)
{
    QWidget studio;
    studio.resize(200, 120);
    auto* top = new CountingPage(Qt::red);
    auto* bottom = new CountingPage(Qt::blue);
    top->setParent(&studio);
    bottom->setParent(&studio);
    top->setGeometry(0, 0, 200, 50);
    bottom->setGeometry(0, 50, 200, 70);
    const HandOverFade::CanvasShape shape = HandOverFade::canvasShapeFor(studio);
    QPixmap canvas = HandOverFade::canvasFromImage(HandOverFade::blankImage(shape), shape.ratio);
    // An even split of 120 rows into three gives bands of 40, so row 10 lies in the first and row
    // 110 in the last. The edge between red and blue at row 50 then falls inside the middle band,
    // where a wrong offset would show in the final comparison.
    HandOverFade::drawBand(studio, canvas, 0, 3);
    EXPECT_EQ(canvas.toImage().pixelColor(100, 10), QColor(Qt::red));
    EXPECT_NE(canvas.toImage().pixelColor(100, 110), QColor(Qt::blue)) << "only the first band is drawn";
    HandOverFade::drawBand(studio, canvas, 1, 3);
    HandOverFade::drawBand(studio, canvas, 2, 3);
    // Images of different formats don't compare as equal even when they look alike, so the grab is
    // converted to the canvas's format first.
    EXPECT_EQ(canvas.toImage(), studio.grab().toImage().convertToFormat(canvas.toImage().format()));
}

// The hand-over's pictures are made on a worker so that their fresh memory is written there: the
// main thread must take that very memory over, blank in the window's colour, not a copy of it.
TEST_F(HandOverFadeTest, APictureMadeOnAWorkerIsTakenOverWithoutACopy)
{
    QWidget studio;
    studio.resize(200, 120);
    const HandOverFade::CanvasShape shape = HandOverFade::canvasShapeFor(studio);
    QImage made = QtConcurrent::run([shape] { return HandOverFade::blankImage(shape); }).result();
    // Read through constBits, as bits() could detach and copy the pixels. The address is noted
    // before the move, which takes the image's data away from this variable.
    const uchar* memory = made.constBits();
    const QPixmap canvas = HandOverFade::canvasFromImage(std::move(made), shape.ratio);
    EXPECT_EQ(canvas.toImage().constBits(), memory) << "the worker's memory, not a copy";
    EXPECT_EQ(canvas.deviceIndependentSize().toSize(), studio.size());
    EXPECT_EQ(canvas.toImage().pixelColor(100, 60), studio.palette().window().color());
}

TEST_F(HandOverFadeTest, AResizeEndsTheFadeAtOnce)
{
    QStackedWidget pages;
    pages.resize(200, 120);
    pages.addWidget(new CountingPage(Qt::red));
    pages.show();
    QPointer<HandOverFade> fade = HandOverFade::start(QPixmap(), pages, 0.3);
    ASSERT_FALSE(fade->isHidden());
    // The clock isn't moved after this, so the fade has to end within the resize itself and not on
    // its next step.
    pages.resize(300, 200);
    EXPECT_TRUE(fade.isNull() || fade->isHidden()) << "its pictures no longer fit the pages";
}

} // namespace
} // namespace kestovane::test
