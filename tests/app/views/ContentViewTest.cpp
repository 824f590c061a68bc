// The studio screen's layout: the log pane on its side, the width limits, the strips that follow
// their settings, and the library pane beside the log.

#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"
#include "PixelChecks.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/StudioWarmUp.h"
#include "streaming/BroadcastService.h"
#include "streaming/StreamPasswordStore.h"
#include "studio/views/RecoveryMenu.h"
#include "streaming/ProgramOutputSinkBox.h"
#include "studio/OnAirSafetyCenter.h"
#include "app/views/ToolbarView.h"
#include "audio/AudioSettings.h"
#include "library/views/LibraryView.h"
#include "microphone/views/MicrophoneStrip.h"
#include "statistics/views/StatisticsSummaryPanel.h"
#include "statistics/views/StatisticsView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "playout/views/PlayoutLogView.h"
#include "studio/views/OnAirSafetyCenterView.h"
#include "studio/views/OnAirStrip.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

namespace kestovane::test {
namespace {

class ContentViewTest : public AppTest {};

TEST_F(ContentViewTest, TheLogPaneTakesItsSideFromThePreference)
{
    struct Case {
        const char* side;
        bool second;
    };
    // The match is exact and case-sensitive: "right" puts the log second, while "Right", an empty
    // value and an unknown word fall back to the left.
    const Case cases[] = {{"right", true}, {"Right", false}, {"left", false}, {"", false}, {"x", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ContentView::logPaneIsSecond(QString::fromUtf8(c.side)), c.second) << c.side;
    }

    auto app = makeApp();
    ContentView view(*app);
    view.resize(1400, 800);
    view.show();
    processEvents();
    // No side has been stored yet, so this is the default: the log at index 0 of the splitter and
    // the library column at index 1.
    EXPECT_EQ(view.split()->indexOf(view.logPane()), 0);
    EXPECT_EQ(view.split()->widget(1), view.libraryColumn());
    ASSERT_NE(view.libraryView(), nullptr);
    EXPECT_EQ(view.libraryView()->pane().engine(), &app->playoutEngine());
    EXPECT_EQ(view.libraryView()->pane().savedSegueStore(), &app->savedSegueStore());

    saveScreenshot(view, QStringLiteral("content-log-left"));
    const int logCentreX = view.logPane()->mapTo(&view, view.logPane()->rect().center()).x();
    EXPECT_LT(logCentreX, view.width() / 2);

    // Written while the view is on screen. The view has to pick the change up itself and reorder
    // the splitter, as nothing here tells it to.
    UserDefaults::standard().set(QStringLiteral("appearancePlayoutLogSide"), QStringLiteral("right"));
    processEvents();
    EXPECT_EQ(view.split()->indexOf(view.logPane()), 1) << "a change applies at once";
    const QImage right = saveScreenshot(view, QStringLiteral("content-log-right"));
    EXPECT_GT(view.logPane()->mapTo(&view, view.logPane()->rect().center()).x(), view.width() / 2);
    (void)right;

    // The splitter cannot squeeze the log below 420 nor widen it past 620, nor the library below 500.
    view.split()->setSizes({10000, 1});
    processEvents();
    // The sizes asked for are far out of proportion on purpose: 10000 to 1 pushes the log to its
    // maximum and the library to its minimum, and the reverse below pushes the log to its minimum.
    EXPECT_GE(view.libraryColumn()->width(), ContentView::kLibraryColumnMinimumWidth);
    EXPECT_LE(view.logPane()->width(), ContentView::kLogPaneMaximumWidth);
    view.split()->setSizes({1, 10000});
    processEvents();
    EXPECT_GE(view.logPane()->width(), ContentView::kLogPaneMinimumWidth);
}

// Made in passes, the studio makes a pane a pass and ends as one made whole: the same strips in
// the same order, the log on its side, the library column beside it.
TEST_F(ContentViewTest, MadeInPassesItMakesAPaneAPassAndEndsAsOneMadeWhole)
{
    UserDefaults::standard().set(QStringLiteral("appearancePlayoutLogSide"), QStringLiteral("right"));
    auto app = makeApp();
    // Two studios over one application: this one is complete when its constructor returns and
    // serves as the pattern, while the next gets its panes as the clock moves.
    ContentView whole(*app);
    ContentView paced(*app, nullptr, ContentView::Making::inPasses);
    EXPECT_FALSE(paced.isWhole());
    EXPECT_EQ(paced.libraryView(), nullptr);
    EXPECT_EQ(paced.logPane(), nullptr);
    int wholeCalls = 0;
    // One counter serves the three callbacks of this test, so its value also shows the order they
    // ran in: 1 after the passes, 2 for a late registration, 3 for the studio finished by hand.
    paced.whenWhole([&] { ++wholeCalls; });
    clock.advance(0);
    EXPECT_EQ(paced.toolbar(), nullptr) << "nothing more in the pass that makes the frame";
    int passes = 0;
    // Each step of the clock is one gap between passes. The limit of 20 ends the loop if the
    // studio doesn't become whole, and the isWhole check after it then fails instead of the test
    // hanging.
    for (; !paced.isWhole() && passes < 20; ++passes) {
        clock.advance(StudioWarmUp::kStepGapSeconds);
        // This also holds for the pass that makes the last pane: isWhole may already be true here,
        // yet the callback has to wait for one more gap, which is advanced after the loop.
        EXPECT_EQ(wholeCalls, 0) << passes;
    }
    EXPECT_GE(passes, 5) << "the strips, the log pane, the library view, its pages and the wall on passes of their own";
    EXPECT_TRUE(paced.isWhole());
    clock.advance(StudioWarmUp::kStepGapSeconds);
    EXPECT_EQ(wholeCalls, 1) << "what waits comes a pass after the last pane";

    // Lists the class names of the widgets in layout order. The two studios hold different
    // objects, so names are what can be compared. It relies on the outer layout holding widgets
    // alone, because a spacer or nested layout would give a null widget here.
    const auto panes = [](const ContentView& view) {
        QStringList names;
        for (int at = 0; at < view.layout()->count(); ++at) {
            names.append(QString::fromLatin1(view.layout()->itemAt(at)->widget()->metaObject()->className()));
        }
        return names;
    };
    EXPECT_EQ(panes(paced), panes(whole));
    EXPECT_EQ(paced.split()->indexOf(paced.logPane()), 1);
    EXPECT_EQ(paced.split()->widget(0), paced.libraryColumn());
    ASSERT_NE(paced.libraryView(), nullptr);
    EXPECT_NE(paced.libraryView()->musicTab(), nullptr);
    EXPECT_NE(paced.hotspotsView(), nullptr);
    // Registered when nothing is left to make, so the callback has to run inside the call; the
    // clock isn't moved before the count is read.
    paced.whenWhole([&] { ++wholeCalls; });
    EXPECT_EQ(wholeCalls, 2) << "once whole, at once";

    ContentView finished(*app, nullptr, ContentView::Making::inPasses);
    finished.whenWhole([&] { ++wholeCalls; });
    // The clock stands still from the constructor to here, so the panes and the waiting callback
    // come from this call and not from a pass.
    finished.finishMaking();
    EXPECT_TRUE(finished.isWhole());
    EXPECT_EQ(wholeCalls, 3) << "finishing makes the rest at once and runs what waits";
}

TEST_F(ContentViewTest, TheSafetyCentreWatchesTheMixFromTheFirstShowEvenWithTheBannerHidden)
{
    // Stored before the view is made, so that the banner is hidden from the start and can't be
    // what starts the watching.
    UserDefaults::standard().set(QStringLiteral("onAirSafetyCenterHidden"), true);
    auto app = makeApp();
    ContentView view(*app);
    EXPECT_FALSE(view.safetyCenter().isBound());
    EXPECT_FALSE(app->broadcastService().needsCaptureRouting());
    view.show();
    processEvents();
    EXPECT_FALSE(view.safetyCenter().isBound()) << "the mix starts on a turn after the one that shows the studio";
    // Hiding and showing again before the delay has run out gives the view a second show. The sink
    // count of 1 below proves that the two shows lead to one connection to the mix, not two.
    view.hide();
    view.show();
    clock.advance(ContentView::kWatchAfterShowSeconds);
    EXPECT_TRUE(view.safetyCenter().isBound());
    EXPECT_TRUE(app->broadcastService().needsCaptureRouting());
    EXPECT_EQ(app->broadcastService().outputSinkBox().count(), 1);
}

// The banner stands above the strip; its hide button takes it out, and the centre still advances
// a silent log without it.
TEST_F(ContentViewTest, TheSafetyBannerHidesItselfAndAutoAdvanceGoesOn)
{
    auto app = makeApp();
    ContentView view(*app);
    view.resize(1400, 800);
    view.show();
    processEvents();
    auto* banner = qobject_cast<OnAirSafetyCenterView*>(view.safetyBannerSlot());
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    // geometry() is relative to the parent, so comparing the two directly depends on the banner
    // and the strip being siblings.
    EXPECT_LT(banner->geometry().bottom(), view.findChild<OnAirStrip*>(QStringLiteral("onAirStrip"))->geometry().top());

    banner->hideButton()->click();
    processEvents();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("onAirSafetyCenterHidden")));
    EXPECT_FALSE(banner->isVisible());

