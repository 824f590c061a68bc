// The application's menus and the tray menu: their items, shortcuts and titles, and what each
// command does to the services.

#include "../AppFixture.h"
#include "../ToolbarFakes.h"
#include "Screenshot.h"
#include "../../platform/audio/FloatWavWriter.h"

#include "app/AppCommands.h"
#include "app/views/AppMenus.h"
#include "app/views/MainWindow.h"
#include "app/views/MenuBarExtra.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QMenu>
#include <QMenuBar>

namespace kestovane::test {
namespace {

class AppMenusTest : public AppTest {
protected:
    void SetUp() override
    {
        app = makeApp();
        window = std::make_unique<MainWindow>(*app);
    }
    void TearDown() override
    {
        // Playback stops first, while everything it uses still exists. The window was built from
        // the app and must go before it.
        app->playoutEngine().stop();
        window.reset();
        app.reset();
    }

    AppMenus& menus() const { return window->menus(); }

    // Puts two rows of tone on the log, on the test's offline program output.
    void queueTwoRows()
    {
        app->wireServices();
        QList<PlayoutItem> rows;
        for (const char* name : {"one", "two"}) {
            const QString path = home.file(QStringLiteral("%1.wav").arg(QLatin1String(name)));
            // 48000 * 4 frames at 48000 per second make four seconds, the same as the duration
            // text given to the row. The clock steps in the playback test count on this length.
            EXPECT_TRUE(writeFloatWav(path, 48000, generateFrames(48000 * 4, [](std::int64_t, int) { return 0.2f; })));
            PlayoutItem row;
            row.url = QUrl::fromLocalFile(path);
            row.title = QString::fromLatin1(name);
            row.duration = QStringLiteral("0:04");
            rows.append(row);
        }
        // With this preference off, a played row stays on the log, so the tests can still find it
        // at index 0 and the second row at index 1.
        UserDefaults::standard().setBool(QStringLiteral("ruleAutoRemovePlayed"), false);
        app->playoutEngine().appendItems(rows);
    }

    std::unique_ptr<KestovaneApp> app;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AppMenusTest, TheMenusHoldTheirItemsInOrderEachWithItsShortcut)
{
    QStringList layout;
    // Each menu becomes one line of text, with "--" for a separator and the shortcut in brackets.
    // One comparison then catches a missing, extra, renamed or reordered item as well as a changed
    // shortcut.
    for (QAction* menuAction : window->menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menuAction->menu()->actions()) {
            items.append(item->isSeparator() ? QStringLiteral("--")
                                             : item->text() + (item->shortcut().isEmpty() ? QString() : " [" + item->shortcut().toString() + "]"));
        }
        layout.append(menuAction->text() + ": " + items.join(QStringLiteral(" | ")));
    }
    EXPECT_EQ(layout, (QStringList{
                          "Kestovane: Settings... [Ctrl+,] | -- | Quit [Ctrl+Q]",
                          "Playback: Play [Ctrl+/] | Set Segue Point and Start Next [Ctrl+Shift+S] | -- | Unmute Talk [Ctrl+T] | "
                          "Mute Program Output [Ctrl+Shift+M] | -- | Preview Selection [Space] | Read Upcoming Track [Ctrl+Alt+U]",
                          "View: Hide Safety Center",
                          "Support: Submit Feedback [Ctrl+Shift+F]",
                          "Library: Search Library [Ctrl+F] | Scan for New Tracks [Ctrl+Shift+R] | -- | Show Music Library [Ctrl+1] | "
                          "Show Imaging Library [Ctrl+2] | Show Voice Tracks [Ctrl+3] | Record Voice Track... | Show Saved Segues [Ctrl+4]",
                      }))
        << "a first launch reads \"Unmute Talk\": the microphone starts muted";

