// Taking the stream passwords out of a text kept aside, whatever became of it: the profile list on
// its own and inside the preferences file, behind values of any length, with one damage at or
// around a password's key, and knowing no password.

#include "StoredClockLibrary.h"
#include "platform/foundation/PreferencesFile.h"
#include "streaming/PasswordScrub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace kestovane {
namespace {

const QString kSeed = QStringLiteral("Seed-Alpha-9317");
const QString kOtherSeed = QStringLiteral("Seed-Beta-2204");

QJsonObject profile(const QString& id, const QString& name, const QString& password)
{
    return QJsonObject{{"id", id}, {"name", name}, {"enabled", true}, {"providerRaw", "Icecast"},
        {"host", "stream.example.org"}, {"port", "8010"}, {"mount", "/main"}, {"username", "dj"}, {"password", password},
        {"streamName", "Station"}, {"streamDescription", "Radio"}, {"streamGenre", "Pop"}, {"isPublic", true},
        {"autoReconnect", false}, {"formatRaw", "MP3"}, {"bitrateKbps", 192}};
}

QString profileList()
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{profile("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "Main", kSeed),
                                               profile("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F", "Backup", kOtherSeed)})
                                 .toJson(QJsonDocument::Compact));
}

// The preferences file holding the list, and before it (in key order) whatever `before` holds.
QString preferencesFile(const QVariantMap& before)
{
    QVariantMap values = before;
    values.insert(QStringLiteral("broadcastConfigsJSON"), profileList());
    values.insert(QStringLiteral("ruleArtistMinutes"), qint64(45));
    return QString::fromUtf8(PreferencesFile::encode(values));
}

struct Damage {
    const char* name;
    // The first password member as it stands at the depth, and what it becomes.
    std::function<QString(int depth)> from;
    std::function<QString(int depth)> to;
};

QString quoted(const QString& text, int depth)
{
    const QString quote = QString(depth, u'\\') + u'"';
    return quote + text + quote;
}

std::vector<Damage> passwordKeyDamages()
{
    const auto member = [](int depth) { return quoted("password", depth) + ":" + quoted(kSeed, depth); };
    const auto keyAs = [](const QString& key) {
        return [key](int depth) { return key + ":" + quoted(kSeed, depth); };
    };
    const auto quotedKeyAs = [](const QString& key) {
        return [key](int depth) { return quoted(key, depth) + ":" + quoted(kSeed, depth); };
    };
    return {
        {"intact", member, member},
        {"the colon replaced by a letter", member, [](int depth) { return quoted("password", depth) + "x" + quoted(kSeed, depth); }},
        {"the colon lost", member, [](int depth) { return quoted("password", depth) + quoted(kSeed, depth); }},
        {"one backslash lost before the key's closing quote", member,
            [](int depth) {
                return QString(depth, u'\\') + "\"password" + QString(std::max(depth - 1, 0), u'\\') + "\":" + quoted(kSeed, depth);
            }},
        {"one backslash lost before the key's opening quote", member,
            [](int depth) {
                return QString(std::max(depth - 1, 0), u'\\') + "\"password" + QString(depth, u'\\') + "\":" + quoted(kSeed, depth);
            }},
        {"the key turned into a list", member, keyAs("[]")},
        {"the key turned into a number", member, keyAs("0")},
        {"the key turned into an object", member,
            [](int depth) { return "{" + quoted("a", depth) + ":" + quoted("", depth) + "}:" + quoted(kSeed, depth); }},
        {"the key misspelt", member, quotedKeyAs("p#ssword")},
        {"the key beyond likeness", member, quotedKeyAs("zq")},
        {"the key turned into name", member, quotedKeyAs("name")},
        {"the key turned into host", member, quotedKeyAs("host")},
        {"the quote closing the password lost", member,
            [](int depth) { return quoted("password", depth) + ":" + QString(depth, u'\\') + "\"" + kSeed; }},
    };
}

class PasswordScrubTest : public testing::Test {};

