// Go Live from the toolbar reaches a real Icecast: the pill turns to Stop while live, and Stop
// ends the stream.

#include "../ToolbarFakes.h"
#include "IcecastServer.h"
#include "LocalTcpPeer.h"
#include "PulseDaemonFixture.h"

#include "app/AppUpdateMonitor.h"
#include "app/views/ToolbarPill.h"
#include "app/views/ToolbarView.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/BroadcastService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane::test {
namespace {

// Runs the go-live pill over real sockets: against a local Icecast in one test, and in the other
// against a bare TCP peer that turns the login away. Each test stores a one-entry JSON array of
// profiles, builds a toolbar around the fixture's BroadcastService, clicks the pill and waits in
// real time for the service to reach the wanted state. The pill's title and tooltip are then
// compared with what that service reports.
class ToolbarStreamingTest : public RealTimeTest {
protected:
    FakeRecordingService recording;
    BroadcastService broadcast;
    AppUpdateMonitor monitor;
    AudioSettings settings{UserDefaults::standard(), &clock};
    IcecastServer icecast{home.file(QStringLiteral("icecast"))};
};

TEST_F(ToolbarStreamingTest, GoLiveStreamsTheStoredProfileAndStopEndsIt)
{
    // Starting comes first because the profile below takes the server's port and source password.
    // Where the server cannot start, the test is skipped with the reason instead of failing as a
    // streaming fault.
    if (!icecast.start()) {
        GTEST_SKIP() << icecast.failure().toStdString();
    }
    const QJsonObject profile = storedProfile(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), "Local",
        {{"host", "127.0.0.1"}, {"port", QString::number(icecast.port())}, {"password", icecast.sourcePassword()},
            {"autoReconnect", false}});
    UserDefaults::standard().setString(QuickBroadcastControls::kConfigsKey,
        QString::fromUtf8(QJsonDocument(QJsonArray{profile}).toJson(QJsonDocument::Compact)));
    ToolbarView::Options options;
    options.locateLame = [] { return std::optional<QString>(QStringLiteral("/usr/bin/lame")); };
    ToolbarView toolbar(ToolbarView::Services{recording, broadcast, settings, monitor}, {}, options);
    toolbar.resize(1400, ToolbarView::kHeight);
    toolbar.show();

    ASSERT_EQ(toolbar.goLivePill()->look().title, "Go Live");
    toolbar.goLivePill()->click();
    // The login takes real time, so up to 10 seconds are allowed. A timeout has to end the test
    // here, since the second click below only means Stop once the stream is live.
    ASSERT_TRUE(waitUntil([&] { return broadcast.isStreaming(); }, 10.0)) << broadcast.statusText().toStdString();
    EXPECT_EQ(broadcast.statusText(), "Live to 127.0.0.1/live");
    EXPECT_EQ(toolbar.goLivePill()->look().title, "Stop");

    toolbar.goLivePill()->click();
    // Nothing is waited for: the click itself must end the stream and reset both the status and
    // the pill.
    EXPECT_FALSE(broadcast.isStreaming());
    EXPECT_EQ(broadcast.statusText(), BroadcastService::kNotConnectedStatus);
    EXPECT_EQ(toolbar.goLivePill()->look().title, "Go Live");
}

// A server that refuses the login, with reconnects on: during each wait the pill still offers
// Go Live, and its tooltip says the stream is reconnecting and why it went down.
TEST_F(ToolbarStreamingTest, AReconnectUnderWayIsSeenOnThePill)
{
    LocalTcpPeer server;
    // Answers any bytes with a full refusal and hangs up, so each login attempt fails alike. The
    // tooltip below quotes the body's words after "403 - ".
    server.onReceived = [&](int connection) {
        server.reply("HTTP/1.0 403 Forbidden\r\n\r\n<html><body><b>403 - Mountpoint in use</b></body></html>", connection);
        server.close(connection);
    };
    const QJsonObject profile = storedProfile(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), "Local",
        {{"host", "127.0.0.1"}, {"port", QString::number(server.port())}, {"password", "pw"}, {"autoReconnect", true}});
    UserDefaults::standard().setString(QuickBroadcastControls::kConfigsKey,
        QString::fromUtf8(QJsonDocument(QJsonArray{profile}).toJson(QJsonDocument::Compact)));
    ToolbarView toolbar(ToolbarView::Services{recording, broadcast, settings, monitor}, {}, {});
    toolbar.show();

    toolbar.goLivePill()->click();
    ASSERT_TRUE(waitUntil([&] { return broadcast.hasPendingReconnect(); }, 10.0)) << broadcast.statusText().toStdString();
    EXPECT_EQ(toolbar.goLivePill()->look().title, "Go Live");
    // The countdown is expected at its first value, so this check has to follow the wait directly.
    EXPECT_EQ(toolbar.goLivePill()->toolTip(), "Disconnected. Reconnecting in 3s... (Mountpoint in use)");
    broadcast.stopStreaming();
}

} // namespace
} // namespace kestovane::test