    app->wireServices(); // the program plays on the test's offline output
    QList<PlayoutItem> rows;
    for (const char* title : {"one", "two", "three"}) {
        PlayoutItem row;
        const QString path = home.file(QStringLiteral("%1.wav").arg(QLatin1String(title)));
        // Each file lasts 20 s at 48 kHz, while the test moves the clock about 9.5 s after play
        // begins (0.5, then 6, then 3). No row can reach its end in that time, so a change of row
        // comes from the safety centre.
        EXPECT_TRUE(writeFloatWav(path, 48000, generateFrames(48000 * 20, [](std::int64_t, int) { return 0.2f; })));
        row.url = QUrl::fromLocalFile(path);
        row.title = QString::fromLatin1(title);
        row.duration = QStringLiteral("1:00");
        rows.append(row);
    }
    app->playoutEngine().setItems(rows);
    app->playoutEngine().play();
    clock.advance(0.5);
    ASSERT_EQ(app->playoutEngine().currentIndex(), 0);
    OnAirSafetyCenter& center = view.safetyCenter();
    center.setAutoAdvanceEnabled(true);
    center.setSilenceThresholdSeconds(5);
    const double start = clock.monotonicSeconds();
    for (double t = 0; t <= 6; t += 0.5) {
        // Advances to an absolute moment, start plus t, so that time spent elsewhere or rounding
        // doesn't add up over the loop. The first turn advances by 0.
        clock.advance(start + t - clock.monotonicSeconds());
        // The silent level is handed in directly, although the row itself holds a tone of 0.2.
        // Readings come every 0.5 s from 0 to 6 s, which passes the 5 s threshold with a second to
        // spare.
        center.handleProgramLevel(0.0f);
    }
    EXPECT_TRUE(center.isDeadAirDetected());
    // Gives the skip 3 s in small steps to take effect. That is also long enough for a wrong
    // second skip to show, which would leave "three" as the current row.
    for (int step = 0; step < 30; ++step) {
        clock.advance(0.1);
        processEvents();
    }
    const PlayoutEngine& engine = app->playoutEngine();
    // The index is optional, so it is checked with ASSERT before it is dereferenced below.
    ASSERT_TRUE(engine.currentIndex());
    EXPECT_EQ(engine.items().at(*engine.currentIndex()).title, "two") << "one skip, with the banner hidden";
    app->playoutEngine().stop();
}

