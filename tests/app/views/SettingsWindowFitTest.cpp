// The settings window on the screens it meets: it opens at its ideal size within the screen,
// remembers the size the operator gives it, closes on Escape and Ctrl+W, and every page shows all
// its controls, none on another and none cut, from the window's minimum up.

#include "../AppFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "app/views/SettingsWindow.h"
#include "platform/views/ScreenFit.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/SettingsClickableRow.h"
#include "settings/views/SettingsSidebar.h"
#include "settings/views/SettingsView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace kestovane::test {
namespace {

// Puts a real settings window through sizes, screens and key presses and judges it by its geometry
// and visibility. The layout tests select each section in turn through the window's model, let the
// event loop lay the page out, and then measure. The size test builds several windows over one
// application to show that a size outlives the window it was given to. The key tests need the
// window to be active before keys are sent.
class SettingsWindowFitTest : public AppTest {};

TEST_F(SettingsWindowFitTest, EveryPageShowsAllItsControlsFromTheMinimumUp)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    settings.show();
    processEvents();
    struct Size {
        const char* name;
        QSize size;
    };
    // The list starts at the smallest allowed size, where controls are most likely to collide, and
    // then takes two larger sizes.
    for (const Size& s : {Size{"minimum", {SettingsWindow::kMinimumWidth, SettingsWindow::kMinimumHeight}}, Size{"1366x768", {1366, 768}},
             Size{"1920x1080", {1920, 1080}}}) {
        settings.resize(s.size);
        for (SettingsSection section : allSettingsSections()) {
            settings.settingsView().model().selectSection(section);
            processEvents();
            const QString name = QStringLiteral("settings-fit-%1-%2").arg(settingsSectionTitle(section).toLower(), QString::fromLatin1(s.name));
            // The screenshot is taken at the minimum width alone, one for each page; the geometry
            // check below runs at all three sizes.
            if (s.size.width() == SettingsWindow::kMinimumWidth) {
                saveScreenshot(settings, name);
            }
            // The faults are joined into one string and compared with an empty one, so a failure
            // prints each fault and not just a count.
            EXPECT_EQ(layoutGeometryFaults(settings).join(QLatin1Char('\n')).toStdString(), "") << name.toStdString();
        }
    }
}

TEST_F(SettingsWindowFitTest, ItOpensAtItsIdealSizeWithinTheScreenAndRemembersTheSizeGiven)
{
    auto app = makeApp();
    {
        // Each block destroys its window before the next is built. The application is the same
        // throughout, so the size has to be kept somewhere outside the window.
        SettingsWindow settings(*app);
        settings.setScreenArea([](const QWidget&) { return QRect(0, 0, 1600, 1000); });
        settings.show();
        processEvents();
        EXPECT_EQ(settings.size(), QSize(SettingsWindow::kIdealWidth, SettingsWindow::kIdealHeight));
        settings.resize(1100, 800);
        // Lets the resize be handled before the window is destroyed at the end of the block.
        processEvents();
    }
    {
        SettingsWindow settings(*app);
        settings.setScreenArea([](const QWidget&) { return QRect(0, 0, 1600, 1000); });
        settings.show();
        processEvents();
        EXPECT_EQ(settings.size(), QSize(1100, 800)) << "the size given last time";
    }
    {
        SettingsWindow settings(*app);
        // The remembered 1100 x 800 is 76 wider and 100 higher than this area, so it cannot be
        // used as it is. The area also starts at y = 24, so a window placed at the very top of the
        // screen would fail too.
        settings.setScreenArea([](const QWidget&) { return QRect(0, 24, 1024, 700); });
        settings.show();
        processEvents();
        // The outer frame is tested, not the widget's own rectangle, which leaves out the title
        // bar and borders.
        EXPECT_TRUE(QRect(0, 24, 1024, 700).contains(ScreenFit::outerFrame(settings))) << "shrunk to a small screen, title bar included";
        EXPECT_GE(settings.width(), SettingsWindow::kMinimumWidth);
    }
}

TEST_F(SettingsWindowFitTest, EscapeAndCtrlWCloseIt)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    // One window serves both rounds, so the second also shows that a window closed by Escape can
    // be shown, activated and closed again.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        settings.show();
        settings.activateWindow();
        // Shortcuts are matched against the active window, so sending the keys earlier could miss.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        QTest::keySequence(&settings, keys);
        processEvents();
        EXPECT_FALSE(settings.isVisible()) << keys.toString().toStdString();
    }
}

// On a 1280 x 720 screen the window opens 680 high (its title bar counted): the sidebar's page
// list shows every page whole, whichever page's subtitle the footer shows.
TEST_F(SettingsWindowFitTest, OnALaptopScreenTheSidebarShowsEveryPageWhole)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    settings.resize(SettingsWindow::kIdealWidth, 680);
    settings.show();
    processEvents();
    SettingsSidebar& sidebar = settings.settingsView().sidebar();
    for (SettingsSection section : allSettingsSections()) {
        settings.settingsView().model().selectSection(section);
        processEvents();
        const QWidget* viewport = sidebar.pageList()->viewport();
        // The rows are all checked again for each selected page, because a longer subtitle in the
        // footer can leave the list less height.
        for (SettingsSection row : allSettingsSections()) {
            const QWidget* shown = sidebar.rowFor(row);
            // The row is mapped into the viewport's coordinates, so a row scrolled or cut off,
            // even by a pixel, falls outside the viewport's rectangle.
            const QRect place(shown->mapTo(viewport, QPoint()), shown->size());
            EXPECT_TRUE(viewport->rect().contains(place))
                << settingsSectionTitle(row).toStdString() << " on the " << settingsSectionTitle(section).toStdString() << " page";
        }
    }
}

// Escape closes the innermost thing open: an open drop-down list, then the search under way, and
// only then the window.
TEST_F(SettingsWindowFitTest, EscapeClosesTheInnermostThingFirst)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    settings.settingsView().model().selectSection(SettingsSection::broadcasting);
    processEvents();
    QComboBox* list = nullptr;
    for (QComboBox* box : settings.findChildren<QComboBox*>()) {
        // An enabled, visible box with at least two entries is needed, so that there is a real
        // list to open.
        if (box->isVisible() && box->isEnabled() && box->count() > 1) {
            list = box;
            break;
        }
    }
    ASSERT_NE(list, nullptr);
    list->setFocus();
    list->showPopup();
    processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // An open list is a window of its own, so the key goes to the widget with focus inside it, or
    // to the popup itself if none has focus.
    QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list closed";
    EXPECT_TRUE(settings.isVisible()) << "the window stays";

    QLineEdit* search = settings.settingsView().sidebar().searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("password"));
    ASSERT_TRUE(settings.settingsView().model().isSearchActive());
    QTest::keyClick(search, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(settings.settingsView().model().isSearchActive()) << "the search ended";
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(settings.isVisible()) << "the window stays";
    // The same key on the same field now finds no search to end, so it has to reach the window.
    QTest::keyClick(search, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(settings.isVisible()) << "nothing left inside: the window closes";
}

} // namespace
} // namespace kestovane::test
