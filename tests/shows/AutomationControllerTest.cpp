// The log panel's automation: when the log needs more, a pass stage by stage, the periodic check,
// the switch, the playlist tracks it keeps, and its saved settings. A real engine plays on the
// offline output; the library is a handful of tiny tones.

#include "AtOnceTaskRunner.h"
#include "AutomationFixtures.h"
#include "EventLoopWait.h"
#include "HeldTaskRunner.h"
#include "LocalHttpServer.h"
#include "SavedShowsTestSupport.h"
#include "ShowsTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "shows/AutomationController.h"
#include "shows/AutomationSpotifyPreset.h"
#include "shows/PlaylistPageImporter.h"

#include <QSignalSpy>

#include <memory>

namespace kestovane::test {
namespace {

using Status = PlayoutItem::PlayoutStatus;

// Tests change `settings`, `library` or `carts` first and then call make(), which stores the
// settings and builds a controller from them. Calling make() again replaces the controller, but
// `stages` and the engine's log carry over, so tests with several rounds clear them where it
// matters.
class AutomationControllerTest : public SavedShowsTest {
protected:
    AutomationControllerTest()
    {
        // Playlist pages are fetched from the local server. It answers with whatever `body` holds,
        // so a test can change the tracks of later downloads by replacing it.
        UserDefaults::standard().setString(QLatin1String(kPlaylistPageAddressKey), server.baseURL());
        server.body = playlistPageOf(R"([{"title":"Song 1","subtitle":"Artist 1"}])");
        // Titles and artists all differ, so one library song does not block another by artist or
        // title separation.
        for (int i = 0; i < 12; ++i) {
            Song song = songOf(QString("Song %1").arg(i), QString("Artist %1").arg(i), QString("3:30"));
            // The song keeps its stated length of 3:30 but points at a tiny playable tone. One
            // song therefore covers the one-minute target, which is why most passes below add a
            // single song.
            song.url = playableSong(song.title, 1).url;
            library.append(song);
        }
        settings.clockSlots = {slotAt(0, AutomationSlotKind::music, QString::fromLatin1(kAnyMusicCategory))};
        settings.targetMinutes = 1;
        // With the custom preset and no playlist IDs, the links a test puts in spotifyCustomURLs
        // are the ones that get loaded.
        settings.spotifyPreset = AutomationSpotifyPreset::custom;
        settings.spotifyPlaylistIDs.clear();
    }

    // A controller as the panel makes it: reading the stored settings.
    AutomationController& make(const PlayoutAutomationSettings& stored)
    {
        // Saving has to come first, as the controller takes its settings from storage when it is
        // constructed. It also overwrites what an earlier controller in the same test had saved,
        // such as the switch left on.
        PlayoutAutomationSettings::save(stored);
        controller = std::make_unique<AutomationController>(engine);
        // The build runs inside the call that starts it, so a pass gets as far as its closing
        // message within clock.advance(0). Tests that need to act during a build put in a held
        // runner instead.
        controller->setBuildRunner(std::make_shared<AtOnceTaskRunner>());
        // The library, the log and the time are read when a pass asks for them, so changes a test
        // makes after make() still count.
        controller->setBuildInputsSource([this](const PlayoutAutomationSettings&) {
            AutomationBuildInputs inputs;
            inputs.songs = library;
            inputs.imagingItems = carts;
            inputs.logItems = engine.items();
            inputs.now = clock.now();
            return inputs;
        });
        QObject::connect(controller.get(), &AutomationController::progressChanged, [this] {
            stages.append(QStringLiteral("%1@%2").arg(controller->progressText()).arg(controller->progressValue()));
        });
        return *controller;
    }
    AutomationController& make() { return make(settings); }

    // Splits the minutes evenly over two items: 14 gives two of "7:00". Pass an even number, since
    // an odd one would put a fraction before the colon.
    QList<PlayoutItem> queuedMinutes(int minutes)
    {
        QList<PlayoutItem> items = numberedSongs(2);
        for (PlayoutItem& item : items) {
            item.duration = QStringLiteral("%1:00").arg(minutes / 2.0);
        }
        return items;
    }

