/*
 * Walks the main window through a start-up, page by page: notice, wizard, loading view, main
 * content. Most tests prepare the defaults or folders first, then make the application, build the
 * window on it and show it. From there two things move the run along: posted events, which carry
 * imports and file checks, and the fixture's clock, which stands still until a test advances it
 * and drives the polls, warm-up steps and fade. Several checks therefore depend on how far the
 * clock has gone, not on elapsed time. The last tests look at colours, first-frame painting and
 * the settings window's placing.
 */
#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"
#include "EventLoopWait.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ScriptedFolderPanel.h"

#include "platform/views/DarkAppearance.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/HandOverFade.h"
#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "app/views/StartupLoadingView.h"
#include "app/views/StudioWarmUp.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "library/views/SongTableModel.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "playout/engine/ProgramOutput.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QPointer>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Adds nothing to AppTest and only gives these tests their own suite name; home, clock, alerts and
// made are inherited.
class MainWindowTest : public AppTest {
protected:
};

TEST_F(MainWindowTest, TheNoticeComesFirstThenTheWizardWhoseFolderIsImportedBeforeTheMainContent)
{
    const QString music = home.file(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(music));
    for (const QString& name : {QStringLiteral("one.wav"), QStringLiteral("two.wav")}) {
        // 800 frames at a rate of 8000 make a tenth of a second of constant level, enough for a
        // file the import accepts while keeping the test quick.
        ASSERT_TRUE(writeFloatWav(music + QLatin1Char('/') + name, 8000, generateFrames(800, [](std::int64_t, int) { return 0.1f; })));
    }
    ScriptedFolders folders;
    // The folder is chosen in advance because the wizard's button opens the panel during the click
    // itself, where the test has no chance to answer.
    folders.choose(music);

    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    EXPECT_NE(app->playoutEngine().programOutput().audioSettings(), nullptr) << "the first show wires the services";
    EXPECT_EQ(app->primaryWindow(), &window);

    // qobject_cast gives null for a page of another class, so the assertion after each cast checks
    // which page is showing as well as that there is one.
    auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage());
    ASSERT_NE(notice, nullptr);
    notice->continueButton()->click();
    auto* wizard = qobject_cast<KestovaneOnboardingView*>(window.currentPage());
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->continueButton()->isEnabled());
    wizard->addMusicFolderButton()->click();
    // The import goes on through the event loop after the click, so the songs are counted only
    // once it has ended.
    ASSERT_TRUE(processEventsUntil([&] { return !app->libraryManager().isImporting(); }));
    EXPECT_EQ(app->libraryManager().songs().size(), 2);
    EXPECT_EQ(window.currentPage(), wizard) << "a saved folder does not take the wizard away";
    // Steps 0 to 4 each need one press forward. The imaging step goes on through its skip button,
    // and the index is compared with the model's value, so the loop relies on the pages coming in
    // the model's order.
    for (int step = 0; step < 5; ++step) {
        QPushButton* forward = step == OnboardingWizardModel::imaging ? wizard->skipImagingButton() : wizard->continueButton();
        ASSERT_TRUE(forward->isEnabled()) << step;
        forward->click();
    }
    EXPECT_EQ(wizard->continueButton()->text(), QStringLiteral("Open Kestovane"));
    // The answer is queued before the press that starts the run, so an alert presented during the
    // start-up is answered without the test stepping in.
    alerts->scriptedButtons.push_back(QStringLiteral("OK"));
    wizard->continueButton()->click();

    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("kestovaneOnboardingCompleted")));
    EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr);
    EXPECT_TRUE(app->isRunningStartupSequence());
    settleLocationChecks(app->startupSequence());
    ASSERT_TRUE(processEventsUntil([&] { return !app->libraryManager().isImporting(); }));
    // Steps of 0.01 stop the clock just after the page changes, which leaves the fade near its
    // beginning for the opacity check below; one long step could run past it. The limit of 5
    // simulated seconds, about 500 steps, ends the loop if the page never comes.
    for (double waited = 0; !qobject_cast<MainAppView*>(window.currentPage()) && waited < 5; waited += 0.01) {
        clock.advance(0.01);
    }
    auto* content = qobject_cast<MainAppView*>(window.currentPage());
    ASSERT_NE(content, nullptr);
    // The main content fades in over the hand-over time, on the Clock, as a picture laid over it.
    QPointer<HandOverFade> fade = window.findChild<HandOverFade*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->isHidden());
    EXPECT_EQ(fade->geometry(), window.centralWidget()->rect());
    EXPECT_LT(fade->opacity(), 0.2);
    // Half the hand-over time must leave the fade part way. The full time added afterwards makes
    // one and a half in all, well past the end.
    clock.advance(MainWindow::kHandOverSeconds / 2);
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->opacity(), 0.5);
    EXPECT_LT(fade->opacity(), 1.0);
    clock.advance(MainWindow::kHandOverSeconds);
    EXPECT_TRUE(fade.isNull() || fade->isHidden());
    // Qt keeps a deferred delete until an event loop gets to it. Sending those events here
    // destroys the fade at once, and the QPointer then reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fade.isNull()) << "the fade goes once the page is fully shown";
    auto* musicTab = content->findChild<MusicTabView*>();
    ASSERT_NE(musicTab, nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return musicTab->tableModel()->rowCount() == 2; })) << "the songs are in the music tab";
    // The factory counts what it makes, so a second previewer or hotspot manager made anywhere
    // along the way would read 2.
    EXPECT_EQ(made.count("AudioPreviewer"), 1);
    EXPECT_EQ(made.count("HotspotManager"), 1);

    // The second application reads the same defaults while the first is still alive, so the
    // finished wizard has to be written out before it is made.
    UserDefaults::standard().flush();
    auto relaunched = makeApp();
    relaunched->acceptEarlyDevelopmentNotice();
    EXPECT_EQ(relaunched->rootScreen(), KestovaneApp::Screen::loading) << "the next launch shows no wizard";
}

