// The Broadcasting page's connection, stream and live-status cards and the MP3 encoder installer
// sheet, over a streaming service that hands over what it is asked and the page's LameManager
// searching test scripts.

#include "../ToolbarFakes.h"
#include "EventLoopWait.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ElidedLabel.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/BroadcastingPageActions.h"
#include "settings/views/BroadcastConnectionCard.h"
#include "settings/views/BroadcastLiveStatusCard.h"
#include "settings/views/BroadcastStreamCard.h"
#include "settings/views/BroadcastingPage.h"
#include "settings/views/VolumeSliderRow.h"
#include "settings/views/LameInstallerSheet.h"
#include "streaming/LameManager.h"
#include "streaming/StreamMetadataUpdater.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace kestovane::test {
namespace {

// Hands over what it is asked to start and connects nowhere; the test sets the state.
class CardsHandOverBroadcastService : public FakeBroadcastService {
public:
    // The configuration is kept as it was handed over, so a test can compare it with the profile
    // it came from.
    void startStreaming(const BroadcastStreamConfig& config) override { started.append(config); }
    using BroadcastService::setLastErrorMessage;
};

// Each test works the page's own controls and reads the outcome from the profile store, the stored
// defaults or the fake service. The page, the store, the encoder search and the service share the
// members below, so a change made through one can be checked through another. SetUp loads the
// profiles, and detect() puts the encoder search into a known state before a test depends on it.
class BroadcastingCardsTest : public KestovaneTest {
protected:
    void SetUp() override
    {
        // The script stands in for the encoder: it exits with 0 at once, and the execute
        // permission set below lets it be run as a program.
        lameScript = home.file(QStringLiteral("bin/lame"));
        QDir().mkpath(home.file(QStringLiteral("bin")));
        QFile file(lameScript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The page was built with the fixture, before any profile was loaded. A page over an
        // unloaded store has no cards, so the cards the tests use exist from this call on.
        profiles.loadBroadcastConfigs();
        page.resize(900, 760);
    }

    // A finished detection that found the encoder or not; its 15 s rest is over at once.
    void detect(bool found)
    {
        // Set before the refresh, because the search function reads the flag when the detection
        // runs.
        encoderInstalled = found;
        lame.refreshAvailability(true);
        ASSERT_TRUE(processEventsUntil([&] { return !lame.isRefreshing(); }));
        // One second past the interval, so a later unforced refresh is free to start. Without this
        // step a test could not tell a refresh that was not asked for from one held back by the
        // rest period.
        clock.advance(LameManager::kRefreshIntervalSeconds + 1);
    }
    // Read from the store on each call, so an expectation sees the latest edit. A profile has to
    // be selected, since the result is dereferenced.
    BroadcastServerConfig selected() const { return *profiles.selectedBroadcastConfig(); }
    // The member pointer picks the text field, and the write goes to the store directly, without
    // passing through the page's fields.
    void set(QString BroadcastServerConfig::*member, const QString& text) { profiles.setField(selected().id, member, text); }

    UserDefaults& defaults = UserDefaults::standard();
    AudioSettings audio{defaults, &clock};
    CardsHandOverBroadcastService service;
    QString lameScript;
    bool encoderInstalled = false;
    // The search reads the flag and the path each time it is called, so a test can install or
    // remove the encoder between two detections.
    LameManager lame{[this] { return encoderInstalled ? QStringList{lameScript} : QStringList(); }};
    BroadcastProfileStore profiles{defaults, clock, nullptr};
    // Declared last because it is built from the store, the service, the encoder search and the
    // audio settings above; it is also destroyed before them.
    BroadcastingPage page{profiles, BroadcastingPage::Services{service, lame, audio}};
};

TEST_F(BroadcastingCardsTest, StartStreamsOnlyAnEnabledProfileAndHandsItOver)
{
    // A refused Start still calls stop on the service once, which the count below records, and
    // leaves the reason as the status text.
    page.liveStatusCard()->startButton()->click();
    EXPECT_TRUE(service.started.isEmpty()) << "Enabled is off";
    EXPECT_EQ(service.stops, 1);
    EXPECT_EQ(service.statusText(), "Not connected: this server is switched off. Turn on \"Enabled\" to stream to it.")
        << "the status line says why nothing started";
    // As wide as the page is in the settings window at its least width, the sentence reads whole.
    page.resize(640, 760);
    page.show();
    processEvents();
    // Line breaks in the shown text are turned back into spaces, so wrapping is accepted while a
    // sentence cut short would differ from the status text.
    EXPECT_EQ(page.liveStatusCard()->statusLine()->shownText().replace(u'\n', u' '), service.statusText());

    page.enabledCheckBox()->click();
    // The spaces around the address are typed on purpose: the configuration below has to carry it
    // without them.
    QTest::keyClicks(page.connectionCard()->hostField(), QStringLiteral(" 127.0.0.1 "));
    QTest::keyClicks(page.connectionCard()->portField(), QStringLiteral("x"));
    page.liveStatusCard()->startButton()->click();
    // Asserted rather than expected, because first() needs an element.
    ASSERT_EQ(service.started.size(), 1);
    const BroadcastStreamConfig& config = service.started.first();
    EXPECT_EQ(config, selected().streamConfig());
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 8000) << "\"8000x\" is no number";
    EXPECT_EQ(config.username, "source");
    EXPECT_EQ(config.streamName, "Kestovane Live");
    EXPECT_TRUE(selected().enabled) << "Start never changes Enabled";
}

TEST_F(BroadcastingCardsTest, MP3WithoutAnEncoderStartsNothingAndOpensTheInstaller)
{
    // Leaves no detection running and the rest period over, so the refresh seen further down comes
    // from the Start click.
    detect(false);
    set(&BroadcastServerConfig::formatRaw, QStringLiteral("MP3"));
    profiles.setField(selected().id, &BroadcastServerConfig::enabled, true);
    page.liveStatusCard()->startButton()->click();
    EXPECT_TRUE(service.started.isEmpty());
    EXPECT_EQ(service.statusText(), "MP3 streaming requires LAME. Install it from Settings and try again.");
    ASSERT_NE(page.lameInstallerSheet(), nullptr);
    EXPECT_TRUE(lame.isRefreshing()) << "one refresh, not forced";
    page.liveStatusCard()->metadataButton()->click();
    EXPECT_FALSE(service.metadata().lastMetadataValue().has_value()) << "Metadata sends nothing either";
}

TEST_F(BroadcastingCardsTest, DisconnectUnticksEnabledStopLeavesIt)
{
    profiles.setField(selected().id, &BroadcastServerConfig::enabled, true);
    service.setIsStreaming(true);
    page.liveStatusCard()->stopButton()->click();
    EXPECT_TRUE(selected().enabled);
    EXPECT_EQ(service.stops, 1);

    // Set again so that Disconnect, like Stop before it, acts on a service that reports a live
    // stream.
    service.setIsStreaming(true);
    page.liveStatusCard()->disconnectButton()->click();
    EXPECT_FALSE(selected().enabled);
    EXPECT_FALSE(page.enabledCheckBox()->isChecked());
    // Decodes the stored list itself, so the change is shown to have reached the defaults and not
    // just the store's copy in memory.
    EXPECT_FALSE(BroadcastServerConfig::decodeList(*defaults.stringForKey(BroadcastProfileStore::kConfigsKey))->first().enabled)
        << "stored";
    EXPECT_EQ(service.stops, 2);
}

TEST_F(BroadcastingCardsTest, MetadataIsSentWhileNotLive)
{
    set(&BroadcastServerConfig::host, QStringLiteral("127.0.0.1"));
    set(&BroadcastServerConfig::port, QStringLiteral("1"));
    // The profile has Enabled off and no stream is running, yet the title is handed on. It is
    // checked straight after the click, so it is recorded without waiting for an answer from the
    // server.
    page.liveStatusCard()->metadataButton()->click();
    EXPECT_EQ(service.metadata().lastMetadataValue(), "Kestovane test");
}

TEST_F(BroadcastingCardsTest, StartAndStopSwapAndTheErrorLineShowsOnlyWithText)
{
    page.show();
    BroadcastLiveStatusCard& card = *page.liveStatusCard();
    struct Case {
        bool streaming;
        bool connecting;
        bool stopShown;
    };
    // Idle, connecting and live in turn: Stop shows as soon as a connection is being made, so an
    // attempt can be broken off before it succeeds.
    for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
        service.setIsStreaming(c.streaming);
        service.setIsConnecting(c.connecting);
        EXPECT_EQ(card.stopButton()->isVisible(), c.stopShown);
        EXPECT_EQ(card.startButton()->isVisible(), !c.stopShown);
    }
    // An empty message counts as no error and hides the whole row.
    service.setLastErrorMessage(QString());
    EXPECT_FALSE(card.errorRow()->isVisible());
    // A server's answer may hold markup. The line has to show the tags as characters, which is why
    // its format is checked to be plain text and not left to Qt's automatic detection.
    const QString serverText = QStringLiteral("<b>HTTP/1.0 401 Authentication Required</b>");
    service.setLastErrorMessage(serverText);
    EXPECT_TRUE(card.errorRow()->isVisible());
    EXPECT_EQ(card.errorLine()->text(), serverText);
    EXPECT_EQ(card.errorLine()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(card.errorLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(BroadcastingCardsTest, WithoutAProfileTheCardsAreAbsent)
{
    // This store is not loaded, so it has no profile to show. The cards are then null pointers and
    // not hidden widgets, and callers have to check for that.
    BroadcastProfileStore empty(defaults, clock, nullptr);
    BroadcastingPage bare(empty, BroadcastingPage::Services{service, lame, audio});
    EXPECT_EQ(bare.connectionCard(), nullptr);
    EXPECT_EQ(bare.streamCard(), nullptr);
    EXPECT_EQ(bare.liveStatusCard(), nullptr);
    EXPECT_NE(page.connectionCard(), nullptr);
}

TEST_F(BroadcastingCardsTest, TheFormatPickerOpensTheInstallerOnlyForMP3WithoutAnEncoder)
{
    QComboBox* format = page.streamCard()->formatPicker();
    detect(true);
    // Emitting activated() runs what a user's choice would run, without opening the list. The
    // signal carries the index but does not move the picker's own selection.
    format->activated(format->findText("MP3"));
    EXPECT_EQ(selected().formatRaw, "MP3");
    EXPECT_EQ(page.lameInstallerSheet(), nullptr) << "the encoder is known";
    // The page is not shown in this test, so visibility is asked relative to it; isVisible() would
    // be false for every control.
    EXPECT_TRUE(page.streamCard()->lameStatus()->isVisibleTo(&page));
    // Lets a detection started by the choice of MP3 finish, so that the next detect() begins from
    // rest.
    ASSERT_TRUE(processEventsUntil([&] { return !lame.isRefreshing(); }));

    detect(false);
    format->activated(format->findText("AAC"));
    EXPECT_EQ(selected().formatRaw, "AAC");
    // The rest period is already over here, so a refresh could have started if choosing AAC had
    // asked for one.
    EXPECT_FALSE(lame.isRefreshing()) << "AAC asks nothing";
    EXPECT_EQ(page.lameInstallerSheet(), nullptr);
    EXPECT_FALSE(page.streamCard()->lameStatus()->isVisibleTo(&page));

    format->activated(format->findText("MP3"));
    EXPECT_NE(page.lameInstallerSheet(), nullptr);
    EXPECT_TRUE(lame.isRefreshing());
}

TEST_F(BroadcastingCardsTest, TheFieldsWriteThroughTheProfileStore)
{
    BroadcastConnectionCard& connection = *page.connectionCard();
    BroadcastStreamCard& stream = *page.streamCard();
    EXPECT_EQ(connection.hostField()->placeholderText(), "stream.example.com");
    // The key goes in at the end of the existing name, and the server picker follows the edit at
    // once.
    QTest::keyClicks(connection.nameField(), QStringLiteral("X"));
    EXPECT_EQ(selected().name, "Default ServerX");
    EXPECT_EQ(page.serverPicker()->currentText(), "Default ServerX");
    connection.providerPicker()->activated(1);
    EXPECT_EQ(selected().providerRaw, "Shoutcast");
    QTest::keyClicks(stream.genreField(), QStringLiteral("Jazz"));
    EXPECT_EQ(selected().streamGenre, "Jazz");
    stream.reconnectCheckBox()->click();
    EXPECT_FALSE(selected().autoReconnect);

    profiles.setField(selected().id, &BroadcastServerConfig::bitrateKbps, qint64(130));
    EXPECT_EQ(stream.bitrateStepper()->text(), "130 kbps") << "a stored 130 shows 130";
    // A step adds 16 to the stored value, 130 + 16 = 146, and does not move to the next multiple
    // of 16, which would be 144.
    stream.bitrateStepper()->stepUp();
    EXPECT_EQ(selected().bitrateKbps, 146);

    QTest::keyClicks(connection.passwordField(), QStringLiteral("pw"));
    EXPECT_EQ(profiles.password(selected().id), "pw");
    EXPECT_EQ(connection.passwordField()->echoMode(), QLineEdit::Password);
    // Searched with its quotation marks, as a JSON string value would be written, so the letters
    // pw inside a longer word would not count.
    EXPECT_FALSE(defaults.stringForKey(BroadcastProfileStore::kConfigsKey)->contains(QStringLiteral("\"pw\"")));
}

TEST_F(BroadcastingCardsTest, TheMonitorRowStoresItsSettingsAndTellsTheService)
{
    int posts = 0;
    QObject owner;
    NotificationCenter::defaultCenter().observe(NotificationName::onAirMonitorSettingsDidChange, &owner,
        [&posts](const Notification&) { ++posts; });
    BroadcastLiveStatusCard& card = *page.liveStatusCard();
    EXPECT_EQ(card.monitorCheckBox()->text(), "Off");
    card.monitorCheckBox()->click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("broadcastOnAirMonitorEnabled")));
    EXPECT_EQ(card.monitorCheckBox()->text(), "On") << "titled with its state";
    // Stored as the percentage the slider shows, 35.0, not as the fraction 0.35.
    card.monitorVolume()->slider().setValue(35);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("broadcastOnAirMonitorVolume")), 35.0);
    EXPECT_EQ(card.monitorVolume()->readoutText(), "35%");
    // A lower bound, since the two changes have to be announced but one change may post more than
    // once.
    EXPECT_GE(posts, 2);
}

