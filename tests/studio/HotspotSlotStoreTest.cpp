/*
 * Checks how the pad list and the wall's preferences survive being stored and read back. Tests put
 * raw bytes under the list's key, load them through a fresh store or a new manager, and compare
 * the pads, the printed lines and the copies kept aside. The common rule is that stored data which
 * cannot be fully used is copied unchanged to a key of its own before a later save can replace it,
 * while absent optional fields count as normal. All of this goes through the one preferences store
 * of the rig, so tests that loop over damaged lists clear the kept copies themselves.
 */
#include "HotspotRig.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/KeptAsideValue.h"
#include "studio/HotspotSlotStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// In palette order, since the default wall is compared index by index.
const QStringList kFirstSixColours{"#FF453A", "#FF9F0A", "#FFD60A", "#32D74B", "#64D2FF", "#0A84FF"};

// A title and a colour are the least a record needs to load. `extra` adds further members and must
// bring its own leading comma.
QByteArray padJson(const QString& title, const QString& extra = {})
{
    return QStringLiteral("{\"title\":\"%1\",\"colorHex\":\"#112233\"%2}").arg(title, extra).toUtf8();
}

// Joins the bytes unchecked, so a test can place a damaged record among good ones.
QByteArray listOf(const QList<QByteArray>& pads)
{
    return "[" + pads.join(',') + "]";
}

QStringList titlesOf(const QList<HotspotSlot>& pads)
{
    QStringList titles;
    for (const HotspotSlot& slot : pads) {
        titles << slot.title;
    }
    return titles;
}

class HotspotSlotStoreTest : public HotspotRig {
protected:
    // Writes beneath the store's own encoding, as if an earlier run had left these bytes.
    void store(const QByteArray& bytes) { defaults->setData(HotspotSlotStore::kSlotsKey, bytes); }
    // Each call builds a new store, so the result comes from the preferences and not from what a
    // manager holds in memory.
    QList<HotspotSlot> storedSlots() { return HotspotSlotStore(defaults.get()).loadSlots(); }
    // The last copy of the stored pads kept aside, if any.
    std::optional<QByteArray> keptCopy() const
    {
        // The keys come oldest first, so the last one is the newest copy.
        const QStringList keys = keptAsideKeys(*defaults, HotspotSlotStore::kSlotsKey);
        return keys.isEmpty() ? std::nullopt : defaults->exactData(keys.last());
    }

    void expectDefaultWall(const QList<HotspotSlot>& pads)
    {
        // The loop below indexes six pads, so a wrong size has to end the check here.
        ASSERT_EQ(pads.size(), 6);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pads[i].title, QStringLiteral("Hotspot %1").arg(i + 1));
            EXPECT_EQ(pads[i].colorHex, kFirstSixColours[i]);
            EXPECT_FALSE(pads[i].hasAudio());
            EXPECT_EQ(pads[i].volume, 100);
            EXPECT_EQ(pads[i].fadeOutSeconds, 1.5);
            EXPECT_FALSE(pads[i].endFadeEnabled);
            EXPECT_EQ(pads[i].endFadeSeconds, 1.0);
            EXPECT_EQ(pads[i].secondaryAction, HotspotSlot::SecondaryAction::fadeOut);
        }
    }
};

