// Every window and sheet of the studio on a laptop screen: placed and sized with its title bar
// counted, so none reaches past the screen's available area, and none asks for more than a
// 1280 x 720 screen holds.

#include "../AppFixture.h"

#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "app/views/ToolbarView.h"
#include "app/views/ToolbarPill.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ScreenFit.h"
#include "playout/views/PlayoutLogView.h"
#include "segues/views/SegueEditorWindow.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"
#include "statistics/views/StatisticsView.h"

#include <QPointer>

namespace kestovane::test {
namespace {

// Groups the frame checks and gives them one helper. The large test opens the main window, its
// sheets, two segue editors and the settings window in one pass per screen, gathers them in a list
// and measures each one the same way. The small test fixes what ScreenFit assumes about a window
// nobody has framed, which the measurements rely on.
class WindowFramesWithinTheScreenTest : public AppTest {
protected:
    // Names the window by its class from the meta object, because the checks run in a loop over
    // different windows and a bare rectangle would not say which one failed.
    static QString describe(const QWidget& window)
    {
        const QRect frame = ScreenFit::outerFrame(window);
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(QString::fromLatin1(window.metaObject()->className()))
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    }
};

TEST_F(WindowFramesWithinTheScreenTest, WindowsAndSheetsOpenWithinALaptopScreenTitleBarIncluded)
{
    // Set before makeApp, so the app already finds onboarding marked as done when it is built.
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    completeStartup(*app);
    // Both screen-area lambdas below hold this variable by reference. Assigning it at the top of a
    // pass therefore moves the fitter and the settings window to the new screen without rebuilding
    // the fitter.
    QRect area;
    auto* fitter = new ScreenFit::ShownWindowFitter(*qApp, [&area](const QWidget&) { return area; });

    struct Screen {
        const char* name;
        QRect area;
    };
    // A 1280 x 720 screen with no panel, and a 1366 x 768 one under a 32-pixel top panel.
    for (const Screen& screen : {Screen{"1280x720", QRect(0, 0, 1280, 720)}, Screen{"1366x768 with a panel", QRect(0, 32, 1366, 736)}}) {
        // The second area starts at y = 32 and is 736 high, so its bottom edge is 32 + 736 = 768,
        // the full screen height.
        area = screen.area;
        // Drops the frame stored under this key so that the second pass does not start from the
        // first screen's placement.
        UserDefaults::standard().removeObject(MainWindow::kFrameKey);
        MainWindow window(*app);
        window.show();
        window.placeWithin(area);
        processEvents();
        auto* content = window.findChild<ContentView*>();
        ASSERT_NE(content, nullptr);

        // A QPointer turns null when its widget is destroyed, so the checks notice a window that
        // went away early and the cleanup cannot delete one twice. The first entry lives on the
        // stack, unlike the others.
        std::vector<QPointer<QWidget>> opened{&window};
        content->toolbar()->statsPill()->click();
        opened.emplace_back(content->statisticsSheet());
        auto* automation = new PlayoutAutomationEditorSheet(
            app->playoutEngine(), app->libraryManager(), app->imagingManager(), content->logPane()->automation(), &window);
        automation->setAttribute(Qt::WA_DeleteOnClose);
        automation->open();
        opened.emplace_back(automation);
        // The segue editor with and without a third item (an overlay over the incoming song).
        for (const bool partnered : {false, true}) {
            SegueEditorRequest request;
            request.trackA.title = QStringLiteral("Outgoing");
            request.trackB.title = QStringLiteral("Incoming");
            if (partnered) {
                PlayoutItem overlay;
                overlay.title = QStringLiteral("Overlay");
                overlay.itemType = PlayoutItem::PlayoutItemType::imaging;
                request.incomingOverlayPartner = overlay;
                request.incomingOverlayOffsetSeconds = 1.0;
            }
            SegueEditorWindow* segues = openSegueEditorWindow(std::move(request));
            // The editor is opened through a free function that is given no area, so it is fitted
            // to the simulated screen by hand.
            ScreenFit::fitWindow(*segues, area); // opened on the test's own screen
            opened.emplace_back(segues);
        }
        auto* settings = new SettingsWindow(*app);
        // Replaces the real screen with the simulated one, and has to come before show() so that
        // the first placement already uses it.
        settings->setScreenArea([&area](const QWidget&) { return area; });
        settings->show();
        opened.emplace_back(settings);
        processEvents();

        for (const QPointer<QWidget>& shown : opened) {
            ASSERT_NE(shown, nullptr) << screen.name;
            EXPECT_TRUE(shown->isVisible()) << describe(*shown).toStdString();
            EXPECT_TRUE(area.contains(ScreenFit::outerFrame(*shown))) << screen.name << ": " << describe(*shown).toStdString();
            // Takes the larger of the explicit minimum and the layout's own hint, per dimension,
            // then adds the frame. With a 40-pixel title bar, content that needs 680 rows comes to
            // exactly 720 and still passes.
            const QSize least = shown->minimumSize().expandedTo(shown->minimumSizeHint()).grownBy(ScreenFit::frameMargins(*shown));
            // The limit is the smaller screen in both passes, even though the second area is
            // larger.
            EXPECT_TRUE(least.width() <= 1280 && least.height() <= 720)
                << describe(*shown).toStdString() << " asks for at least " << least.width() << "x" << least.height();
        }
        // The main window is skipped because it is a local and is destroyed at the end of the
        // pass. For the others, close() may only schedule the deletion, so the explicit delete
        // finishes it. If the widget is already gone, data() is null and the delete does nothing.
        for (const QPointer<QWidget>& shown : opened) {
            if (shown && shown != &window) {
                shown->close();
                delete shown.data();
            }
        }
        processEvents();
    }
    // Its lambda refers to the local area, so it goes before that variable does.
    delete fitter;
}

TEST_F(WindowFramesWithinTheScreenTest, AFramedWindowCountsTheFrameTheWindowManagerDrew)
{
    // Never shown, so no window manager has given it a frame and the assumed margins apply.
    QWidget window;
    EXPECT_EQ(ScreenFit::frameMargins(window), ScreenFit::kUnknownFrame) << "not framed yet: a title bar assumed";
    QWidget popup(nullptr, Qt::Popup);
    EXPECT_EQ(ScreenFit::frameMargins(popup), QMargins()) << "a popup has no frame";
    window.resize(400, 300);
    window.move(10, 20);
    // The assumed frame adds 40 pixels of height, 300 + 40 = 340, and no width. The corner stays
    // at 10,20 because move() places a top-level window by its frame.
    EXPECT_EQ(ScreenFit::outerFrame(window), QRect(10, 20, 400, 340));
}

} // namespace
} // namespace kestovane::test