TEST_F(BroadcastingCardsTest, TheInstallerSheetOffersTheCommandsToCopyAndReturnClosesIt)
{
    // With no encoder found, the version command falls back to the bare program name; once one is
    // found it names the full path.
    detect(false);
    page.show();
    page.showLameInstaller();
    LameInstallerSheet* sheet = page.lameInstallerSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->installCommand()->text(), "sudo apt install lame");
    EXPECT_EQ(sheet->versionCommand()->text(), "lame --version");
    EXPECT_EQ(sheet->width(), 520);
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->text().contains("Homebrew")) << button->text().toStdString();
    }
    sheet->copyInstallButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "sudo apt install lame");
    saveScreenshot(*sheet, QStringLiteral("broadcasting-lame-installer-sheet"));
    // The faults are joined into one string, so a failure prints which controls are at fault.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // The sheet stays open through this detection and has to take up the new path by itself. The
    // path is compared in canonical form, because the test folder may be reached through a
    // symbolic link.
    detect(true);
    EXPECT_EQ(sheet->versionCommand()->text(), QFileInfo(lameScript).canonicalFilePath() + " --version");
    sheet->copyVersionButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet->versionCommand()->text());

    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(lame.isRefreshing()) << "a forced detection, although the last one just ended";
    // The sheet goes away through the event loop, so its pointer is waited for and not read right
    // after the key.
    EXPECT_TRUE(processEventsUntil([&] { return page.lameInstallerSheet() == nullptr; }));
}

// The states are set by hand on the fake service and no expectation is made here; the two pictures
// are the result.
TEST_F(BroadcastingCardsTest, ScreenshotsOfTheCardsLiveAndWithAnError)
{
    set(&BroadcastServerConfig::host, QStringLiteral("stream.example.com"));
    profiles.setField(selected().id, &BroadcastServerConfig::enabled, true);
    service.setStatusText(QStringLiteral("Live on stream.example.com:8000/live"));
    service.setIsStreaming(true);
    page.show();
    saveScreenshot(page, QStringLiteral("broadcasting-cards-live"));
    // Streaming ends before the error is set, so the second picture shows the Start button
    // together with the error line.
    service.setIsStreaming(false);
    service.setStatusText(QStringLiteral("Disconnected"));
    service.setLastErrorMessage(QStringLiteral("Server rejected the source login: HTTP/1.0 401 Authentication Required"));
    saveScreenshot(page, QStringLiteral("broadcasting-cards-error"));
}

} // namespace
} // namespace kestovane::test
