// The log panel in the running application: it shows the engine's log and its Play button puts
// the log on air on the program output.

#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"

#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace kestovane::test {
namespace {

class MainContentLogTest : public AppTest {};

TEST_F(MainContentLogTest, TheLogPanelShowsTheEnginesLogAndItsPlayButtonPutsItOnAir)
{
    // Stored before the window is made, so that the start leads through the notice and the loading
    // to the main view.
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    // The start has a fixed order: the notice has to be dismissed first, then the location checks
    // settle, and then the clock passes the minimum loading time plus the gap for input. Only
    // after that is the main view the current page.
    qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage())->continueButton()->click();
    settleLocationChecks(app->startupSequence());
    clock.advance(StartupSequence::kMinimumDuration + MainWindow::kGapForInputSeconds);
    auto* content = qobject_cast<MainAppView*>(window.currentPage());
    ASSERT_NE(content, nullptr);
    auto* panel = content->findChild<PlayoutLogView*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->showsEmptyState());
    EXPECT_EQ(&panel->savedSegueStore(), &app->savedSegueStore()) << "the application's one store";

    const QString path = home.file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeFloatWav(path, 48000, generateFrames(48000 * 3, [](std::int64_t, int) { return 0.25f; })));
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(path);
    row.title = QStringLiteral("Tone");
    row.duration = QStringLiteral("0:03");
    PlayoutEngine& engine = app->playoutEngine();
    // The row goes to the engine, not to the panel. The panel has to follow by itself, and at
    // once, since no events are processed before the checks.
    engine.appendItems({row});
    EXPECT_FALSE(panel->showsEmptyState());
    EXPECT_EQ(panel->list().model()->rowCount(), 1);

    // In the tests the program output is an offline one that counts the frames it renders, which
    // lets the test see that sound is produced without a device.
    auto* output = dynamic_cast<OfflineAudioOutput*>(app->programOutput());
    ASSERT_NE(output, nullptr);
    QTest::mouseClick(panel->header().playStopButton(), Qt::LeftButton);
    EXPECT_TRUE(engine.isPlaying());
    const std::int64_t before = output->renderedFrames();
    // Half a second at 48000 frames a second is the 24000 expected below. The count before is
    // taken after the click, and the 3 s tone is long enough not to run out.
    clock.advance(0.5);
    EXPECT_GE(output->renderedFrames() - before, 24000) << "the program output plays the log";
    EXPECT_EQ(panel->header().playStopButton()->look().title, QStringLiteral("Stop"));
    engine.stop();
}

} // namespace
} // namespace kestovane::test
