// The safety centre's reading of the saved streaming profiles.

#include "TestHome.h"
#include "ToolbarFakes.h"

#include "app/QuickBroadcastControls.h"
#include "app/SafetyStreamProfileReader.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace kestovane::test {
namespace {

// Both ids are in upper case, which the lower-case row of the selection table relies on.
const QString kFirstProfileId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const QString kSecondProfileId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");

// The tests write preferences as text into a store of their own in the temporary home and pass
// that store to the reader, so the shared standard preferences play no part.
class SafetyStreamProfileReaderTest : public KestovaneTest {
protected:
    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};

    void store(const QJsonArray& profiles, const std::optional<QString>& selected)
    {
        // The profiles are kept as one string of compact JSON, not as a structured value, so the
        // reader has to parse it and cope with text that is no JSON.
        defaults.setString(QuickBroadcastControls::kConfigsKey, QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact)));
        if (selected) {
            defaults.setString(QuickBroadcastControls::kSelectedIdKey, *selected);
        } else {
            // One store serves the whole table, so an id left by the row before would still count
            // as selected. "no id" comes directly after "unmatched id" and needs this removal.
            defaults.removeObject(QuickBroadcastControls::kSelectedIdKey);
        }
    }
    // Stores a single complete profile with the given fields replaced, selects it and returns the
    // converted result. It overwrites what an earlier call stored, so table rows do not affect one
    // another.
    std::optional<BroadcastStreamConfig> converted(const QJsonObject& changes)
    {
        store({storedProfile(kFirstProfileId, "Main", changes)}, kFirstProfileId);
        return SafetyStreamProfileReader::selectedStreamConfig(defaults);
    }
};

// Selection goes by exact id and falls back to the first profile when nothing matches. Being
// disabled does not rule a profile out: "Main" has `enabled` false and is still the fallback.
TEST_F(SafetyStreamProfileReaderTest, TheSelectedProfileOrTheFirstOrNone)
{
    const QJsonArray two{storedProfile(kFirstProfileId, "Main", {{"enabled", false}}), storedProfile(kSecondProfileId, "Backup")};
    // One profile without this field makes the whole list unreadable. The row using it selects the
    // complete "Main" and still expects none.
    QJsonObject noGenre = storedProfile(kSecondProfileId, "Backup");
    noGenre.remove("streamGenre");
    struct Case {
        const char* what;
        QJsonArray profiles;
        std::optional<QString> selected;
        QString name; // empty: none
    };
    // Ids are compared with their case: the lower-case form of the second id matches nothing, so
    // the result is "Main" and not "Backup".
    const Case cases[] = {
        {"second selected", two, kSecondProfileId, "Backup"},
        {"unmatched id", two, QStringLiteral("11111111-2222-3333-4444-555555555555"), "Main"},
        {"no id", two, std::nullopt, "Main"},
        {"lower-case id", two, kSecondProfileId.toLower(), "Main"},
        {"a profile without streamGenre", {storedProfile(kFirstProfileId, "Main"), noGenre}, kFirstProfileId, ""},
        {"empty list", {}, kFirstProfileId, ""},
    };
    for (const Case& c : cases) {
        store(c.profiles, c.selected);
        const auto profile = SafetyStreamProfileReader::selectedSafetyBroadcastConfig(defaults);
        // Qt compares a null string and an empty one as equal, so an absent profile matches the
        // empty name in the table.
        EXPECT_EQ(profile ? profile->name : QString(), c.name) << c.what;
        // The two readers must agree on whether there is a profile, whichever of them the caller
        // asks.
        EXPECT_EQ(SafetyStreamProfileReader::selectedStreamConfig(defaults).has_value(), !c.name.isEmpty()) << c.what;
    }
    // The selected id from the last row is still stored, so the unreadable text alone is the
    // reason for finding nothing.
    defaults.setString(QuickBroadcastControls::kConfigsKey, QStringLiteral("not json"));
    EXPECT_FALSE(SafetyStreamProfileReader::selectedSafetyBroadcastConfig(defaults));
}

// Numbers out of range are clamped to the nearest limit: port "70000" becomes 65535, bit rate 32
// becomes 64. Text that is no number gives the default port instead, so "80a0" is 8000 and not 80.
TEST_F(SafetyStreamProfileReaderTest, TheProfileIsConvertedForTheStreamingService)
{
    struct Case {
        const char* what;
        QJsonObject changes;
        // Looks at the field the row is about, so a row does not depend on the defaults of the
        // others.
        std::function<bool(const BroadcastStreamConfig&)> holds;
    };
    // Blank text falls back to a default for the user and stream name, but a password of spaces is
    // kept, since spaces can be part of one. Provider and format must match their stored spelling
    // exactly: "shoutcast" gives Icecast and "mp3" gives AAC.
    const Case cases[] = {
        {"spaced port", {{"port", " 8010 "}}, [](const auto& c) { return c.port == 8010; }},
        {"port with a letter", {{"port", "80a0"}}, [](const auto& c) { return c.port == 8000; }},
        {"port -1", {{"port", "-1"}}, [](const auto& c) { return c.port == 1; }},
        {"port 70000", {{"port", "70000"}}, [](const auto& c) { return c.port == 65535; }},
        {"user of spaces", {{"username", "   "}}, [](const auto& c) { return c.username == "source"; }},
        {"stream name of spaces", {{"streamName", "  "}}, [](const auto& c) { return c.streamName == "Kestovane Live"; }},
        {"password of spaces", {{"password", "  "}}, [](const auto& c) { return c.password == "  "; }},
        {"trimmed host and mount", {{"host", " h.example "}, {"mount", " /m\n"}}, [](const auto& c) { return c.host == "h.example" && c.mount == "/m"; }},
        {"bit rate 32", {{"bitrateKbps", 32}}, [](const auto& c) { return c.bitrateKbps == 64; }},
        {"bit rate 500", {{"bitrateKbps", 500}}, [](const auto& c) { return c.bitrateKbps == 320; }},
        {"Shoutcast", {{"providerRaw", "Shoutcast"}}, [](const auto& c) { return c.provider == BroadcastProvider::shoutcast; }},
        {"SHOUTCAST", {{"providerRaw", "SHOUTCAST"}}, [](const auto& c) { return c.provider == BroadcastProvider::icecast; }},
        {"shoutcast", {{"providerRaw", "shoutcast"}}, [](const auto& c) { return c.provider == BroadcastProvider::icecast; }},
        {"MP3", {{"formatRaw", "MP3"}}, [](const auto& c) { return c.codec == BroadcastCodec::mp3; }},
        {"mp3", {{"formatRaw", "mp3"}}, [](const auto& c) { return c.codec == BroadcastCodec::aac; }},
        {"name unchanged", {{"name", " Main "}}, [](const auto& c) { return c.name == " Main " && c.id == QUuid(kFirstProfileId); }},
    };
    for (const Case& c : cases) {
        const auto config = converted(c.changes);
        // An ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(config) << c.what;
        EXPECT_TRUE(c.holds(*config)) << c.what;
    }
}

} // namespace
} // namespace kestovane::test
