/*
 * Checks the loading view by what it shows: tests either push a state through showStartupState or
 * change a manager, then read the text, counters, bar and spinner back. The fixture holds one view
 * over its own two managers, and shoot() lays it out and draws it before a pixel is sampled. Time
 * passes only where a test advances the fixture's clock, so each drift step comes at a known
 * moment. The later tests compare whole images and count pending timers instead of reading values.
 */
#include "TestHome.h"
#include "Screenshot.h"

#include "app/views/StartupLoadingView.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QPaintEvent>
#include <QProgressBar>
#include <QScreen>
#include <QThreadPool>

#include <future>

namespace kestovane::test {
namespace {

// Collects the regions the widget paints.
class PaintRegionRecorder : public QObject {
public:
    // Keeps a reference to the caller's region, so the region must outlive the recorder. Qt drops
    // the event filter by itself when the recorder is destroyed.
    PaintRegionRecorder(QWidget& widget, QRegion& painted)
        : m_painted(painted)
    {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // United, not assigned: one step may arrive as several paint events, and the test asks
            // about their sum.
            m_painted |= static_cast<QPaintEvent*>(event)->region();
        }
        // The event is passed on, since returning true would stop the widget from painting at all.
        return false;
    }

private:
    QRegion& m_painted;
};

class StartupLoadingViewTest : public KestovaneTest {
protected:
    QImage shoot(const QString& name)
    {
        view.resize(900, 700);
        view.show();
        processEvents();
        return saveScreenshot(view, name);
    }
    // True when the middle row of the bar's area holds the bar's red.
    bool redBarShown(const QImage& shot) const
    {
        const QRect bar = view.progressBar()->geometry();
        // Four pixels in from the left end, where the fill reaches even at a low value. This tells
        // that a fill is painted, not how far it goes.
        const QColor pixel = shot.pixelColor(bar.left() + 4, bar.center().y());
        // Green has to be low as well, or white and light grey would count as red.
        return pixel.red() > 200 && pixel.green() < 90;
    }

