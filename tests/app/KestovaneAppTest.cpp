/*
 * Builds the application on a fixture that supplies a controllable clock, a temporary home folder,
 * captured alerts and a log of which services were made, then checks its start-up, screens, saving
 * at quit and window handling. A typical test stores defaults or files, calls makeApp(), drives
 * the app through its public calls and advances the clock or runs events until the effect shows.
 * The order matters: preferences go in before the app is made, and the early notice is accepted
 * before start-up runs. UserDefaults::standard() and the analysis disk cache are shared objects,
 * so tests set the values they depend on themselves. The last test needs no app and checks a plain
 * path rule.
 */
#include "AppFixture.h"
#include "EventLoopWait.h"
#include "TestFiles.h"

#include "analysis/AudioAnalysisRequests.h"
#include "analysis/SilenceScanResult.h"
#include "app/AppInstallationManager.h"
#include "app/StartupSequence.h"
#include "platform/foundation/AppPaths.h"
#include "playout/PersistedItem.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutFileStore.h"
#include "playout/PlayoutItem.h"
#include "playout/engine/ProgramOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

namespace kestovane::test {
namespace {

using Screen = KestovaneApp::Screen;

TEST_F(AppTest, RegisteredDefaultsAreTheApplicationsOverTheEngines)
{
    auto app = makeApp();
    UserDefaults& defaults = UserDefaults::standard();
    struct Case {
        const char* key;
        QVariant expected;
    };
    // The type of each expected value chooses the getter below, so an integer rule has to be
    // written as 15 and not as "15", which would be read back through stringForKey.
    const Case cases[] = {
        {"ruleAutoRemovePlayed", true},
        {"ruleArtistMinutes", 15},
        {"ruleTitleMinutes", 15},
        {"appearancePlayoutLogSide", QStringLiteral("left")},
        {"kestovaneOnboardingCompleted", false},
        {"onAirSafetyCenterHidden", false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        if (c.expected.typeId() == QMetaType::Bool) {
            EXPECT_EQ(defaults.boolForKey(key), c.expected.toBool()) << c.key;
        } else if (c.expected.typeId() == QMetaType::Int) {
            EXPECT_EQ(defaults.integerForKey(key), c.expected.toInt()) << c.key;
        } else {
            EXPECT_EQ(defaults.stringForKey(key), c.expected.toString()) << c.key;
        }
    }

    // Making a second app repeats the registration of defaults while a stored value exists. The
    // stored false has to survive that, and removing it must uncover the registered true again.
    defaults.setBool(QStringLiteral("ruleAutoRemovePlayed"), false);
    auto second = makeApp();
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("ruleAutoRemovePlayed"))) << "a stored value wins";
    defaults.removeObject(QStringLiteral("ruleAutoRemovePlayed"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("ruleAutoRemovePlayed"))) << "the application's default, not the engine's";
}

TEST_F(AppTest, ServicesAreMadeOnceInTheirOrderAndThePreviewerAndPadsOnFirstRead)
{
    auto app = makeApp();
    // The whole list is compared, so this pins the creation order and also proves that
    // AudioPreviewer, HotspotManager and ProgramOutput have not been made yet. A new service made
    // at construction has to be added here at its place.
    EXPECT_EQ(made, (QStringList{"MusicLibraryManager", "ImagingManager", "MicrophoneService", "RecordingService",
                        "BroadcastService", "VoiceTrackManager", "VoiceTrackRecorder", "AudioSettings", "PlayoutEngine",
                        "AppUpdateMonitor"}));
    EXPECT_TRUE(app->voiceTrackManager().isLoaded());

    // The first read creates the object and the second must return the same address. The counts in
    // the made list then confirm that the factory was asked once for each.
    AudioPreviewer* previewer = &app->previewer();
    HotspotManager* pads = &app->hotspotManager();
    EXPECT_EQ(&app->previewer(), previewer);
    EXPECT_EQ(&app->hotspotManager(), pads);
    EXPECT_EQ(made.count("AudioPreviewer"), 1);
    EXPECT_EQ(made.count("HotspotManager"), 1);
}

TEST_F(AppTest, WiringHandsTheSettingsToTheEngineAndThePreviewerAndStartsTheProgramOutput)
{
    auto app = makeApp();
    // Before wireServices() the services exist but are not connected: the engine has no settings
    // and there is no program output. The checks after the call would prove little without this
    // starting point.
    EXPECT_EQ(app->playoutEngine().programOutput().audioSettings(), nullptr);
    EXPECT_EQ(app->programOutput(), nullptr);

    app->wireServices();
    AudioSettings& settings = app->audioSettings();
    // Settings count volume from 0 to 100 while the audio side uses 0 to 1, so 50 becomes 0.5 and,
    // further down, 40 becomes 0.4. The values are changed after wiring, which tests that later
    // changes are passed on too.
    settings.setMainVolume(50);
    EXPECT_FLOAT_EQ(app->playoutEngine().programOutput().programOutputVolume(), 0.5f);
    settings.setPreviewVolume(40);
    // The preview volume is read after a turn of the event loop, whereas the main volume above
    // must already be in place when the setter returns.
    processEvents();
    EXPECT_FLOAT_EQ(app->previewer().outputVolume(), 0.4f);
    ASSERT_NE(app->programOutput(), nullptr);
    EXPECT_TRUE(app->programOutput()->isRunning());
    EXPECT_EQ(app->microphoneService().engine(), &app->playoutEngine());
    EXPECT_EQ(app->broadcastService().microphoneService(), &app->microphoneService());
    EXPECT_EQ(app->recordingService().broadcastService(), &app->broadcastService());
    EXPECT_EQ(app->voiceTrackRecorder().manager(), &app->voiceTrackManager());
    EXPECT_EQ(app->voiceTrackRecorder().microphoneService(), &app->microphoneService());

    settings.setMainDeviceUID(QStringLiteral("second_sink"));
    EXPECT_EQ(app->playoutEngine().programOutput().routedProgramDeviceUID(), QStringLiteral("second_sink"));

    // Wiring has to be repeatable, because it runs again for another window. A second
    // ProgramOutput in the made list would mean a second output had been created.
    app->wireServices();
    EXPECT_EQ(made.count("ProgramOutput"), 1) << "a second window reuses the one program output";
}

TEST_F(AppTest, QuitWritesTheWaitingAnalysisSaveAndTheDelayedLogSave)
{
    auto app = makeApp();
    AudioAnalysisDiskCache& disk = AudioAnalysisRequests::shared().diskCache();
    disk.storeScan(SilenceScanResult::certain(0.5, 9.5, 10), QStringLiteral("quit-key"));
    // Without a save that is really waiting, the check after quitting would pass even if the quit
    // handler did nothing.
    ASSERT_TRUE(disk.hasPendingSave());
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(home.file("song.mp3"));
    row.title = QStringLiteral("Kept At Quit");
    app->playoutEngine().appendItems({row});
    // The clock is not advanced in this test, so the delay of 30 does not run out and the row has
    // to reach the file through the quit handling.
    app->playoutEngine().persistence().scheduleLogSave(30);

    // The signal is private to QCoreApplication and cannot be emitted from here, so it is invoked
    // by name. This runs the quit handlers without ending the test process, and the direct
    // connection emits it before the next line.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);

    EXPECT_FALSE(disk.hasPendingSave());
    EXPECT_TRUE(QFile::exists(disk.filePath()));
    QFile log(app->playoutEngine().persistence().persistenceURL().toLocalFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Kept At Quit"));
}

TEST_F(AppTest, ScreenChoiceFollowsTheNoticeOnboardingAndStartUpFlags)
{
    const QString musicFolder = home.file("Music");
    QDir().mkpath(musicFolder);
    struct Case {
        const char* name;
        bool onboardingCompleted;
        bool savedMusicFolder;
        Screen afterNotice;
    };
    const Case cases[] = {
        {"first launch", false, false, Screen::onboarding},
        {"onboarding done", true, false, Screen::main},
        {"a saved folder resolves", false, true, Screen::main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one defaults store, so each sets the onboarding flag and either stores
        // or removes the folder list. Otherwise the folder of one case would leak into the next.
        // All of this is in place before the app is made.
        UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), c.onboardingCompleted);
        if (c.savedMusicFolder) {
            storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {musicFolder});
        } else {
            UserDefaults::standard().removeObject(QStringLiteral("musicFolderBookmarks"));
        }
        auto app = makeApp();
        EXPECT_EQ(app->rootScreen(), Screen::notice);
        app->acceptEarlyDevelopmentNotice();
        // The onboarding case ends here because start-up is not expected to run yet. The other two
        // go through the loading screen first; in the third a saved folder is enough to skip
        // onboarding although its flag is false.
        if (c.afterNotice == Screen::onboarding) {
            EXPECT_EQ(app->rootScreen(), Screen::onboarding);
            continue;
        }
        EXPECT_EQ(app->rootScreen(), Screen::loading);
        completeStartup(*app);
        EXPECT_EQ(app->rootScreen(), Screen::main);
    }
}

