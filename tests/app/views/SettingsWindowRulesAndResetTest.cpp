// The settings window in the running application: the Rules page steers the real engine's next
// add and next finished item, and the Overview page's confirmed reset and wipe really reset and
// wipe, stream passwords in the keyring included.

#include "../AppFixture.h"
#include "EventLoopWait.h"
#include "KeyringSession.h"
#include "Screenshot.h"

#include "app/views/SettingsWindow.h"
#include "platform/views/SwitchToggle.h"
#include "settings/views/OverviewPage.h"
#include "settings/views/RulesPage.h"
#include "settings/views/SettingsView.h"
#include "streaming/StreamPasswordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace kestovane::test {
namespace {

// Operates the pages as the operator would and checks the outcome in the playout engine, the user
// defaults, the files on disk and the keyring. SetUp builds the application and the window, and
// records launches in a list instead of starting a program. The rules test adds one-second songs
// and moves the clock past their end. The reset test runs the event loop around each click,
// because a reset or wipe ends by quitting it, and rebuilds the fixture between its two cases.
class SettingsWindowRulesAndResetTest : public AppTest {
protected:
    // Also called by hand from the reset test, which drops both objects after each case, so it
    // must work more than once within a test.
    void SetUp() override
    {
        app = makeApp();
        app->setLauncher([this](const QString& program, const QStringList& arguments) {
            // Program and arguments are joined with a space, so a launch without arguments is
            // recorded with a trailing space; the reset test expects exactly that.
            launches.append(program + " " + arguments.join(' '));
            return true;
        });
        settings = std::make_unique<SettingsWindow>(*app);
        settings->setScreenArea([](const QWidget&) { return QRect(); });
        settings->resize(980, 720);
        settings->show();
    }

    template<class Page>
    Page& page(SettingsSection section)
    {
        settings->settingsView().model().selectSection(section);
        return *qobject_cast<Page*>(settings->settingsView().pageFor(section));
    }