// The report's songs are already in the main content's rows (made behind the loading view) when
// "Library Updated" shows, so dismissing it shows them at once.
TEST_F(MainWindowTest, LibraryUpdatedShowsOnlyOnceItsSongsAreInTheMainContentsRows)
{
    const QString music = home.file(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(music));
    for (const QString& name : {QStringLiteral("one.wav"), QStringLiteral("two.wav"), QStringLiteral("three.wav")}) {
        ASSERT_TRUE(writeFloatWav(music + QLatin1Char('/') + name, 8000, generateFrames(800, [](std::int64_t, int) { return 0.1f; })));
    }
    // The stored folder is enough to pass the wizard: the completed key is not set here, yet the
    // page after the notice is the loading view. It has to be stored before the application is
    // made.
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});

    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    MainWindow window(*app);
    window.show();
    processEvents();
    ASSERT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr);
    settleLocationChecks(app->startupSequence());
    ASSERT_TRUE(processEventsUntil([&] { return !app->libraryManager().isImporting(); }));
    // The import's end is not noticed while the clock stands still; one poll interval lets the
    // sequence look again and present its report.
    clock.advance(StartupSequence::kPollInterval);
    ASSERT_TRUE(processEventsUntil([&] { return !alerts->presented.isEmpty(); }));

    ASSERT_EQ(alerts->presented.first().request.title, QStringLiteral("Library Updated"));
    // Searching from the window finds the tab even though the page holding it is not the current
    // one.
    auto* musicTab = window.findChild<MusicTabView*>();
    ASSERT_NE(musicTab, nullptr) << "the main content is made before the report";
    EXPECT_EQ(musicTab->tableModel()->rowCount(), 3);
    EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr) << "behind the loading view";

    alerts->answerPending(QStringLiteral("OK"));
    // The poll interval on top of the minimum duration makes sure that a poll falls after the
    // minimum has passed.
    clock.advance(StartupSequence::kMinimumDuration + StartupSequence::kPollInterval);
    auto* content = qobject_cast<MainAppView*>(window.currentPage());
    ASSERT_NE(content, nullptr);
    // The same pointer as before the hand-over shows that the page was moved to the front and not
    // built a second time.
    EXPECT_EQ(content->findChild<MusicTabView*>(), musicTab);
    EXPECT_EQ(musicTab->tableModel()->rowCount(), 3);
}

