// Source passwords of the broadcasting settings in the keyring: a private session bus with its own
// Secret Service stands in for the desktop's keyring. The typing pause runs on a ManualClock.

#include "StoredClockLibrary.h"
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
    QString storedPasswordOf(const QUuid& id) const { return storedPasswordOfIn(defaults, id); }
    static QString storedPasswordOfIn(const UserDefaults& prefs, const QUuid& id)
    {
        const QJsonArray array = QJsonDocument::fromJson(prefs.stringForKey(BroadcastProfileStore::kConfigsKey).value_or(QString()).toUtf8()).array();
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

// What one start of the application did with a preferences file, and what a look at Settings then
// shows.
struct StartOutcome {
    bool keptAside = false; // a copy of what was damaged, in the preferences or beside them
    bool told = false;      // the broadcasting settings say a copy was kept
    QStringList names;      // the profiles as the broadcasting settings list them
    QStringList hosts;
    std::optional<QList<BroadcastServerConfig>> toolbarProfiles;
};

const QStringList kSeededPasswords = {QStringLiteral("Seed-Alpha-9317"), QStringLiteral("Seed-Beta-2204")};
const QString kSeededFirstId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const QString kSeededSecondId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");
const char kClockLibraryKey[] = "Kestovane.PlayoutAutomation.ClockLibrary.v1";

QString seededList()
{
    return compact({profileObject(kSeededFirstId, "Main", {{"password", kSeededPasswords[0]}}),
        profileObject(kSeededSecondId, "Backup", {{"password", kSeededPasswords[1]}})});
}

// The preferences file of a station with two seeded profiles, and before them whatever `before`
// holds.
QByteArray seededPreferences(const QVariantMap& before = {})
{
    QVariantMap values = before;
    values.insert(BroadcastProfileStore::kConfigsKey, seededList());
    values.insert(BroadcastProfileStore::kSelectedIdKey, kSeededSecondId);
    values.insert(QStringLiteral("ruleArtistMinutes"), qint64(45));
    return PreferencesFile::encode(values);
}

struct Damage {
    QString name;
    std::function<QByteArray(QByteArray)> apply;
    bool readsBoth = false; // both profiles are still read, nothing lost
};

std::function<QByteArray(QByteArray)> replacedOnce(const QByteArray& from, const QByteArray& to)
{
    return [from, to](QByteArray text) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        return text.replace(text.indexOf(from), from.size(), to);
    };
}

// Every damage of the table: each key of a profile, the password's key in every single-byte way
// the scrub was missing, the entry's own key and its type tag, and the whole file.
std::vector<Damage> preferencesDamages()
{
    std::vector<Damage> damages;
    for (const QString& key : profileObject(kSeededFirstId, "Main").keys()) {
        // The first profile's key: "\"host\":" becomes "\"h#st\":".
        const QByteArray quoted = "\\\"" + key.toUtf8() + "\\\":";
        QByteArray damagedKey = key.toUtf8();
        damagedKey[1] = '#';
        damages.push_back({"the key " + key + " misspelt", replacedOnce(quoted, "\\\"" + damagedKey + "\\\":"), key != "id"});
    }
    const QByteArray password = "\\\"password\\\":\\\"" + kSeededPasswords[0].toUtf8() + "\\\"";
    const QByteArray seed = "\\\"" + kSeededPasswords[0].toUtf8() + "\\\"";
    const auto passwordAs = [&](const char* name, const QByteArray& to, bool readsBoth) {
        damages.push_back({name, replacedOnce(password, to), readsBoth});
    };
    passwordAs("the password key beyond likeness", "\\\"zq\\\":" + seed, true);
    passwordAs("the colon after the password key lost", "\\\"password\\\" " + seed, false);
    passwordAs("the colon after the password key a letter", "\\\"password\\\"x" + seed, false);
    passwordAs("one backslash lost before the password key's closing quote", "\\\"password\":" + seed, false);
    passwordAs("the password key a list", "[]:" + seed, false);
    passwordAs("the password key a number", "0:" + seed, false);
    passwordAs("the password key an object", "{\\\"a\\\":\\\"\\\"}:" + seed, false);
    passwordAs("the password key turned into name", "\\\"name\\\":" + seed, true);
    passwordAs("the password key turned into host", "\\\"host\\\":" + seed, true);
    damages.push_back({"the quote closing the first password lost", replacedOnce(kSeededPasswords[0].toUtf8() + "\\\"", kSeededPasswords[0].toUtf8() + ","), false});
    damages.push_back({"the first id damaged", replacedOnce("\\\"id\\\":\\\"6BA7", "\\\"id\\\":\\\"XBA7"), false});
    damages.push_back({"the entry's key misspelt", replacedOnce("\"broadcastConfigsJSON\"", "\"b#oadcastConfigsJSON\""), true});
    damages.push_back({"the entry's key a letter short", replacedOnce("\"broadcastConfigsJSON\"", "\"broadcastConfigJSON\""), true});
    damages.push_back({"the entry's key in another case", replacedOnce("\"broadcastConfigsJSON\"", "\"BroadcastConfigsJSON\""), true});
    for (const char* tag : {"\"string\": \"[", "\"string\": \"0C2D", "\"integer\": 45"}) {
        QByteArray damagedTag = tag;
        damagedTag[3] = '#';
        damages.push_back({QStringLiteral("the entry tag ") + tag + " damaged", replacedOnce(tag, damagedTag), tag[11] == '['});
    }
    damages.push_back({"the whole file cut inside the first password",
        [](QByteArray text) { return text.left(text.indexOf(kSeededPasswords[0].toUtf8()) + 6); }});
    damages.push_back({"the whole file not text", [](QByteArray text) { return "\xff\xfe\x00" + text; }});
    damages.push_back({"the whole file's last brace lost", [](QByteArray text) { return text.left(text.lastIndexOf('}')); }});
    return damages;
}

