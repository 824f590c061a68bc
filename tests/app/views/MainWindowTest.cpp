#include "../AppFixture.h"
#include "Screenshot.h"

#include "app/views/DarkAppearance.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "app/views/OnboardingPlaceholderView.h"
#include "app/views/SettingsWindow.h"
#include "app/views/StartupLoadingView.h"

#include <QApplication>
#include <QPushButton>

namespace kestovane::test {
namespace {

class MainWindowTest : public AppTest {
protected:
    MainWindowTest() { QApplication::setPalette(darkPalette()); }
    ~MainWindowTest() override { QApplication::setPalette(QPalette()); }
};

TEST_F(MainWindowTest, TheNoticeComesFirstThenOnboardingThenTheMainContent)
{
    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    EXPECT_NE(app->playoutEngine().audioSettings(), nullptr) << "the first show wires the services";
    EXPECT_EQ(app->primaryWindow(), &window);

    auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage());
    ASSERT_NE(notice, nullptr);
    notice->continueButton()->click();
    auto* onboarding = qobject_cast<OnboardingPlaceholderView*>(window.currentPage());
    ASSERT_NE(onboarding, nullptr);
    onboarding->continueButton()->click();
    EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr);
    settleLocationChecks(app->startupSequence());
    clock.advance(StartupSequence::kMinimumDuration);
    EXPECT_NE(qobject_cast<MainAppView*>(window.currentPage()), nullptr);
    EXPECT_EQ(made.count("AudioPreviewer"), 1);
    EXPECT_EQ(made.count("HotspotManager"), 1);
}

TEST_F(MainWindowTest, TheNoticeCardStandsOutOnTheWindowBackground)
{
    auto app = makeApp();
    EarlyDevelopmentNoticeView notice([] {});
    notice.resize(900, 640);
    notice.show();
    processEvents();
    const QImage shot = saveScreenshot(notice, QStringLiteral("early-development-notice"));
    const QColor background = shot.pixelColor(5, 5);
    const QPoint inside = notice.card()->geometry().topLeft() + QPoint(40, notice.card()->height() - 10);
    const QColor card = shot.pixelColor(inside);
    EXPECT_EQ(background, darkPalette().color(QPalette::Window));
    EXPECT_EQ(card, darkPalette().color(QPalette::Base));
    EXPECT_NE(card, background);
}

TEST_F(MainWindowTest, TheSettingsWindowIsCentredOnceAndMadeByTheFirstToOpenIt)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    EXPECT_EQ(made.count("AudioPreviewer"), 1) << "the settings window made the previewer";
    EXPECT_EQ(made.count("HotspotManager"), 1);
    settings.setScreenArea([](const QWidget&) { return QRect(0, 0, 2000, 1200); });
    settings.resize(400, 300);
    settings.show();
    processEvents();
    EXPECT_EQ(settings.minimumSize(), QSize(860, 620));
    EXPECT_GE(settings.width(), 860);
    const QRect frame = settings.frameGeometry();
    EXPECT_NEAR(frame.center().x(), 1000, 2);
    EXPECT_NEAR(frame.center().y(), 600, 2);

    settings.move(10, 20);
    settings.resize(1000, 700);
    settings.hide();
    settings.show();
    processEvents();
    EXPECT_EQ(settings.pos(), QPoint(10, 20)) << "moved by the operator, it stays";

    MainWindow window(*app);
    EXPECT_EQ(made.count("AudioPreviewer"), 1) << "the main window reuses it";
}

TEST_F(MainWindowTest, WithoutAScreenTheSettingsWindowStaysWhereItIs)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    settings.setScreenArea([](const QWidget&) { return QRect(); });
    settings.move(33, 44);
    settings.show();
    processEvents();
    EXPECT_EQ(settings.pos(), QPoint(33, 44));
    EXPECT_EQ(settings.minimumSize(), QSize(860, 620));
    EXPECT_TRUE(settings.didPrepareWindow());
}

} // namespace
} // namespace kestovane::test