    // The managers stand before the view because it is built from them; members are destroyed in
    // reverse order, so the view goes first.
    MusicLibraryManager music{home.file(QStringLiteral("cache"))};
    ImagingManager imaging;
    StartupLoadingView view{music, imaging};
};

TEST_F(StartupLoadingViewTest, IdleShowsTheSpinnerAndReadyCounters)
{
    const QImage shot = shoot(QStringLiteral("startup-loading-idle"));
    EXPECT_FALSE(view.progressBar()->isVisible());
    EXPECT_TRUE(view.spinner()->isVisible());
    EXPECT_FALSE(redBarShown(shot));
    EXPECT_EQ(view.statusText(), QStringLiteral("Warming up the studio..."));
    EXPECT_EQ(view.counters(), (QList<std::pair<QString, QString>>{{"Music", "Ready"}, {"Imaging", "Ready"}}));
}

TEST_F(StartupLoadingViewTest, AMusicImportWithAKnownTotalShowsItsProgress)
{
    view.showStartupState({true, 0.35, 119, 340, QStringLiteral("Artist - <b>Song</b>.mp3")}, {}, 0);
    const QImage shot = shoot(QStringLiteral("startup-loading-music-importing"));
    EXPECT_TRUE(view.progressBar()->isVisible());
    EXPECT_FALSE(view.spinner()->isVisible());
    // The bar counts in thousandths, so 0.35 reads 350.
    EXPECT_EQ(view.progressBar()->value(), 350);
    EXPECT_TRUE(redBarShown(shot));
    // The tags in the title come back letter for letter, neither stripped nor escaped.
    EXPECT_EQ(view.statusText(), QStringLiteral("Artist - <b>Song</b>.mp3"));
    EXPECT_EQ(view.counters().first().second, QStringLiteral("119/340"));
}

TEST_F(StartupLoadingViewTest, BothImportsWithDuplicatesShowTheMeanAndTheDuplicateCounter)
{
    // The mean is of the two fractions, unweighted by file counts: (0.2 + 0.6) / 2 = 0.4, which is
    // 400 on the bar. Imaging has a total of 0, so its counter reads "Scanning" instead of "0/0".
    view.showStartupState({true, 0.2, 12, 340, {}}, {true, 0.6, 0, 0, {}}, 3);
    const QImage shot = shoot(QStringLiteral("startup-loading-both-importing"));
    EXPECT_EQ(view.progressBar()->value(), 400);
    EXPECT_TRUE(redBarShown(shot));
    EXPECT_EQ(view.counters(), (QList<std::pair<QString, QString>>{
                                   {"Music", "12/340"}, {"Imaging", "Scanning"}, {"Duplicates", "3 removed"}}));
}

TEST_F(StartupLoadingViewTest, TheViewFollowsTheManagers)
{
    // The setters alone must reach the view: each value is read back with no pass of the event
    // loop between.
    imaging.setIsImporting(true);
    imaging.setImportProgress(0.5);
    imaging.setImportCurrentTitle(QStringLiteral("Sweeper.wav"));
    EXPECT_EQ(view.statusText(), QStringLiteral("Sweeper.wav"));
    EXPECT_EQ(view.progressBar()->value(), 500);
    imaging.setIsImporting(false);
    EXPECT_EQ(view.statusText(), QStringLiteral("Warming up the studio..."));
}

TEST_F(StartupLoadingViewTest, TheGlowDriftsUnlessMotionIsReduced)
{
    view.show();
    processEvents();
    const QPointF first = view.glowOffset();
    clock.advance(0.15);
    EXPECT_NE(view.glowOffset(), first) << "the glow drifts";

    // Written before the second view is made, so that view starts with motion reduced.
    UserDefaults::standard().setBool(QStringLiteral("accessibilityReduceVisualMotion"), true);
    StartupLoadingView still(music, imaging);
    still.show();
    processEvents();
    const QPointF resting = still.glowOffset();
    clock.advance(0.15);
    EXPECT_EQ(still.glowOffset(), resting);
    EXPECT_TRUE(still.pulse());
}

// Each drift step repaints only where the glow was and where it goes, and what is on screen after
// many steps is what a whole repaint draws: no trail of the glow is left behind.
TEST_F(StartupLoadingViewTest, TheGlowRepaintsOnlyItsAreaAndLeavesNoTrail)
{
    view.resize(1280, 800);
    view.show();
    processEvents();
    QRegion painted;
    // Installed after the first showing has been handled, because that full paint would put the
    // corners into the region.
    PaintRegionRecorder recorder(view, painted);
    clock.advance(0.05);
    processEvents();
    ASSERT_FALSE(painted.isEmpty()) << "a drift step repaints";
    // Nothing may remain once the painted region is taken from the glow's area, so partial cover
    // fails.
    EXPECT_TRUE(QRegion(view.glowArea(view.glowOffset())).subtracted(painted).isEmpty()) << "the glow's new place is drawn";
    for (const QPoint corner : {QPoint(2, 2), QPoint(1277, 2), QPoint(2, 797), QPoint(1277, 797)}) {
        EXPECT_FALSE(painted.contains(corner)) << "the window away from the glow keeps its pixels";
    }

    for (int step = 0; step < 30; ++step) {
        clock.advance(0.05);
        processEvents();
    }
    // The grab from the screen holds what the partial repaints have built up, while view.grab()
    // draws everything afresh. The clock stands still between them, and one shared format keeps
    // alpha from counting as a difference.
    const QImage onScreen = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < whole.height(); y += 2) {
        for (int x = 0; x < whole.width(); x += 2) {
            differing += onScreen.pixel(x, y) != whole.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// The look drawn ahead (on a worker, while the notice is up) is what the view would draw itself,
// and a look drawn for another size is not used. A first frame that comes while every worker is
// taken draws the look itself rather than wait for one.
TEST_F(StartupLoadingViewTest, ALookDrawnAheadIsTheViewsOwnAndOnlyForItsSize)
{
    view.resize(900, 700);
    const QImage drawnByItself = view.grab().toImage();
    for (const bool workersTaken : {false, true}) {
        for (const QSize prepared : {QSize(900, 700), QSize(640, 480)}) {
            SCOPED_TRACE(testing::Message() << prepared.width() << (workersTaken ? " with every worker taken" : ""));
            std::promise<void> release;
            // Shared, because each blocking job waits on its own copy of the same future.
            const std::shared_future<void> released = release.get_future().share();
            // With workersTaken false the condition fails at once and no job is queued. Otherwise
            // one blocking job per thread keeps the prepared look from being drawn.
            for (int i = 0; workersTaken && i < workerThreadPool().maxThreadCount(); ++i) {
                workerThreadPool().start([released] { released.wait(); });
            }
            StartupLoadingView::prepareLook(prepared, 1.0);
            StartupLoadingView another(music, imaging);
            another.resize(900, 700);
            EXPECT_EQ(another.grab().toImage(), drawnByItself);
            // Released only after the grab: a view that waited for its queued look would hang here
            // instead of passing.
            release.set_value();
        }
    }
    // The jobs released and the looks still queued finish before the fixture is torn down.
    workerThreadPool().waitForDone();
}

TEST_F(StartupLoadingViewTest, AHiddenViewRunsNoTimer)
{
    // Compared as a difference, so timers already pending before the view is shown do not matter.
    const int before = clock.pendingTimerCount();
    view.show();
    processEvents();
    EXPECT_GT(clock.pendingTimerCount(), before) << "the glow and the spinner step while shown";

    view.hide();
    EXPECT_EQ(clock.pendingTimerCount(), before);

    view.show();
    view.showStartupState({true, 0.35, 119, 340, {}}, {}, 0);
    const int withBar = clock.pendingTimerCount();
    // Empty states bring the spinner back in place of the bar, which accounts for exactly one
    // timer more.
    view.showStartupState({}, {}, 0);
    EXPECT_EQ(clock.pendingTimerCount(), withBar + 1) << "the spinner turns only while it shows";
    view.hide();
    EXPECT_EQ(clock.pendingTimerCount(), before);
}

} // namespace
} // namespace kestovane::test