// A later start: the main content is made behind the loading view, once the view has drawn its
// first frame, and its rows follow the library from the song cache on, so the hand-over finds them
// in place.
TEST_F(MainWindowTest, ALaterStartsRowsAreInTheMainContentBeforeTheHandOver)
{
    // Has to run before the application is made, because this start reads the library that the
    // earlier one left behind.
    importTwoSongsForALaterStart();

    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    MainWindow window(*app);
    window.show();
    processEvents();
    EXPECT_EQ(window.findChild<MainAppView*>(), nullptr) << "the loading view's first frame comes before the studio is made";
    // The warm-up: the loading view's backdrop, then the fonts and icons.
    for (std::size_t pass = 0; pass <= StudioWarmUp::studioSteps().size() + 1 && !window.findChild<MainAppView*>(); ++pass) {
        // The bound allows one tick for the backdrop, one for each studio step and one to make the
        // studio. With three studio steps, pass runs from 0 to 4, which is five ticks.
        clock.advance(StudioWarmUp::kStepGapSeconds);
    }
    auto* studio = window.findChild<MainAppView*>();
    ASSERT_NE(studio, nullptr) << "made after the warm-up's steps, behind the loading view";
    // Its panes a pass each, then the rows a pass after the last.
    for (int pass = 0; pass < 20 && !studio->contentView()->isWhole(); ++pass) {
        // isWhole turns true with the last pane, and the limit of 20 keeps a studio that never
        // completes from hanging the test.
        clock.advance(StudioWarmUp::kStepGapSeconds);
    }
    clock.advance(StudioWarmUp::kStepGapSeconds);
    settleLocationChecks(app->startupSequence());
    MusicTabView* musicTab = nullptr;
    // The tab is looked up again on each try, since it may not exist at first. The pointer found
    // last is kept for the comparison after the hand-over.
    ASSERT_TRUE(processEventsUntil([&] {
        musicTab = window.findChild<MusicTabView*>();
        return musicTab && musicTab->tableModel()->rowCount() == 2;
    }));
    EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr) << "still loading";

    ASSERT_TRUE(processEventsUntil([&] { return !app->libraryManager().isImporting(); }));
    clock.advance(StartupSequence::kMinimumDuration + StartupSequence::kPollInterval);
    auto* content = qobject_cast<MainAppView*>(window.currentPage());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->findChild<MusicTabView*>(), musicTab);
    EXPECT_EQ(musicTab->tableModel()->rowCount(), 2);
    EXPECT_TRUE(alerts->pending.empty()) << "nothing new, nothing reported";
}

// The song cache's decoding keeps every core busy: it waits for the notice's first frame and for
// the warm-up's steps after it, unless the notice is answered first and the songs are wanted now.
TEST_F(MainWindowTest, TheSongCacheIsReadAfterTheWarmUpUnlessTheNoticeIsAnsweredFirst)
{
    for (const bool answered : {false, true}) {
        // Puts the round's flag into each failure message, since both rounds share the same
        // checks.
        SCOPED_TRACE(answered);
        // The factory is made by hand because the read has to be told to wait before the
        // application takes the factory over.
        auto services = std::make_unique<RecordingServiceFactory>(clock, made);
        services->setLibraryReadWaitsForWindow(true);
        KestovaneApp app(std::move(services));
        const auto read = [&app] { return app.libraryManager().hasReadMetadataCache(); };
        MainWindow window(app);
        window.show();
        processEvents();
        auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage());
        ASSERT_NE(notice, nullptr);
        processEvents(); // what the notice's first frame queued
        // The warm-up leaves a gap for input after the first frame, so its steps are counted from
        // the end of that gap.
        clock.advance(MainWindow::kGapForInputSeconds);
        if (answered) {
            notice->continueButton()->click();
            EXPECT_TRUE(processEventsUntil(read)) << "asked for at once";
            // Leaving the round destroys the window before the application it refers to, so the
            // next round starts with a fresh pair.
            continue;
        }
        // The window's warm-up: the loading view's backdrop, then the fonts and icons.
        const std::size_t steps = 1 + StudioWarmUp::studioSteps().size();
        for (std::size_t step = 0; step < steps; ++step) {
            clock.advance(StudioWarmUp::kStepGapSeconds);
        }
        // A false result is the expected one, so this call uses up its whole limit of 100. With
        // three studio steps, four ticks have passed without a read, and the fifth one below
        // allows it.
        EXPECT_FALSE(processEventsUntil(read, 100)) << "not before the warm-up's steps have all run";
        clock.advance(StudioWarmUp::kStepGapSeconds);
        EXPECT_TRUE(processEventsUntil(read));
    }
}