TEST_F(ContentViewTest, TheBannerAndMicrophoneSlotsFollowTheirSettings)
{
    auto app = makeApp();
    ContentView view(*app);
    view.show();
    processEvents();
    EXPECT_TRUE(view.safetyBannerSlot()->isVisible());
    EXPECT_FALSE(view.microphoneStripSlot()->isVisible()) << "input is off at first";
    // Both settings change before the events are processed, and they pull in opposite directions:
    // one slot has to go while the other appears.
    UserDefaults::standard().set(QStringLiteral("onAirSafetyCenterHidden"), true);
    app->audioSettings().setInputEnabled(true);
    processEvents();
    EXPECT_FALSE(view.safetyBannerSlot()->isVisible());
    EXPECT_TRUE(view.microphoneStripSlot()->isVisible());
    // A visible slot alone could be an empty placeholder; the cast makes sure that a real strip
    // fills it once input is on.
    EXPECT_NE(qobject_cast<MicrophoneStrip*>(view.microphoneStripSlot()), nullptr);
    app->audioSettings().setInputEnabled(false);
    processEvents();
    EXPECT_FALSE(view.microphoneStripSlot()->isVisible()) << "the strip goes when input is switched off";
}

TEST_F(ContentViewTest, TheOnAirStripFillsItsSlotAndFitsTheSmallestWindow)
{
    auto app = makeApp();
    ContentView view(*app);
    // The smallest window this test vouches for. The checks on the strip's parts and on the log's
    // height further down depend on this size.
    view.resize(924, 600);
    view.show();
    processEvents();
    auto* strip = view.findChild<OnAirStrip*>(QStringLiteral("onAirStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->findChild<QWidget*>(QStringLiteral("idleFace"))->isVisible());
    saveScreenshot(view, QStringLiteral("content-minimum-size-idle"));

    PlayoutItem song;
    song.url = QUrl::fromLocalFile(QStringLiteral("/music/a song with a long title.mp3"));
    song.title = QStringLiteral("A Song With A Rather Long Title For The Strip");
    song.artist = QStringLiteral("An Artist");
    song.albumName = QStringLiteral("An Album");
    song.duration = QStringLiteral("3:30");
    song.introPointSeconds = 20;
    song.status = PlayoutItem::PlayoutStatus::playing;
    PlayoutItem next;
    next.url = QUrl::fromLocalFile(QStringLiteral("/music/next.mp3"));
    next.title = QStringLiteral("Next Song");
    app->playoutEngine().setItems({song, next});
    app->playoutEngine().setCurrentIndex(0);
    // Nothing is played: the row's status, the current index, the duration and the time are set by
    // hand, and the strip has to turn to its playing face from that state. 210 s is the row's
    // 3:30, and 4 s lies inside its 20 s intro.
    app->playoutEngine().setCurrentPlaybackDuration(210);
    app->playoutEngine().setCurrentPlaybackTime(4);
    processEvents();
    ASSERT_TRUE(strip->findChild<QWidget*>(QStringLiteral("playingFace"))->isVisible());
    saveScreenshot(view, QStringLiteral("content-minimum-size-playing"));

    // Everything of the strip lies inside the window, and the log keeps most of the height.
    for (const char* name : {"timePanel", "waveformColumn", "artwork"}) {
        const auto* part = strip->findChild<QWidget*>(QString::fromLatin1(name));
        // The part may sit several widgets deep, so its top left corner is mapped into the view's
        // coordinates first. QRect's contains then asks for the whole rectangle to be inside, not
        // just the corner.
        const QRect place(part->mapTo(&view, QPoint()), part->size());
        EXPECT_TRUE(view.rect().contains(place)) << name;
    }
    EXPECT_GE(strip->findChild<QWidget*>(QStringLiteral("waveformColumn"))->width(), 200);
    EXPECT_GE(view.logPane()->height(), 250);
}

TEST_F(ContentViewTest, RecoveryReconnectWhileIdleTakesTheToolbarsGoLivePath)
{
    // The toolbar waits for the keyring's first read before it goes live, so a profile's password
    // is in force; the recovery menu must not skip that wait (nor the MP3 encoder's check).
    BroadcastServerConfig profile = BroadcastServerConfig::fresh();
    profile.name = QStringLiteral("Main");
    profile.host = QStringLiteral("127.0.0.1");
    profile.formatRaw = BroadcastServerConfig::kAAC;
    // The profile is stored before the application is made, so it is there from the start. Without
    // one, a reconnect that did nothing would prove little about the wait.
    UserDefaults::standard().setString(QuickBroadcastControls::kConfigsKey, *BroadcastServerConfig::encodeList({profile}));
    auto app = makeApp();
    ContentView view(*app);
    StreamPasswordStore passwords(UserDefaults::standard()); // its first read has not landed
    // Has to be in place before the action is triggered, as this is the store whose pending read
    // the reconnect must wait for. No events are processed between its making and the checks, so
    // the read can't finish meanwhile.
    StreamPasswordStore::setShared(&passwords);
    auto* banner = static_cast<OnAirSafetyCenterView*>(view.safetyBannerSlot());
    QAction* reconnect = banner->recoveryMenu()->action(QStringLiteral("Reconnect Stream"));
    ASSERT_NE(reconnect, nullptr);
    reconnect->trigger();
    EXPECT_FALSE(app->broadcastService().isConnecting()) << "waits for the keyring, as Go Live does";
    EXPECT_FALSE(app->broadcastService().isStreaming());
    // Withdraws the local store before it is destroyed. It is declared after the view and so dies
    // first, and the shared pointer would otherwise dangle while the view and the application are
    // torn down.
    StreamPasswordStore::setShared(nullptr);
}

TEST_F(ContentViewTest, TheStatsPillOpensTheStatisticsSheetAndDoneClosesIt)
{
    auto app = makeApp();
    ContentView view(*app);
    view.resize(1400, 800);
    view.show();
    processEvents();
    ASSERT_NE(view.toolbar()->statsPill(), nullptr);
    EXPECT_TRUE(view.toolbar()->statsPill()->isVisible());
    EXPECT_EQ(view.statisticsSheet(), nullptr);

    view.toolbar()->statsPill()->click();
    processEvents();
    // A QPointer turns null when its object is deleted, which is how the test sees further down
    // that the sheet was destroyed and not merely hidden.
    QPointer<StatisticsView> sheet = view.statisticsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isModal()) << "a sheet over the studio";
    EXPECT_EQ(sheet->parentWidget(), view.window());
    EXPECT_EQ(sheet->minimumSize(), QSize(StatisticsView::kMinimumWidth, StatisticsView::kMinimumHeight));
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("No Data"));

    sheet->doneButton()->click();
    // Closing leaves the deletion for a later turn of the event loop, and an ordinary round of
    // event processing at this level doesn't carry out deferred deletes. Asking for that event
    // type by name does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet, nullptr) << "the closed sheet goes with its snapshot";
    EXPECT_EQ(view.statisticsSheet(), nullptr);

    view.toolbar()->statsPill()->click();
    processEvents();
    ASSERT_NE(view.statisticsSheet(), nullptr) << "the pill opens a new sheet";
    view.statisticsSheet()->close();
}

} // namespace
} // namespace kestovane::test
