// The broadcasting settings' stored server profiles: loading (keeping what a damaged list still
// holds), the page's operations, the field bindings and the stored form the toolbar reads.

#include "StoredBroadcastProfiles.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "streaming/StreamPasswordStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>

namespace kestovane::test {
namespace {

// Runs the profile store over a preferences file in the test home and compares three views of the
// same data: the profiles in memory, the raw text under the list key and the selected id. Most
// tests write JSON text into the defaults, call loadBroadcastConfigs, then act on the store and
// read both sides again. Loading tolerates damage, while decodeList is strict, so a strict read
// that succeeds after a load shows that the list was written back whole. The table tests build a
// new store per case over the shared defaults and clear the earlier case's keys first.
const QString kFirstId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const QString kSecondId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");

// The store holds on to the defaults it is given, so defaults is declared before it: members are
// built in order of declaration and destroyed in reverse.
class BroadcastProfileStoreTest : public KestovaneTest {
protected:
    // A key that was never stored reads as empty text here, so a test cannot tell absent from
    // empty through this helper.
    QString storedText() const { return defaults.stringForKey(BroadcastProfileStore::kConfigsKey).value_or(QString()); }
    QString storedSelection() const { return defaults.stringForKey(BroadcastProfileStore::kSelectedIdKey).value_or(QString()); }
    // Each copy lies under a key of its own, so the copies are found by their shared key text
    // rather than by one fixed name.
    QStringList unreadableCopies() const
    {
        return defaults.storedKeys().filter(BroadcastProfileStore::kUnreadableKeyPrefix);
    }
    // Stores Main and a disabled Backup. The selection goes in before the load, because a load
    // that finds no usable selection stores the first profile's id instead.
    void storeTwo(const QString& selected = kSecondId)
    {
        defaults.setString(BroadcastProfileStore::kConfigsKey,
            compact({profileObject(kFirstId, "Main"), profileObject(kSecondId, "Backup", {{"enabled", false}})}));
        defaults.setString(BroadcastProfileStore::kSelectedIdKey, selected);
        store.loadBroadcastConfigs();
    }
    // Keeps the list order, so comparing the result also checks where a new or copied profile was
    // placed.
    QStringList names() const
    {
        QStringList list;
        for (const BroadcastServerConfig& profile : store.configs()) {
            list << profile.name;
        }
        return list;
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json")), &clock};
    BroadcastProfileStore store{defaults, clock, nullptr};
};

// Each row gives a stored text, the names that must survive and whether it counts as damaged. A
// damaged row expects exactly one copy, one printed line and the notice; an undamaged one expects
// none of them.
TEST_F(BroadcastProfileStoreTest, TheLoaderKeepsEveryReadableProfileAndSetsADamagedTextAside)
{
    // A missing key costs the profile nothing but that value: Backup stays in the list, yet the
    // text still counts as damaged.
    QJsonObject noGenre = profileObject(kSecondId, "Backup");
    noGenre.remove("streamGenre");
    struct Case {
        const char* what;
        std::optional<QString> stored; // none: never stored (first start)
        QStringList names;
        bool damaged;
    };
    // A bad id or a value of the wrong type drops that profile alone; the text "128" is not
    // converted to the number 128. When no profile is left the default server steps in, which is
    // damage for broken text but not for an empty array or a first start.
    const Case cases[] = {
        {"first start", std::nullopt, {"Default Server"}, false},
        {"an empty array", QStringLiteral("[]"), {"Default Server"}, false},
        {"a complete list", compact({profileObject(kFirstId, "Main"), profileObject(kSecondId, "Backup")}), {"Main", "Backup"}, false},
        {"one profile without streamGenre", compact({profileObject(kFirstId, "Main"), noGenre}), {"Main", "Backup"}, true},
        {"one profile with a bad id", compact({profileObject("not-a-uuid", "Bad"), profileObject(kSecondId, "Backup")}), {"Backup"}, true},
        {"a bit rate of the wrong type", compact({profileObject(kFirstId, "Main", {{"bitrateKbps", "128"}}), profileObject(kSecondId, "Backup")}),
            {"Backup"}, true},
        {"an element that is no object", compact({QJsonValue(3), profileObject(kSecondId, "Backup")}), {"Backup"}, true},
        {"text that is not JSON", QStringLiteral("{\"id\": oops"), {"Default Server"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults outlive the cases, so a copy left by an earlier row would upset the count
        // of copies below.
        for (const QString& key : unreadableCopies()) {
            defaults.removeObject(key);
        }
        // With no selection stored, the load has to pick one itself, which the last check of the
        // loop expects to be the first profile.
        defaults.removeObject(BroadcastProfileStore::kSelectedIdKey);
        if (c.stored) {
            defaults.setString(BroadcastProfileStore::kConfigsKey, *c.stored);
        } else {
            defaults.removeObject(BroadcastProfileStore::kConfigsKey);
        }
        // A store of its own for each row, so that no profile or notice from an earlier row is in
        // memory.
        BroadcastProfileStore loaded(defaults, clock, nullptr);
        testing::internal::CaptureStdout();
        loaded.loadBroadcastConfigs();
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());

        QStringList names;
        for (const BroadcastServerConfig& profile : loaded.configs()) {
            names << profile.name;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(loaded.unreadableNotice(), c.damaged);
        EXPECT_EQ(unreadableCopies().size(), c.damaged ? 1 : 0);
        if (c.damaged) {
            // value(0) gives empty text when there is no copy, so a missing copy fails the
            // comparison instead of reading past the end of the list.
            EXPECT_EQ(defaults.stringForKey(unreadableCopies().value(0)), c.stored) << "the text as it was";
            EXPECT_EQ(printed.count(QStringLiteral("Stream profiles:")), 1) << printed.toStdString();
        } else {
            EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
        }
        // What the toolbar and the safety centre read afterwards: the readable profiles.
        const auto strict = BroadcastServerConfig::decodeList(storedText());
        // Stops here when the strict reading fails, since the next line dereferences the result.
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(*strict, loaded.configs());
        EXPECT_EQ(storedSelection(), loaded.configs().first().idText());
    }
}

// The copy is kept for the user to recover profiles from, so it must hold the rest of the text
// while its passwords are blanked, even where the text is cut off or the password is no string.
TEST_F(BroadcastProfileStoreTest, NoKeptAsideCopyHoldsAPassword)
{
    // The value contains a backslash and a quote. JSON escapes both, so the first quote character
    // inside the password is not the one that ends it.
    const QString secret = QStringLiteral("hunter2-\\\"x");
    const QJsonObject readable = profileObject(kFirstId, "Main", {{"password", secret}});
    const QJsonObject unreadable = profileObject(kSecondId, "Backup", {{"password", "other-secret"}, {"bitrateKbps", "128"}});
    // The cuts below are measured in this text. Adding 5 to the start of "other-secret" leaves
    // "other" as an unclosed second password; adding 4 to the start of "hunter2" leaves "hunt". In
    // both cases the text no longer parses, so the password has to be found without a parsed
    // object.
    const QString full = compact({readable, unreadable});
    const struct {
        const char* what;
        QString stored;
        bool readableKept;
    } cases[] = {
        {"one profile that does not read", full, true},
        {"a list cut short after the first password", full.left(full.indexOf("other-secret") + 5), false},
        {"a text cut inside the first password", full.left(full.indexOf("hunter2") + 4), false},
        {"a password that is not text", compact({profileObject(kFirstId, "Main", {{"password", 1234567}})}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& key : unreadableCopies()) {
            defaults.removeObject(key);
        }
        defaults.setString(BroadcastProfileStore::kConfigsKey, c.stored);
        BroadcastProfileStore loaded(defaults, clock, nullptr);
        testing::internal::CaptureStdout();
        loaded.loadBroadcastConfigs();
        testing::internal::GetCapturedStdout();

        // Must hold before the copy is taken by index on the next line.
        ASSERT_EQ(unreadableCopies().size(), 1);
        const QString kept = defaults.stringForKey(unreadableCopies()[0]).value_or(QString());
        // "other" and "hunt" are the stumps left by the two cuts, and 1234567 is the password
        // stored as a number; a search for the full words alone would miss them.
        for (const char* password : {"hunter2", "other-secret", "other", "hunt", "1234567"}) {
            EXPECT_FALSE(kept.contains(QLatin1String(password))) << password << " in " << kept.toStdString();
        }
        // The name comes before the password in the stored key order, so it is still present in
        // the text cut inside the first password.
        EXPECT_TRUE(kept.contains("\"name\":\"Main\"")) << "the rest of the text is kept";
        EXPECT_EQ(loaded.password(QUuid::fromString(kFirstId)), c.readableKept ? secret : QString())
            << "a readable profile keeps its password in the live list, from where it moves to the keyring";
    }

    // A copy kept before passwords were left out loses them when the password store starts.
    const QString oldKey = BroadcastProfileStore::kConfigsKey + ".unreadable.20260101-120000";
    // Dropping the last three characters removes the closing brackets, so this old copy cannot be
    // parsed as JSON either.
    defaults.setString(oldKey, full.left(full.size() - 3));
    StreamPasswordStore passwords(defaults);
    // The copy is read back before waitUntilIdle is called, so the cleaning has to be finished
    // when start returns.
    passwords.start();
    const QString scrubbed = defaults.stringForKey(oldKey).value_or(QString());
    EXPECT_FALSE(scrubbed.contains("hunter2") || scrubbed.contains("other-secret")) << scrubbed.toStdString();
    // The key stays with an empty value, so the copy keeps its shape.
    EXPECT_TRUE(scrubbed.contains("\"password\":\"\""));
    passwords.waitUntilIdle();
}

// The id is made anew on a first start and cannot be predicted, so it is taken from the result.
// The name is set by hand, and the remaining fields must equal those of a default-constructed
// profile.
TEST_F(BroadcastProfileStoreTest, AFirstStartMakesOneFreshDefaultServer)
{
    store.loadBroadcastConfigs();
    ASSERT_EQ(store.configs().size(), 1);
    BroadcastServerConfig expected;
    expected.id = store.configs().first().id;
    expected.name = QStringLiteral("Default Server");
    EXPECT_EQ(store.configs().first(), expected);
    EXPECT_FALSE(expected.id.isNull());
    EXPECT_EQ(store.selectedBroadcastConfig(), expected);
}

TEST_F(BroadcastProfileStoreTest, AFilledProfileKeepsItsValuesAndTakesFreshOnesForMissingKeys)
{
    // Three of the sixteen stored keys, with the id in lower case. The other thirteen have to be
    // filled in by the loader.
    QJsonObject partial{{"id", kFirstId.toLower()}, {"name", "Main"}, {"host", "a.example.org"}};
    defaults.setString(BroadcastProfileStore::kConfigsKey, compact({partial}));
    testing::internal::CaptureStdout();
    store.loadBroadcastConfigs();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(store.configs().size(), 1);
    const BroadcastServerConfig& profile = store.configs().first();
    EXPECT_EQ(profile.idText(), kFirstId) << "read in either case, written upper-case";
    EXPECT_EQ(profile.host, "a.example.org");
    EXPECT_EQ(profile.port, "8000");
    EXPECT_EQ(profile.streamGenre, "");
    EXPECT_TRUE(profile.autoReconnect);
    // Filled-in keys are enough to raise the notice, although no profile was lost.
    EXPECT_TRUE(store.unreadableNotice());
}

// A profile whose password key was damaged: whatever the key became, the text it held is taken for
// the password, never shown as the name or the host, and the strict reading of the toolbar does
// not take a profile with a key written twice.
TEST_F(BroadcastProfileStoreTest, ATextThatMayBeTheProfilesPasswordIsNeverAnotherField)
{
    const QString secret = QStringLiteral("S3cret-Word");
    // The stored form, keys in order, with the password's key replaced.
    const auto storedWithPasswordKey = [&](const QString& key) {
        // Edited as text because a JSON object cannot hold one key twice. With "name" as the key,
        // the result holds "name":"Main" and later "name":"S3cret-Word".
        QString text = compact({profileObject(kFirstId, "Main", {{"password", secret}})});
        return text.replace(QStringLiteral("\"password\":"), QStringLiteral("\"%1\":").arg(key));
    };
    // "name" and "host" sort before the password, so there the secret is the second of the pair;
    // "streamName" sorts after it, so there the secret comes first. Taking simply the first or the
    // last of two equal keys would therefore fail one of these rows.
    const struct {
        const char* key;
        bool adopted; // the text becomes the profile's password
    } cases[] = {{"name", true}, {"host", true}, {"zq", true}, {"p#ssword", true}, {"streamName", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString text = storedWithPasswordKey(QString::fromLatin1(c.key));
        // Decoded directly, without a store, so the tolerant and the strict reading can be
        // compared on the same text.
        const BroadcastServerConfig::TolerantList list = BroadcastServerConfig::decodeListTolerantly(text);
        ASSERT_EQ(list.profiles.size(), 1);
        const BroadcastServerConfig& profile = list.profiles.first();
        EXPECT_TRUE(list.damaged());
        EXPECT_EQ(profile.name, "Main");
        EXPECT_EQ(profile.host, "stream.example.org");
        EXPECT_NE(profile.streamName, secret);
        EXPECT_EQ(profile.password, c.adopted ? secret : QString());
        // Chooses the failure message alone; the strict reading must refuse the text in either
        // case.
        const bool repeated = QString::fromLatin1(c.key) == u"name" || QString::fromLatin1(c.key) == u"host"
            || QString::fromLatin1(c.key) == u"streamName";
        EXPECT_EQ(BroadcastServerConfig::decodeList(text).has_value(), false)
            << (repeated ? "a key written twice" : "a key missing");
    }
    // Two unknown texts between the name and the port: neither can be told for the password, so
    // neither becomes it (and neither shows).
    QString twice = compact({profileObject(kFirstId, "Main", {{"password", secret}})});
    // Puts two unknown keys where the password stood, so the position no longer singles out one
    // text.
    twice.replace(QStringLiteral("\"password\":\"%1\"").arg(secret),
        QStringLiteral("\"zq\":\"%1\",\"zr\":\"other\"").arg(secret));
    const BroadcastServerConfig::TolerantList list = BroadcastServerConfig::decodeListTolerantly(twice);
    ASSERT_EQ(list.profiles.size(), 1);
    EXPECT_EQ(list.profiles.first().password, QString());
    EXPECT_EQ(list.profiles.first().name, "Main");
}

TEST_F(BroadcastProfileStoreTest, AddDuplicateAndDeleteMoveTheSelection)
{
    // Backup is stored disabled and switched on here, so that an enabled copy later proves the
    // flag was copied and not set afresh.
    storeTwo(kSecondId);
    store.setField(QUuid::fromString(kSecondId), &BroadcastServerConfig::enabled, true);

    store.addBroadcastServer();
    ASSERT_EQ(names(), (QStringList{"Main", "Backup", "Server 3"}));
    // Taken by value, because the list changes in the steps that follow and a reference into it
    // might not survive them.
    const BroadcastServerConfig added = store.configs().last();
    EXPECT_EQ(added.providerRaw, "Shoutcast");
    EXPECT_EQ(added.formatRaw, "MP3");
    // 192 is the value for an added server; a fresh profile has 128, as the reads of a gone
    // profile show.
    EXPECT_EQ(added.bitrateKbps, 192);
    EXPECT_EQ(added.host, "");
    EXPECT_EQ(added.password, "");
    EXPECT_FALSE(added.enabled);
    EXPECT_EQ(added.port, "8000") << "the rest fresh";
    EXPECT_EQ(storedSelection(), added.idText());

    // The copy goes to the end of the list, not next to its original, and becomes the selection.
    store.duplicateBroadcastServer(QUuid::fromString(kSecondId));
    ASSERT_EQ(names(), (QStringList{"Main", "Backup", "Server 3", "Backup Copy"}));
    const BroadcastServerConfig copy = store.configs().last();
    EXPECT_NE(copy.id, QUuid::fromString(kSecondId));
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.host, "stream.example.org");
    EXPECT_EQ(storedSelection(), copy.idText());

    // The list shrinks from four to one: the copy goes while selected, so Main is selected; Server
    // 3 goes while Main stays selected; then Main goes and Backup remains, which can no longer be
    // deleted.
    store.deleteBroadcastServer(copy.id);
    EXPECT_EQ(storedSelection(), kFirstId) << "deleting the selected one selects the first";
    store.deleteBroadcastServer(added.id);
    EXPECT_EQ(storedSelection(), kFirstId) << "deleting another keeps the selection";
    EXPECT_TRUE(store.canDelete());
    store.deleteBroadcastServer(QUuid::fromString(kFirstId));
    EXPECT_EQ(names(), QStringList{"Backup"});
    EXPECT_FALSE(store.canDelete());
    store.deleteBroadcastServer(QUuid::fromString(kSecondId));
    EXPECT_EQ(names(), QStringList{"Backup"}) << "the last profile stays";
    EXPECT_EQ(*BroadcastServerConfig::decodeList(storedText()), store.configs()) << "every change stored at once";
}

TEST_F(BroadcastProfileStoreTest, BindingsWriteThroughAndIgnoreAGoneProfile)
{
    storeTwo(kFirstId);
    const QUuid first = QUuid::fromString(kFirstId);
    const QUuid gone = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    // Created after storeTwo, so the writes that set up the profiles are not counted.
    QSignalSpy writes(&defaults, &UserDefaults::valueChanged);

    store.setField(first, &BroadcastServerConfig::host, QStringLiteral("s"));
    store.setField(first, &BroadcastServerConfig::host, QStringLiteral("st"));
    EXPECT_EQ(writes.count(), 2) << "each keystroke rewrites the list";
    EXPECT_TRUE(storedText().contains("\"host\":\"st\""));

    writes.clear();
    store.choose(kSecondId);
    ASSERT_EQ(writes.count(), 1);
    // The signal's first argument is the key that was written.
    EXPECT_EQ(writes.first().first().toString(), BroadcastProfileStore::kSelectedIdKey) << "the picker writes the selection only";

    writes.clear();
    // Reading a field of an unknown id gives the value of a fresh profile, so a control bound to a
    // profile just deleted still has something to show.
    EXPECT_EQ(store.field(gone, &BroadcastServerConfig::name), "New Server");
    EXPECT_EQ(store.field(gone, &BroadcastServerConfig::port), "8000");
    EXPECT_EQ(store.field(gone, &BroadcastServerConfig::bitrateKbps), 128);
    store.setField(gone, &BroadcastServerConfig::host, QStringLiteral("x"));
    store.setField(gone, &BroadcastServerConfig::enabled, true);
    store.duplicateBroadcastServer(gone);
    store.deleteBroadcastServer(gone);
    EXPECT_EQ(writes.count(), 0) << "a gone profile is written nowhere";

    // The empty name is stored as it is; the substitute text appears in displayName alone and
    // never reaches the list.
    store.setField(first, &BroadcastServerConfig::name, QString());
    EXPECT_EQ(store.configs().first().displayName(), "Untitled Server");
    EXPECT_TRUE(storedText().contains("\"name\":\"\""));
    // The raw text is compared with its case, so "shoutcast" falls back to Icecast.
    store.setField(first, &BroadcastServerConfig::providerRaw, QStringLiteral("shoutcast"));
    EXPECT_EQ(store.configs().first().streamConfig().provider, BroadcastProvider::icecast) << "only \"Shoutcast\" is Shoutcast";
}

TEST_F(BroadcastProfileStoreTest, ASelectionNamingNoProfileActsOnTheFirstUntilTheNextShow)
{
    storeTwo(kSecondId);
    const QString stray = QStringLiteral("11111111-2222-3333-4444-555555555555");
    // Written past the store and without a reload. The checks below hold only if the store reads
    // the selection from the defaults each time it is asked.
    defaults.setString(BroadcastProfileStore::kSelectedIdKey, stray); // the toolbar may write it

    EXPECT_EQ(store.pickerSelection(), stray) << "the picker highlights nothing";
    EXPECT_EQ(store.selectedBroadcastConfig()->idText(), kFirstId);
    store.duplicateBroadcastServer(store.selectedBroadcastConfig()->id);
    EXPECT_EQ(store.configs().last().name, "Main Copy");
    // Duplicating selected the copy and deleting it selected the first profile, so the stray id
    // has to be written again before the reload is tried.
    store.deleteBroadcastServer(store.configs().last().id);

    defaults.setString(BroadcastProfileStore::kSelectedIdKey, stray);
    store.loadBroadcastConfigs();
    EXPECT_EQ(storedSelection(), kFirstId) << "the next show stores the first profile";
}

TEST_F(BroadcastProfileStoreTest, TheStoredFormIsCompactWithSixteenKeysAndUpperCaseIds)
{
    store.loadBroadcastConfigs();
    // Any edit rewrites the list; this one also brings slashes into the text for the escaping
    // check at the end.
    store.setField(store.configs().first().id, &BroadcastServerConfig::mount, QStringLiteral("/a/b"));
    const QString text = storedText();
    EXPECT_FALSE(text.contains(u'\n'));
    EXPECT_FALSE(text.contains(QStringLiteral(": ")));
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).array().first().toObject();
    EXPECT_EQ(object.keys().size(), 16);
    EXPECT_EQ(object.value("id").toString(), object.value("id").toString().toUpper());
    // Qt gives a whole JSON number as LongLong and one with a fraction as Double, so this shows
    // the bit rate was written as an integer.
    EXPECT_EQ(object.value("bitrateKbps").toVariant().typeId(), QMetaType::LongLong);

    // Another writer's escaped slashes read the same.
    QString escaped = text;
    // Turns /a/b into \/a\/b, which JSON allows as another spelling of the same text.
    escaped.replace(QStringLiteral("/a/b"), QStringLiteral("\\/a\\/b"));
    EXPECT_EQ(BroadcastServerConfig::decodeList(escaped)->first().mount, "/a/b");
}

} // namespace
} // namespace kestovane::test
