// The toolbar's reading of the stored streaming server profiles, the shared selection, and what
// Go Live and Stop ask of the streaming service.

#include "TestHome.h"
#include "ToolbarFakes.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace kestovane::test {
namespace {

// Both ids contain upper-case letters, so lowering their case yields a different string; the cases
// about letter case depend on that.
const QString kFirstId = QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
const QString kSecondId = QStringLiteral("0C2D6C3E-1F4B-4C9A-9E59-2B1C3A4D5E6F");

// The object is taken by value, so removing the key leaves the caller's profile whole.
QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// The profiles are stored as one JSON string. Compact output begins and ends with the array's
// brackets, which lets a case below cut them off by position.
QString text(const QJsonArray& profiles)
{
    return QString::fromUtf8(QJsonDocument(profiles).toJson(QJsonDocument::Compact));
}

// Each test writes profiles and a selection into the defaults, lets the controls read them, and
// then looks at the stored selection or at what the fake service recorded. The defaults are
// reached through one shared object, so a store call also affects controls that already exist.
class QuickBroadcastControlsTest : public KestovaneTest {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }
    // The marker text keeps a missing key distinguishable from a selection stored as empty text.
    QString selection() { return defaults().stringForKey(QuickBroadcastControls::kSelectedIdKey).value_or("<absent>"); }

    void store(const QJsonArray& profiles) { defaults().setString(QuickBroadcastControls::kConfigsKey, text(profiles)); }

    // The lambda reads lame each time it is called, so resetting the member also changes the
    // answer for controls made earlier.
    std::unique_ptr<QuickBroadcastControls> makeControls()
    {
        return std::make_unique<QuickBroadcastControls>(service, defaults(), [this] { return lame; });
    }

    // The configuration that Go Live hands over for one stored profile with these changes.
    BroadcastStreamConfig startedWith(const QJsonObject& changes)
    {
        store({storedProfile(kFirstId, "Main", changes)});
        // Earlier calls in the same test have left their configurations here; without clearing,
        // the count of one would fail from the second call on.
        service.started.clear();
        auto controls = makeControls();
        controls->startQuickBroadcast();
        EXPECT_EQ(service.started.size(), 1);
        // If nothing was started, value(0) returns a default-constructed configuration instead of
        // reading past the end, so the test fails without crashing.
        return service.started.value(0);
    }

    FakeBroadcastService service;
    // An empty optional stands for a machine without the MP3 encoder.
    std::optional<QString> lame = QStringLiteral("/usr/bin/lame");
};

TEST_F(QuickBroadcastControlsTest, LoadingReadsEveryProfileOrNoneAndRepairsTheSelection)
{
    struct Case {
        const char* what;
        std::optional<QString> configs; // nothing: the key is absent
        QString selectionBefore;
        int count;
        QString selectionAfter;
        QString title;
    };
    const QString noProfile = QStringLiteral("No Broadcast Profile");
    const QJsonArray two{storedProfile(kFirstId, "Main"), storedProfile(kSecondId, "Backup")};
    // Text that cannot be read as a full list gives no profiles and leaves the selection as it
    // was, and one bad profile rejects the good ones beside it. A readable list repairs the
    // selection: an empty array clears it, and a choice that matches no id moves to the first
    // profile. The comparison is exact, so the second id in lower case selects the first profile,
    // while an id stored in lower case is read as upper case and then matches. Cutting the
    // brackets from a one-profile array leaves a bare object, which is the case that is not an
    // array.
    const Case cases[] = {
        {"absent key", std::nullopt, "KEPT", 0, "KEPT", noProfile},
        {"empty text", QString(), "KEPT", 0, "KEPT", noProfile},
        {"not JSON", "Main", "KEPT", 0, "KEPT", noProfile},
        {"not an array", text({storedProfile(kFirstId, "Main")}).mid(1).chopped(1), "KEPT", 0, "KEPT", noProfile},
        {"an empty array", "[]", "KEPT", 0, "", noProfile},
        {"one profile lacks a key", text({storedProfile(kFirstId, "Main"), without(storedProfile(kSecondId, "B"), "enabled")}),
            kFirstId, 0, kFirstId, noProfile},
        {"a number where text belongs", text({storedProfile(kFirstId, "Main", {{"port", 8000}})}), "KEPT", 0, "KEPT", noProfile},
        {"an id that is no UUID", text({storedProfile("main", "Main")}), "KEPT", 0, "KEPT", noProfile},
        {"a disabled profile is listed", text({storedProfile(kFirstId, "Main", {{"enabled", false}})}), "", 1, kFirstId, "Main"},
        {"nothing chosen yet", text(two), "", 2, kFirstId, "Main"},
        {"the second chosen", text(two), kSecondId, 2, kSecondId, "Backup"},
        {"a lower-case choice matches nothing", text(two), kSecondId.toLower(), 2, kFirstId, "Main"},
        {"an id stored in lower case reads as upper case", text({storedProfile(kSecondId.toLower(), "Backup")}), kSecondId, 1,
            kSecondId, "Backup"},
        {"an empty name", text({storedProfile(kFirstId, "")}), kFirstId, 1, kFirstId, "Untitled Server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.configs) {
            defaults().setString(QuickBroadcastControls::kConfigsKey, *c.configs);
        } else {
            // The defaults keep their values from one case to the next, so the key has to be
            // removed for the case to hold wherever it stands in the table.
            defaults().removeObject(QuickBroadcastControls::kConfigsKey);
        }
        // The selection is written before the controls are made, because the case checks what
        // loading does to it.
        defaults().setString(QuickBroadcastControls::kSelectedIdKey, c.selectionBefore);
        auto controls = makeControls();
        EXPECT_EQ(controls->configs().size(), c.count);
        EXPECT_EQ(selection(), c.selectionAfter);
        EXPECT_EQ(controls->selectedBroadcastTitle(), c.title);
        EXPECT_EQ(controls->canChoose(), c.count > 0);
        EXPECT_EQ(controls->canToggle(), c.count > 0);
    }
}

