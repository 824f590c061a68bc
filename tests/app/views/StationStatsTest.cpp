// The statistics sheet in the running application: after playout the operator presses Stats and
// reads the figures, and a song that ends while the sheet is open changes them at once.

#include "../AppFixture.h"
#include "EventLoopWait.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "app/views/ToolbarView.h"
#include "statistics/views/StatisticsSummaryPanel.h"
#include "statistics/views/StatisticsView.h"
#include "platform/views/WrappingTextLabel.h"

#include <QLabel>
#include <QPushButton>

namespace kestovane::test {
namespace {

class StationStatsTest : public AppTest {};

TEST_F(StationStatsTest, AfterPlayoutStatsShowsTheFiguresAndFollowsTheNextSong)
{
    // Set before the app is made, so that start-up leads to the studio page the test asks for
    // below.
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    MainWindow window(*app);
    window.resize(1400, 860);
    window.show();
    processEvents();
    qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage())->continueButton()->click();
    settleLocationChecks(app->startupSequence());
    // Both waits are passed in one advance, so the loading page has given way by the time the
    // current page is read.
    clock.advance(StartupSequence::kMinimumDuration + MainWindow::kGapForInputSeconds);
    auto* content = qobject_cast<MainAppView*>(window.currentPage());
    ASSERT_NE(content, nullptr);
    ContentView& studio = *content->findChild<ContentView*>();

    PlayoutEngine& engine = app->playoutEngine();
    engine.appendItems({oneSecondSongRow(QStringLiteral("Morning"), QStringLiteral("Amy")),
        oneSecondSongRow(QStringLiteral("Noon"), QStringLiteral("Ben")), oneSecondSongRow(QStringLiteral("Evening"), QStringLiteral("Amy"))});
    engine.play();
    // Each song lasts one second, so at 1.5 seconds Morning has ended and Noon is halfway. Only
    // the ended song is in the history.
    clock.advance(1.5);
    ASSERT_EQ(engine.playHistory().size(), 1);

    studio.toolbar()->statsPill()->click();
    processEvents();
    StatisticsView* sheet = studio.statisticsSheet();
    ASSERT_NE(sheet, nullptr);
    // The figures may arrive on a later pass of the event loop, so the labels are read only once
    // the sheet says it shows them.
    ASSERT_TRUE(processEventsUntil([sheet] { return sheet->showsFigures(); }));
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("Music Led"));
    EXPECT_EQ(sheet->summaryPanel()->splitLabel()->text(), QStringLiteral("100% / 0%"));
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("1 logged plays"));
    EXPECT_EQ(sheet->statCardValues()[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(sheet->noteSentences()[2]->text(), QStringLiteral("Morning: 1 plays."));

    // Now at 2.5 seconds: Noon ended at 2.0 and Evening is halfway, so it is not counted yet.
    clock.advance(1.0);
    ASSERT_EQ(engine.playHistory().size(), 2) << "the next song ended with the sheet open";
    // Waits on isComputing this time, because the sheet already shows the earlier figures and
    // showsFigures could be true before the new ones are in.
    ASSERT_TRUE(processEventsUntil([sheet] { return !sheet->isComputing(); }));
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("2 logged plays"));
    // Morning is Amy's and Noon is Ben's, which makes two artists. Evening is Amy's again and
    // would not raise this number even when it ends.
    EXPECT_EQ(sheet->statCardValues()[3]->text(), QStringLiteral("2")) << "two artists";
    EXPECT_EQ(sheet->noteSentences()[0]->text(), QStringLiteral("2 artists across 2 song plays."));
    saveScreenshot(*sheet, QStringLiteral("station-stats-after-playout"));
    // The faults are joined into one string, so a failure prints them instead of just a count.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // Evening is still playing here, so playout is stopped before the sheet closes and the window
    // and app are destroyed.
    engine.stop();
    sheet->doneButton()->click();
}

} // namespace
} // namespace kestovane::test
