// The Broadcasting page against real peers: a real Icecast on 127.0.0.1 (the password in the
// private test keyring's store), and the on-air monitor on a private pulseaudio daemon.

#include "../../streaming/OnAirMonitorRig.h"
#include "../../streaming/StreamingServiceFixture.h"
#include "KeyringSession.h"
#include "MonitorListener.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ElidedLabel.h"
#include "playout/PlayoutEngine.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/BroadcastConnectionCard.h"
#include "settings/views/BroadcastLiveStatusCard.h"
#include "settings/views/BroadcastStreamCard.h"
#include "settings/views/BroadcastingPage.h"
#include "settings/views/VolumeSliderRow.h"
#include "streaming/LameManager.h"
#include "streaming/StreamMetadataUpdater.h"
#include "streaming/StreamPasswordStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace kestovane::test {
namespace {

// Fills in the page as an operator would, with the address, port and password of the running
// Icecast, so that each test begins one click away from going live. The typed values pass through
// the profile store and the keyring to the real service, and the tests check both what the page
// shows and what the server reports. The base fixture supplies the server and the service, and the
// page is built over that same service.
class BroadcastingPageIcecastTest : public IcecastStreamingTest {
protected:
    void SetUp() override
    {
        IcecastStreamingTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before the server is used.
        if (IsSkipped()) {
            return;
        }
        if (!KeyringSession::shared()) {
            GTEST_SKIP() << KeyringSession::failure().toStdString();
        }
        // The shared pointer refers to a member of this fixture, set before the profiles are
        // loaded and a password is typed.
        StreamPasswordStore::setShared(&passwords);
        profiles.loadBroadcastConfigs();
        BroadcastConnectionCard& connection = *page.connectionCard();
        QTest::keyClicks(connection.hostField(), QStringLiteral("127.0.0.1"));
        // The port field starts with a default, and typed digits would be added to it.
        connection.portField()->clear();
        QTest::keyClicks(connection.portField(), QString::number(icecast.port()));
        QTest::keyClicks(connection.passwordField(), icecast.sourcePassword());
        // A click toggles the box; it turns Enabled on because a new profile starts with it off.
        page.enabledCheckBox()->click();
    }
    void TearDown() override
    {
        // Cleared while the member still exists. TearDown also runs after a skipped SetUp, where
        // clearing it changes nothing.
        StreamPasswordStore::setShared(nullptr);
        IcecastStreamingTest::TearDown();
    }
    BroadcastServerConfig selected() const { return *profiles.selectedBroadcastConfig(); }
    BroadcastLiveStatusCard& live() const { return *page.liveStatusCard(); }

    // Start, live, and a listener decodes the program.
    void goLiveAndListen(const QString& format)
    {
        // Lives until the function returns, so the service has a tone to send both while it
        // connects and while the listener is on.
        ToneFeeder tone(service);
        live().startButton()->click();
        ASSERT_TRUE(waitForStatus(liveStatus())) << service.statusText().toStdString();
        EXPECT_EQ(live().statusLine()->text(), liveStatus());
        EXPECT_TRUE(live().stopButton()->isVisibleTo(&page));
        // The condition is never true, so this simply waits out its limit and gives the stream
        // time to run before the listener joins.
        waitUntil([] { return false; }, 1.0);
        const DecodedStream decoded = decodeStream(icecast.get(QStringLiteral("/live"), 2.0), format, home.path());
        EXPECT_TRUE(decoded.ok) << decoded.error.toStdString();
        // Just a lower bound, as the decoded length depends on where in the stream the listener
        // joins and leaves.
        EXPECT_GT(decoded.seconds(), 0.5);
    }

    UserDefaults& defaults = UserDefaults::standard();
    AudioSettings audio{defaults, &clock};
    StreamPasswordStore passwords{defaults};
    LameManager lame; // the system's encoder, if installed
    BroadcastProfileStore profiles{defaults, clock, &passwords};
    BroadcastingPage page{profiles, BroadcastingPage::Services{service, lame, audio}};
};

TEST_F(BroadcastingPageIcecastTest, StartGoesLiveMetadataTitlesTheMountDisconnectEnds)
{
    goLiveAndListen(QStringLiteral("aac"));

    live().metadataButton()->click();
    // The title travels to the server and is read back from there, so it is polled; on failure the
    // updater's last status is printed.
    EXPECT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QStringLiteral("Kestovane test"); }))
        << service.metadata().lastMetadataStatus().value_or("none").toStdString();

    live().disconnectButton()->click();
    EXPECT_FALSE(service.isStreaming());
    EXPECT_FALSE(selected().enabled);
    EXPECT_TRUE(live().startButton()->isVisibleTo(&page));
    // The page changes at once, but the server drops the mount in its own time. No value means
    // that there is no mount, which differs from a mount with an empty title.
    EXPECT_TRUE(waitUntil([&] { return !icecast.mountTitle("/live").has_value(); })) << "the mount is gone";
}

TEST_F(BroadcastingPageIcecastTest, MP3GoesLiveWithTheSystemsEncoder)
{
    lame.refreshAvailability(true);
    // This looks for a real encoder on the system, so it gets a longer limit, and a machine
    // without one skips the test instead of failing it.
    ASSERT_TRUE(waitUntil([&] { return !lame.isRefreshing(); }, 15.0));
    if (!lame.isLameAvailable()) {
        GTEST_SKIP() << "no lame installed";
    }
    QComboBox* format = page.streamCard()->formatPicker();
    format->activated(format->findText("MP3"));
    EXPECT_EQ(page.lameInstallerSheet(), nullptr);
    goLiveAndListen(QStringLiteral("mp3"));
}