TEST_F(QuickBroadcastControlsTest, EditsOfTheStoredProfilesShowAtOnce)
{
    store({storedProfile(kFirstId, "Main"), storedProfile(kSecondId, "Backup")});
    auto controls = makeControls();
    int changes = 0;
    QObject::connect(controls.get(), &QuickBroadcastControls::changed, [&] { ++changes; });

    controls->choose(1);
    EXPECT_EQ(selection(), kSecondId) << "a choice is stored at once";
    EXPECT_EQ(controls->selectedIndex(), 1);
    // Only the fact of a notification is required; how many one choice sends is left open.
    EXPECT_GT(changes, 0);

    // The same controls object is used throughout, so the new list must reach it through the
    // defaults. The chosen second profile is gone, and the selection falls back to the first.
    store({storedProfile(kFirstId, "Main")});
    EXPECT_EQ(controls->configs().size(), 1) << "deleting the chosen profile elsewhere";
    EXPECT_EQ(selection(), kFirstId);
    EXPECT_EQ(controls->selectedBroadcastTitle(), "Main");

    // A lone bracket is broken JSON: the list becomes empty but the selection stays, unlike a
    // valid empty array, which clears it.
    defaults().setString(QuickBroadcastControls::kConfigsKey, "[");
    EXPECT_TRUE(controls->configs().isEmpty());
    EXPECT_EQ(selection(), kFirstId) << "unreadable text leaves the choice alone";
}

TEST_F(QuickBroadcastControlsTest, GoLiveHandsTheChosenProfileToTheStreamingService)
{
    // The padding includes a newline and a tab, so trimming has to cover more than spaces. The
    // second profile is the chosen one, so controls that simply took the first would fail.
    store({storedProfile(kFirstId, "Main"),
        storedProfile(kSecondId, "Backup",
            {{"providerRaw", "Shoutcast"}, {"host", " \n 127.0.0.2\t"}, {"port", " 8010 "},
                {"mount", " /backup "}, {"username", " dj "}, {"password", " s3cret "}, {"streamName", " Night "},
                {"streamDescription", " Late show "}, {"streamGenre", " Jazz "}, {"isPublic", true},
                {"autoReconnect", false}, {"formatRaw", "MP3"}, {"bitrateKbps", 192}})});
    defaults().setString(QuickBroadcastControls::kSelectedIdKey, kSecondId);
    auto controls = makeControls();
    // Nothing is live yet, so the toggle takes the start path.
    controls->toggleQuickBroadcast();

    ASSERT_EQ(service.started.size(), 1);
    const BroadcastStreamConfig& config = service.started.first();
    EXPECT_EQ(config.id, QUuid::fromString(kSecondId));
    EXPECT_EQ(config.name, "Backup");
    EXPECT_EQ(config.provider, BroadcastProvider::shoutcast);
    EXPECT_EQ(config.host, "127.0.0.2");
    EXPECT_EQ(config.port, 8010);
    EXPECT_EQ(config.mount, "/backup");
    EXPECT_EQ(config.username, "dj");
    EXPECT_EQ(config.password, " s3cret ") << "the password goes as stored";
    EXPECT_EQ(config.streamName, "Night");
    EXPECT_EQ(config.streamDescription, "Late show");
    EXPECT_EQ(config.streamGenre, "Jazz");
    EXPECT_TRUE(config.isPublic);
    EXPECT_FALSE(config.autoReconnect);
    EXPECT_EQ(config.codec, BroadcastCodec::mp3);
    EXPECT_EQ(config.bitrateKbps, 192);
    EXPECT_EQ(service.activeConfig(), config) << "the stand-in records the configuration";
}

