// The main toolbar as the operator sees it: the ON AIR sign, the quick broadcast controls, the
// listen and record pills, the level bars and the settings button.

#include "../AppFixture.h"
#include "../ToolbarFakes.h"
#include "PixelChecks.h"
#include "Screenshot.h"

#include "app/ToolbarClock.h"
#include "app/views/ContentView.h"
#include "app/views/KestovaneSettingsLink.h"
#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "app/views/ToolbarView.h"
#include "app/views/VUBar.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/views/NamedColor.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

namespace kestovane::test {
namespace {

// Drives the toolbar with clicks and a clock advanced by hand, then checks pill looks, tooltips,
// positions, rendered colours and the calls that reached the services. Tests build it with
// makeToolbar over a fake recorder, a fake broadcaster, an update monitor and real settings, so
// they can change a service and read the pill, or click the pill and read the service. Profiles
// and settings pass through the shared user defaults, so what the settings read when they are
// built must be stored before makeToolbar. One test puts the real recorder in place of the fake,
// and the last builds the studio screen from the app.
const QString kMainId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const QString kBackupId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");

// Counts the checks instead of running them, which lets a test prove that one click on the update
// pill asks exactly once.
class ToolbarCountingUpdater : public AppUpdater {
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

class ToolbarViewTest : public AppTest {
protected:

    // Replaces the whole stored list, so an empty array removes every profile. It may also be
    // called while a toolbar is up: the go-live test does so in mid-stream and expects the menu to
    // follow without a rebuild.
    void storeProfiles(const QJsonArray& profiles)
    {
        UserDefaults::standard().setString(
            QuickBroadcastControls::kConfigsKey, QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact)));
    }

    // Returns the toolbar already sized, shown and with its events handled, so positions and
    // visibility can be read at once. Without onOpenStats there is no Stats pill; a given recorder
    // takes the place of the fixture's fake one.
    std::unique_ptr<ToolbarView> makeToolbar(std::function<void()> onOpenStats = {}, RecordingService* recorder = nullptr)
    {
        // Built on first use and not with the fixture, so that a test can first store defaults for
        // it to read, as the listen test does with its leftover solo.
        if (!settings) {
            settings = std::make_unique<AudioSettings>(UserDefaults::standard(), &clock);
        }
        ToolbarView::Options options;
        // A fixed zone keeps the clock label's expected 12:00:00 the same on every machine.
        options.timeZone = QTimeZone::utc();
        auto toolbar = std::make_unique<ToolbarView>(
            ToolbarView::Services{recorder ? *recorder : recording, broadcast, *settings, monitor}, std::move(onOpenStats), options);
        toolbar->resize(1400, ToolbarView::kHeight);
        toolbar->show();
        processEvents();
        return toolbar;
    }

    // The pill's fill, sampled just inside its left edge at mid-height, over the toolbar's panel.
    QColor fillOf(ToolbarPill* pill, const QImage& image, ToolbarView& toolbar)
    {
        // The point is in widget units but the image is in device pixels, hence the scaling. With
        // a pixel ratio of 2, a toolbar point of (3, 20) is read at pixel (6, 40).
        const QPoint inside = pill->mapTo(&toolbar, QPoint(3, pill->height() / 2));
        return image.pixelColor(inside * image.devicePixelRatio());
    }