// Every damage of the table, in the list on its own (depth 0) and inside the preferences file
// (depth 1) behind values of every length: a clock library of 5, 12 and 30 clocks (the last file
// is over 60 KB) and a text of 25,000 and of 300,000 characters. Without knowing a password, the
// scrub finds both; the rest of the profiles stays.
TEST_F(PasswordScrubTest, EveryDamageOfThePasswordKeyIsFoundBehindValuesOfAnyLength)
{
    const std::vector<std::pair<const char*, QVariantMap>> befores = {
        {"nothing before", {}},
        {"5 clocks", {{"Kestovane.PlayoutAutomation.ClockLibrary.v1", test::storedClockLibrary(5)}}},
        {"12 clocks", {{"Kestovane.PlayoutAutomation.ClockLibrary.v1", test::storedClockLibrary(12)}}},
        {"30 clocks", {{"Kestovane.PlayoutAutomation.ClockLibrary.v1", test::storedClockLibrary(30)}}},
        {"a text of 25,000 characters", {{"aLongNote", QString(25000, u'n')}}},
        {"a text of 300,000 characters", {{"aLongNote", QString(300000, u'n')}}},
    };
    for (const Damage& damage : passwordKeyDamages()) {
        SCOPED_TRACE(damage.name);
        const QString list = profileList();
        ASSERT_TRUE(list.contains(damage.from(0)));
        const QString damagedList = QString(list).replace(list.indexOf(damage.from(0)), damage.from(0).size(), damage.to(0));
        const QString cleanedList = PasswordScrub::clean(damagedList);
        EXPECT_FALSE(cleanedList.contains(kSeed)) << cleanedList.toStdString();
        EXPECT_FALSE(cleanedList.contains(kOtherSeed));
        EXPECT_TRUE(cleanedList.contains("stream.example.org"));
        for (const auto& [beforeName, before] : befores) {
            SCOPED_TRACE(beforeName);
            const QString file = preferencesFile(before);
            ASSERT_TRUE(file.contains(damage.from(1)));
            const QString damaged = QString(file).replace(file.indexOf(damage.from(1)), damage.from(1).size(), damage.to(1));
            const QByteArray cleaned = PasswordScrub::clean(damaged.toUtf8());
            EXPECT_FALSE(cleaned.contains(kSeed.toUtf8())) << cleaned.right(3000).toStdString();
            EXPECT_FALSE(cleaned.contains(kOtherSeed.toUtf8()));
            EXPECT_TRUE(cleaned.contains("stream.example.org"));
            EXPECT_TRUE(cleaned.contains("ruleArtistMinutes"));
        }
    }
}

// Whole-file damages behind a long value: the file not text, cut inside the first password, its
// last brace lost, the list's type tag damaged.
TEST_F(PasswordScrubTest, WholeFileDamagesBehindALongValueLoseBothPasswords)
{
    const QString file = preferencesFile({{"Kestovane.PlayoutAutomation.ClockLibrary.v1", test::storedClockLibrary(12)}});
    const QByteArray bytes = file.toUtf8();
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"not text", "\xff\xfe\x00" + bytes},
        {"cut inside the first password", bytes.left(bytes.indexOf(kSeed.toUtf8()) + 6)},
        {"the last brace lost", bytes.left(bytes.lastIndexOf('}'))},
        {"the list's type tag damaged", QByteArray(bytes).replace("\"string\": \"[", "\"str#ng\": \"[")},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        const QByteArray cleaned = PasswordScrub::clean(text);
        EXPECT_FALSE(cleaned.contains(kSeed.left(6).toUtf8())) << "not even the start of a password cut short";
        EXPECT_FALSE(cleaned.contains(kOtherSeed.toUtf8()));
    }
}

// Every single-byte damage (a byte replaced, lost or added) anywhere in the list's profiles, in a
// file behind a clock library of 12 clocks: no kept copy holds a password, even knowing none.
TEST_F(PasswordScrubTest, NoSingleByteDamageOfTheProfilesHidesAPassword)
{
    const QByteArray file = preferencesFile({{"Kestovane.PlayoutAutomation.ClockLibrary.v1", test::storedClockLibrary(12)}}).toUtf8();
    const qsizetype listStart = file.indexOf("\"broadcastConfigsJSON\"");
    const qsizetype listEnd = file.indexOf("\"ruleArtistMinutes\"");
    ASSERT_GT(listStart, 0);
    std::mt19937 random(163);
    const QByteArray replacements = QByteArray("\"\\:,{}[] 0aZ#") + char(0xff);
    int damages = 0;
    for (qsizetype at = listStart; at < listEnd; ++at) {
        const std::vector<QByteArray> variants = {
            QByteArray(file).remove(at, 1),
            QByteArray(file).insert(at, replacements[qsizetype(random() % std::uint32_t(replacements.size()))]),
            QByteArray(file).replace(at, 1, QByteArray(1, replacements[qsizetype(random() % std::uint32_t(replacements.size()))])),
        };
        for (const QByteArray& damaged : variants) {
            ++damages;
            const QByteArray cleaned = PasswordScrub::clean(damaged);
            ASSERT_FALSE(cleaned.contains(kSeed.toUtf8()) || cleaned.contains(kOtherSeed.toUtf8()))
                << "damage at " << (at - listStart) << ":\n" << damaged.mid(listStart, listEnd - listStart).toStdString();
        }
    }
    EXPECT_EQ(damages, 3 * (listEnd - listStart));
}

} // namespace
} // namespace kestovane