    // Index 1 is the Playback menu, in the order just checked. The menus are never popped up, so
    // adjustSize() gives them their size before the picture is taken.
    QMenu* playback = window->menuBar()->actions().at(1)->menu();
    playback->adjustSize();
    saveScreenshot(*playback, QStringLiteral("playback-menu"));
    window->menuBarExtra().menu()->adjustSize();
    saveScreenshot(*window->menuBarExtra().menu(), QStringLiteral("tray-menu"));
}

TEST_F(AppMenusTest, PlayOrNextFollowsTheEngineAndSetSegueOpensOnlyWhileAnItemRunsBeforeItsEnd)
{
    queueTwoRows();
    PlayoutEngine& engine = app->playoutEngine();
    EXPECT_EQ(menus().playOrSkipAction()->text(), "Play");
    EXPECT_FALSE(menus().setSegueAction()->isEnabled()) << "nothing on air";

    menus().playOrSkipAction()->trigger();
    EXPECT_TRUE(engine.isPlaying());
    // Half a second into a row of four seconds, so the item is running and its end is still ahead,
    // which is what the segue command needs.
    clock.advance(0.5);
    EXPECT_EQ(menus().playOrSkipAction()->text(), "Next");
    EXPECT_TRUE(menus().setSegueAction()->isEnabled());

    // The same action that started playback now skips, since its effect follows the engine's state
    // just as its title does.
    menus().playOrSkipAction()->trigger();
    clock.advance(1.0);
    EXPECT_EQ(engine.currentIndex(), 1) << "Next skips to the second row";
    EXPECT_EQ(engine.items().at(0).status, PlayoutItem::PlayoutStatus::played);

    // Together with the second before, this makes six seconds since the skip, more than the four
    // seconds of the last row.
    clock.advance(5.0);
    EXPECT_FALSE(engine.isPlaying()) << "the log ran out";
    EXPECT_EQ(menus().playOrSkipAction()->text(), "Play");
    EXPECT_FALSE(menus().setSegueAction()->isEnabled());
}

TEST_F(AppMenusTest, MuteTitlesFollowTheSettingsWhereverTheyChangeAndTheTrayMenuSharesTheAction)
{
    AudioSettings& settings = app->audioSettings();
    MenuBarExtra& tray = window->menuBarExtra();
    // Builds the tray's title, symbol and visible items afresh at each call. Hidden items are left
    // out, so the broadcast caption does not appear without a stream, and disabled items are
    // marked as captions.
    const auto trayState = [&tray] {
        QStringList items;
        for (QAction* item : tray.menu()->actions()) {
            if (!item->isVisible()) {
                continue;
            }
            items.append(item->isSeparator() ? QStringLiteral("--") : item->text() + (item->isEnabled() ? "" : " (caption)"));
        }
        return tray.labelTitle() + " " + tray.labelSymbol() + ": " + items.join(" | ");
    };
    EXPECT_EQ(trayState(), "Program Output speaker.wave.2.fill: Mute Program Output | -- | "
                           "Local program output is live (caption)")
        << "no stream, no broadcast signal to speak of";
    // Compares the pointers: the tray holds the very action of the menu bar, so its title and
    // shortcut cannot differ between the two.
    EXPECT_EQ(tray.menu()->actions().first(), menus().programMuteAction()) << "one action, one shortcut";

    settings.setMainMuted(true); // as the settings window does
    EXPECT_EQ(menus().programMuteAction()->text(), "Unmute Program Output");
    EXPECT_EQ(trayState(), "Program Muted speaker.slash.fill: Unmute Program Output | -- | "
                           "Local program output is muted (caption)");

    // Here the change runs the other way, from the action to the settings, and the tray's label
    // follows that too.
    menus().programMuteAction()->trigger();
    EXPECT_FALSE(settings.mainMuted());
    EXPECT_EQ(tray.labelTitle(), "Program Output");

    EXPECT_TRUE(settings.inputMuted());
    // Input starts muted, so the first trigger unmutes it and the title then offers muting.
    menus().talkMuteAction()->trigger();
    EXPECT_FALSE(settings.inputMuted());
    EXPECT_EQ(menus().talkMuteAction()->text(), "Mute Talk");
}

TEST_F(AppMenusTest, TheTraySpeaksOfTheBroadcastSignalOnlyWhileAStreamIsLive)
{
    // The fake lets the test set the streaming state without a connection. It needs a tray of its
    // own, because the window's tray already follows the app's service, and it is declared first
    // so that it outlives that tray.
    FakeBroadcastService broadcast;
    MenuBarExtra tray(app->audioSettings(), broadcast, menus().programMuteAction());
    QAction* caption = tray.menu()->actions().last();
    // Makes sure that the last item is the broadcast caption, since the visibility checks below
    // would otherwise speak of some other item.
    ASSERT_EQ(caption->text(), "Broadcast signal is not interrupted");
    EXPECT_FALSE(caption->isVisible());
    broadcast.setIsStreaming(true);
    EXPECT_TRUE(caption->isVisible());
    broadcast.setIsStreaming(false);
    EXPECT_FALSE(caption->isVisible());
}

TEST_F(AppMenusTest, TheSafetyCenterItemAndTheBannerShareTheirKey)
{
    const QString key = QStringLiteral("onAirSafetyCenterHidden");
    menus().safetyCenterAction()->trigger();
    // The key stores the hidden state, so true goes with the title that offers to show the Safety
    // Center.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(key));
    EXPECT_EQ(menus().safetyCenterAction()->text(), "Show Safety Center");
    // Writes the default without touching the action. The title has to follow the stored value,
    // not the last trigger.
    UserDefaults::standard().setBool(key, false); // the banner's own hide control
    EXPECT_EQ(menus().safetyCenterAction()->text(), "Hide Safety Center");
}

TEST_F(AppMenusTest, RequestsGoOutWithTheActiveWindowForWindowRequestsAndWithoutObjectOtherwise)
{
    struct Case {
        QAction* action;
        QLatin1String name;
        bool forKeyWindow;
    };
    // The flag says whether the notification carries the active window as its object. Requests
    // marked false must carry none even while a window is active.
    const Case cases[] = {
        {menus().previewAction(), NotificationName::previewShortcutRequested, true},
        {menus().searchAction(), NotificationName::librarySearchRequested, true},
        {menus().musicLibraryAction(), NotificationName::musicLibraryRequested, true},
        {menus().imagingLibraryAction(), NotificationName::imagingLibraryRequested, true},
        {menus().voiceTracksAction(), NotificationName::voiceTracksLibraryRequested, true},
        {menus().recordVoiceTrackAction(), NotificationName::voiceTrackSheetRequested, false},
        {menus().savedSeguesAction(), NotificationName::savedSeguesLibraryRequested, true},
        {menus().readUpcomingAction(), NotificationName::announceUpcomingTrackRequested, false},
        {menus().feedbackAction(), NotificationName::feedbackRequested, false},
        {menus().scanAction(), NotificationName::scanForNewTracksRequested, false},
    };
    QObject receiver;
    QList<std::pair<QString, QObject*>> posted;
    for (const Case& c : cases) {
        // Each observer records the name it was registered for, so a request sent under another
        // name from the table would show up as a mismatch.
        NotificationCenter::defaultCenter().observe(c.name, &receiver,
            [&posted, name = QString(c.name)](const Notification& note) { posted.append({name, note.object()}); });
    }
    QWidget other;
    // The first round has no active window, so even the window requests carry a null object. The
    // second round tells the two kinds apart.
    for (QWidget* active : {static_cast<QWidget*>(nullptr), &other}) {
        if (active) {
            active->show();
            QApplication::setActiveWindow(active);
        }
        // The expected objects rest on this window being active, so the test ends here if the
        // activation did not take effect.
        ASSERT_EQ(QApplication::activeWindow(), active);
        for (const Case& c : cases) {
            // Cleared before each trigger, so the size check proves that one trigger posts exactly
            // one of the observed requests.
            posted.clear();
            c.action->trigger();
            ASSERT_EQ(posted.size(), 1) << c.name.data();
            EXPECT_EQ(posted.first().first, QString(c.name));
            EXPECT_EQ(posted.first().second, c.forKeyWindow ? active : nullptr) << c.name.data();
        }
    }
}

TEST_F(AppMenusTest, SpaceIsAWindowShortcutThatATextFieldKeepsForTyping)
{
    QObject receiver;
    int previews = 0;
    NotificationCenter::defaultCenter().observe(NotificationName::previewShortcutRequested, &receiver,
        [&previews](const Notification&) { ++previews; });
    // Both widgets are children of the window, which deletes them when TearDown() resets it.
    auto* field = new QLineEdit(window.get());
    auto* other = new QWidget(window.get());
    other->setFocusPolicy(Qt::StrongFocus);
    window->show();
    // A window shortcut fires only while its window is active, so the window is shown and
    // activated before any key is sent.
    QApplication::setActiveWindow(window.get());

    other->setFocus();
    // A plain widget makes no claim on the space key, so the key goes to the Preview Selection
    // shortcut.
    QTest::keyClick(other, Qt::Key_Space);
    EXPECT_EQ(previews, 1);
    field->setFocus();
    // Qt first offers a key to the focused widget as a shortcut override. A line edit accepts it
    // for printable characters, so the space arrives as text and the shortcut stays quiet.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
    EXPECT_EQ(previews, 1) << "the field typed the space";
}

} // namespace
} // namespace kestovane::test
