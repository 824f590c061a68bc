// The recovery menu on a real engine, pads and cue player rendering offline, and its stream
// actions against a real Icecast on 127.0.0.1.

#include "SafetyBannerRig.h"
#include "../../streaming/StreamingServiceFixture.h"

#include "playout/engine/LogPersistence.h"
#include "studio/views/RecoveryMenu.h"

#include <QAction>

namespace kestovane::test {
namespace {

// The menu is built from pointers the base class constructor has already filled, so hotspots and
// previewer exist by the time they are read here.
class RecoveryMenuTest : public SafetyBannerRig {
protected:
    RecoveryMenu menu{{*center, engine, service, hotspots.get(), previewer.get()}};

    void choose(const QString& title)
    {
        QAction* item = menu.action(title);
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(item, nullptr) << title.toStdString();
        item->trigger();
    }
};

TEST_F(RecoveryMenuTest, ActionsThatCannotApplyChangeNothing)
{
    const QStringList titles{"Stop All Audio", "Stop After Current", "Restart Current Item", "Jump to Next", "Reconnect Stream",
        "Restore Saved Queue"};
    // Checked first because a disabled action ignores trigger(), and the cases below that expect
    // no change would then pass without testing anything.
    for (const QString& title : titles) {
        EXPECT_TRUE(menu.action(title) && menu.action(title)->isEnabled()) << title.toStdString();
    }

    // Both items last 20 seconds and the whole test plays for less than 7, so neither can end by
    // itself and any change of item comes from the menu.
    engine.setItems({toneSong("A", 20), toneSong("B", 20)});
    struct Case {
        const char* what;
        const char* item;
        bool playing;
        std::optional<int> expectedCurrent;
        bool stopAfterFirst;
    };
    // The cases share one engine and run in this order: the three stopped ones come before
    // playback starts, and the last relies on the mark set by the one before it. Choosing "Stop
    // After Current" twice must leave the mark set, not toggle it.
    const Case cases[] = {
        {"stop after with nothing current", "Stop After Current", false, std::nullopt, false},
        {"restart while stopped", "Restart Current Item", false, std::nullopt, false},
        {"jump while stopped and not waiting", "Jump to Next", false, std::nullopt, false},
        {"stop after the item on air", "Stop After Current", true, 0, true},
        {"stop after, the mark already set", "Stop After Current", true, 0, true},
    };
    for (const Case& c : cases) {
        // True only for the fourth case; the fifth finds the engine already playing.
        if (c.playing && !engine.isPlaying()) {
            engine.play();
            play(0.5);
        }
        choose(QString::fromLatin1(c.item));
        play(0.2);
        EXPECT_EQ(engine.currentIndex(), c.expectedCurrent) << c.what;
        EXPECT_EQ(engine.isPlaying(), c.playing) << c.what;
        EXPECT_EQ(engine.items().at(0).stopAfter, c.stopAfterFirst) << c.what;
        EXPECT_FALSE(engine.items().at(1).stopAfter) << c.what;
    }

    // Restart and jump while on air.
    play(2.0);
    choose("Restart Current Item");
    play(0.3);
    // About 2.9 seconds of A have played before the restart, so without it the position would be
    // near 3.2 instead of 0.3.
    EXPECT_LT(engine.currentPlaybackTime(), 0.6);
    choose("Jump to Next");
    play(3.0);
    // With no current index, value_or(0) picks A, so the comparison fails instead of throwing. The
    // jump must also get past the stop mark still set on A.
    EXPECT_EQ(engine.items().at(engine.currentIndex().value_or(0)).title, "B");
}

// Pads sound over air and the cue player may be on the same speakers: "Stop All Audio" silences
// the log, every pad and the cue player, not only the log.
TEST_F(RecoveryMenuTest, StopAllAudioSilencesTheLogThePadsAndTheCuePlayer)
{
    engine.setItems({toneSong("A", 20)});
    engine.play();
    // This is a copy; the new file takes effect through updateSlot, and the slot is read again
    // before it is played.
    HotspotSlot pad = hotspots->padSlots().at(0);
    pad.url = QUrl::fromLocalFile(toneFile("pad.wav", 880, 0.5, 20));
    hotspots->updateSlot(pad);
    play(0.2);
    hotspots->play(hotspots->padSlots().at(0));
    previewer->play(QUrl::fromLocalFile(toneFile("cue.wav", 660, 0.5, 20)), 0);
    play(1.0);
    // Each of the three outputs must be heard first, or the silence checked below would prove
    // nothing.
    ASSERT_GT(recentPeak(&engineOutput, engine.audioGraph(), 0.2), 0.1);
    ASSERT_GT(recentPeak(hotspots->output(), hotspots->graph(), 0.2), 0.1);
    ASSERT_GT(recentPeak(previewer->output(), previewer->graph(), 0.2), 0.1);

    choose("Stop All Audio");
    play(0.5);
    // Only the last 0.3 of the 0.5 seconds are measured, which leaves the first 0.2 for the sound
    // to stop. After that the samples must be exactly zero, not merely quiet.
    EXPECT_EQ(recentPeak(&engineOutput, engine.audioGraph(), 0.3), 0.0f);
    EXPECT_EQ(recentPeak(hotspots->output(), hotspots->graph(), 0.3), 0.0f);
    EXPECT_EQ(recentPeak(previewer->output(), previewer->graph(), 0.3), 0.0f);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(hotspots->playingSlotIDs().isEmpty());
    EXPECT_FALSE(previewer->isPlaying());
}

// As written: no question and no message; without a snapshot nothing changes.
TEST_F(RecoveryMenuTest, RestoreSavedQueuePutsBackTheLogAsLastSaved)
{
    engine.setItems({toneSong("Saved 1", 20), toneSong("Saved 2", 20)});
    engine.persistence().saveLogNow();
    // The save has to be finished on disk before the snapshot can be moved aside.
    engine.persistence().flushPendingSaves();
    const QString snapshot = home.file("snapshot-aside.json");
    const QString snapshotPath = engine.persistence().safetySnapshotURL().toLocalFile();
    ASSERT_TRUE(QFile::rename(snapshotPath, snapshot)) << snapshotPath.toStdString();

    engine.setItems({toneSong("Live 1", 20), toneSong("Live 2", 20), toneSong("Live 3", 20)});
    engine.persistence().setLogWriter([](const QList<PlayoutItem>&) {}); // keep the edits off the files
    engine.play();
    play(0.5);
    choose("Restore Saved Queue");
    play(0.2);
    EXPECT_TRUE(engine.isPlaying()) << "no snapshot: playback goes on";
    EXPECT_EQ(engine.items().size(), 3);

    // QFile::rename does not overwrite, so this also fails if a new snapshot was written while the
    // saved one was aside.
    ASSERT_TRUE(QFile::rename(snapshot, snapshotPath));
    choose("Restore Saved Queue");
    play(0.2);
    // Restoring a snapshot replaces the log and ends playback, unlike the attempt without one,
    // which left both alone.
    EXPECT_FALSE(engine.isPlaying());
    ASSERT_EQ(engine.items().size(), 2);
    EXPECT_EQ(engine.items().at(0).title, "Saved 1");
    EXPECT_EQ(engine.items().at(1).title, "Saved 2");
    EXPECT_EQ(recentPeak(&engineOutput, engine.audioGraph(), 0.1), 0.0f);
}

// The menu against a streaming service and a real server, built without pads or a cue player. The
// menu comes last among the members because it refers to the centre and the engine.
class RecoveryMenuStreamTest : public IcecastStreamingTest {
protected:
    RecoveryMenuStreamTest()
    {
        // Reads the member at each call, so a test changes the selected profile simply by
        // assigning it.
        center->setSelectedStreamConfigReader([this] { return profile; });
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    PlayoutEngine engine;
    std::shared_ptr<OnAirSafetyCenter> center = std::make_shared<OnAirSafetyCenter>(defaults, clock);
    std::optional<BroadcastStreamConfig> profile;
    RecoveryMenu menu{{*center, engine, service}};
};

TEST_F(RecoveryMenuStreamTest, ReconnectStartsTheSelectedProfileOrRestartsTheAttempt)
{
    // No readable profile: nothing happens.
    menu.action("Reconnect Stream")->trigger();
    EXPECT_FALSE(service.isConnecting());
    EXPECT_FALSE(service.isStreaming());

    // Idle with a profile: it goes live.
    profile = icecastProfile(icecast.port(), icecast.sourcePassword());
    menu.action("Reconnect Stream")->trigger();
    EXPECT_TRUE(service.isConnecting());
    ASSERT_TRUE(waitForStatus(liveStatus())) << service.statusText().toStdString();

    // While connecting, the attempt restarts instead of a second stream taking the mount.
    service.stopStreaming();
    // The condition is never true, so this waits out the full half second.
    waitUntil([] { return false; }, 0.5); // the server lets the mount go
    service.startStreaming(*profile);
    ASSERT_TRUE(service.isConnecting());
    menu.action("Reconnect Stream")->trigger();
    // The restart has two steps: the trigger drops the attempt at once, and the new one starts
    // only when the test's clock moves on. Right after the trigger the service is therefore not
    // connecting.
    EXPECT_FALSE(service.isConnecting()) << "the attempt under way is dropped";
    clock.advance(0.3);
    EXPECT_TRUE(service.isConnecting());
    ASSERT_TRUE(waitForStatus(liveStatus())) << service.statusText().toStdString();
    // Waits another half second after going live, so that a stream that drops or reports an error
    // soon after connecting is caught.
    waitUntil([] { return false; }, 0.5);
    EXPECT_TRUE(service.isStreaming());
    EXPECT_FALSE(service.lastErrorMessage().has_value());
}

} // namespace
} // namespace kestovane::test
