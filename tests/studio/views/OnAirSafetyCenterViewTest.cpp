// The safety banner: its pill, chips and dead-air row, the preflight popover, the hide button and
// how often it redraws, on a real engine and program mix rendering offline.

#include "SafetyBannerRig.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "studio/PreflightChecklist.h"
#include "studio/views/PreflightPopover.h"
#include "studio/views/SafetyBannerTexts.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestovane::test {
namespace {

// A streaming service whose two flags the test sets.
class StagedBroadcast final : public BroadcastService {
public:
    using BroadcastService::setIsConnecting;
    using BroadcastService::setIsStreaming;
    using BroadcastService::setLastErrorMessage;
    using BroadcastService::setOnAirMonitorPlaying;
};

class OnAirSafetyCenterViewTest : public SafetyBannerRig {
protected:
    OnAirSafetyCenterViewTest()
    {
        QDir().mkpath(home.file("Recordings"));
        UserDefaults::standard().setData(RecordingService::kFolderKey, *Bookmarks::create(QUrl::fromLocalFile(home.file("Recordings"))));
        banner.resize(1100, banner.sizeHint().height());
        banner.show();
        settle();
    }

    // Lets a waiting redraw run.
    void settle()
    {
        clock.advance(OnAirSafetyCenterView::kRefreshInterval + 0.01);
        processEvents();
    }
    QString chip(const QString& title) const { return banner.chipValue(title)->text(); }

    // A studio that passes every check: three reachable queued songs on air, the watch hearing them.
    void putTheStudioOnAir()
    {
        engine.setItems({toneSong("A", 30), toneSong("B", 30), toneSong("C", 30), toneSong("D", 30)});
        center->bind(service);
        engine.play();
        play(1.0);
        for (int wait = 0; wait < 200 && banner.statusTitle() != "OK"; ++wait) {
            QThread::msleep(5); // the file tests answer on a worker
            play(0.05);
        }
    }

