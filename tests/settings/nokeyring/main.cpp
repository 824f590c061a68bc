// The broadcasting settings without a Secret Service: its own program, because GLib keeps one
// session bus per process. The bus address leads nowhere, so nothing can be activated.

#include "PulseDaemonFixture.h"
#include "StoredBroadcastProfiles.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/BroadcastConnectionCard.h"
#include "streaming/StreamPasswordStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

namespace kestovane::test {
namespace {

// The constant exists for its initialiser, which runs before main and so before any test can
// connect to a bus. The last argument of 1 replaces an address inherited from the desktop session.
const bool kNoBus = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestovane-no-bus", 1);
    return true;
}();

using BroadcastSettingsWithoutKeyringTest = RealTimeTest;

TEST_F(BroadcastSettingsWithoutKeyringTest, StoredPasswordsStayTypedOnesStayInMemoryAndTheStatusSaysWhy)
{
    const QString kept = QStringLiteral("kept&ü");
    const QString main = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    UserDefaults defaults(home.file(QStringLiteral("config/preferences.json")));
    defaults.setString(BroadcastProfileStore::kConfigsKey, compact({profileObject(main, "Main", {{"password", kept}})}));
    // Capturing begins before the password store exists and ends after it is idle, so output from
    // loading and from late work is searched too.
    testing::internal::CaptureStdout();
    StreamPasswordStore passwords(defaults);
    passwords.start();
    // The failed connection takes real time, which no manual clock can shorten, hence the long
    // limit.
    ASSERT_TRUE(waitUntil([&] { return passwords.isLoaded(); }, 30.0));
    ManualClock typing;
    BroadcastProfileStore store(defaults, typing, &passwords);
    store.loadBroadcastConfigs();

    // The edit is to another field, so the stored password has to come through a change that does
    // not concern it.
    store.setField(QUuid::fromString(main), &BroadcastServerConfig::host, QStringLiteral("a.example.org"));
    EXPECT_TRUE(defaults.stringForKey(BroadcastProfileStore::kConfigsKey)->contains(QStringLiteral("\"password\":\"kept&ü\"")))
        << "a password not yet moved stays where it is";

    store.addBroadcastServer();
    const QUuid added = store.configs().last().id;
    BroadcastConnectionCard card(store);
    card.setProfile(added);
    card.show();
    QTest::keyClicks(card.passwordField(), QStringLiteral("typed&x1"));
    // The profile store runs on this manual clock, so work it delays by up to a second falls due
    // here without a real wait. Only then is the password store waited for, and the events run
    // last, to deliver what it posted.
    typing.advance(1.0);
    passwords.waitUntilIdle();
    processEvents();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(store.passwordStatusText(), StreamPasswordStore::kNoKeyringStatus);
    // The label is read after a refresh, so that it shows the status the store holds now.
    card.refresh();
    EXPECT_TRUE(card.passwordStatus()->isVisible()) << "under the password field";
    EXPECT_EQ(card.passwordStatus()->text(), StreamPasswordStore::kNoKeyringStatus);
    EXPECT_TRUE(card.passwordStatus()->toolTip().isEmpty());
    EXPECT_EQ(store.password(added), "typed&x1") << "in force for this run";
    EXPECT_EQ(store.configs().last().password, "") << "never in the stored list";
    EXPECT_FALSE(defaults.stringForKey(BroadcastProfileStore::kConfigsKey)->contains(QStringLiteral("typed")));
    // Short parts of both passwords are searched for, so a print that escapes the & or ü would be
    // found as well.
    EXPECT_EQ(printed.find("typed"), std::string::npos);
    EXPECT_EQ(printed.find("kept"), std::string::npos);
}

} // namespace
} // namespace kestovane::test