TEST_F(BroadcastingPageIcecastTest, AWrongPasswordShowsTheServersAnswerInTheRedLine)
{
    page.show();
    // Reconnecting is on in a new profile. Turned off, the refused login ends in the disconnected
    // status waited for below instead of a further try.
    page.streamCard()->reconnectCheckBox()->click();
    page.connectionCard()->passwordField()->clear();
    QTest::keyClicks(page.connectionCard()->passwordField(), QStringLiteral("wrong"));
    live().startButton()->click();
    ASSERT_TRUE(waitForStatus(BroadcastService::kDisconnectedStatus)) << service.statusText().toStdString();
    EXPECT_TRUE(live().errorRow()->isVisible());
    EXPECT_EQ(live().errorLine()->text(), "Wrong password");
    // The comparison minds case: "Wrong password" does not contain "wrong", so this would catch
    // the typed password appearing in the message.
    EXPECT_FALSE(live().errorLine()->text().contains("wrong"));
}

// A password changed while the stream retries with its own copy of the profile is used from the
// next Start, and the line under the field says so until then.
TEST_F(BroadcastingPageIcecastTest, APasswordChangedWhileRetryingSaysItIsUsedFromTheNextStart)
{
    page.show();
    // Looked at before clicking, since the test needs retries and a click on a ticked box would
    // turn them off.
    if (!page.streamCard()->reconnectCheckBox()->isChecked()) {
        page.streamCard()->reconnectCheckBox()->click();
    }
    BroadcastConnectionCard& connection = *page.connectionCard();
    connection.passwordField()->clear();
    QTest::keyClicks(connection.passwordField(), QStringLiteral("wrong"));
    live().startButton()->click();
    // From here the service holds its own copy of the profile and waits for the next try, which is
    // the state the note under the field is about.
    ASSERT_TRUE(waitUntil([&] { return service.hasPendingReconnect(); })) << service.statusText().toStdString();
    EXPECT_FALSE(connection.passwordStatus()->text().contains(BroadcastConnectionCard::kPasswordFromNextStartText));
    const QPoint start = live().startButton()->mapTo(&page, QPoint());

    // Added to the text already there, giving "wrong-fixed". What matters is that it differs from
    // the password the retry holds.
    QTest::keyClicks(connection.passwordField(), QStringLiteral("-fixed"));
    EXPECT_EQ(live().startButton()->mapTo(&page, QPoint()), start) << "the line under the field moves no button";
    EXPECT_TRUE(connection.passwordStatus()->isVisibleTo(&page));
    EXPECT_TRUE(connection.passwordStatus()->text().contains(BroadcastConnectionCard::kPasswordFromNextStartText))
        << connection.passwordStatus()->text().toStdString();

    // Stopping ends the retry and with it the older copy, so the note goes away without a new
    // Start.
    service.stopStreaming();
    EXPECT_FALSE(connection.passwordStatus()->text().contains(BroadcastConnectionCard::kPasswordFromNextStartText));
}

// Runs the page against a private sound daemon with a single output, chosen as the main device.
// The rig owns the settings and the service, and the page is built over those same objects, so a
// change to the checkbox or slider reaches the service that plays the sound.
class BroadcastingPageMonitorTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override { return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}}; }
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        rig.start(daemon.address());
        settings.setMainDeviceUID(QStringLiteral("main_sink"));
        profiles.loadBroadcastConfigs();
    }

    OnAirMonitorRig rig{home};
    // These two are references into the rig, which therefore has to be declared above them.
    AudioSettings& settings = rig.settings;
    BroadcastService& service = rig.service;
    LameManager lame{[] { return QStringList(); }};
    BroadcastProfileStore profiles{rig.defaults, clock, nullptr};
    BroadcastingPage page{profiles, BroadcastingPage::Services{service, lame, settings}};
};

TEST_F(BroadcastingPageMonitorTest, MonitorOnPlaysTheMixOnTheMainDeviceAtTheSlidersLevel)
{
    // Listens on the main output before the monitor is switched on, so the sound is caught from
    // its beginning.
    MonitorListener mainMonitor(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(mainMonitor.started());
    ToneFeeder tone(service);
    BroadcastLiveStatusCard& card = *page.liveStatusCard();
    // Set before the monitor is on, so the level has to be picked up at the start: 40 on the
    // slider becomes 0.4 in the service.
    card.monitorVolume()->slider().setValue(40);
    card.monitorCheckBox()->click();
    ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying(); })) << service.statusText().toStdString();
    EXPECT_EQ(service.activeOutputDeviceUID(), QStringLiteral("main_sink"));
    EXPECT_FLOAT_EQ(service.monitorVolume(), 0.4f);
    // 48000 / 4 = 12000 frames, a quarter of a second at 48 kHz, so a stray click is not taken for
    // the program.
    EXPECT_TRUE(waitUntil([&] { return mainMonitor.soundFrames() >= 48000 / 4; }, 8.0)) << "the main device heard nothing";
    // Moved while the monitor plays, and the new level is expected at once, without switching it
    // off and on.
    card.monitorVolume()->slider().setValue(75);
    EXPECT_FLOAT_EQ(service.monitorVolume(), 0.75f);

    card.monitorCheckBox()->click();
    // Playing reads false straight after the click, while the volume takes longer to reach zero,
    // so the second check has to wait.
    EXPECT_FALSE(service.isOnAirMonitorPlaying());
    EXPECT_TRUE(waitUntil([&] { return service.monitorVolume() == 0.0f; })) << "the monitor fades out after the hand-back";
}

} // namespace
} // namespace kestovane::test
