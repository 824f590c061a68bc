#include "TestHome.h"
#include "Screenshot.h"

#include "app/views/StartupLoadingView.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QProgressBar>

namespace kestovane::test {
namespace {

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
        const QColor pixel = shot.pixelColor(bar.left() + 4, bar.center().y());
        return pixel.red() > 200 && pixel.green() < 90;
    }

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
    EXPECT_EQ(view.progressBar()->value(), 350);
    EXPECT_TRUE(redBarShown(shot));
    EXPECT_EQ(view.statusText(), QStringLiteral("Artist - <b>Song</b>.mp3"));
    EXPECT_EQ(view.counters().first().second, QStringLiteral("119/340"));
}

TEST_F(StartupLoadingViewTest, BothImportsWithDuplicatesShowTheMeanAndTheDuplicateCounter)
{
    view.showStartupState({true, 0.2, 12, 340, {}}, {true, 0.6, 0, 0, {}}, 3);
    const QImage shot = shoot(QStringLiteral("startup-loading-both-importing"));
    EXPECT_EQ(view.progressBar()->value(), 400);
    EXPECT_TRUE(redBarShown(shot));
    EXPECT_EQ(view.counters(), (QList<std::pair<QString, QString>>{
                                   {"Music", "12/340"}, {"Imaging", "Scanning"}, {"Duplicates", "3 removed"}}));
}

TEST_F(StartupLoadingViewTest, TheViewFollowsTheManagers)
{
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

    UserDefaults::standard().setBool(QStringLiteral("accessibilityReduceVisualMotion"), true);
    StartupLoadingView still(music, imaging);
    still.show();
    processEvents();
    const QPointF resting = still.glowOffset();
    clock.advance(0.15);
    EXPECT_EQ(still.glowOffset(), resting);
    EXPECT_TRUE(still.pulse());
}

TEST_F(StartupLoadingViewTest, AHiddenViewRunsNoTimer)
{
    const int before = clock.pendingTimerCount();
    view.show();
    processEvents();
    EXPECT_GT(clock.pendingTimerCount(), before) << "the glow and the spinner step while shown";

    view.hide();
    EXPECT_EQ(clock.pendingTimerCount(), before);

    view.show();
    view.showStartupState({true, 0.35, 119, 340, {}}, {}, 0);
    const int withBar = clock.pendingTimerCount();
    view.showStartupState({}, {}, 0);
    EXPECT_EQ(clock.pendingTimerCount(), withBar + 1) << "the spinner turns only while it shows";
    view.hide();
    EXPECT_EQ(clock.pendingTimerCount(), before);
}

} // namespace
} // namespace kestovane::test