    FakeRecordingService recording;
    FakeBroadcastService broadcast;
    AppUpdateMonitor monitor;
    // Null until the first makeToolbar call, so a test may use it only after that.
    std::unique_ptr<AudioSettings> settings;
};

TEST_F(ToolbarViewTest, AFreshToolbarIsOffAirWithTheClockTicking)
{
    auto toolbar = makeToolbar();
    EXPECT_EQ(toolbar->height(), ToolbarView::kHeight);
    EXPECT_EQ(toolbar->onAirPill()->look().title, "OFF AIR");
    EXPECT_FALSE(toolbar->onAirTimerLabel()->isVisible());
    EXPECT_EQ(toolbar->clockLabel()->text(), "12:00:00");
    // Advancing the test clock is enough to move the label: no real second passes and no events
    // are processed in between.
    clock.advance(1);
    EXPECT_EQ(toolbar->clockLabel()->text(), "12:00:01");
    ASSERT_EQ(toolbar->levelBars().size(), 12);
    for (VUBar* bar : toolbar->levelBars()) {
        EXPECT_EQ(bar->displayedHeight(), 3);
        EXPECT_EQ(bar->color(), namedColor(NamedColor::secondaryLabel, 0.2));
    }
    EXPECT_FALSE(toolbar->updatePill()->isVisible());
    EXPECT_EQ(toolbar->statsPill(), nullptr) << "no statistics action, no Stats pill";
    EXPECT_TRUE(toolbar->settingsLink()->isVisible());
    EXPECT_FALSE(toolbar->profileMenu()->isEnabled());
    EXPECT_FALSE(toolbar->goLivePill()->isEnabled());
    EXPECT_EQ(toolbar->broadcastTitleLabel()->text(), "No Broadcast Profile");

    const QImage image = saveScreenshot(*toolbar, QStringLiteral("toolbar-off-air"));
    // The fill is translucent, so the expected colour is worked out by laying the 0.08 tint over
    // the panel colour. The tolerance of 4 leaves room for rounding in the rendering.
    const QColor panel = namedColor(NamedColor::panelBackground);
    EXPECT_TRUE(closeColours(fillOf(toolbar->onAirPill(), image, *toolbar),
        composited(namedColor(NamedColor::secondaryLabel, 0.08), panel), 4));
}

TEST_F(ToolbarViewTest, OnAirWithAProfileTheSignIsRedAndCounts)
{
    // The second profile has an empty name on purpose: the menu must show it as "Untitled Server"
    // and not as a blank row.
    storeProfiles({storedProfile(kMainId, "Main Stream"), storedProfile(kBackupId, "")});
    int statsOpened = 0;
    ToolbarCountingUpdater updater;
    monitor.setUpdater(&updater);
    // The update is reported before the toolbar exists, so the pill has to appear from the
    // monitor's present state and not only from a later change.
    monitor.didFindValidUpdate("2.1", "210");
    auto toolbar = makeToolbar([&] { ++statsOpened; });

    toolbar->onAirPill()->click();
    EXPECT_EQ(toolbar->onAirPill()->look().title, "ON AIR");
    EXPECT_TRUE(toolbar->onAirTimerLabel()->isVisible());
    EXPECT_EQ(toolbar->onAirTimerLabel()->text(), "00:00");
    // 61 seconds must read 01:01, which shows that seconds carry over into minutes.
    clock.advance(61);
    EXPECT_EQ(toolbar->onAirTimerLabel()->text(), "01:01");

    EXPECT_EQ(toolbar->profileMenu()->count(), 2);
    EXPECT_EQ(toolbar->profileMenu()->itemText(1), "Untitled Server");
    EXPECT_EQ(toolbar->profileMenu()->currentIndex(), 0);
    EXPECT_EQ(toolbar->broadcastTitleLabel()->text(), "Main Stream");
    EXPECT_EQ(toolbar->goLivePill()->look().title, "Go Live");

    ASSERT_TRUE(toolbar->updatePill()->isVisible());
    EXPECT_EQ(toolbar->updatePill()->toolTip(), "Install Kestovane " + monitor.availableUpdate()->versionLabel());
    toolbar->updatePill()->click();
    EXPECT_EQ(updater.checks, 1);
    ASSERT_NE(toolbar->statsPill(), nullptr);
    toolbar->statsPill()->click();
    EXPECT_EQ(statsOpened, 1);

    const QImage image = saveScreenshot(*toolbar, QStringLiteral("toolbar-on-air"));
    const QColor panel = namedColor(NamedColor::panelBackground);
    EXPECT_TRUE(closeColours(fillOf(toolbar->onAirPill(), image, *toolbar),
        composited(namedColor(NamedColor::red, 0.12), panel), 4));
    // The dot glows red at its centre.
    ToolbarPill* pill = toolbar->onAirPill();
    // The dot's centre is found from the pill's own layout constants: the left padding plus half
    // the dot's size, at mid-height. If either constant changes, the sampled point moves with it.
    const QPoint dot = pill->mapTo(toolbar.get(), QPoint(ToolbarPill::kPaddingX + ToolbarPill::kDotSize / 2, pill->height() / 2));
    EXPECT_TRUE(closeColours(image.pixelColor(dot * image.devicePixelRatio()), namedColor(NamedColor::red), 12));

    toolbar->onAirPill()->click();
    EXPECT_FALSE(toolbar->onAirTimerLabel()->isVisible()) << "switching off hides the time";
}

TEST_F(ToolbarViewTest, TheProfileMenuAndGoLiveWorkTheSharedSelectionAndTheService)
{
    storeProfiles({storedProfile(kMainId, "Main Stream"), storedProfile(kBackupId, "Backup")});
    auto toolbar = makeToolbar();
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand to stand for a pick from the list.
    toolbar->profileMenu()->setCurrentIndex(1);
    emit toolbar->profileMenu()->activated(1);
    // The selection is stored as the profile's id, not its row.
    EXPECT_EQ(UserDefaults::standard().stringForKey(QuickBroadcastControls::kSelectedIdKey), kBackupId);
    EXPECT_EQ(toolbar->broadcastTitleLabel()->text(), "Backup");

    toolbar->goLivePill()->click();
    ASSERT_EQ(broadcast.started.size(), 1);
    EXPECT_EQ(broadcast.started.first().name, "Backup");

    // The live state is set on the service directly, so the Stop look has to come from the service
    // and not from the click before it.
    broadcast.setIsStreaming(true);
    EXPECT_EQ(toolbar->goLivePill()->look().title, "Stop");
    EXPECT_EQ(toolbar->goLivePill()->look().symbol, "stop.fill");
    // Removing the profiles in mid-stream separates the two reasons for the pill to be enabled: a
    // profile to start, or a stream to stop. Once the stop below has gone through neither is left,
    // and the pill must be disabled.
    storeProfiles({});
    EXPECT_FALSE(toolbar->profileMenu()->isEnabled());
    EXPECT_TRUE(toolbar->goLivePill()->isEnabled()) << "a live stream can still be stopped";
    toolbar->goLivePill()->click();
    EXPECT_EQ(broadcast.stops, 1);
    EXPECT_EQ(toolbar->goLivePill()->look().title, "Go Live");
    EXPECT_FALSE(toolbar->goLivePill()->isEnabled());
}

TEST_F(ToolbarViewTest, TheListenPillFollowsAndSwitchesTheConfidenceSolo)
{
    // A solo left on by a run that crashed is undone when the settings are read.
    UserDefaults::standard().setString(AudioSettings::kConfidenceSoloSnapshotKey,
        QStringLiteral(R"({"previewVolume":0.5,"mainMuted":false,"inputMonitorEnabled":true,)"
                       R"("onAirMonitorEnabled":false,"onAirMonitorVolume":0.3})"));
    // This call builds the settings, which is when the snapshot stored above is read, so the two
    // steps cannot change places.
    auto toolbar = makeToolbar();
    ASSERT_FALSE(settings->confidenceSoloOn());
    EXPECT_EQ(toolbar->listenPill()->look().title, "Hear On-Air: Off");
    EXPECT_FALSE(toolbar->listenPill()->isEnabled()) << "no program mix to hear in place of the program yet";
    EXPECT_EQ(toolbar->listenPill()->toolTip(), "Hear On-Air is not ready yet.");

    // Settings alone, with both other arguments null, are enough to make the pill usable.
    broadcast.configure(nullptr, nullptr, settings.get());
    EXPECT_TRUE(toolbar->listenPill()->isEnabled()) << "the program mix can be monitored without a stream";
    EXPECT_EQ(toolbar->listenPill()->toolTip(), "Monitor the broadcast and recording mix.");

    // Switched on the settings and not by a click, so the pill must follow the shared state. The
    // clicks further down test the opposite direction.
    settings->setConfidenceSolo(true);
    EXPECT_EQ(toolbar->listenPill()->look().title, "Hear On-Air: On") << "a solo switched elsewhere";
    EXPECT_EQ(toolbar->listenPill()->look().symbol, "speaker.wave.3.fill");
    EXPECT_EQ(toolbar->listenPill()->toolTip(), "On-air monitor is active.");
    saveScreenshot(*toolbar, QStringLiteral("toolbar-hear-on-air"));

    toolbar->listenPill()->click();
    EXPECT_FALSE(settings->confidenceSoloOn());
    EXPECT_EQ(toolbar->listenPill()->look().title, "Hear On-Air: Off");
    toolbar->listenPill()->click();
    EXPECT_TRUE(settings->confidenceSoloOn());
}

TEST_F(ToolbarViewTest, TheRecordPillShowsTheRecordersStateAndStartsOrStopsIt)
{
    auto toolbar = makeToolbar();
    // One state of the recorder, with the duration in seconds, and the look and enabled state the
    // pill must take from it.
    struct Case {
        bool recording;
        bool finalizing;
        double duration;
        const char* symbol;
        const char* title;
        NamedColor colour;
        bool enabled;
    };
    // Recording decides the symbol and the time even while finalizing, but finalizing always
    // disables the pill: with both set it shows 00:12 in red and takes no click. 3599.9 must give
    // 59:59, so fractions are cut off and not rounded up, and the hour appears from 3600 on.
    const Case cases[] = {
        {false, false, 0, "record.circle", "Record", NamedColor::secondaryLabel, true},
        {true, false, 3599.9, "stop.circle.fill", "59:59", NamedColor::red, true},
        {true, false, 3600, "stop.circle.fill", "1:00:00", NamedColor::red, true},
        {true, true, 12, "stop.circle.fill", "00:12", NamedColor::red, false},
        {false, true, 12, "hourglass.circle", "Saving", NamedColor::orange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recording.setIsRecording(c.recording);
        recording.setIsFinalizing(c.finalizing);
        recording.setRecordingDuration(c.duration);
        const ToolbarPill::Look& look = toolbar->recordPill()->look();
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.contentColor, namedColor(c.colour));
        EXPECT_EQ(toolbar->recordPill()->isEnabled(), c.enabled);

        // The fake's counters run on from row to row, so each row is measured against the counts
        // just before its own click. In a disabled row both differences must be 0.
        const int starts = recording.starts;
        const int stops = recording.stops;
        toolbar->recordPill()->click();
        EXPECT_EQ(recording.stops - stops, c.recording && c.enabled ? 1 : 0);
        EXPECT_EQ(recording.starts - starts, !c.recording && c.enabled ? 1 : 0);
    }
}

// Recording, its clock growing past an hour, saving and the listen switch change the pills' texts,
// never where the pills are: a click aimed at one never lands on another.
TEST_F(ToolbarViewTest, ThePillsHoldStillWhileRecordingAndListening)
{
    auto toolbar = makeToolbar([] {});
    // Rectangles are taken in toolbar coordinates, so a shift of any container around a pill
    // counts as well. findChildren also returns hidden pills, and the lists are compared in order,
    // pill by pill.
    const auto places = [&] {
        QList<QRect> rects;
        for (ToolbarPill* pill : toolbar->findChildren<ToolbarPill*>()) {
            rects.append(QRect(pill->mapTo(toolbar.get(), QPoint()), pill->size()));
        }
        return rects;
    };
    for (const int width : {1280, 1366, 1600}) {
        // Puts back the idle state, including the solo that the previous width left on, before the
        // places to compare with are measured. They are measured afresh for each width because the
        // layout may differ.
        recording.setIsRecording(false);
        recording.setIsFinalizing(false);
        settings->setConfidenceSolo(false);
        toolbar->resize(width, ToolbarView::kHeight);
        processEvents();
        const QList<QRect> idle = places();
        struct Step {
            const char* name;
            std::function<void()> apply;
        };
        // The steps build on each other, so combined states are covered too: the solo goes on
        // while saving is still shown and stays on when saving ends. 3725 seconds is 1:02:05,
        // which needs the longer form with the hour.
        const Step steps[] = {
            {"recording", [&] { recording.setIsRecording(true); recording.setRecordingDuration(5); }},
            {"an hour in", [&] { recording.setRecordingDuration(3725); }},
            {"saving", [&] { recording.setIsRecording(false); recording.setIsFinalizing(true); }},
            {"hearing on-air", [&] { settings->setConfidenceSolo(true); }},
            {"saved", [&] { recording.setIsFinalizing(false); }},
        };
        for (const Step& step : steps) {
            step.apply();
            processEvents();
            EXPECT_EQ(places(), idle) << width << ": " << step.name;
        }
    }
}

TEST_F(ToolbarViewTest, TheRecordPillRunsTheRealRecorderFromStartToSavedFile)
{
    RecordingService recorder;
    // The locator finds no encoder, so the recorder has to do without MP3 export whatever is
    // installed on the machine.
    recorder.setLameLocator([] { return std::optional<QString>(); });
    recorder.setBroadcastService(&broadcast);
    auto toolbar = makeToolbar({}, &recorder);
    ToolbarPill* pill = toolbar->recordPill();

    // No folder is stored yet, so this click must start nothing, and the recorder's refusal has to
    // reach the operator through the tooltip.
    pill->click();
    EXPECT_EQ(recorder.statusText(), "Choose a recording folder in Settings first");
    EXPECT_EQ(pill->toolTip(), recorder.statusText()) << "the refusal is seen";
    EXPECT_EQ(pill->look().title, "Record");

    const QString folder = home.file("Shows");
    // The folder is stored as bookmark data, not as a plain path. The same recorder must pick it
    // up on the next click without being built again.
    UserDefaults::standard().setData(RecordingService::kFolderKey, *Bookmarks::create(QUrl::fromLocalFile(folder)));
    pill->click();
    ASSERT_TRUE(recorder.isRecording());
    clock.advance(5.0);
    EXPECT_EQ(pill->look().title, "00:05");

    pill->click();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(pill->look().title, "Saving");
    EXPECT_FALSE(pill->isEnabled());
    // The recorder waits for the mix up to its clock (at most a few seconds) before it saves.
    clock.advance(2.5);
    // Each turn waits for the export and then processes events, so that its result can reach the
    // recorder. The limit of 1000 turns lets a recorder that stays in finalizing fail the checks
    // below instead of looping for ever.
    for (int turn = 0; turn < 1000 && recorder.isFinalizing(); ++turn) {
        recorder.pendingExport().waitForFinished();
        processEvents();
    }
    EXPECT_EQ(pill->look().title, "Record");
    EXPECT_TRUE(pill->isEnabled());
    // Both endings are accepted, with a file saved or with no audio captured, because this test is
    // about the pill: either way it must be ready again and show the recorder's last message.
    EXPECT_TRUE(recorder.statusText().startsWith("MP3 export unavailable, saved Kestovane_")
        || recorder.statusText() == "Recording save failed: No audio was captured during recording")
        << recorder.statusText().toStdString();
    EXPECT_EQ(pill->toolTip(), recorder.statusText());
}

TEST_F(ToolbarViewTest, LevelBarsMoveWithinTheirPeaksWhileOnAirAndLieFlatOffAir)
{
    auto toolbar = makeToolbar();
    toolbar->onAirPill()->click();
    const QList<VUBar*>& bars = toolbar->levelBars();
    // The starting values lie outside the allowed range, 100 above the tallest peak of 16 and 0
    // below the floor of 3, so the first sample replaces both.
    QList<double> lowest(bars.size(), 100);
    QList<double> highest(bars.size(), 0);
    // 400 steps of 0.05 make 20 seconds on the test clock. Reading the bars at every step catches
    // heights in mid-movement, not only where they come to rest.
    for (int step = 0; step < 400; ++step) {
        clock.advance(0.05);
        for (int i = 0; i < bars.size(); ++i) {
            lowest[i] = std::min(lowest[i], bars[i]->displayedHeight());
            highest[i] = std::max(highest[i], bars[i]->displayedHeight());
        }
    }
    for (int i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        // The bars form three bands by index: 0 to 6 are green with a peak of 16, 7 to 9 yellow
        // with 12, and 10 and 11 red with 8. Bar 9, for example, must stay between 3 and 12 and
        // vary by more than 1.
        const NamedColor hue = i <= 6 ? NamedColor::green : i <= 9 ? NamedColor::yellow : NamedColor::red;
        EXPECT_EQ(bars[i]->color(), namedColor(hue, 0.85));
        EXPECT_GE(lowest[i], 3);
        EXPECT_LE(highest[i], i <= 6 ? 16 : i <= 9 ? 12 : 8);
        EXPECT_GT(highest[i] - lowest[i], 1) << "the bar moves";
    }

    toolbar->onAirPill()->click();
    for (VUBar* bar : bars) {
        // The resting state is 2 while the height shown is 3, so the two values have to be checked
        // separately.
        EXPECT_EQ(bar->heightState(), 2);
        EXPECT_EQ(bar->displayedHeight(), 3);
        EXPECT_EQ(bar->color(), namedColor(NamedColor::secondaryLabel, 0.2));
    }
    // The toolbar is only hidden, not destroyed, and the count covers the whole test clock, so the
    // tick behind the clock label must stop along with the bars.
    toolbar->hide();
    EXPECT_EQ(clock.pendingTimerCount(), 0) << "a hidden toolbar leaves no timer running";
}

TEST_F(ToolbarViewTest, TheToolbarTopsTheStudioScreenAndItsGearOpensTheSettings)
{
    auto app = makeApp();
    ContentView content(*app);
    content.resize(1400, 800);
    content.show();
    processEvents();
    ASSERT_NE(content.toolbar(), nullptr);
    EXPECT_EQ(content.toolbar()->geometry(), QRect(0, 0, content.width(), ToolbarView::kHeight));

    MainWindow window(*app);
    // The window is the link's parent and deletes it, so the test does not.
    auto* link = new KestovaneSettingsLink(&window);
    link->click();
    // topLevelWidgets also lists hidden windows, so only visible settings windows are counted. The
    // click must leave exactly one.
    auto settingsWindows = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            shown += qobject_cast<SettingsWindow*>(widget) && widget->isVisible() ? 1 : 0;
        }
        return shown;
    };
    EXPECT_EQ(settingsWindows(), 1);
}

} // namespace
} // namespace kestovane::test