TEST_F(AppTest, FinishingOnboardingClearsTheThreeStartUpFlags)
{
    ASSERT_TRUE(QDir().mkpath(home.file("Music")));
    storeBookmark(QStringLiteral("musicFolderBookmark"), home.file("Music"));
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    // A saved music folder lets start-up go ahead but does not mark onboarding as completed; that
    // flag is written by finishOnboarding() below.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("kestovaneOnboardingCompleted")));
    completeStartup(*app);
    // Both flags must be true first, or finding them false after finishOnboarding() would not show
    // that it cleared them. With them cleared the root screen falls back to loading, so start-up
    // can run again.
    ASSERT_TRUE(app->hasCompletedStartupSequence());
    ASSERT_TRUE(app->didRunStartupLibraryCheck());

    app->finishOnboarding();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("kestovaneOnboardingCompleted")));
    EXPECT_FALSE(app->hasCompletedStartupSequence());
    EXPECT_FALSE(app->isRunningStartupSequence());
    EXPECT_FALSE(app->didRunStartupLibraryCheck());
    EXPECT_EQ(app->rootScreen(), Screen::loading);
}

// The studio's song cache read waits for the window's first frame; if nothing asks, it starts
// by itself, and a start-up asks for it at once.
TEST_F(AppTest, ASongCacheReadThatWaitsForTheWindowStartsWhenAskedOrByItself)
{
    enum class Asker { window, startUp, nobody };
    for (const Asker asker : {Asker::window, Asker::startUp, Asker::nobody}) {
        SCOPED_TRACE(int(asker));
        // The factory is built by hand instead of through makeApp(), since the waiting option has
        // to be set before the app takes ownership of it.
        auto services = std::make_unique<RecordingServiceFactory>(clock, made);
        services->setLibraryReadWaitsForWindow(true);
        KestovaneApp app(std::move(services));
        const auto read = [&app] { return app.libraryManager().hasReadMetadataCache(); };
        // The wait is expected to time out: events run for a while and the cache must still be
        // unread, which rules out a read that starts by itself too early.
        EXPECT_FALSE(processEventsUntil(read, 100)) << "nothing read before it is asked";
        switch (asker) {
        case Asker::window:
            app.readLibraryNow();
            break;
        case Asker::startUp:
            app.acceptEarlyDevelopmentNotice();
            app.startStartupSequenceIfNeeded();
            break;
        case Asker::nobody:
            // Nobody asks, so the fixture's clock is moved to the latest permitted moment and the
            // read has to start from that limit alone.
            clock.advance(KestovaneApp::kLibraryReadLatestSeconds);
            break;
        }
        EXPECT_TRUE(processEventsUntil(read));
    }
}

