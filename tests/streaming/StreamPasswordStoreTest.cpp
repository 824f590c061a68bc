// Stream passwords in the keyring: a private session bus with its own Secret Service stands in for
// the desktop's keyring.

#include "KeyringSession.h"
#include "PulseDaemonFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "streaming/StreamPasswordStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane::test {
namespace {

const QUuid kProfile = QUuid::fromString(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
// The accented letters take two bytes each in UTF-8, so an ASCII or Latin-1 step on the way to the
// keyring and back would make the comparisons fail.
const QString kPassword = QStringLiteral("Pässwörd&ünïcode");

class StreamPasswordStoreTest : public RealTimeTest {
protected:
    void SetUp() override
    {
        if (!KeyringSession::shared()) {
            GTEST_SKIP() << KeyringSession::failure().toStdString();
        }
        // Each test starts from an empty keyring.
        StreamPasswordStore cleaner(defaults());
        // The wait after forgetAll() makes sure that no removal is still under way when the test
        // body runs and could take a password it has just set.
        cleaner.forgetAll();
        cleaner.waitUntilIdle();
    }

    UserDefaults& defaults() { return UserDefaults::standard(); }
    void storeProfile(const QString& password)
    {
        const QJsonObject profile{{"id", kProfile.toString(QUuid::WithoutBraces).toUpper()}, {"name", "Main"}, {"password", password}};
        defaults().setString(StreamPasswordStore::kConfigsKey,
            QString::fromUtf8(QJsonDocument(QJsonArray{profile}).toJson(QJsonDocument::Compact)));
    }
    // A missing key, broken JSON or an empty list gives an empty string too, because each step
    // falls back to an empty value.
    QString storedPassword()
    {
        const QJsonArray array
            = QJsonDocument::fromJson(defaults().stringForKey(StreamPasswordStore::kConfigsKey).value_or(QString()).toUtf8()).array();
        return array.first().toObject().value("password").toString();
    }
    // A new store has nothing in memory yet, so its answer comes from what outlived the earlier
    // one. On a timeout the failure is recorded and the function still returns a value, since an
    // ASSERT would need a void function.
    std::optional<QString> readBackFromANewStore()
    {
        StreamPasswordStore store(defaults());
        store.start();
        EXPECT_TRUE(waitUntil([&] { return store.isLoaded(); }, 10.0));
        return store.password(kProfile);
    }
};

TEST_F(StreamPasswordStoreTest, APasswordSetIsReadBackByTheNextRun)
{
    // With the password empty in the preferences, the later read can get it from the keyring
    // alone.
    storeProfile(QString());
    {
        StreamPasswordStore store(defaults());
        store.setPassword(kProfile, kPassword);
        EXPECT_EQ(store.password(kProfile), kPassword) << "at once, for this run";
        store.waitUntilIdle();
        EXPECT_TRUE(store.statusText().isEmpty());
    }
    EXPECT_EQ(readBackFromANewStore(), kPassword);
    EXPECT_EQ(storedPassword(), "") << "never in the preferences";
}

TEST_F(StreamPasswordStoreTest, APasswordInThePreferencesMovesToTheKeyring)
{
    storeProfile(kPassword);
    StreamPasswordStore store(defaults());
    int waited = 0;
    QObject context;
    store.start();
    store.whenLoaded(&context, [&waited] { ++waited; });
    // Nothing has waited since start(), so this sees the state before the read has landed.
    EXPECT_EQ(storedPassword(), kPassword) << "kept until the keyring confirmed";
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }, 10.0));
    EXPECT_EQ(waited, 1) << "what waited for the read runs once it lands";
    EXPECT_EQ(storedPassword(), "");
    EXPECT_EQ(store.password(kProfile), kPassword);
    EXPECT_EQ(readBackFromANewStore(), kPassword);
}

TEST_F(StreamPasswordStoreTest, TheWipeForgetsEverySecret)
{
    storeProfile(QString());
    {
        StreamPasswordStore store(defaults());
        store.setPassword(kProfile, kPassword);
        // Called straight after setPassword(), without a wait: a write that landed after the
        // removal would bring the secret back in the last read.
        store.forgetAll();
        EXPECT_EQ(store.password(kProfile), std::nullopt);
        store.waitUntilIdle();
    }
    EXPECT_EQ(readBackFromANewStore(), std::nullopt);
}

} // namespace
} // namespace kestovane::test
