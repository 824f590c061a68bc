// Source passwords of the broadcasting settings in the keyring: a private session bus with its own
// Secret Service stands in for the desktop's keyring. The typing pause runs on a ManualClock.

#include "KeyringSession.h"
#include "PulseDaemonFixture.h"
#include "StoredBroadcastProfiles.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/PreferencesFile.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "streaming/PasswordScrub.h"
#include "streaming/StreamPasswordStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <random>
#include <vector>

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

// Two profiles with seeded passwords in a preferences file damaged in each way the table names:
// each key of a profile, the type tag of each entry, the file cut short or not text. The run reads
// the file, starts the password store, loads the profiles and writes the preferences, as a start
// of the application does; afterwards no file under its home holds a seeded password, and a kept
// copy of what was damaged is there.
TEST_F(BroadcastProfilePasswordsTest, NoFileHoldsASeededPasswordAfterAnyDamageOfThePreferences)
{
    const QStringList seeds = {QStringLiteral("Seed-Alpha-9317"), QStringLiteral("Seed-Beta-2204")};
    const QString firstId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const QString secondId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");
    const QString list = compact({profileObject(firstId, "Main", {{"password", seeds[0]}}),
        profileObject(secondId, "Backup", {{"password", seeds[1]}})});
    const QString folder = home.file(QStringLiteral("config/damaged"));
    const QString path = folder + QStringLiteral("/preferences.json");
    const QByteArray intact = PreferencesFile::encode({{BroadcastProfileStore::kConfigsKey, list},
        {BroadcastProfileStore::kSelectedIdKey, secondId}, {QStringLiteral("ruleArtistMinutes"), qint64(45)}});

    struct Damage {
        QString name;
        std::function<QByteArray(QByteArray)> apply;
    };
    std::vector<Damage> damages;
    const auto replaced = [](const QByteArray& from, const QByteArray& to) {
        return [from, to](QByteArray text) {
            EXPECT_TRUE(text.contains(from)) << from.toStdString();
            return text.replace(text.indexOf(from), from.size(), to);
        };
    };
    for (const QString& key : profileObject(firstId, "Main").keys()) {
        // The first profile's key: "\"host\":" becomes "\"h#st\":".
        const QByteArray quoted = "\\\"" + key.toUtf8() + "\\\":";
        QByteArray damagedKey = key.toUtf8();
        damagedKey[1] = '#';
        damages.push_back({"the key " + key + " misspelt", replaced(quoted, "\\\"" + damagedKey + "\\\":")});
    }
    damages.push_back({"the password key beyond likeness", replaced("\\\"password\\\":", "\\\"zq\\\":")});
    damages.push_back({"the colon after the password key lost", replaced("\\\"password\\\":", "\\\"password\\\" ")});
    damages.push_back({"the quote closing the first password lost", replaced(seeds[0].toUtf8() + "\\\"", seeds[0].toUtf8() + ",")});
    damages.push_back({"the first id damaged", replaced("\\\"id\\\":\\\"6BA7", "\\\"id\\\":\\\"XBA7")});
    for (const char* tag : {"\"string\": \"[", "\"string\": \"0C2D", "\"integer\": 45"}) {
        QByteArray damagedTag = tag;
        damagedTag[3] = '#';
        damages.push_back({QStringLiteral("the entry tag ") + tag + " damaged", replaced(tag, damagedTag)});
    }
    damages.push_back({"the whole file cut inside the first password",
        [&](QByteArray text) { return text.left(text.indexOf(seeds[0].toUtf8()) + 6); }});
    damages.push_back({"the whole file not text", [](QByteArray text) { return "\xff\xfe\x00" + text; }});

    const QString keyringFolder = KeyringSession::shared()->folder();
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name.toStdString());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        StreamPasswordStore earlierRun(defaults);
        earlierRun.forgetAll(); // nothing known from an earlier case: only the text's form finds them
        earlierRun.waitUntilIdle();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damage.apply(intact));
        }
        {
            testing::internal::CaptureStdout();
            UserDefaults prefs(path);
            StreamPasswordStore store(prefs);
            store.start();
            BroadcastProfileStore profiles(prefs, typing, &store);
            profiles.loadBroadcastConfigs();
            EXPECT_TRUE(waitUntil([&] { return store.isLoaded(); }, 10.0));
            prefs.flush();
            store.waitUntilIdle();
            testing::internal::GetCapturedStdout();
            const QStringList keptInThePreferences = prefs.storedKeys().filter(BroadcastProfileStore::kUnreadableKeyPrefix);
            const QStringList keptFiles = QDir(folder).entryList({"preferences.json.unreadable-*"}, QDir::Files);
            EXPECT_FALSE(keptInThePreferences.isEmpty() && keptFiles.isEmpty()) << "what was damaged is kept";
        }
        for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            if (file.startsWith(keyringFolder)) {
                continue;
            }
            QFile read(file);
            ASSERT_TRUE(read.open(QIODevice::ReadOnly)) << file.toStdString();
            const QByteArray bytes = read.readAll();
            for (const QString& seed : seeds) {
                EXPECT_FALSE(bytes.contains(seed.toUtf8())) << seed.toStdString() << " in " << file.toStdString() << ":\n"
                                                            << bytes.left(4000).toStdString();
            }
        }
    }
}

// Kept copies damaged at random, cleaned as the application cleans them (knowing the passwords the
// keyring holds): none keeps a seeded password, and the cleaning of any bytes ends.
TEST_F(BroadcastProfilePasswordsTest, FuzzedKeptCopiesLoseEverySeededPassword)
{
    const QStringList seeds = {QStringLiteral("Seed-Alpha-9317"), QStringLiteral("Seed-Beta-2204")};
    const QByteArray intact = PreferencesFile::encode({{BroadcastProfileStore::kConfigsKey,
        compact({profileObject(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), "Main", {{"password", seeds[0]}}),
            profileObject(QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F"), "Backup", {{"password", seeds[1]}})})}});
    std::mt19937 random(154);
    int structurallyCleaned = 0;
    constexpr int kCopies = 3000;
    for (int copy = 0; copy < kCopies; ++copy) {
        QByteArray damaged = intact;
        for (int change = 0, changes = 1 + int(random() % 4); change < changes && !damaged.isEmpty(); ++change) {
            const qsizetype at = qsizetype(random() % std::uint32_t(damaged.size()));
            switch (random() % 4) {
            case 0: damaged[at] = char(random() % 256); break;
            case 1: damaged.remove(at, 1 + qsizetype(random() % 8)); break;
            case 2: damaged.insert(at, char(random() % 256)); break;
            default: damaged.truncate(at); break;
            }
        }
        const QByteArray withKnown = PasswordScrub::clean(damaged, seeds);
        const QByteArray withoutKnown = PasswordScrub::clean(damaged);
        bool anyLeft = false;
        for (const QString& seed : seeds) {
            ASSERT_FALSE(withKnown.contains(seed.toUtf8())) << damaged.toStdString();
            anyLeft = anyLeft || withoutKnown.contains(seed.toUtf8());
        }
        structurallyCleaned += anyLeft ? 0 : 1;
    }
    // Without the keyring's passwords only the text's form finds them: nearly always.
    EXPECT_GT(structurallyCleaned, kCopies * 97 / 100);
}

} // namespace
} // namespace kestovane::test
