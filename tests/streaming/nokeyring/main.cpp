// Without a Secret Service: its own program, because GLib keeps one session bus per process. The
// bus address leads nowhere (set before anything talks to D-Bus), so nothing can be activated.

#include "PulseDaemonFixture.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/BroadcastService.h"
#include "streaming/StreamPasswordStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace kestovane::test {
namespace {

const bool kNoBus = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestovane-no-bus", 1);
    return true;
}();

using NoKeyringTest = RealTimeTest;

TEST_F(NoKeyringTest, PasswordsStayWhereTheyAreAndTheStatusSaysWhy)
{
    const QUuid stored = QUuid::fromString(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    const QUuid added = QUuid::fromString(QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F"));
    // A complete profile: an incomplete one is a damaged list, which the start stores again.
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
        {"id", stored.toString(QUuid::WithoutBraces).toUpper()}, {"name", "Main"}, {"enabled", true}, {"providerRaw", "Icecast"},
        {"host", "127.0.0.1"}, {"port", "8000"}, {"mount", "/live"}, {"username", "source"}, {"password", "kept&ü"},
        {"streamName", "Station"}, {"streamDescription", "Radio"}, {"streamGenre", "Pop"}, {"isPublic", false},
        {"autoReconnect", false}, {"formatRaw", "AAC"}, {"bitrateKbps", 128}}}).toJson(QJsonDocument::Compact));
    UserDefaults::standard().setString(StreamPasswordStore::kConfigsKey, json);

    testing::internal::CaptureStdout();
    StreamPasswordStore store(UserDefaults::standard());
    store.start();
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }, 30.0));
    store.setPassword(added, QStringLiteral("in-memory&ü"));
    store.waitUntilIdle();
    processEvents();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(store.statusText(), StreamPasswordStore::kNoKeyringStatus);
    EXPECT_EQ(UserDefaults::standard().stringForKey(StreamPasswordStore::kConfigsKey), json) << "the preferences untouched";
    EXPECT_EQ(store.password(stored), "kept&ü");
    EXPECT_EQ(store.password(added), "in-memory&ü") << "kept in memory for the run";
    EXPECT_EQ(QString::fromStdString(printed).count(StreamPasswordStore::kNoKeyringStatus), 1) << printed;
    EXPECT_EQ(printed.find("kept"), std::string::npos);
    EXPECT_EQ(printed.find("in-memory"), std::string::npos);
}

// A profile whose password lives in the keyring, on a machine that has none now: Go Live says why
// and where to enter it, instead of doing nothing.
TEST_F(NoKeyringTest, GoLiveWithAPasswordThatCannotBeReadSaysWhatToDo)
{
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
        {"id", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}, {"name", "Main"}, {"enabled", true}, {"providerRaw", "Icecast"},
        {"host", "127.0.0.1"}, {"port", "8000"}, {"mount", "/live"}, {"username", "source"}, {"password", ""},
        {"streamName", "Station"}, {"streamDescription", "Radio"}, {"streamGenre", "Pop"}, {"isPublic", false},
        {"autoReconnect", false}, {"formatRaw", "AAC"}, {"bitrateKbps", 128}}})
            .toJson(QJsonDocument::Compact));
    UserDefaults::standard().setString(StreamPasswordStore::kConfigsKey, json);
    testing::internal::CaptureStdout();
    StreamPasswordStore store(UserDefaults::standard());
    StreamPasswordStore::setShared(&store);
    store.start();
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }, 30.0));
    processEvents();
    testing::internal::GetCapturedStdout();

    BroadcastService service;
    QuickBroadcastControls controls(service, UserDefaults::standard());
    controls.loadQuickBroadcastConfigs();
    controls.toggleQuickBroadcast();
    EXPECT_FALSE(service.isConnecting());
    EXPECT_EQ(service.statusText(), QuickBroadcastControls::kPasswordUnreadableStatus);
    EXPECT_EQ(service.statusSummary(), QuickBroadcastControls::kPasswordUnreadableStatus) << "what the window shows";
    StreamPasswordStore::setShared(nullptr);
}

} // namespace
} // namespace kestovane::test
