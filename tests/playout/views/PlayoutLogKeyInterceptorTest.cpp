// The log's keys: which key calls which action, when they pass through, and that one press of
// Ctrl+Shift+S marks once even with a window shortcut on the same keys.

#include "../PlaybackFixture.h"

#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogKeyInterceptor.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// A focusable widget that notes every key press that reaches it.
class KeySink : public QWidget {
public:
    // A plain QWidget starts with Qt::NoFocus; the strong policy makes the sink an ordinary tab
    // and click stop.
    KeySink() { setFocusPolicy(Qt::StrongFocus); }
    QStringList pressed;

protected:
    // The base handler is not called, so the event stays accepted and does not travel on to the
    // parent window. A press therefore counts here once and nowhere else.
    void keyPressEvent(QKeyEvent* event) override
    {
        // keyClick presses the modifier keys first; only the key itself counts.
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            pressed.append(QKeySequence(event->keyCombination()).toString());
        }
    }
};

// The fixture puts a real panel, a key sink and a text field into one window and swaps the panel's
// key callbacks for ones that note a word in calls. A test sends a key to whichever widget has the
// focus and then looks at two places: calls shows that the key was taken, pressed shows that it
// went through. The window is declared before its children, so they are destroyed first and detach
// themselves; in the other order the window would delete members it does not own.
class PlayoutLogKeyInterceptorTest : public PlaybackFixture {
protected:
    PlayoutLogKeyInterceptorTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&panel);
        layout->addWidget(&sink);
        layout->addWidget(&search);
        PlayoutLogKeyInterceptor& keys = panel.keys();
        // These replace the callbacks of this panel only. A panel built later keeps its own, which
        // the last test needs to see real effects on the log.
        keys.onUpArrow = [this] { calls.append("up"); };
        keys.onDownArrow = [this] { calls.append("down"); };
        keys.onCommandUpArrow = [this] { calls.append("ctrl+up"); };
        keys.onCommandDownArrow = [this] { calls.append("ctrl+down"); };
        keys.onCommandDelete = [this] { calls.append("ctrl+delete"); };
        keys.onSetSeguePoint = [this] { calls.append("set segue"); };
        window.show();
        other.show();
    }

    SavedSegueStore store;
    QWidget window;
    PlayoutLogView panel{engine, store, &window};
    KeySink sink;
    QLineEdit search;
    // It has no parent and is in no layout, so it is a top-level window of its own.
    KeySink other;
    QStringList calls;
};

// Each row of the table sends one key and expects exactly one side to see it. Ctrl+Backspace, for
// example, must leave "ctrl+delete" in calls and nothing in the sink, while Ctrl+Delete must leave
// calls empty and one press in the sink.
TEST_F(PlayoutLogKeyInterceptorTest, BoundKeysCallTheirActionsAndEverythingElsePassesThrough)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call; // empty: the key reaches the focus widget
    } cases[] = {
        {"up", Qt::Key_Up, Qt::NoModifier, "up"},
        {"down", Qt::Key_Down, Qt::NoModifier, "down"},
        {"ctrl+up", Qt::Key_Up, Qt::ControlModifier, "ctrl+up"},
        {"ctrl+down", Qt::Key_Down, Qt::ControlModifier, "ctrl+down"},
        {"ctrl+backspace", Qt::Key_Backspace, Qt::ControlModifier, "ctrl+delete"},
        {"ctrl+shift+s", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "set segue"},
        {"keypad up", Qt::Key_Up, Qt::KeypadModifier, "up"},
        {"shift+up", Qt::Key_Up, Qt::ShiftModifier, ""},
        {"alt+up", Qt::Key_Up, Qt::AltModifier, ""},
        {"meta+up", Qt::Key_Up, Qt::MetaModifier, ""},
        {"ctrl+s", Qt::Key_S, Qt::ControlModifier, ""},
        {"ctrl+alt+shift+s", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, ""},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, ""},
        {"forward delete", Qt::Key_Delete, Qt::ControlModifier, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        calls.clear();
        sink.pressed.clear();
        sink.setFocus();
        QTest::keyClick(&sink, row.key, row.modifiers);
        // An empty string starts with its terminating zero, so this is false for the rows that
        // expect the key to pass.
        if (*row.call) {
            EXPECT_EQ(calls, QStringList({QString::fromLatin1(row.call)}));
            EXPECT_TRUE(sink.pressed.isEmpty()) << "a bound key is consumed";
        } else {
            EXPECT_TRUE(calls.isEmpty());
            // The count is one even for Ctrl+Alt+Shift+S, because the sink leaves out the presses
            // of the modifiers themselves.
            EXPECT_EQ(sink.pressed.size(), 1);
        }
    }

    calls.clear();
    // Both keys sent here are bound ones, and the field is in the same window as the panel, so
    // only the focus on a text field makes the difference.
    search.setFocus();
    QTest::keyClick(&search, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(&search, Qt::Key_Up);
    EXPECT_TRUE(calls.isEmpty()) << "keys go to a text field being edited";
    calls.clear();
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_Up);
    EXPECT_TRUE(calls.isEmpty()) << "keys in another window pass";
    EXPECT_EQ(other.pressed.size(), 1);

    // This comes last because the panel has no up action from here on.
    panel.keys().onUpArrow = {};
    sink.setFocus();
    sink.pressed.clear();
    QTest::keyClick(&sink, Qt::Key_Up);
    EXPECT_TRUE(sink.pressed.isEmpty()) << "a bound key with an empty callback is still swallowed";
}