    // Flips the switch whatever its state, so a caller has to know whether it was on. The first
    // match by accessible name is the one clicked.
    void clickSwitch(const QString& title)
    {
        for (SwitchToggle* candidate : settings->findChildren<SwitchToggle*>()) {
            if (candidate->accessibleName() == title) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no switch " << title.toStdString();
    }

    // Returns the message from the rules check, so nullopt means that no rule objected.
    std::optional<QString> add(const QString& title, const QString& artist)
    {
        return app->playoutEngine().appendItemCheckingRules(oneSecondSongRow(title, artist), false).message;
    }

    // Gives one "title=status" string per item, such as "Morning=played", so a whole log can be
    // compared in one check.
    QStringList log() const
    {
        QStringList rows;
        for (const PlayoutItem& item : app->playoutEngine().items()) {
            rows.append(item.title + "=" + playoutStatusText(item.status));
        }
        return rows;
    }

    // Runs the event loop around the click, as the settings window does; the operation quits it.
    int clickAndRun(QPushButton* button)
    {
        return runApplicationLoop([button] { button->click(); });
    }

    // The window is built from *app, so it is declared second and destroyed first.
    std::unique_ptr<KestovaneApp> app;
    std::unique_ptr<SettingsWindow> settings;
    QStringList launches;
};

TEST_F(SettingsWindowRulesAndResetTest, TheRulesPageSteersTheNextAddAndTheNextFinishedItem)
{
    app->wireServices();
    PlayoutEngine& engine = app->playoutEngine();
    RulesPage& rules = page<RulesPage>(SettingsSection::rules);
    clickSwitch("Auto-remove played items");
    ASSERT_EQ(add("Morning", "Amy"), std::nullopt);
    engine.play();
    // 1.5 seconds takes the one-second song past its end.
    clock.advance(1.5);
    EXPECT_EQ(log(), QStringList{"Morning=played"}) << "auto-remove off keeps the finished item as played";

    clickSwitch("Artist repeat protection");
    EXPECT_EQ(add("Evening", "Amy"), std::nullopt) << "artist protection off lets Amy in at once";
    // Evening sits at index 1, behind the played Morning. Removing it leaves Amy's finished song
    // as the one the repeat rule has to find.
    engine.removeItems({1});
    clickSwitch("Artist repeat protection");
    // Both songs fall within seconds on the test clock, so a limit of 30 minutes must refuse Amy,
    // and the message must carry the new number.
    rules.findChildren<QSpinBox*>().first()->setValue(30);
    EXPECT_EQ(add("Night", "Amy"), QStringLiteral("An artist on this track played within the last 30 minutes."));

    // The second click on this switch turns removal back on, and Noon is the first song to finish
    // under it.
    clickSwitch("Auto-remove played items");
    ASSERT_EQ(add("Noon", "Ben"), std::nullopt);
    engine.play();
    clock.advance(1.5);
    EXPECT_EQ(log(), QStringList{"Morning=played"}) << "Noon went as it finished; Morning, played before, stays";
    engine.stop();
}

TEST_F(SettingsWindowRulesAndResetTest, AConfirmedResetOrWipeFromTheOverviewPageKeepsTheOperatorsFolders)
{
    KeyringSession* keyring = KeyringSession::shared();
    const QUuid profile = QUuid::createUuid();
    const QStringList operatorFiles{home.file("Music/Morning.wav"), home.file("Station Recordings/show.m4a")};
    struct Case {
        const char* name;
        // A pointer to a member function lets both cases share one body, each picking its own
        // button on the page.
        QPushButton* (OverviewPage::*button)() const;
        QString confirm;
    } cases[] = {
        {"reset", &OverviewPage::resetButton, "Reset and Relaunch"},
        {"wipe", &OverviewPage::wipeButton, "Wipe Data and Quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round uses what the framework's own SetUp call built; the second finds app
        // empty and builds a new pair.
        if (!app) {
            SetUp();
        }
        for (const QString& path : operatorFiles) {
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("audio");
        }
        // Marks onboarding as completed, so the wizard shown after the reset proves that this
        // value has gone.
        UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
        UserDefaults::standard().setInteger(QStringLiteral("ruleArtistMinutes"), 45);
        storeBookmark(QStringLiteral("recordingFolderBookmark"), home.file("Station Recordings"));
        std::unique_ptr<StreamPasswordStore> passwords;
        if (keyring) {
            passwords = std::make_unique<StreamPasswordStore>(UserDefaults::standard());
            passwords->setPassword(profile, QStringLiteral("source-secret"));
            // Waits until the store has finished its work, so the password is in place before the
            // reset or wipe is meant to remove it.
            passwords->waitUntilIdle();
            // The lambda refers to this round's local pointer. That holds because app is dropped
            // at the end of the loop body, before the pointer goes out of scope.
            app->setForgetStoredSecrets([&passwords] { passwords->forgetAll(); });
        }
        OverviewPage& overview = page<OverviewPage>(SettingsSection::general);
        if (QString(c.name) == "reset") {
            saveScreenshot(*settings, QStringLiteral("settings-window-overview"));
        }
        alerts->scriptedButtons = {c.confirm};

        EXPECT_EQ(clickAndRun((overview.*c.button)()), 0) << "the application quit";
        ASSERT_EQ(alerts->presented.size(), 1);
        // The alert record belongs to the fixture and not to the application, so it is emptied for
        // the next round's count of one.
        alerts->presented.clear();
        EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath()));
        for (const QString& path : operatorFiles) {
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString() << " is the operator's";
        }
        if (passwords) {
            passwords->waitUntilIdle();
            // A second store has to load again from the keyring, so the check does not rest on
            // what the first one holds in memory.
            StreamPasswordStore nextRun(UserDefaults::standard());
            nextRun.start();
            EXPECT_TRUE(processEventsUntil([&] { return nextRun.isLoaded(); }, 10000));
            EXPECT_EQ(nextRun.password(profile), std::nullopt) << "the stream password left the keyring";
        }
        if (QString(c.name) == "reset") {
            for (const QString& key : KestovaneApp::resetPreferenceKeys()) {
                EXPECT_FALSE(UserDefaults::standard().hasStoredValue(key)) << key.toStdString();
            }
            EXPECT_EQ(launches, QStringList{QCoreApplication::applicationFilePath() + " "}) << "our own executable";
            // The window goes before the application it refers to, and both go before the next
            // instance is built over the same defaults.
            settings.reset();
            app.reset();
            auto relaunched = makeApp();
            relaunched->acceptEarlyDevelopmentNotice();
            EXPECT_EQ(relaunched->rootScreen(), KestovaneApp::Screen::onboarding) << "the new instance shows the wizard";
        } else {
            EXPECT_TRUE(launches.isEmpty()) << "no new instance after a wipe";
        }
        launches.clear();
        settings.reset();
        app.reset();
    }
    // Skipping comes last, so the checks on files, defaults and launches have run for both cases
    // even without a keyring.
    if (!keyring) {
        GTEST_SKIP() << "the keyring part needs a Secret Service: " << KeyringSession::failure().toStdString();
    }
}

} // namespace
} // namespace kestovane::test
