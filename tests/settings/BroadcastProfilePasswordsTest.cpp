// Source passwords of the broadcasting settings in the keyring: a private session bus with its own
// Secret Service stands in for the desktop's keyring. The typing pause runs on a ManualClock.

#include "KeyringSession.h"
#include "PulseDaemonFixture.h"
#include "StoredBroadcastProfiles.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "streaming/StreamPasswordStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane::test {
namespace {

const QString kPassword = QStringLiteral("Quörum&Zébra-5512");

class BroadcastProfilePasswordsTest : public RealTimeTest {
protected:
    void SetUp() override
    {
        if (!KeyringSession::shared()) {
            GTEST_SKIP() << KeyringSession::failure().toStdString();
        }
        StreamPasswordStore cleaner(defaults);
        cleaner.forgetAll();
        cleaner.waitUntilIdle();
    }

    // What a later run finds in the keyring for the profile.
    std::optional<QString> keyringPassword(const QUuid& id)
    {
        passwords.waitUntilIdle();
        StreamPasswordStore later(defaults);
        later.start();
        EXPECT_TRUE(waitUntil([&] { return later.isLoaded(); }, 10.0));
        return later.password(id);
    }
    QString storedPasswordOf(const QUuid& id) const
    {
        const QJsonArray array = QJsonDocument::fromJson(defaults.stringForKey(BroadcastProfileStore::kConfigsKey)->toUtf8()).array();
        for (const QJsonValue& value : array) {
            if (QUuid::fromString(value.toObject().value("id").toString()) == id) {
                return value.toObject().value("password").toString();
            }
        }
        return QStringLiteral("<no profile>");
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    ManualClock typing;
    StreamPasswordStore passwords{defaults};
};

TEST_F(BroadcastProfilePasswordsTest, ATypedPasswordGoesToTheKeyringAfterThePauseAndNeverToTheFile)
{
    BroadcastProfileStore store(defaults, typing, &passwords);
    store.loadBroadcastConfigs();
    const QUuid id = store.configs().first().id;

    store.setPassword(id, kPassword.left(4));
    store.setPassword(id, kPassword);
    EXPECT_EQ(passwords.password(id), kPassword) << "in force at once";
    EXPECT_EQ(store.configs().first().streamConfig().password, QString()) << "no shared store in this test";
    typing.advance(0.9);
    EXPECT_EQ(keyringPassword(id), std::nullopt) << "not before the pause";
    typing.advance(0.2);
    EXPECT_EQ(keyringPassword(id), kPassword);
    EXPECT_EQ(store.password(id), kPassword);

    store.duplicateBroadcastServer(id);
    const QUuid copy = store.configs().last().id;
    EXPECT_EQ(keyringPassword(copy), kPassword) << "the copy has the secret";
    store.deleteBroadcastServer(id);
    EXPECT_EQ(keyringPassword(id), std::nullopt) << "the deleted profile's secret is gone";

    EXPECT_EQ(storedPasswordOf(copy), "");
    ASSERT_TRUE(defaults.flush());
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(kPassword.toUtf8()));
    EXPECT_FALSE(bytes.contains(kPassword.left(4).toUtf8()));
}

TEST_F(BroadcastProfilePasswordsTest, APasswordStillStoredIsKeptUntilTheKeyringHasIt)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    defaults.setString(BroadcastProfileStore::kConfigsKey,
        compact({profileObject(id.toString(QUuid::WithoutBraces).toUpper(), "Main", {{"password", kPassword}})}));
    BroadcastProfileStore store(defaults, typing, &passwords);
    store.loadBroadcastConfigs();
    store.setField(id, &BroadcastServerConfig::host, QStringLiteral("a.example.org"));
    EXPECT_EQ(storedPasswordOf(id), kPassword) << "the page's writes keep it";
    EXPECT_EQ(store.password(id), kPassword);

    passwords.start();
    ASSERT_TRUE(waitUntil([&] { return passwords.isLoaded(); }, 10.0));
    EXPECT_EQ(storedPasswordOf(id), "") << "moved into the keyring";
    store.setField(id, &BroadcastServerConfig::host, QStringLiteral("b.example.org"));
    EXPECT_EQ(storedPasswordOf(id), "") << "and not written back";
    EXPECT_EQ(store.password(id), kPassword);
}

} // namespace
} // namespace kestovane::test