// The action uses the default window context, so its shortcut competes for the very keys the panel
// has bound. Qt sends a ShortcutOverride event ahead of the key press, so one press can pass a
// filter twice; comparing the whole list catches a second mark, and menuFired catches the
// shortcut.
TEST_F(PlayoutLogKeyInterceptorTest, OnlyWhileThePanelIsInItsWindowAndOneMarkPerPress)
{
    int menuFired = 0;
    QAction menuAction(&window);
    menuAction.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    window.addAction(&menuAction);
    QObject::connect(&menuAction, &QAction::triggered, [&menuFired] { ++menuFired; });
    sink.setFocus();
    QTest::keyClick(&sink, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, QStringList({"set segue"}));
    EXPECT_EQ(menuFired, 0);

    // Without a parent the panel becomes a window of its own and is hidden. The sink stays where
    // it was, so the next key shows that nothing is left listening in the old window.
    panel.setParent(nullptr);
    EXPECT_FALSE(panel.keys().isInstalled());
    calls.clear();
    QTest::keyClick(&sink, Qt::Key_Up);
    EXPECT_TRUE(calls.isEmpty());
    // Adding the panel to the layout makes it a child of the window again. A filter left over from
    // the first time would now show as "up" twice.
    window.layout()->addWidget(&panel);
    panel.show();
    EXPECT_TRUE(panel.keys().isInstalled());
    QTest::keyClick(&sink, Qt::Key_Up);
    EXPECT_EQ(calls, QStringList({"up"})) << "exactly one filter acts";
}

// This panel keeps its own callbacks, so the keys have to change the selection and the log. Down
// selects song 0, and Ctrl+Down then moves that song from row 0 to row 1, which gives 1, 0, 2.
TEST_F(PlayoutLogKeyInterceptorTest, TheKeysReachThePanelsActions)
{
    engine.setItems(numberedSongs(3));
    sink.setFocus();
    PlayoutLogView fresh(engine, store, &window);
    window.layout()->addWidget(&fresh);
    fresh.show();
    fresh.selection().handleLogItemsChange({});
    QTest::keyClick(&sink, Qt::Key_Down); // the filter installed last hears the key first
    EXPECT_EQ(fresh.selection().selectedItemID(), engine.items().at(0).id);
    QTest::keyClick(&sink, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(titlesOf(engine.items()), QStringList({"1", "0", "2"}));

    int beeps = 0;
    // The beep is counted instead of sounded. The engine was never started, so the mark has no
    // item on air and answers with a single beep.
    fresh.setBeep([&beeps] { ++beeps; });
    QTest::keyClick(&sink, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(beeps, 1) << "nothing on air to mark";
}

} // namespace
