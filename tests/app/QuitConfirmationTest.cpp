// Every quit request asks the operator first, except in an automated test run and for one
// termination the application starts itself.

#include "AppFixture.h"
#include "EventLoopWait.h"

#include "app/QuitConfirmation.h"
#include "app/views/AppMenus.h"
#include "app/views/MainWindow.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AutomatedTestRun.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace kestovane::test {
namespace {

// Takes the test suite's mark out of the environment, so the question is asked as on the studio
// computer.
class WithoutTestRunMark {
public:
    // The variable stays unset for the lifetime of the object, and the destructor sets it again.
    // Declare it as a local: a failing ASSERT returns from the test early, and the mark is still
    // back for the next test in the same process.
    WithoutTestRunMark() { qunsetenv(kAutomatedTestRunVariable); }
    ~WithoutTestRunMark() { qputenv(kAutomatedTestRunVariable, "1"); }
};

// The object under test gets a callback that counts terminations instead of ending the process, so
// a test can go on after "Quit" and compare the count. What the operator would see is read from
// the scripted alerts.
class QuitConfirmationTest : public AppTest {
protected:
    // The callback captures `this` and touches a member declared after this one, so it must not
    // run while `confirmation` is still being constructed.
    QuitConfirmation confirmation{[this] { ++terminations; }};
    int terminations = 0;
};

// The counter traces the test: 1 after the quit under the mark, 2 after the flagged quit, still 2
// after "Cancel", 3 after "Quit".
TEST_F(QuitConfirmationTest, OnlyTheTestRunMarkAndTheOneShotFlagSkipTheQuestion)
{
    EXPECT_TRUE(isRunningAutomatedTests());
    confirmation.requestQuit(nullptr);
    EXPECT_EQ(terminations, 1) << "the test suite's own processes quit without a question";
    EXPECT_TRUE(alerts->presented.isEmpty());

    // The checks above need the mark and the ones below need it gone, so this object is created
    // here and not at the top.
    WithoutTestRunMark studio;
    EXPECT_FALSE(isRunningAutomatedTests());
    confirmation.setSkipQuitConfirmationOnce(true);
    confirmation.requestQuit(nullptr);
    EXPECT_EQ(terminations, 2) << "the flag lets one quit pass";
    // The quit consumed the flag. Were it still set, the next request would pass without a
    // question too.
    EXPECT_FALSE(confirmation.skipQuitConfirmationOnce());
    EXPECT_TRUE(alerts->presented.isEmpty());

    confirmation.requestQuit(nullptr);
    ASSERT_EQ(alerts->presented.size(), 1) << "the next one asks";
    const AlertRequest& asked = alerts->presented.first().request;
    EXPECT_EQ(asked.title, "Quit Kestovane?");
    EXPECT_EQ(asked.text, "Playback, previews, recording, and streaming will stop.");
    EXPECT_EQ(asked.buttons, (QStringList{"Quit", "Cancel"}));
    EXPECT_EQ(asked.style, AlertStyle::warning);
    // No button is scripted yet, so the first question is still open when this request comes.
    confirmation.requestQuit(nullptr);
    EXPECT_EQ(alerts->presented.size(), 1) << "a second request while asking asks nothing more";

    alerts->answerPending("Cancel");
    EXPECT_EQ(terminations, 2);
    EXPECT_FALSE(confirmation.skipQuitConfirmationOnce());
    // With a button scripted, the question is answered as soon as it is presented, so the count
    // can be checked without running an event loop.
    alerts->scriptedButtons = {"Quit"};
    confirmation.requestQuit(nullptr);
    EXPECT_EQ(terminations, 3);
}

// The first argument tells whether the session manager allows a question; the result tells whether
// the log-out is to be cancelled. With `true` and "Quit" the log-out is cancelled and the
// application then ends itself.
TEST_F(QuitConfirmationTest, TheSessionsEndIsCancelledToAskWhileItLetsUsAsk)
{
    WithoutTestRunMark studio;
    EXPECT_FALSE(confirmation.cancelsSessionEnd(false, nullptr)) << "nothing can be asked: the session ends";
    EXPECT_TRUE(alerts->presented.isEmpty());

    alerts->scriptedButtons = {"Quit"};
    EXPECT_TRUE(confirmation.cancelsSessionEnd(true, nullptr));
    EXPECT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(terminations, 1) << "\"Quit\" ends the application after the cancelled log-out";

    // With the flag set the session end goes through although a question would be allowed, and the
    // alert count stays at 1.
    confirmation.setSkipQuitConfirmationOnce(true);
    EXPECT_FALSE(confirmation.cancelsSessionEnd(true, nullptr));
    EXPECT_EQ(alerts->presented.size(), 1);
}

TEST_F(QuitConfirmationTest, ClosingTheMainWindowAsksAndCancelKeepsItOpenAndPlaying)
{
    WithoutTestRunMark studio;
    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    app->playoutEngine().setIsPlaying(true);

    // `close()` returns false while the question is still open: the close is refused first, and
    // the answer decides later.
    EXPECT_FALSE(window.close());
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented.first().window, &window) << "asked in front of the main window";
    alerts->answerPending("Cancel");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(app->playoutEngine().isPlaying());

    // The first question has been answered by now, so this request presents a new one and the
    // count goes from 1 to 2.
    window.menus().quitAction()->trigger();
    EXPECT_EQ(alerts->presented.size(), 2) << "Quit and Ctrl+Q ask the same question";
    alerts->answerPending("Cancel");
    EXPECT_TRUE(window.isVisible());
    app->playoutEngine().setIsPlaying(false);
}

TEST_F(QuitConfirmationTest, QuitEndsTheApplicationAfterThePendingSavesAreWritten)
{
    WithoutTestRunMark studio;
    auto app = makeApp();
    auto window = std::make_unique<MainWindow>(*app);
    window->show();
    processEvents();
    // Neither this preference nor the row appended below is flushed here. The test depends on both
    // still being unsaved when the quit begins.
    UserDefaults::standard().setString(QStringLiteral("appearancePlayoutLogSide"), QStringLiteral("right"));
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(home.file("a.wav"));
    row.title = QStringLiteral("Waiting to be saved");
    app->playoutEngine().appendItems({row});
    const QString logFile = QDir(AppPaths::kestovaneFolder()).filePath("playoutLog.json");

    // The answer is scripted before the loop starts because the question comes up inside it.
    alerts->scriptedButtons = {"Quit"};
    // A question left unanswered must not hang the suite: the loop's guard ends it.
    EXPECT_EQ(runApplicationLoop([&window] { window->menus().quitAction()->trigger(); }), 0);
    EXPECT_EQ(alerts->presented.size(), 1);
    EXPECT_FALSE(window->isVisible()) << "the main window closed as the application ended";
    // The application and the window objects are still alive here, so what the files hold was
    // written during the quit and not by a destructor.
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Waiting to be saved"));
    QFile preferences(UserDefaults::standardFilePath());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    EXPECT_TRUE(preferences.readAll().contains("appearancePlayoutLogSide"));
}

} // namespace
} // namespace kestovane::test