    StagedBroadcast staged;
    OnAirSafetyCenterView banner{[this] {
        OnAirSafetyCenterView::Services services = bannerServices();
        return OnAirSafetyCenterView::Services{services.safetyCenter, services.playoutEngine, services.audioSettings,
            services.microphoneService, services.recordingService, staged, services.defaults, services.hotspots, services.previewer};
    }(), nullptr, clock};
};

TEST_F(OnAirSafetyCenterViewTest, ThePillShowsTheWorstLevelOfTheChecksOfNow)
{
    struct Case {
        const char* what;
        QList<OnAirSafetyLevel> levels;
        QString title;
        NamedColor color;
    };
    const Case cases[] = {
        {"no checks", {}, "OK", NamedColor::green},
        {"a warning", {OnAirSafetyLevel::ok, OnAirSafetyLevel::warning}, "Warning", NamedColor::orange},
        {"warning and action needed", {OnAirSafetyLevel::warning, OnAirSafetyLevel::actionNeeded, OnAirSafetyLevel::ok}, "Action Needed",
            NamedColor::red},
    };
    for (const Case& c : cases) {
        QList<OnAirSafetyCheck> checks;
        for (OnAirSafetyLevel level : c.levels) {
            checks.append({QUuid::createUuid(), "Check", "Detail", level});
        }
        const OnAirSafetyLevel worst = PreflightChecklist::worstLevel(checks);
        EXPECT_EQ(SafetyBannerTexts::levelTitle(worst), c.title) << c.what;
        EXPECT_EQ(SafetyBannerTexts::levelColor(worst), namedColor(c.color)) << c.what;
    }

    // An unbound watch cannot vouch for the program: action needed, in red.
    EXPECT_EQ(banner.statusTitle(), "Action Needed");
    EXPECT_EQ(banner.statusColor(), namedColor(NamedColor::red));
    putTheStudioOnAir();
    EXPECT_EQ(banner.statusTitle(), "OK");
    EXPECT_EQ(banner.statusColor(), namedColor(NamedColor::green));
    saveScreenshot(banner, "safety-banner-ok");

    // The pill follows now, and so does a popover left open (the time of its run stays); once
    // closed, the stored list is the last one it showed.
    banner.runPreflight();
    const QList<OnAirSafetyCheck> lastRun = center->preflightChecks();
    const std::optional<QDateTime> runAt = center->lastPreflightRunAt();
    ASSERT_EQ(lastRun.size(), 11);
    settle();
    EXPECT_EQ(center->preflightChecks().first().id, lastRun.first().id) << "an unchanged studio keeps the list";
    settings.setMainMuted(true);
    settle();
    EXPECT_EQ(banner.statusTitle(), "Action Needed");
    EXPECT_EQ(center->preflightChecks().first().detail, "Main output is muted.");
    EXPECT_EQ(PreflightChecklist::worstLevel(center->preflightChecks()), OnAirSafetyLevel::actionNeeded);
    EXPECT_EQ(center->lastPreflightRunAt(), runAt);
    settings.setMainMuted(false);
    settle();
    EXPECT_EQ(center->preflightChecks().first().detail, "Main output is available.") << "the popover follows the studio back";
    banner.preflightPopover()->close();
    settings.setMainMuted(true);
    settle();
    EXPECT_EQ(center->preflightChecks().first().detail, "Main output is available.");
}

// Hear On-Air mutes the local program and the preview on purpose: a station heard on the on-air
// monitor is ready for air; one whose monitor does not play is not.
TEST_F(OnAirSafetyCenterViewTest, HearOnAirHeardOnTheMonitorIsNotActionNeeded)
{
    putTheStudioOnAir();
    ASSERT_EQ(banner.statusTitle(), "OK");
    settings.setConfidenceSolo(true);
    staged.setOnAirMonitorPlaying(true);
    settle();
    ASSERT_TRUE(settings.mainMuted());
    EXPECT_EQ(banner.statusTitle(), "OK");
    banner.runPreflight();
    EXPECT_EQ(center->preflightChecks()[0].detail, "The on-air monitor plays the program (Hear On-Air).");
    EXPECT_EQ(center->preflightChecks()[1].level, OnAirSafetyLevel::ok);

    staged.setOnAirMonitorPlaying(false);
    settle();
    EXPECT_EQ(banner.statusTitle(), "Action Needed");
    EXPECT_EQ(center->preflightChecks()[0].detail, "Hear On-Air is on but the on-air monitor is not playing.");
    banner.preflightPopover()->close();
    settings.setConfidenceSolo(false);
}

TEST_F(OnAirSafetyCenterViewTest, ChipsShowTheServicesValues)
{
    EXPECT_EQ(chip("Program"), "No feed") << "an unbound watch hears nothing";
    center->bind(service);
    for (const auto& [level, text] : std::vector<std::pair<float, QString>>{{0.0f, "0%"}, {1.0f, "100%"}, {0.426f, "43%"}}) {
        center->handleProgramLevel(level);
        settle();
        EXPECT_EQ(chip("Program"), text) << level;
    }
    clock.advance(OnAirSafetyCenter::kStaleFeedSeconds + OnAirSafetyCenter::kStaleCheckInterval);
    settle();
    EXPECT_EQ(chip("Program"), "No feed") << "no blocks for a second";

    engine.setItems({toneSong("A", 30), toneSong("B", 30)});
    settle();
    EXPECT_EQ(chip("Queue"), "2");

    struct Broadcast {
        bool streaming;
        bool connecting;
        QString text;
    };
    for (const Broadcast& b : {Broadcast{false, false, "Off"}, Broadcast{false, true, "Connecting"}, Broadcast{true, true, "Live"},
             Broadcast{true, false, "Live"}}) {
        staged.setIsStreaming(b.streaming);
        staged.setIsConnecting(b.connecting);
        settle();
        EXPECT_EQ(chip("Broadcast"), b.text) << b.streaming << b.connecting;
    }
    // While the stream is down and waits to reconnect, or a Go Live was refused, the chip says so
    // short and the notice under the chips whole, with where to mend it.
    struct Down {
        QString status;
        std::optional<QString> error;
        QString text;
        QString notice;
    };
    staged.setIsStreaming(false);
    staged.setIsConnecting(false);
    EXPECT_FALSE(banner.notice()->isVisibleTo(&banner)) << "nothing to tell";
    for (const Down& d : {Down{BroadcastService::kReconnectingStatus, QStringLiteral("Wrong password"), "Reconnecting",
                              "Streaming: Disconnected. Reconnecting in 3s... (Wrong password). Go to Settings > Broadcasting."},
             Down{BroadcastService::kPasswordRequiredStatus, std::nullopt, "Not live",
                 "Streaming: Password is required. Go to Settings > Broadcasting."},
             Down{QStringLiteral("Not connected: this server is switched off. Turn on \"Enabled\" to stream to it."), std::nullopt, "Not live",
                 "Streaming: Not connected: this server is switched off. Turn on \"Enabled\" to stream to it. Go to Settings > Broadcasting."},
             Down{BroadcastService::kNotConnectedStatus, QStringLiteral("Wrong password"), "Off", ""}}) {
        staged.setLastErrorMessage(d.error);
        staged.setStatusText(d.status);
        settle();
        EXPECT_EQ(chip("Broadcast"), d.text);
        EXPECT_EQ(banner.notice()->text(), d.notice);
        EXPECT_EQ(banner.notice()->isVisibleTo(&banner), !d.notice.isEmpty()) << d.text.toStdString();
    }
    EXPECT_EQ(chip("Recording"), "Off");
    // A recording that cannot start (or fails, or was cut short) says so in the chip, and whole below.
    recording.startRecording();
    settle();
    ASSERT_TRUE(recording.statusNeedsAttention()) << recording.statusText().toStdString();
    EXPECT_EQ(chip("Recording"), "Problem");
    EXPECT_EQ(banner.notice()->text(), "Recording: " + recording.statusText() + ". Go to Settings > Libraries.");
    EXPECT_EQ(banner.chipValue("Recording")->toolTip(), recording.statusText()) << "nothing lost, nothing more said";
    // The recorder's own texts already name it; a mix that sends nothing is mended on the Audio
    // page, the folder and the disk on the Libraries page.
    struct Notice {
        QString problem;
        QString notice;
    };
    for (const Notice& n : {Notice{RecordingService::kNoAudioStatus, "Recording: no audio from the program mix. Go to Settings > Audio."},
             Notice{"Recording: write failed: The disk is full", "Recording: write failed: The disk is full. Go to Settings > Libraries."},
             Notice{RecordingService::kNoFolderStatus, "Recording: Choose a recording folder in Settings first. Go to Settings > Libraries."},
             Notice{"", ""}}) {
        EXPECT_EQ(SafetyBannerTexts::recordingNotice(n.problem), n.notice);
    }
    // What the program lost on its way to the recorder or the stream is said under the status.
    struct Tip {
        QString status;
        QString lost;
        QString tip;
    };
    for (const Tip& t : {Tip{"Recording to Shows", "", "Recording to Shows"},
             Tip{"Recording to Shows", "0.56 s of the program lost before the recorder",
                 "Recording to Shows\n0.56 s of the program lost before the recorder"},
             Tip{"", "0.10 s of the program lost before the stream", "0.10 s of the program lost before the stream"},
             Tip{"Recording to Shows", BroadcastService::holeText(0.82, "the recording"),
                 "Recording to Shows\n0.82 s of silence in the recording where the program played (it reached the mix late)"}}) {
        EXPECT_EQ(SafetyBannerTexts::chipToolTip(t.status, t.lost), t.tip);
    }
    EXPECT_EQ(recording.lostAudioText(), QString());
    EXPECT_EQ(staged.streamLostAudioText(), QString());
    EXPECT_EQ(chip("Mic"), microphone.statusText());

    // An open microphone's state reads whole; a longer service text is cut at its tail within the
    // chip, whole in its tooltip, and the chip keeps its width whatever it says.
    ElidedLabel* mic = banner.chipValue("Mic");
    const int micWidth = mic->width();
    mic->setText(QStringLiteral("Mic live, program ducked"));
    settle();
    EXPECT_EQ(mic->shownText(), "Mic live, program ducked");
    mic->setText(QStringLiteral("Microphone input device disconnected while the studio was on air"));
    settle();
    EXPECT_EQ(mic->width(), micWidth);
    EXPECT_EQ(mic->toolTip(), mic->text());
    EXPECT_TRUE(mic->shownText().endsWith(QChar(0x2026))) << mic->shownText().toStdString();
    EXPECT_TRUE(mic->shownText().startsWith("Microphone"));
}

TEST_F(OnAirSafetyCenterViewTest, TheDeadAirRowCountsAndOffersAdvanceWithAutoAdvance)
{
    engine.setItems({toneSong("A", 60), toneSong("B", 60), toneSong("C", 60)});
    center->bind(service);
    center->setSilenceThresholdSeconds(5);
    engine.play();
    play(0.5);
    EXPECT_FALSE(banner.deadAirRow()->isVisible());
    // Whatever the row shows, the banner keeps its height and its buttons their places.
    const int height = banner.height();
    const auto preflightPlace = [&] { return banner.preflightButton()->mapTo(&banner, QPoint()); };
    const QPoint preflight = preflightPlace();

    // Silence straight into the watch, the seconds it has lasted.
    const double start = clock.monotonicSeconds();
    struct Case {
        double at;
        bool row;
        QString text;
    };
    for (const Case& c : {Case{0.0, false, ""}, Case{0.4, false, ""}, Case{5.0, true, "Dead air: 5s"}, Case{7.6, true, "Dead air: 8s"}}) {
        clock.advance(start + c.at - clock.monotonicSeconds());
        center->handleProgramLevel(0.0f);
        settle();
        EXPECT_EQ(banner.deadAirRow()->isVisible(), c.row) << c.at;
        if (c.row) {
            EXPECT_EQ(banner.deadAirLabel()->text(), c.text);
        }
        EXPECT_EQ(banner.height(), height) << c.at;
        EXPECT_EQ(preflightPlace(), preflight) << c.at;
    }
    EXPECT_EQ(SafetyBannerTexts::deadAirText(0.4), "Dead air: 0s");
    EXPECT_EQ(SafetyBannerTexts::deadAirText(2.5), "Dead air: 3s");
    EXPECT_FALSE(banner.advanceButton()->isVisible()) << "auto-advance is off";
    EXPECT_EQ(engine.currentIndex(), 0);

    center->setAutoAdvanceEnabled(true);
    settle();
    ASSERT_TRUE(banner.advanceButton()->isVisible());
    EXPECT_EQ(banner.height(), height);
    EXPECT_EQ(preflightPlace(), preflight);
    saveScreenshot(banner, "safety-banner-dead-air");
    banner.advanceButton()->click();
    play(1.0);
    EXPECT_EQ(engine.currentIndex(), 1) << "one press, one skip";
}

TEST_F(OnAirSafetyCenterViewTest, PreflightStoresTheListAndTheControlsWriteTheirKeys)
{
    EXPECT_FALSE(banner.isShowingPreflight());
    EXPECT_FALSE(center->lastPreflightRunAt());
    banner.preflightButton()->click();
    EXPECT_TRUE(banner.isShowingPreflight());
    EXPECT_EQ(center->lastPreflightRunAt(), clock.now());
    PreflightPopover* popover = banner.preflightPopover();
    ASSERT_TRUE(popover->isVisible());
    const QList<QWidget*> rows = popover->checkRows();
    ASSERT_EQ(rows.size(), 11);
    const QList<QLabel*> firstTexts = rows.first()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : firstTexts) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("Program Output")) << texts.join('|').toStdString();
    EXPECT_EQ(popover->silenceChoice("10s")->isChecked(), true) << "the default threshold";
    saveScreenshot(*popover, "safety-preflight-popover");
    EXPECT_EQ(layoutGeometryFaults(*popover).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    popover->silenceChoice("15s")->click();
    EXPECT_EQ(center->silenceThresholdSeconds(), 15.0);
    EXPECT_EQ(defaults.exactNumber("onAirSafetySilenceThresholdSeconds"), 15.0);
    popover->silenceChoice("5s")->click();
    EXPECT_EQ(center->silenceThresholdSeconds(), 5.0);
    EXPECT_TRUE(popover->autoAdvanceBox()->toolTip().contains(QStringLiteral("sound server stalling")))
        << "the operator learns that a stall counts as silence";
    popover->autoAdvanceBox()->click();
    EXPECT_TRUE(center->autoAdvanceEnabled());
    EXPECT_EQ(defaults.exactBool("onAirSafetyAutoAdvanceEnabled"), true);
    popover->autoAdvanceBox()->click();
    EXPECT_EQ(defaults.exactBool("onAirSafetyAutoAdvanceEnabled"), false);

    // A click outside closes the popup; the list stays in the centre.
    popover->close();
    EXPECT_FALSE(banner.isShowingPreflight());
    EXPECT_EQ(center->preflightChecks().size(), 11);
}