class PreferencesDamageTest : public BroadcastProfilePasswordsTest {
protected:
    // One start of the application on the file: the preferences read, the password store started
    // (which reads and cleans the profile list), its keyring work done and the preferences
    // written, as at quit; with `openSettings` the broadcasting settings are shown as well.
    StartOutcome startOnce(const QByteArray& bytes, bool openSettings)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        {
            StreamPasswordStore earlierRun(defaults);
            earlierRun.forgetAll(); // nothing known from an earlier case: only the text's form finds them
            earlierRun.waitUntilIdle();
        }
        {
            QFile file(path());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        StartOutcome outcome;
        testing::internal::CaptureStdout();
        {
            UserDefaults prefs(path());
            StreamPasswordStore store(prefs);
            store.start();
            EXPECT_TRUE(waitUntil([&] { return store.isLoaded(); }, 10.0));
            outcome.told = store.keptProfilesAside();
            if (openSettings) {
                BroadcastProfileStore profiles(prefs, typing, &store);
                profiles.loadBroadcastConfigs();
                EXPECT_EQ(profiles.unreadableNotice(), outcome.told);
            }
            store.waitUntilIdle();
            prefs.flush();
            // Read only: what the settings and the toolbar would read now.
            const QString stored = prefs.stringForKey(BroadcastProfileStore::kConfigsKey).value_or(QString());
            for (const BroadcastServerConfig& profile : BroadcastServerConfig::decodeListTolerantly(stored).profiles) {
                outcome.names.append(profile.name);
                outcome.hosts.append(profile.host);
            }
            outcome.toolbarProfiles = BroadcastServerConfig::decodeList(stored);
            outcome.keptAside = !prefs.storedKeys().filter(BroadcastProfileStore::kUnreadableKeyPrefix).isEmpty()
                || !QDir(folder).entryList({"preferences.json.unreadable-*"}, QDir::Files).isEmpty();
        }
        testing::internal::GetCapturedStdout();
        return outcome;
    }
    QString path() const { return folder + QStringLiteral("/preferences.json"); }

    // Every file under the home but the keyring's that holds a seeded password.
    QStringList filesHoldingASeed() const
    {
        QStringList holding;
        const QString keyringFolder = KeyringSession::shared()->folder();
        for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            if (file.startsWith(keyringFolder)) {
                continue;
            }
            QFile read(file);
            if (!read.open(QIODevice::ReadOnly)) {
                holding.append(file + QStringLiteral(" (unreadable)"));
                continue;
            }
            const QByteArray bytes = read.readAll();
            for (const QString& seed : kSeededPasswords) {
                if (bytes.contains(seed.toUtf8())) {
                    holding.append(file + QStringLiteral(":\n") + QString::fromUtf8(bytes.left(3000)));
                }
            }
        }
        return holding;
    }

    const QString folder = home.file(QStringLiteral("config/damaged"));
};

// Two profiles with seeded passwords in a preferences file damaged in each way the table names,
// behind values of every length (a clock library of 12 and of 30 clocks, a text of 25,000
// characters). After one start, with or without the broadcasting settings opened, no file under
// the home holds a seeded password, what was damaged is kept aside and the settings say so, no
// profile shows a password as its name or host, and a damage that leaves both profiles readable
// (a misspelt key of the entry among them) loses neither.
TEST_F(PreferencesDamageTest, NoFileHoldsASeededPasswordAfterAnyDamageOfThePreferences)
{
    const std::vector<std::pair<const char*, QVariantMap>> befores = {
        {"nothing before", {}},
        {"a clock library of 12 clocks", {{kClockLibraryKey, storedClockLibrary(12)}}},
        {"a clock library of 30 clocks", {{kClockLibraryKey, storedClockLibrary(30)}}},
        {"a text of 25,000 characters before", {{QStringLiteral("aLongNote"), QString(25000, u'n')}}},
    };
    for (const Damage& damage : preferencesDamages()) {
        SCOPED_TRACE(damage.name.toStdString());
        for (const auto& [beforeName, before] : befores) {
            SCOPED_TRACE(beforeName);
            for (const bool openSettings : {false, true}) {
                SCOPED_TRACE(openSettings ? "Settings opened" : "Settings never opened");
                const StartOutcome outcome = startOnce(damage.apply(seededPreferences(before)), openSettings);
                const QStringList holding = filesHoldingASeed();
                EXPECT_TRUE(holding.isEmpty()) << holding.join(QStringLiteral("\n\n")).toStdString();
                EXPECT_TRUE(outcome.keptAside) << "what was damaged is kept";
                for (const QString& seed : kSeededPasswords) {
                    EXPECT_FALSE(outcome.names.contains(seed)) << "a password shown as a profile's name";
                    EXPECT_FALSE(outcome.hosts.contains(seed)) << "a password shown as a profile's host";
                }
                if (damage.readsBoth) {
                    EXPECT_EQ(outcome.names.size(), 2) << outcome.names.join(u',').toStdString();
                    EXPECT_TRUE(outcome.names.contains("Backup"));
                    EXPECT_TRUE(outcome.told) << "the operator is told a copy was kept";
                    ASSERT_TRUE(outcome.toolbarProfiles.has_value()) << "the toolbar reads the list stored again";
                    EXPECT_EQ(outcome.toolbarProfiles->size(), 2);
                }
            }
            if (!damage.readsBoth && std::string(beforeName) != "nothing before") {
                break; // the long values matter to the scrub, which the first runs covered
            }
        }
    }
}