    LocalHttpServer server;
    QList<Song> library;
    QList<ImagingItem> carts;
    PlayoutAutomationSettings settings;
    std::unique_ptr<AutomationController> controller;
    QStringList stages;
};

TEST_F(AutomationControllerTest, TheLogNeedsMoreWhenEmptyShortOrPlayingItsLastTwoItems)
{
    settings.targetMinutes = 10;
    AutomationController& automation = make();
    EXPECT_TRUE(automation.automationNeedsMoreItems()) << "an empty log";
    engine.setItems(queuedMinutes(14));
    EXPECT_TRUE(automation.automationNeedsMoreItems()) << "14 minutes idle: the target counts as 15";
    engine.setItems(queuedMinutes(16));
    EXPECT_FALSE(automation.automationNeedsMoreItems()) << "16 minutes idle";

    QList<PlayoutItem> twenty;
    // The first 17 items count as played, so play() starts at index 17 with three unplayed items
    // left, itself included. On air the position decides: three tiny tones are far below the
    // target in minutes, yet the log needs nothing until the second-to-last is playing.
    for (int i = 0; i < 20; ++i) {
        twenty.append(playableSong(QString("T%1").arg(i), 2));
        twenty.last().status = i < 17 ? Status::played : Status::queued;
    }
    engine.setItems(twenty);
    engine.play();
    ASSERT_EQ(engine.currentIndex(), std::optional(17));
    EXPECT_FALSE(automation.automationNeedsMoreItems()) << "third-to-last unplayed on air";
    engine.skipToNext();
    // Gives the engine time to act on the skip before the index is checked.
    clock.advance(0.5);
    ASSERT_EQ(engine.currentIndex(), std::optional(18));
    EXPECT_TRUE(automation.automationNeedsMoreItems()) << "second-to-last unplayed on air";
}

TEST_F(AutomationControllerTest, APassReportsEachStageAndEndsIdle)
{
    // `pause` is how long the closing message stays up, in seconds, during which the pass still
    // counts as building. The row with the empty library must stay last, because the library is
    // not filled again.
    const struct {
        const char* name;
        bool autoStart;
        bool emptyLibrary;
        QStringList stages;
        double pause;
        bool playing;
    } cases[] = {
        {"ready", false, false,
            {"Starting automation@0.15", "Building show@0.62", "Adding 1 items@0.9", "Automation ready@1"}, 0.8, false},
        {"started", true, false,
            {"Starting automation@0.15", "Building show@0.62", "Adding 1 items@0.9", "Automation started@1"}, 0.8, true},
        {"no matches", false, true, {"Starting automation@0.15", "Building show@0.62", "No automation matches@1"}, 0.9, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row needs a stopped engine and an empty log, or the items and playback of the row
        // before would decide whether a pass is needed.
        engine.stop();
        engine.setItems({});
        settings.autoStart = row.autoStart;
        if (row.emptyLibrary) {
            library.clear();
        }
        AutomationController& automation = make();
        stages.clear();
        automation.setAutomationEnabled(true);
        EXPECT_TRUE(automation.isBuilding());
        // Runs what is due now without letting time pass. The stages up to the closing message
        // appear here, and the pause has not yet begun to run down.
        clock.advance(0);
        EXPECT_EQ(stages, row.stages);
        EXPECT_EQ(engine.items().size(), row.emptyLibrary ? 0 : 1);
        EXPECT_EQ(engine.isPlaying(), row.playing);
        // Checks both sides of the limit: with a pause of 0.8 the pass is still building at 0.79
        // and idle at 0.80.
        clock.advance(row.pause - 0.01);
        EXPECT_TRUE(automation.isBuilding());
        clock.advance(0.01);
        EXPECT_FALSE(automation.isBuilding());
        EXPECT_EQ(stages.last(), "@0");
        EXPECT_EQ(automation.progressText(), QString());
    }
}

TEST_F(AutomationControllerTest, TheBuildRunsAwayFromTheMainThreadOverWhatItReadAtItsStart)
{
    carts = {cartOf("Sweeper")};
    // Two slots name the same category, so the count of one question below shows that the answer
    // is kept for the pass and not asked for per slot.
    settings.clockSlots = {slotAt(0, AutomationSlotKind::imaging, QStringLiteral("Sweepers")),
        slotAt(1, AutomationSlotKind::music, QString::fromLatin1(kAnyMusicCategory)),
        slotAt(2, AutomationSlotKind::imaging, QStringLiteral("Sweepers"))};
    int categoryQuestions = 0;
    // Replaces the runner and the input source that make() set. Builds now wait until runAll(),
    // which lets a test act between the reading of the inputs and the arrival of the result.
    const auto useHeldBuilds = [&](AutomationController& automation) {
        auto builds = std::make_shared<HeldTaskRunner>();
        automation.setBuildRunner(builds);
        automation.setBuildInputsSource([&](const PlayoutAutomationSettings&) {
            AutomationBuildInputs inputs;
            inputs.songs = library;
            inputs.imagingItems = carts;
            inputs.imagingItemsInCategory = [&](const QString&) {
                ++categoryQuestions;
                return carts;
            };
            inputs.logItems = engine.items();
            inputs.now = clock.now();
            return inputs;
        });
        return builds;
    };
    {
        SCOPED_TRACE("a build that ends adds its items on the main thread");
        AutomationController& automation = make();
        const auto builds = useHeldBuilds(automation);
        automation.setAutomationEnabled(true);
        clock.advance(0);
        // At this point the build is still held, so the question must have been asked while the
        // inputs were gathered.
        EXPECT_EQ(categoryQuestions, 1) << "the imaging manager is asked at the start, once per category";
        EXPECT_TRUE(engine.items().isEmpty());
        EXPECT_TRUE(automation.isBuilding());
        EXPECT_EQ(stages.last(), "Building show@0.62");
        EXPECT_EQ(builds->runAll(), 1);
        EXPECT_EQ(categoryQuestions, 1) << "the build itself never asks the manager";
        // The slots are taken in order: the sweeper, then a song of 3:30, which passes the
        // one-minute target before the second sweeper slot is reached.
        ASSERT_EQ(engine.items().size(), 2) << "the sweeper and a song fill the one-minute target";
        EXPECT_EQ(engine.items().first().title, "Sweeper");
        EXPECT_EQ(stages.last(), "Automation ready@1");
    }
    {
        SCOPED_TRACE("a pass switched off while it builds adds nothing");
        engine.setItems({});
        AutomationController& automation = make();
        const auto builds = useHeldBuilds(automation);
        automation.setAutomationEnabled(true);
        clock.advance(0);
        // The build was already handed over and still runs to its end below. Its result must be
        // dropped on arrival, since the pass it belongs to is over.
        automation.setAutomationEnabled(false);
        builds->runAll();
        EXPECT_TRUE(engine.items().isEmpty());
        EXPECT_EQ(automation.progressText(), QString());
    }
    {
        SCOPED_TRACE("a controller gone before its build ends takes nothing");
        engine.setItems({});
        // The test holds its own share of the runner, because the controller's share goes with the
        // controller and the build has to be finished after that.
        std::shared_ptr<HeldTaskRunner> builds = useHeldBuilds(make());
        controller->setAutomationEnabled(true);
        clock.advance(0);
        // The held build now outlives the controller that started it. Finishing it must neither
        // reach the destroyed object nor touch the log.
        controller.reset();
        builds->runAll();
        EXPECT_TRUE(engine.items().isEmpty());
    }
}

TEST_F(AutomationControllerTest, PassesAddNoImagingWhileTheRulesBlockEverySong)
{
    // Every song of the library is queued already; the clock has imaging around its music.
    carts = {cartOf("Sweeper"), cartOf("Station ID")};
    // Imaging may be reused when all of it is in the log, so these slots could be filled on each
    // pass. Without the rule tested here, a blocked music slot would let the log grow with imaging
    // alone.
    settings.clockSlots = {slotAt(0, AutomationSlotKind::imaging, QString::fromLatin1(kAnyImagingCategory)),
        slotAt(1, AutomationSlotKind::music, QString::fromLatin1(kAnyMusicCategory)),
        slotAt(2, AutomationSlotKind::imaging, QString::fromLatin1(kAnyImagingCategory))};
    // Twelve songs of 3:30 make 42 minutes, under the target of 60, so each check finds that the
    // log needs more and starts a pass.
    settings.targetMinutes = 60;
    QList<PlayoutItem> queued;
    for (const Song& song : library) {
        queued.append(queuedItemOf(song));
    }
    engine.setItems(queued);
    AutomationController& automation = make();
    automation.setAutomationEnabled(true);
    for (int step = 0; step < 240; ++step) {
        clock.advance(1);
    }
    EXPECT_EQ(engine.items().size(), library.size()) << "four minutes of passes appended nothing";
    // After the switch at 0 and the check at 1.2 s, checks follow at 21.2, 41.2 and so on up to
    // 221.2 s, which is 11 more: 1 + 1 + 11 = 13. A pass without matches ends after 0.9 s, so none
    // is still running when the next is due.
    EXPECT_EQ(stages.count("No automation matches@1"), 13) << "at the switch, at 1.2 s, then every 20 s";
    EXPECT_FALSE(stages.join(u' ').contains("Adding"));
}

TEST_F(AutomationControllerTest, AutoStartWhilePlayingAppendsWithoutPlayingAgain)
{
    settings.autoStart = true;
    AutomationController& automation = make();
    engine.setItems({playableSong("On air", 4)});
    engine.play();
    // Kept to tell a continued item from a restarted log: the same ID must still be current after
    // the pass.
    const QUuid onAir = engine.currentItem()->id;
    clock.advance(0.5);
    // Serves as the context of the connection, which ends with it. The engine lives longer than
    // this test body and must not call the lambda afterwards.
    QObject counter;
    int playingChanges = 0;
    QObject::connect(&engine, &PlayoutEngine::isPlayingChanged, &counter, [&] { ++playingChanges; });
    // The counting starts after play(), so a stop or a new start caused by the switch or the pass
    // would be seen. The single item on air is one of the last two, so a pass does run.
    automation.setAutomationEnabled(true);
    clock.advance(0);
    EXPECT_TRUE(stages.contains("Automation started@1"));
    EXPECT_EQ(engine.items().size(), 2);
    EXPECT_EQ(engine.currentItem()->id, onAir);
    EXPECT_EQ(playingChanges, 0);
}

TEST_F(AutomationControllerTest, TheSwitch)
{
    {
        SCOPED_TRACE("on with no slots: saved, no pass");
        settings.clockSlots.clear();
        AutomationController& automation = make();
        automation.setAutomationEnabled(true);
        EXPECT_FALSE(automation.isBuilding());
        EXPECT_TRUE(PlayoutAutomationSettings::load().enabled);
        // Long enough to cover the checks at 1.2 and 21.2 s. Neither may start a pass while the
        // clock has no slots.
        clock.advance(25);
        EXPECT_TRUE(stages.isEmpty());
    }
    {
        SCOPED_TRACE("on with autoStart and an idle log plays at once");
        // Returns to the default settings, so nothing from the block above carries over but the
        // log of stages, which was just shown to be empty.
        settings = PlayoutAutomationSettings{};
        settings.clockSlots = {slotAt(0, AutomationSlotKind::music, QString::fromLatin1(kAnyMusicCategory))};
        settings.autoStart = true;
        settings.targetMinutes = 1;
        engine.setItems({playableSong("Waiting", 2)});
        AutomationController& automation = make();
        automation.setAutomationEnabled(true);
        // The clock has not moved since the switch, so playback must start within the call itself
        // and not wait for the pass to add items.
        EXPECT_TRUE(engine.isPlaying());
        EXPECT_TRUE(automation.isBuilding()) << "one item playing is one of the last two";
        // Asks for a pass while one is under way. The request has to be ignored, or the same gap
        // in the log would be filled twice.
        automation.startAutomationIfNeeded();
        clock.advance(0);
        EXPECT_EQ(stages.filter("Building show").size(), 1) << "no second pass while one runs";
        automation.setAutomationEnabled(false);
        // Switching off ends the pass at once, without waiting out the 0.8 s its closing message
        // would otherwise stay.
        EXPECT_FALSE(automation.isBuilding());
        EXPECT_EQ(automation.progressText(), QString());
    }
}

TEST_F(AutomationControllerTest, ThePeriodicCheckStartsAfterOnePointTwoSecondsAndEndsWhenSwitchedOff)
{
    // The stored settings are already on, so the controller starts its timer by itself when it is
    // made, without the switch being touched.
    settings.enabled = true;
    for (const bool switchedOff : {true, false}) {
        SCOPED_TRACE(switchedOff ? "off within 1.2 s" : "left on");
        engine.setItems({});
        AutomationController& automation = make();
        clock.advance(1.0);
        if (switchedOff) {
            automation.setAutomationEnabled(false);
        }
        // Brings the time to exactly 1.2 s, the first check. The log is empty, so a pass starts if
        // the automation is still on.
        clock.advance(0.2);
        EXPECT_EQ(automation.isBuilding(), !switchedOff);
        // Lets the first pass run out its pause. The log is then emptied again so that the next
        // check finds work to do, and the recorded stages are cleared so that just that check is
        // seen. It is due at 21.2 s, and the clock stops at 22.2 s.
        clock.advance(1.0);
        engine.setItems({});
        stages.clear();
        clock.advance(20);
        EXPECT_EQ(stages.isEmpty(), switchedOff) << "every 20 s";
    }
}

TEST_F(AutomationControllerTest, PlaylistTracksFollowTheLinks)
{
    // The delay keeps each download under way long enough for isFetching() to be seen as true and
    // for the links to change in the middle of one.
    server.delayMilliseconds = 50;
    AutomationController& automation = make();
    PlayoutAutomationSettings changed = automation.settings();
    changed.spotifyEnabled = true;
    changed.spotifyCustomURLs = kPlaylistID;
    automation.setSettings(changed);
    EXPECT_TRUE(automation.isFetching()) << "changed links fetch at once";
    // The server answers in real time through the event loop. The test clock has no part in this,
    // so advancing it would not bring the tracks.
    ASSERT_TRUE(processEventsUntil([&] { return !automation.isFetching(); }));
    EXPECT_EQ(automation.playlistTracks(), (QList<AutomationSpotifyTrack>{{"Song 1", "Artist 1"}}));

    changed.targetMinutes = 30;
    automation.setSettings(changed);
    EXPECT_FALSE(automation.isFetching()) << "links unchanged: no fetch";
    EXPECT_EQ(server.paths.size(), 1);

    {
        SCOPED_TRACE("tracks loaded: the pass downloads nothing");
        changed.enabled = true;
        // The links are the same as before, so switching on this way keeps the loaded tracks. The
        // stage still reads "Loading playlist" although no page is requested, as the count of
        // paths shows.
        automation.setSettings(changed);
        automation.startAutomationIfNeeded();
        EXPECT_EQ(stages.first(), "Loading playlist@0.15");
        clock.advance(1);
        EXPECT_EQ(server.paths.size(), 1);
        EXPECT_EQ(engine.items().size(), 1);
        EXPECT_EQ(engine.items().first().title, "Song 1") << "the playlist narrows the music";
    }

    changed.spotifyCustomURLs = kOtherPlaylistID;
    // This fetch is overtaken by the next change before it can end. The controller must finish
    // with the last set of links, which fetchKey() shows as both links joined by a line break.
    automation.setSettings(changed);
    EXPECT_TRUE(automation.isFetching());
    // Both links now return the same page. Their tracks are merged and the song they share is kept
    // once, giving 1 track, not 2.
    server.body = playlistPageOf(R"([{"title":"Song 2","subtitle":"Artist 2"}])");
    changed.spotifyCustomURLs = kPlaylistID + "\n" + kOtherPlaylistID;
    automation.setSettings(changed);
    ASSERT_TRUE(processEventsUntil([&] { return !automation.isFetching(); }));
    EXPECT_EQ(automation.fetchKey(), kPlaylistID + "\n" + kOtherPlaylistID);
    EXPECT_EQ(automation.playlistTracks().size(), 1) << "the same song from both links, once";

    changed.spotifyEnabled = false;
    automation.setSettings(changed);
    EXPECT_TRUE(automation.playlistTracks().isEmpty()) << "playlist mode off empties the tracks";
    EXPECT_EQ(automation.fetchKey(), QString());
}

TEST_F(AutomationControllerTest, APassLoadingWhenTheLinksChangeGetsTheNewTracksOnly)
{
    settings.spotifyEnabled = true;
    settings.spotifyCustomURLs = kPlaylistID;
    settings.enabled = true;
    server.delayMilliseconds = 100;
    AutomationController& automation = make();
    automation.startAutomationIfNeeded();
    // Takes the pass as far as its download. It then waits for the tracks and builds nothing yet.
    clock.advance(0);
    ASSERT_TRUE(automation.importer().isLoading());
    // The first request must have reached the server before the links change. Otherwise there
    // would be no old download under way and the test would prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }));
    server.body = playlistPageOf(R"([{"title":"Song 2","subtitle":"Artist 2"}])");
    PlayoutAutomationSettings changed = automation.settings();
    changed.spotifyCustomURLs = kOtherPlaylistID;
    // The pass is still waiting when its links are replaced. It has to go on waiting for the new
    // download, neither taking the old tracks nor ending without any.
    automation.setSettings(changed);
    ASSERT_TRUE(processEventsUntil([&] { return !automation.importer().isLoading(); }));
    // Loading can be over before everything that follows from it has been delivered, so the
    // remaining events are handled before the tracks are read.
    processEvents();
    EXPECT_EQ(automation.playlistTracks(), (QList<AutomationSpotifyTrack>{{"Song 2", "Artist 2"}}));
    // The rest of the pass runs on the test clock, so it needs this step even though the tracks
    // have arrived.
    clock.advance(0);
    ASSERT_EQ(engine.items().size(), 1);
    EXPECT_EQ(engine.items().first().title, "Song 2");
}

TEST_F(AutomationControllerTest, SettingsAreSavedAfterEachChangeAndReadByANewController)
{
    AutomationController& automation = make();
    // Connected after the controller is made, so the two signals counted below belong to the
    // changed target and to the switch. Setting equal settings adds none.
    QSignalSpy announced(&automation, &AutomationController::settingsChanged);
    PlayoutAutomationSettings changed = automation.settings();
    changed.targetMinutes = 45;
    automation.setSettings(changed);
    EXPECT_EQ(PlayoutAutomationSettings::load().targetMinutes, 45);
    automation.setAutomationEnabled(true);
    EXPECT_TRUE(PlayoutAutomationSettings::load().enabled);
    automation.setSettings(automation.settings());
    EXPECT_EQ(announced.size(), 2) << "each change once, none for equal settings";
    controller.reset();
    // Constructed directly, because make() would first save the fixture's settings over the ones
    // this test wants to read back.
    AutomationController reread(engine);
    EXPECT_EQ(reread.settings().targetMinutes, 45);
    EXPECT_TRUE(reread.settings().enabled);
}

} // namespace
} // namespace kestovane::test
