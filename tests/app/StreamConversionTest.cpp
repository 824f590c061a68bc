// One stored profile reaches the streaming service the same way from the broadcasting settings,
// the toolbar's Go Live and the safety centre.

#include "TestHome.h"
#include "ToolbarFakes.h"

#include "app/QuickBroadcastControls.h"
#include "app/SafetyStreamProfileReader.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/BroadcastingPageActions.h"
#include "streaming/LameManager.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace kestovane::test {
namespace {

// The same id goes into the stored profile and the selected-id key, so the one profile in the list
// is also the selected one.
const QString kId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

// Hands over what it is asked to start and connects nowhere.
class HandOverBroadcastService : public FakeBroadcastService {
public:
    // Keeps a copy of each config in call order, so a test can compare it after the toolbar that
    // sent it is gone.
    void startStreaming(const BroadcastStreamConfig& config) override { started.append(config); }
};

class StreamConversionTest : public KestovaneTest {
protected:
    // Replaces the whole stored list with a single profile, so no change from an earlier case
    // carries over. It writes only to the defaults: call profiles.loadBroadcastConfigs()
    // afterwards, or the settings side still works from the profiles it loaded before.
    void store(const QJsonObject& changes)
    {
        defaults.setString(BroadcastProfileStore::kConfigsKey,
            QString::fromUtf8(QJsonDocument(QJsonArray{storedProfile(kId, "Main", changes)}).toJson(QJsonDocument::Compact)));
        defaults.setString(BroadcastProfileStore::kSelectedIdKey, kId);
    }

    // Members are built in declaration order, and the later ones take references to the earlier:
    // profiles needs defaults, and actions needs profiles, service and lame. Keep actions last.
    UserDefaults& defaults = UserDefaults::standard();
    HandOverBroadcastService service;
    LameManager lame{[] { return QStringList(); }}; // never refreshed here: nothing found
    BroadcastProfileStore profiles{defaults, clock, nullptr};
    int sheets = 0;
    BroadcastingPageActions actions{profiles, service, lame, [this] { ++sheets; }};
};

TEST_F(StreamConversionTest, TheSettingsTheToolbarAndTheSafetyCentreConvertAlike)
{
    // A case names its field change and checks just the resulting value; the full comparisons in
    // the loop cover the other fields.
    struct Case {
        const char* what;
        QJsonObject changes;
        std::function<bool(const BroadcastStreamConfig&)> holds;
    };
    // The expected value is captured by copy because the returned check outlives this call.
    const auto port = [](qint64 expected) { return [expected](const BroadcastStreamConfig& c) { return c.port == expected; }; };
    const auto bitrate = [](int expected) { return [expected](const BroadcastStreamConfig& c) { return c.bitrateKbps == expected; }; };
    // Ports are trimmed and parsed first: text that is no number gives 8000, while a number out of
    // range is clamped, so "-5" becomes 1 and "70000" becomes 65535. Bit rates are clamped to 64
    // to 320 but not rounded to a usual step, so 130 stays. Provider and format names match by
    // exact case, otherwise Icecast and AAC apply. The password alone keeps its outer spaces.
    const Case cases[] = {
        {"spaced port", {{"port", " 8001 "}}, port(8001)},
        {"empty port", {{"port", ""}}, port(8000)},
        {"port with a letter", {{"port", "80a"}}, port(8000)},
        {"signed port", {{"port", "+9000"}}, port(9000)},
        {"port 0", {{"port", "0"}}, port(1)},
        {"negative port", {{"port", "-5"}}, port(1)},
        {"port too large", {{"port", "70000"}}, port(65535)},
        {"shoutcast in lower case", {{"providerRaw", "shoutcast"}}, [](const auto& c) { return c.provider == BroadcastProvider::icecast; }},
        {"Shoutcast", {{"providerRaw", "Shoutcast"}}, [](const auto& c) { return c.provider == BroadcastProvider::shoutcast; }},
        {"mp3 in lower case", {{"formatRaw", "mp3"}}, [](const auto& c) { return c.codec == BroadcastCodec::aac; }},
        {"user of spaces", {{"username", "   "}}, [](const auto& c) { return c.username == "source"; }},
        {"spaced user", {{"username", " dj "}}, [](const auto& c) { return c.username == "dj"; }},
        {"empty stream name", {{"streamName", ""}}, [](const auto& c) { return c.streamName == "Kestovane Live"; }},
        {"spaced host", {{"host", "  a.example.org \n"}}, [](const auto& c) { return c.host == "a.example.org"; }},
        {"spaced password", {{"password", " s3cret "}}, [](const auto& c) { return c.password == " s3cret "; }},
        {"spaced texts", {{"mount", " /m "}, {"streamGenre", " Jazz "}, {"streamDescription", " Late "}},
            [](const auto& c) { return c.mount == "/m" && c.streamGenre == "Jazz" && c.streamDescription == "Late"; }},
        {"bit rate 32", {{"bitrateKbps", 32}}, bitrate(64)},
        {"bit rate 130", {{"bitrateKbps", 130}}, bitrate(130)},
        {"bit rate 400", {{"bitrateKbps", 400}}, bitrate(320)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.changes);
        profiles.loadBroadcastConfigs();
        const std::optional<BroadcastStreamConfig> page = actions.makeStreamConfig(profiles.configs().first());
        // Stops the test here, since the lines below dereference the result.
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(c.holds(*page));
        EXPECT_EQ(page->name, "Main");

        // Without this, value(0) would still return the first case's config. If the toolbar starts
        // nothing, value(0) yields a default config and the comparison fails instead of reading
        // past the end.
        service.started.clear();
        QuickBroadcastControls toolbar(service, defaults, [] { return std::optional<QString>(QStringLiteral("/usr/bin/lame")); });
        toolbar.startQuickBroadcast();
        EXPECT_EQ(service.started.value(0), *page) << "the toolbar's Go Live";
        // Compares two optionals, so a reader that finds no profile fails too.
        EXPECT_EQ(SafetyStreamProfileReader::selectedStreamConfig(defaults), page) << "the safety centre";
    }
    // Checked after the loop, so one refresh still running or one sheet opened in any case shows
    // up here.
    EXPECT_FALSE(lame.isRefreshing()) << "no case asked for the MP3 encoder";
    EXPECT_EQ(sheets, 0);
}

// With an empty stored name, the settings and the safety centre pass the empty name on, while the
// toolbar puts in its own.
TEST_F(StreamConversionTest, OnlyTheToolbarNamesAnUnnamedRun)
{
    store({{"name", ""}});
    profiles.loadBroadcastConfigs();
    EXPECT_EQ(actions.makeStreamConfig(profiles.configs().first())->name, "");
    EXPECT_EQ(SafetyStreamProfileReader::selectedStreamConfig(defaults)->name, "");
    QuickBroadcastControls toolbar(service, defaults, [] { return std::optional<QString>(QStringLiteral("/usr/bin/lame")); });
    toolbar.startQuickBroadcast();
    // first() needs a non-empty list, so the count must stop the test when it is wrong.
    ASSERT_EQ(service.started.size(), 1);
    EXPECT_EQ(service.started.first().name, "Toolbar Broadcast");
    // Clearing the name on a copy removes the one expected difference, so the full comparison then
    // covers each remaining field.
    BroadcastStreamConfig unnamed = service.started.first();
    unnamed.name.clear();
    EXPECT_EQ(unnamed, *actions.makeStreamConfig(profiles.configs().first())) << "nothing else differs";
}

} // namespace
} // namespace kestovane::test