TEST_F(QuickBroadcastControlsTest, StoredTextsTranslateToTheStreamConfiguration)
{
    struct PortCase {
        const char* text;
        qint64 port;
    };
    // The text is trimmed, read as a signed 64-bit decimal number and then limited to 1 through
    // 65535; text that is no such number gives 8000. So -5 becomes 1 and 70000 becomes 65535. The
    // largest 64-bit value still parses and is limited to 65535, while one more overflows and
    // falls back to 8000.
    const PortCase ports[] = {{"9000", 9000}, {"+9000", 9000}, {"9000 ", 9000}, {" 9000\n", 9000}, {"-5", 1}, {"0", 1}, {"70000", 65535},
        {"9 000", 8000}, {"90a0", 8000}, {"", 8000}, {"+", 8000}, {"0x10", 8000}, {"9223372036854775807", 65535},
        {"9223372036854775808", 8000}};
    for (const PortCase& c : ports) {
        EXPECT_EQ(startedWith({{"port", c.text}}).port, c.port) << '"' << c.text << '"';
    }

    struct BitrateCase {
        qint64 stored;
        int sent;
    };
    // Bitrates are limited to 64 through 320, with both ends kept as they are. The stored field is
    // 64 bits wide because 5000000000 does not fit in 32.
    const BitrateCase bitrates[] = {{32, 64}, {500, 320}, {128, 128}, {64, 64}, {320, 320}, {-1, 64}, {5000000000, 320}};
    for (const BitrateCase& c : bitrates) {
        EXPECT_EQ(startedWith({{"bitrateKbps", c.stored}}).bitrateKbps, c.sent) << c.stored;
    }

    EXPECT_EQ(startedWith({{"providerRaw", "Shoutcast"}}).provider, BroadcastProvider::shoutcast);
    // Provider names match by exact case, and this unmatched one becomes icecast.
    EXPECT_EQ(startedWith({{"providerRaw", "shoutcast"}}).provider, BroadcastProvider::icecast);
    EXPECT_EQ(startedWith({{"formatRaw", "MP3"}}).codec, BroadcastCodec::mp3);
    EXPECT_EQ(startedWith({{"formatRaw", "AAC"}}).codec, BroadcastCodec::aac);
    // The reset has to follow the upper-case MP3 check, since that format is refused without the
    // encoder. Lower-case mp3 is not recognised as MP3, so it goes out as aac and starts anyway.
    lame.reset();
    EXPECT_EQ(startedWith({{"formatRaw", "mp3"}}).codec, BroadcastCodec::aac) << "lower case needs no MP3 encoder";
    EXPECT_EQ(startedWith({{"name", ""}}).name, "Toolbar Broadcast");
}

TEST_F(QuickBroadcastControlsTest, RefusedStartsSayWhyAndStartNothing)
{
    store({});
    auto controls = makeControls();
    controls->startQuickBroadcast();
    EXPECT_EQ(service.statusText(), "No broadcast profile selected.");

    // The controls already exist; they see both the missing encoder and the new profile without
    // being made again. The toggle is refused just as a direct start would be.
    lame.reset();
    store({storedProfile(kFirstId, "Main", {{"formatRaw", "MP3"}})});
    controls->toggleQuickBroadcast();
    EXPECT_EQ(service.statusText(), "MP3 streaming requires LAME. Install it from Settings.");
    EXPECT_TRUE(service.started.isEmpty());
    EXPECT_FALSE(service.activeConfig());
}

TEST_F(QuickBroadcastControlsTest, StopStaysPossibleWhileLiveWithoutProfiles)
{
    store({storedProfile(kFirstId, "Main")});
    auto controls = makeControls();
    int changes = 0;
    QObject::connect(controls.get(), &QuickBroadcastControls::changed, [&] { ++changes; });
    // Connecting alone counts as live, before any streaming, and the one service change is passed
    // on as one notification.
    service.setIsConnecting(true);
    EXPECT_TRUE(controls->isLive());
    EXPECT_EQ(changes, 1) << "the controls follow the service";

    // With the list emptied, only the live state can keep the toggle enabled.
    store({});
    EXPECT_FALSE(controls->canChoose());
    EXPECT_TRUE(controls->canToggle()) << "Stop stays enabled while connecting";
    // While live the toggle stops without needing a profile. Had it tried to start, the status
    // would name the missing profile instead.
    controls->toggleQuickBroadcast();
    EXPECT_EQ(service.stops, 1);
    EXPECT_TRUE(service.started.isEmpty());
    EXPECT_EQ(service.statusText(), "Not connected");
    EXPECT_FALSE(controls->canToggle()) << "idle without profiles";

    // Streaming enables Stop in the same way as connecting. The stop count runs on from the first
    // half, hence two.
    service.setIsStreaming(true);
    EXPECT_TRUE(controls->canToggle());
    controls->toggleQuickBroadcast();
    EXPECT_EQ(service.stops, 2);
}

} // namespace
} // namespace kestovane::test