TEST_F(OnAirSafetyCenterViewTest, TheHideButtonWritesTheKey)
{
    EXPECT_EQ(banner.hideButton()->toolTip(), "Hide safety center");
    EXPECT_EQ(banner.hideButton()->accessibleName(), "Hide safety center");
    banner.runPreflight();
    banner.hideButton()->click();
    EXPECT_TRUE(defaults.boolForKey(OnAirSafetyCenterView::kHiddenKey));
    banner.hide();
    EXPECT_FALSE(banner.isShowingPreflight()) << "the open list goes with the banner";
}

TEST_F(OnAirSafetyCenterViewTest, LevelChangesRedrawAtMostTenTimesASecond)
{
    center->bind(service);
    const int before = banner.refreshCount();
    float last = 0;
    for (int block = 1; block <= 22; ++block) {
        clock.advance(1.0 / 22.0);
        last = 0.01f * float(block);
        center->handleProgramLevel(last);
        processEvents();
    }
    const int redraws = banner.refreshCount() - before;
    EXPECT_LE(redraws, 10);
    EXPECT_GE(redraws, 8);
    settle();
    EXPECT_EQ(chip("Program"), SafetyBannerTexts::programChipValue(last, false)) << "the last level is shown";
}

} // namespace
} // namespace kestovane::test