TEST_F(HotspotSlotStoreTest, AWallWithNothingUsableStartsWithSixDefaultPadsSavedAtOnce)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool keepsUnreadable;
    };
    // An absent or empty list holds nothing that could be lost, so neither a copy nor a message is
    // due. In the other three cases the default pads would overwrite bytes the user might still
    // want.
    const Case cases[] = {
        {"first launch", std::nullopt, false},
        {"empty list", QByteArray("[]"), false},
        {"not JSON", QByteArray("[{\"title\": trunc"), true},
        {"not a list", QByteArray("{\"title\":\"x\"}"), true},
        {"no record decodes", listOf({"{\"colorHex\":\"#112233\"}"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one preferences store: a list or copy left by the case before would
        // change the result.
        defaults->removeObject(HotspotSlotStore::kSlotsKey);
        for (const QString& key : keptAsideKeys(*defaults, HotspotSlotStore::kSlotsKey)) {
            defaults->removeObject(key);
        }
        if (c.stored) {
            store(*c.stored);
        }
        testing::internal::CaptureStdout();
        makeManager();
        const std::string output = testing::internal::GetCapturedStdout();

        expectDefaultWall(manager->padSlots());
        // Read back through a separate store, so the new pads must have been written while the
        // manager was being built.
        EXPECT_EQ(storedSlots(), manager->padSlots()) << "saved at once";
        EXPECT_EQ(keptCopy(), c.keepsUnreadable ? c.stored : std::nullopt);
        // A message is printed exactly when a copy is kept.
        EXPECT_EQ(output.empty(), !c.keepsUnreadable) << output;
    }
}

TEST_F(HotspotSlotStoreTest, StoredPadsLoadAsWritten)
{
    struct Case {
        const char* name;
        QByteArray stored;
        // Each case looks at different fields, so it brings its own checks.
        std::function<void(const QList<HotspotSlot>&)> check;
    };
    // The cases run from the smallest usable record to a full one. Missing fields take their
    // defaults, a null url means no audio, fifteen pads all load, and a key the decoder does not
    // know is ignored.
    const Case cases[] = {
        {"title and colour only", listOf({padJson("Bed")}),
            [](const QList<HotspotSlot>& pads) {
                ASSERT_EQ(pads.size(), 1);
                const HotspotSlot& slot = pads[0];
                // The record has no id, so loading has to give the pad one.
                EXPECT_FALSE(slot.id.isNull());
                EXPECT_EQ(slot.title, "Bed");
                EXPECT_EQ(slot.colorHex, "#112233");
                EXPECT_FALSE(slot.hasAudio());
                EXPECT_EQ(slot.volume, 100);
                EXPECT_EQ(slot.trimStart, 0);
                EXPECT_EQ(slot.trimEnd, 0);
                EXPECT_EQ(slot.fadeOutSeconds, 1.5);
                EXPECT_FALSE(slot.endFadeEnabled);
                EXPECT_EQ(slot.endFadeSeconds, 1.0);
                EXPECT_EQ(slot.secondaryAction, HotspotSlot::SecondaryAction::fadeOut);
            }},
        {"null url", listOf({padJson("Null", ",\"url\":null")}),
            [](const QList<HotspotSlot>& pads) {
                ASSERT_EQ(pads.size(), 1);
                EXPECT_FALSE(pads[0].hasAudio());
            }},
        {"fifteen pads", listOf(QList<QByteArray>(15, padJson("Many"))),
            [](const QList<HotspotSlot>& pads) { EXPECT_EQ(pads.size(), 15); }},
        {"every field", listOf({padJson("Full",
                                     ",\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"url\":\"file:///music/a.wav\","
                                     "\"itemTitle\":\"A\",\"itemArtist\":\"B\",\"itemType\":\"song\",\"volume\":87.5,"
                                     "\"trimStart\":1.25,\"trimEnd\":2,\"fadeOutSeconds\":3,\"endFadeEnabled\":true,"
                                     "\"endFadeSeconds\":0.5,\"secondaryAction\":\"stop\",\"unknownKey\":1")}),
            [](const QList<HotspotSlot>& pads) {
                ASSERT_EQ(pads.size(), 1);
                const HotspotSlot& slot = pads[0];
                EXPECT_EQ(slot.id, QUuid("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
                EXPECT_EQ(slot.url, QUrl("file:///music/a.wav"));
                EXPECT_EQ(slot.itemArtist, "B");
                EXPECT_EQ(slot.volume, 87.5);
                EXPECT_EQ(slot.trimEnd, 2);
                EXPECT_TRUE(slot.endFadeEnabled);
                EXPECT_EQ(slot.secondaryAction, HotspotSlot::SecondaryAction::stop);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        testing::internal::CaptureStdout();
        const QList<HotspotSlot> pads = storedSlots();
        // No message here and no kept copy below: missing optional fields and unknown keys are not
        // treated as damage.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        c.check(pads);
        EXPECT_EQ(keptCopy(), std::nullopt);
    }
}

TEST_F(HotspotSlotStoreTest, AStoredFileThatIsNotLocalLoadsAsAnEmptyPadWithOneLine)
{
    for (const QString url : {QStringLiteral("http://example.com/jingle.mp3"), QStringLiteral("clips/relative.wav")}) {
        SCOPED_TRACE(url.toStdString());
        // The second, plain pad shows that only the record with the unusable url is changed.
        const QByteArray stored = listOf({padJson("Web", ",\"url\":\"" + url + "\",\"itemTitle\":\"Jingle\""), padJson("Kept")});
        store(stored);
        testing::internal::CaptureStdout();
        const QList<HotspotSlot> pads = storedSlots();
        const std::string output = testing::internal::GetCapturedStdout();

        ASSERT_EQ(titlesOf(pads), QStringList({"Web", "Kept"}));
        EXPECT_FALSE(pads[0].hasAudio());
        // The clip's details go together with its url, while the pad's own title and place in the
        // wall stay.
        EXPECT_FALSE(pads[0].itemTitle);
        EXPECT_NE(output.find("not a local file"), std::string::npos) << output;
        // The whole list is kept, because the next save would write the pad without its url.
        EXPECT_EQ(keptCopy(), stored);
    }
}

TEST_F(HotspotSlotStoreTest, OneBadRecordLeavesTheOtherPadsAndKeepsTheStoredBytes)
{
    // Three kinds of damage among good pads: a missing colour, an action name in the wrong letter
    // case, and text where a number belongs.
    const QByteArray stored = listOf({padJson("One"), "{\"title\":\"No colour\"}", padJson("Three"),
        padJson("Bad action", ",\"secondaryAction\":\"FadeOut\""), padJson("Wrong kind", ",\"volume\":\"loud\""),
        padJson("Six")});
    store(stored);

    testing::internal::CaptureStdout();
    makeManager();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(titlesOf(manager->padSlots()), QStringList({"One", "Three", "Six"}));
    EXPECT_EQ(keptCopy(), stored);
    // The numbers count from one through the stored list, left-out records included, so they match
    // the positions in the kept copy.
    EXPECT_NE(output.find("left out pad 2"), std::string::npos) << output;
    EXPECT_NE(output.find("left out pad 4"), std::string::npos) << output;
    EXPECT_NE(output.find("left out pad 5"), std::string::npos) << output;

    // The next change saves the readable pads; the damaged list stays aside.
    manager->setSlotCount(4);
    // The three readable pads grow to four, and the added default pad is named after its position.
    EXPECT_EQ(titlesOf(storedSlots()), QStringList({"One", "Three", "Six", "Hotspot 4"}));
    EXPECT_EQ(keptCopy(), stored);
}

TEST_F(HotspotSlotStoreTest, EachDamageOfThePadListKeepsItsOwnStampedCopy)
{
    const QByteArray first = listOf({padJson("One"), "{\"title\":\"No colour\"}"});
    const QByteArray second = "[{\"title\": trunc";
    // With no time between the two damages their stamps would be equal, and the second copy must
    // still not replace the first.
    const struct {
        const char* name;
        double secondsBetween;
    } cases[] = {{"a minute apart", 60}, {"within the same second", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& key : keptAsideKeys(*defaults, HotspotSlotStore::kSlotsKey)) {
            defaults->removeObject(key);
        }
        testing::internal::CaptureStdout();
        store(first);
        // The same bytes are read three times in all: by this manager, by the store after it, and
        // again after being written anew. Together they may leave only one copy.
        makeManager();
        storedSlots();
        store(first);
        storedSlots(); // the same damage read again is kept once
        // Moves the manual clock by a minute or not at all before the second kind of damage is
        // stored.
        advance(c.secondsBetween);
        store(second);
        makeManager();
        testing::internal::GetCapturedStdout();

        const QStringList keys = keptAsideKeys(*defaults, HotspotSlotStore::kSlotsKey);
        ASSERT_EQ(keys.size(), 2);
        for (const QString& key : keys) {
            EXPECT_TRUE(key.startsWith("hotspotSlots.unreadable-20")) << key.toStdString();
        }
        // Even within the same second the copies list in the order in which they were made.
        EXPECT_EQ(defaults->exactData(keys[0]), first);
        EXPECT_EQ(defaults->exactData(keys[1]), second);
    }
}

TEST_F(HotspotSlotStoreTest, APadWithoutAudioRoundTripsWithoutItsOptionalKeys)
{
    HotspotSlot slot = HotspotSlot::makeDefault(2);
    // A fraction, so that rounding the volume to a whole number on either way would show in the
    // comparison at the end.
    slot.volume = 87.9;
    slot.secondaryAction = HotspotSlot::SecondaryAction::stop;
    const std::optional<QJsonObject> object = encodeRecord(slot, HotspotSlot::encode);
    ASSERT_TRUE(object);
    // Optional values that are not set are left out of the object, not written as null.
    for (const char* key : {"url", "itemTitle", "itemArtist", "itemType"}) {
        EXPECT_FALSE(object->contains(QLatin1String(key))) << key;
    }
    // Ids are written in upper case and without braces, whereas QUuid itself gives lower case.
    EXPECT_EQ((*object)["id"].toString(), slot.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ((*object)["secondaryAction"].toString(), "stop");
    // The decoded record must equal the original in spite of the absent keys.
    EXPECT_EQ(decodeRecord(*object, HotspotSlot::decode), slot);
}

TEST_F(HotspotSlotStoreTest, DefaultPadsTakeThePaletteInTurn)
{
    // Thirteen is one more than the palette holds: index 11 takes the twelfth and last colour, and
    // index 12 starts again with the first.
    const QList<HotspotSlot> pads = HotspotManager::makeDefaultSlots(13);
    ASSERT_EQ(pads.size(), 13);
    EXPECT_EQ(pads[11].colorHex, "#8E8E93");
    EXPECT_EQ(pads[12].title, "Hotspot 13");
    EXPECT_EQ(pads[12].colorHex, "#FF453A");
    // A count of zero gives an empty list; the six pads of a new wall do not come from here.
    EXPECT_TRUE(HotspotManager::makeDefaultSlots(0).isEmpty());
}

TEST_F(HotspotSlotStoreTest, ThePreferencesReadOnlyValuesOfTheirOwnKind)
{
    struct Case {
        const char* name;
        QVariant enabled;
        QVariant scale;
        bool expectedEnabled;
        double expectedScale;
    };
    // A whole number is accepted as a scale, so 2 reads as 2.0. Text under the switch and a truth
    // value under the scale count as absent, which leaves the defaults of true and 1.0.
    const Case cases[] = {
        {"absent", QVariant(), QVariant(), true, 1.0},
        {"stored", QVariant(false), QVariant(0.25), false, 0.25},
        {"integer scale", QVariant(true), QVariant(qint64(2)), true, 2.0},
        {"other kinds", QVariant(QStringLiteral("no")), QVariant(true), true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set(HotspotSlotStore::kEnabledKey, c.enabled);
        defaults->set(HotspotSlotStore::kPadScaleKey, c.scale);
        // A new manager for each case, as the preferences are read when it is built.
        makeManager();
        EXPECT_EQ(manager->isEnabled(), c.expectedEnabled);
        EXPECT_EQ(manager->padScale(), c.expectedScale);
        // Falling back to a default must not write it: the stored value stays as it was, even when
        // it is of the wrong kind.
        EXPECT_EQ(defaults->object(HotspotSlotStore::kPadScaleKey), c.scale) << "left until set";
    }

    // The setters do write, and at once: the values can be read back in their exact kinds without
    // a new manager or a move of the clock.
    manager->setPadScale(0.25);
    manager->setIsEnabled(false);
    EXPECT_EQ(defaults->exactDouble(HotspotSlotStore::kPadScaleKey), 0.25);
    EXPECT_EQ(defaults->exactBool(HotspotSlotStore::kEnabledKey), false);
}

} // namespace
} // namespace kestovane::test