TEST_F(AppTest, ASecondLoadingViewStartsNoSecondRun)
{
    // This folder is never created in the test, and the start-up run stops at one alert. The run
    // stays open until the alert is answered, which leaves time for a second start.
    storeBookmark(QStringLiteral("recordingFolderBookmark"), home.file("Unplugged/Recordings"));
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    app->startStartupSequenceIfNeeded();
    settleLocationChecks(app->startupSequence());
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_TRUE(app->isRunningStartupSequence());

    // A second run would go through the location checks again and present another alert, so a
    // count that stays at 1 shows that the call was ignored.
    app->startStartupSequenceIfNeeded();
    settleLocationChecks(app->startupSequence());
    EXPECT_EQ(alerts->presented.size(), 1);

    alerts->answerPending(QStringLiteral("Skip for Now"));
    clock.advance(StartupSequence::kMinimumDuration);
    // The cached songs are published once a worker has picked them.
    EXPECT_TRUE(processEventsUntil([&] {
        // Advancing by 0 adds no time on each poll, so the main screen has to appear within the
        // minimum duration already granted above.
        clock.advance(0);
        return app->rootScreen() == Screen::main;
    }));
}

// A big log is read on a worker while the loading view paints; the main content waits for it.
TEST_F(AppTest, TheMainContentComesOnceABigLogIsIn)
{
    QList<PersistedItem> rows;
    for (int i = 0; i < 6; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(home.file(QStringLiteral("%1.mp3").arg(i)));
        row.title = QString::number(i);
        // Each row carries 1 MiB of artwork (1 << 20 = 1,048,576 bytes) filled with its own
        // letter, 'a' to 'f', so six rows make the log more than 6 MiB.
        row.albumArt = QByteArray(1 << 20, char('a' + i));
        rows.append(PersistedItem(row));
    }
    // The log is written before the app is made, so that the app finds it at launch. If encoding
    // failed, an empty file would be stored and the final count of 6 would not be met.
    putFile(QDir(AppPaths::kestovaneFolder()).filePath(QStringLiteral("playoutLog.json")),
        PlayoutFileStore::encodeLog(rows).value_or(QByteArray()));
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    completeStartup(*app);
    PlayoutEngine& engine = app->playoutEngine();
    // The worker may or may not have finished by now, so the two conditions are compared with each
    // other: still loading means not yet main, and finished means main. Either timing passes.
    EXPECT_EQ(app->rootScreen() == Screen::main, !engine.persistence().isLoadingStoredFiles());

    // The worker runs in real time, so this wait uses a real timer and not the fixture's clock.
    // After 60 seconds it gives up and the screen check below fails.
    QElapsedTimer waited;
    waited.start();
    while (engine.persistence().isLoadingStoredFiles() && waited.elapsed() < 60'000) {
        QThread::msleep(1);
        processEvents();
    }
    EXPECT_EQ(app->rootScreen(), Screen::main);
    EXPECT_EQ(engine.items().size(), 6);
}

