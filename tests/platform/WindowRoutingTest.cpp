/*
 * Checks the two window tests that decide whether a notification concerns a receiver, given the
 * object the notification carries and the window that hosts the receiver. The lenient and the
 * strict test are first called directly, each over a table of cases built from the fixture's
 * objects. The lenient one is then placed inside real NotificationCenter observers, so that
 * posting, delivery and filtering are covered together.
 */
#include "TestHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/WindowRouting.h"

#include <QLineEdit>
#include <QWidget>

using namespace kestovane;

namespace {

// Two real top-level windows (the main window and a secondary one such as settings), a widget
// inside the main window and an object that is no widget at all.
class WindowRoutingTest : public ::testing::Test {
protected:
    QWidget mainWindow;
    QWidget settingsWindow;
    // Owned by mainWindow as its Qt child, so it is never deleted here. It must stay declared
    // after mainWindow, since members are initialised in that order.
    QWidget* pane = new QWidget(&mainWindow);
    QObject notAWidget;
};

} // namespace

TEST_F(WindowRoutingTest, LenientTestActsOnObjectlessPostsAndOnlyInTheWindowCarried)
{
    // The rows below rely on Qt counting a parentless widget as a window and a child widget as
    // none.
    ASSERT_TRUE(mainWindow.isWindow());
    ASSERT_FALSE(pane->isWindow());
    struct Case {
        const char* label;
        const QObject* object;
        const QWidget* own;
        bool acts;
    };
    // Without an own window only an object that is itself a window is refused. With one, the
    // object must be absent or be that very window.
    const Case cases[] = {
        {"no object, pane placed", nullptr, &mainWindow, true},
        {"no object, pane not placed yet", nullptr, nullptr, true},
        {"own window", &mainWindow, &mainWindow, true},
        {"another window is key", &settingsWindow, &mainWindow, false},
        {"a window, pane not placed yet", &mainWindow, nullptr, false},
        {"not a widget, pane not placed yet", &notAWidget, nullptr, true},
        {"not a widget, pane placed", &notAWidget, &mainWindow, false},
        {"a widget that is no window, pane not placed yet", pane, nullptr, true},
        {"a widget that is no window, pane placed", pane, &mainWindow, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passesLenientWindowTest(c.object, c.own), c.acts) << c.label;
    }
}

TEST_F(WindowRoutingTest, StrictTestActsOnlyOnItsOwnKnownWindowWhileTheSearchFieldIsNotFocused)
{
    struct Case {
        const char* label;
        const QObject* object;
        const QWidget* own;
        bool searchFocused;
        bool acts;
    };
    // A widget inside the own window is not traced up to that window. The last row rules out a
    // bare pointer comparison, in which null would equal null.
    const Case cases[] = {
        {"own window", &mainWindow, &mainWindow, false, true},
        {"own window, search field focused", &mainWindow, &mainWindow, true, false},
        {"no object", nullptr, &mainWindow, false, false},
        {"another window", &settingsWindow, &mainWindow, false, false},
        {"a widget inside the own window", pane, &mainWindow, false, false},
        {"not a widget", &notAWidget, &mainWindow, false, false},
        {"host window not known, a window", &mainWindow, nullptr, false, false},
        {"host window not known, no object", nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passesStrictWindowTest(c.object, c.own, c.searchFocused), c.acts) << c.label;
    }
}

TEST_F(WindowRoutingTest, MenuRequestWhileSettingsIsKeyReachesOnlyThePanesOfTheSettingsWindow)
{
    NotificationCenter center;
    auto* settingsPane = new QWidget(&settingsWindow);
    int mainPaneActed = 0;
    int settingsPaneActed = 0;
    // The observer keeps a reference to the caller's counter, so the counter must outlive the last
    // post. The receiver's window is looked up at each post, not at subscription.
    const auto subscribe = [&](QWidget* receiver, int& acted) {
        center.observe(NotificationName::musicLibraryRequested, receiver, [receiver, &acted](const Notification& n) {
            if (passesLenientWindowTest(n.object(), receiver->window())) {
                ++acted;
            }
        });
    };
    subscribe(pane, mainPaneActed);
    subscribe(settingsPane, settingsPaneActed);

    center.post(NotificationName::musicLibraryRequested, &settingsWindow);
    EXPECT_EQ(mainPaneActed, 0);
    EXPECT_EQ(settingsPaneActed, 1);

    // The counts run on from the first post: the main pane goes 0, 1, 2 and the settings pane 1,
    // 1, 2, as only the post without an object reaches both.
    center.post(NotificationName::musicLibraryRequested, &mainWindow);
    center.post(NotificationName::musicLibraryRequested);
    EXPECT_EQ(mainPaneActed, 2);
    EXPECT_EQ(settingsPaneActed, 2);
}