// A start-up that ends while the studio is still being made keeps the loading view up: the studio
// is handed over whole, never half made.
TEST_F(MainWindowTest, AStartUpThatEndsFirstWaitsForTheWholeStudio)
{
    // Set before the application is made, so that the notice leads straight to the loading view.
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    MainWindow window(*app);
    window.show();
    // The loading view's minimum time is over before the view has drawn its first frame.
    clock.advance(StartupSequence::kMinimumDuration);
    settleLocationChecks(app->startupSequence());
    // The application can already be on its main screen while the window still shows the loading
    // view; the checks below depend on that difference.
    ASSERT_TRUE(processEventsUntil([&] { return app->rootScreen() == KestovaneApp::Screen::main; }));
    processEvents();
    auto* studio = window.findChild<MainAppView*>();
    ASSERT_NE(studio, nullptr) << "the end of the start-up starts making it";
    EXPECT_FALSE(studio->contentView()->isWhole());
    EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr);

    int passes = 0;
    // passes counts clock ticks until the hand-over. Each tick before it must still find the
    // loading view, and 40 ticks without a hand-over end the loop and fail the test.
    for (; window.currentPage() != studio && passes < 40; ++passes) {
        EXPECT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr) << "still loading at pass " << passes;
        clock.advance(StudioWarmUp::kStepGapSeconds);
    }
    EXPECT_GE(passes, 5) << "made over several passes";
    ASSERT_EQ(window.currentPage(), studio);
    EXPECT_TRUE(studio->contentView()->isWhole());
    EXPECT_NE(window.findChild<HandOverFade*>(), nullptr) << "handed over with the fade";
    // Both the warm-up and the end of the start-up can lead to a studio being made, so the count
    // shows that they share one.
    EXPECT_EQ(window.findChildren<MainAppView*>().size(), 1);
}

TEST_F(MainWindowTest, FinishingTheWizardStartsOneStartUpRun)
{
    // The folder is never created, so each check of the saved locations has something to report.
    storeBookmark(QStringLiteral("recordingFolderBookmark"), home.file("Unplugged/Recordings"));
    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    app->acceptEarlyDevelopmentNotice();
    auto* wizard = qobject_cast<KestovaneOnboardingView*>(window.currentPage());
    ASSERT_NE(wizard, nullptr);
    // Finishing through the model skips the wizard's pages; only what follows the finish matters
    // here.
    wizard->model().finishOnboarding();
    settleLocationChecks(app->startupSequence());
    EXPECT_EQ(alerts->presented.size(), 1) << "one check of the saved locations, so one alert for the missing folder";
}

TEST_F(MainWindowTest, TheNoticeCardStandsOutOnTheWindowBackground)
{
    auto app = makeApp();
    EarlyDevelopmentNoticeView notice([] {});
    notice.resize(900, 640);
    notice.show();
    processEvents();
    const QImage shot = saveScreenshot(notice, QStringLiteral("early-development-notice"));
    // Joining the faults into one text makes a failure print them all, and an empty text means
    // there are none.
    EXPECT_EQ(layoutGeometryFaults(notice).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    const QColor background = shot.pixelColor(5, 5);
    // The sample point is 40 pixels in from the card's left edge and 10 above its bottom: a card
    // at (200, 100) with height 400 gives (240, 490). The card's geometry is relative to its
    // parent, so the point fits the picture only while the card is a direct child of the notice.
    const QPoint inside = notice.card()->geometry().topLeft() + QPoint(40, notice.card()->height() - 10);
    const QColor card = shot.pixelColor(inside);
    EXPECT_EQ(background, darkPalette().color(QPalette::Window));
    EXPECT_EQ(card, darkPalette().color(QPalette::Base));
    EXPECT_NE(card, background);
}

// The picture the first frame draws into is made, whole and in the window's colour, by the show
// itself, before the window is mapped and its first frame drawn.
TEST_F(MainWindowTest, TheWindowsPictureIsMadeAndFilledBeforeItsFirstFrame)
{
    auto app = makeApp();
    MainWindow window(*app);
    window.show();
    // No events are processed between the show and this line, so whatever the store holds was put
    // there by the show itself.
    QBackingStore* store = window.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->size(), window.size());
    const auto* picture = dynamic_cast<const QImage*>(store->paintDevice());
    ASSERT_NE(picture, nullptr);
    // The last pixel, at width - 1 and height - 1, shows that the fill reached the far corner.
    const QPoint corner(picture->width() - 1, picture->height() - 1);
    EXPECT_EQ(picture->pixelColor(corner).rgb(), window.palette().color(QPalette::Window).rgb());
}

TEST_F(MainWindowTest, TheSettingsWindowIsCentredOnceAndMadeByTheFirstToOpenIt)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    EXPECT_EQ(made.count("AudioPreviewer"), 1) << "the settings window made the previewer";
    EXPECT_EQ(made.count("HotspotManager"), 1);
    // A fixed area replaces the real screen, with its centre at (1000, 600). The window asks for
    // 400 by 300 but is held to its minimum of 860 by 620, so without a frame its corner lands at
    // (570, 290). QRect's centre rounds down, here to 999, hence the tolerance of 2.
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
    // Hiding and showing gives the window a second show, which must not centre it again.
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
    // An empty area offers nothing to centre in, so the position is kept, while the minimum size
    // is still set and the preparation still counts as done.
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