TEST_F(AppTest, BecomingActiveAsksForTheMicrophoneOnlyWhileTheInputIsEnabled)
{
    auto app = makeApp();
    app->handleScenePhaseChange(Qt::ApplicationInactive);
    // Adding the two counters checks both at once: becoming inactive must neither refresh nor
    // request the permission.
    EXPECT_EQ(app->microphoneService().permissionRefreshCount() + app->microphoneService().permissionRequestCount(), 0);

    app->handleScenePhaseChange(Qt::ApplicationActive);
    // With the input disabled, activation just re-reads the permission state and does not prompt
    // the user. Once the input is enabled, the next activation makes the one request.
    EXPECT_EQ(app->microphoneService().permissionRefreshCount(), 1);
    EXPECT_EQ(app->microphoneService().permissionRequestCount(), 0);
    EXPECT_TRUE(app->installationManager().hasCheckedThisLaunch());

    app->audioSettings().setInputEnabled(true);
    app->handleScenePhaseChange(Qt::ApplicationActive);
    EXPECT_EQ(app->microphoneService().permissionRequestCount(), 1);
    EXPECT_EQ(app->microphoneService().permissionState(), MicrophoneService::PermissionState::authorized);
}

TEST_F(AppTest, TheFirstWindowIsMaximisedOnceAfterAFifthOfASecond)
{
    auto app = makeApp();
    QWidget window;
    window.resize(400, 300);
    window.show();
    app->handlePrimaryWindowChange(&window);
    EXPECT_EQ(app->primaryWindow(), &window);
    // The two steps straddle the delay of 0.2 seconds: at 0.19 the window is still normal, at 0.21
    // it is maximised.
    clock.advance(0.19);
    EXPECT_FALSE(window.isMaximized());
    clock.advance(0.02);
    EXPECT_TRUE(window.isMaximized());

    window.showNormal();
    app->handlePrimaryWindowChange(&window);
    clock.advance(1);
    EXPECT_FALSE(window.isMaximized()) << "asked once per launch";

    // The request is remembered per app object, so a second app is needed to test a window that is
    // already full screen. Its flag is set even though the window is left alone.
    auto second = makeApp();
    QWidget fullScreen;
    fullScreen.showFullScreen();
    second->handlePrimaryWindowChange(&fullScreen);
    clock.advance(1);
    EXPECT_TRUE(second->hasRequestedFullscreenThisLaunch());
    EXPECT_TRUE(fullScreen.isFullScreen()) << "a full-screen window stays as it is";

    second->handlePrimaryWindowChange(nullptr);
    EXPECT_EQ(second->primaryWindow(), nullptr);
}

TEST(AppInstallationTest, ALinuxProgramIsNeverOfferedTheMove)
{
    struct Case {
        const char* path;
        bool offered;
    };
    // The path and the home folder decide together. Of these, the one place that earns the offer
    // is a bundle on a mounted volume; the Applications folders, a build folder and the usual
    // Linux program folders do not.
    const Case cases[] = {
        {"/Applications/Kestovane.app", false},
        {"/Applications", false},
        {"/home/op/Applications/Kestovane.app", false},
        {"/Users/x/Library/Developer/Xcode/DerivedData/K/Build/Products/Debug/Kestovane.app", false},
        {"/Volumes/Kestovane/Kestovane.app", true},
        {"/usr/local/bin/kestovane", false},
        {"/home/op/.local/bin/kestovane", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldOfferMoveToApplications(QString::fromLatin1(c.path), QStringLiteral("/home/op")), c.offered) << c.path;
    }
    // With no arguments, the answer must also be false for the process that runs these tests.
    EXPECT_FALSE(shouldOfferMoveToApplications());
}

} // namespace
} // namespace kestovane::test
