// A stream password never shows: not in what the application prints, not in a file under its
// home, not in a status of the streaming service, the encoder locator or the password store, and
// not in a text or tooltip of the toolbar, whatever happened with the server.

#include "../ToolbarFakes.h"
#include "IcecastServer.h"
#include "KeyringSession.h"
#include "LocalHttpServer.h"
#include "LocalTcpPeer.h"
#include "PulseDaemonFixture.h"

#include "app/AppUpdateMonitor.h"
#include "app/SafetyStreamProfileReader.h"
#include "app/views/ToolbarPill.h"
#include "app/views/ToolbarView.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"
#include "streaming/LameManager.h"
#include "streaming/StreamMetadataUpdater.h"
#include "streaming/StreamPasswordStore.h"
#include "studio/OnAirSafetyCenter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>

namespace kestovane::test {
namespace {

// The accented letters and the ampersand make the encoded forms differ from the plain one: percent
// encoding turns the ampersand into %26 and é into %C3%A9.
const QString kPassword = QStringLiteral("Zébra&Quörum-7741");
// The stored profile and the configurations built by profile() share this id, so they all stand
// for one profile.
const QString kProfileId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

// The status checks and the file scan at the end both walk forms(), so a form added there is
// looked for everywhere.
class NoPasswordAnywhereTest : public RealTimeTest {
protected:
    // Every form in which the password could leak.
    QList<QByteArray> forms() const
    {
        // Basic authentication sends user and password as one Base64 text, so each user name in
        // the test needs its own entry. The seven bytes of "source:" shift the password off
        // Base64's three-byte groups, and its characters then differ from those of the password
        // encoded alone.
        return {kPassword.toUtf8(), QUrl::toPercentEncoding(kPassword), ("source:" + kPassword).toUtf8().toBase64(),
            ("intruder:" + kPassword).toUtf8().toBase64(), kPassword.toUtf8().toBase64()};
    }
    void expectClean(const QString& where, const QString& text)
    {
        // The text is compared as UTF-8 bytes because the forms are bytes, and the message names
        // the place where a form turned up.
        for (const QByteArray& form : forms()) {
            EXPECT_FALSE(text.toUtf8().contains(form)) << where.toStdString() << ": " << text.toStdString();
        }
    }
    // The password is the right one for each profile, so a login refused by the Icecast server is
    // down to the user name.
    BroadcastStreamConfig profile(BroadcastProvider provider, quint16 port, const QString& user = QStringLiteral("source"))
    {
        BroadcastStreamConfig config;
        config.id = QUuid::fromString(kProfileId);
        config.provider = provider;
        config.host = QStringLiteral("127.0.0.1");
        config.port = port;
        config.mount = QStringLiteral("/live");
        config.username = user;
        config.password = kPassword;
        return config;
    }
    // Called after each attempt, because a later one may overwrite the messages of the one before.
    // A message that was never set is read as an empty text and passes.
    void expectServiceClean(BroadcastService& service)
    {
        expectClean("statusText", service.statusText());
        expectClean("lastErrorMessage", service.lastErrorMessage().value_or(QString()));
        expectClean("lastHandshakeMessage", service.lastHandshakeMessage().value_or(QString()));
        StreamMetadataUpdater& metadata = service.metadata();
        expectClean("lastMetadataEndpoint", metadata.lastMetadataEndpoint().value_or(QString()));
        expectClean("lastMetadataStatus", metadata.lastMetadataStatus().value_or(QString()));
        expectClean("lastMetadataValue", metadata.lastMetadataValue().value_or(QString()));
    }
};

TEST_F(NoPasswordAnywhereTest, ThePasswordNeverShows)
{
    // The server's files go under the test's home, in the icecast folder that the scan at the end
    // leaves out.
    IcecastServer icecast(home.file(QStringLiteral("icecast")), kPassword);
    if (!icecast.start()) {
        GTEST_SKIP() << icecast.failure().toStdString();
    }
    // Capturing starts after the possible skip, so a skipped test leaves no capture open, and
    // before any of the application's objects exist.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        KeyringSession::shared(); // a keyring when one can start; the store copes without
        // Automatic reconnection is off, so a connection that ends is not tried again while the
        // next attempt is being checked.
        const QJsonObject stored = storedProfile(kProfileId, "Local",
            {{"host", "127.0.0.1"}, {"port", QString::number(icecast.port())}, {"password", kPassword}, {"autoReconnect", false}});
        // The password enters the settings in plain text here. The scan at the end can pass only
        // if it is gone from the settings file by then.
        UserDefaults::standard().setString(QuickBroadcastControls::kConfigsKey,
            QString::fromUtf8(QJsonDocument(QJsonArray{stored}).toJson(QJsonDocument::Compact)));
        StreamPasswordStore passwords(UserDefaults::standard());
        // The shared pointer refers to a local object, so it is cleared again before this block
        // ends.
        StreamPasswordStore::setShared(&passwords);
        passwords.start();
        // Loading finishes later than start(), and the first login takes its password from the
        // store, so the toolbar is made only after this wait.
        ASSERT_TRUE(waitUntil([&] { return passwords.isLoaded(); }, 10.0));

        FakeRecordingService recording;
        BroadcastService broadcast;
        AppUpdateMonitor monitor;
        AudioSettings settings{UserDefaults::standard(), &clock};
        ToolbarView::Options options;
        // A fixed answer keeps the toolbar independent of whether the encoder is installed on the
        // machine.
        options.locateLame = [] { return std::optional<QString>(QStringLiteral("/usr/bin/lame")); };
        ToolbarView toolbar(ToolbarView::Services{recording, broadcast, settings, monitor}, {}, options);
        toolbar.show();

        // A login through the toolbar, with the password from the store; metadata while live.
        toolbar.goLivePill()->click();
        ASSERT_TRUE(waitUntil([&] { return broadcast.isStreaming(); }, 10.0)) << broadcast.statusText().toStdString();
        PlayoutItem song;
        song.title = QStringLiteral("Title");
        song.publishMetadata = true;
        broadcast.sendNowPlayingMetadata(song);
        ASSERT_TRUE(waitUntil([&] { return broadcast.metadata().metadataSuccessCount() == 1; }));
        expectServiceClean(broadcast);
        // The second press on the pill ends the live stream, which frees the service for the
        // attempts that follow.
        toolbar.goLivePill()->click();

        // A refused login (401), a Shoutcast failure, a Shoutcast metadata request answered 401.
        broadcast.startStreaming(profile(BroadcastProvider::icecast, icecast.port(), QStringLiteral("intruder")));
        ASSERT_TRUE(waitUntil([&] { return broadcast.lastErrorMessage().has_value(); }, 10.0));
        expectServiceClean(broadcast);
        LocalTcpPeer shoutcast;
        // The peer sends back what it received, password included, so a status that copied the
        // server's reply word for word would be caught.
        shoutcast.onReceived = [&](int connection) { shoutcast.reply("Invalid Password " + shoutcast.received[connection], connection); };
        broadcast.startStreaming(profile(BroadcastProvider::shoutcast, shoutcast.port()));
        ASSERT_TRUE(waitUntil([&] { return broadcast.statusText() == BroadcastService::kDisconnectedStatus; }, 10.0));
        expectServiceClean(broadcast);
        LocalHttpServer metadataServer;
        metadataServer.status = 401;
        broadcast.sendTestMetadata(profile(BroadcastProvider::shoutcast, metadataServer.port()), QStringLiteral("Kestovane test"));
        // Metadata succeeded once before, and this is the first failure, so a count of 1 marks
        // this request's answer.
        ASSERT_TRUE(waitUntil([&] { return broadcast.metadata().metadataFailureCount() == 1; }));
        EXPECT_EQ(broadcast.metadata().lastMetadataStatus(), "Test HTTP 401");
        expectServiceClean(broadcast);

        // The safety centre's checklist after all of that, with the profile selected and expected live.
        {
            PlayoutEngine engine;
            MicrophoneService microphone;
            RecordingService realRecording;
            auto center = std::make_shared<OnAirSafetyCenter>(UserDefaults::standard(), clock);
            // The reader gives no value when no profile is selected, which differs from a selected
            // profile that is switched off.
            center->setSelectedProfileEnabledReader([] {
                const auto selected = SafetyStreamProfileReader::selectedSafetyBroadcastConfig(UserDefaults::standard());
                return selected ? std::optional<bool>(selected->enabled) : std::nullopt;
            });
            const auto checks = center->buildPreflightChecks(engine, settings, microphone, realRecording, broadcast);
            // Without a count, an empty list would pass the loop below with nothing checked.
            EXPECT_EQ(checks.size(), 11);
            for (const OnAirSafetyCheck& check : checks) {
                expectClean("preflight " + check.title, check.title + QLatin1Char(' ') + check.detail);
            }
        }

        expectClean("LameManager", LameManager::shared().statusText() + LameManager::shared().versionCommand());
        expectClean("StreamPasswordStore", passwords.statusText());
        // The search goes through all levels of the toolbar's children. Each one has its tooltip
        // checked, then its text by the first class that matches in the chain.
        for (QWidget* widget : toolbar.findChildren<QWidget*>()) {
            expectClean("tooltip", widget->toolTip());
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                expectClean("label", label->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                expectClean("button", button->text());
            } else if (auto* menu = qobject_cast<QComboBox*>(widget)) {
                // A menu shows only its current entry, so the others are read one by one.
                for (int item = 0; item < menu->count(); ++item) {
                    expectClean("menu", menu->itemText(item));
                }
            } else if (auto* pill = qobject_cast<ToolbarPill*>(widget)) {
                expectClean("pill", pill->look().title);
            }
        }
        // Writes out what the settings still hold in memory, so that the file scan sees their
        // final state.
        UserDefaults::standard().flush();
        broadcast.stopStreaming();
        // The store's outstanding work has to end while the store still exists and before its
        // files are scanned.
        passwords.waitUntilIdle();
        StreamPasswordStore::setShared(nullptr);
    }
    // Read after the block has closed, so whatever the destructors print is included. Both
    // captures are ended here, whether or not they hold text.
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout())
        + QString::fromStdString(testing::internal::GetCapturedStderr());
    expectClean("printed", printed);

    // Hidden files have to be asked for, or configuration kept under names that begin with a dot
    // would be passed over.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (path.contains(QStringLiteral("/icecast/")) || !file.open(QIODevice::ReadOnly)) {
            continue; // the test server's own config holds its password
        }
        // The raw bytes are searched without decoding, so a binary file is checked just like a
        // text file.
        const QByteArray content = file.readAll();
        for (const QByteArray& form : forms()) {
            EXPECT_FALSE(content.contains(form)) << path.toStdString();
        }
    }
}

} // namespace
} // namespace kestovane::test