// A damaged profile list is read and cleaned when the application starts, not when Settings is
// first opened: its passwords leave the live file (into the keyring), a copy goes aside without
// them, and a password that a damaged key still holds is moved with the rest.
TEST_F(PreferencesDamageTest, TheProfileListIsReadAndCleanedAtStart)
{
    const QByteArray damaged = replacedOnce("\\\"password\\\":\\\"" + kSeededPasswords[0].toUtf8(), "\\\"p#ssword\\\":\\\"" + kSeededPasswords[0].toUtf8())(
        replacedOnce("\"broadcastConfigsJSON\"", "\"b#oadcastConfigsJSON\"")(seededPreferences()));
    {
        QDir().mkpath(folder);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    testing::internal::CaptureStdout();
    UserDefaults prefs(path());
    StreamPasswordStore store(prefs);
    store.start();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("under a damaged key (2 read)"), std::string::npos) << printed;
    EXPECT_FALSE(prefs.hasStoredValue(QStringLiteral("b#oadcastConfigsJSON"))) << "the misspelt entry leaves";
    const auto list = BroadcastServerConfig::decodeList(prefs.stringForKey(BroadcastProfileStore::kConfigsKey).value_or(QString()));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    EXPECT_TRUE(store.keptProfilesAside());
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }, 10.0));
    EXPECT_EQ(store.password(QUuid::fromString(kSeededFirstId)), kSeededPasswords[0]) << "the password under the misspelt key moved too";
    EXPECT_EQ(store.password(QUuid::fromString(kSeededSecondId)), kSeededPasswords[1]);
    EXPECT_EQ(storedPasswordOfIn(prefs, QUuid::fromString(kSeededFirstId)), "");
    EXPECT_EQ(storedPasswordOfIn(prefs, QUuid::fromString(kSeededSecondId)), "");
    BroadcastProfileStore settings(prefs, typing, &store);
    settings.loadBroadcastConfigs();
    EXPECT_TRUE(settings.unreadableNotice()) << "Settings, opened later, say a copy was kept";
    store.waitUntilIdle();
    prefs.flush();
    const QStringList holding = filesHoldingASeed();
    EXPECT_TRUE(holding.isEmpty()) << holding.join(QStringLiteral("\n\n")).toStdString();
}

// 200 preferences files, each damaged in one to three random bytes (half of them within the
// profile list), each started once: no file keeps a seeded password.
TEST_F(PreferencesDamageTest, NoneOfTwoHundredFuzzedPreferencesFilesKeepsAPassword)
{
    const QByteArray intact = seededPreferences({{kClockLibraryKey, storedClockLibrary(12)}});
    const qsizetype listStart = intact.indexOf("\"broadcastConfigsJSON\"");
    const qsizetype listEnd = intact.indexOf("\"broadcastSelectedConfigID\"");
    std::mt19937 random(1163);
    const QByteArray strays = QByteArray("\"\\:,{}[] 0aZ#") + char(0xff);
    for (int file = 0; file < 200; ++file) {
        QByteArray damaged = intact;
        for (int change = 0, changes = 1 + int(random() % 3); change < changes; ++change) {
            const bool inList = file % 2 == 0;
            const qsizetype span = inList ? listEnd - listStart : damaged.size();
            const qsizetype at = std::min<qsizetype>((inList ? listStart : 0) + qsizetype(random() % std::uint32_t(span)), damaged.size() - 1);
            const char stray = strays[qsizetype(random() % std::uint32_t(strays.size()))];
            switch (random() % 3) {
            case 0: damaged[at] = stray; break;
            case 1: damaged.remove(at, 1); break;
            default: damaged.insert(at, stray); break;
            }
        }
        SCOPED_TRACE(file);
        startOnce(damaged, file % 4 < 2);
        const QStringList holding = filesHoldingASeed();
        ASSERT_TRUE(holding.isEmpty()) << holding.join(QStringLiteral("\n\n")).toStdString();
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
