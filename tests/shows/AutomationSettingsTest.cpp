/*
 * Drives automation settings through the user defaults and back: a value is put under the storage
 * key, load() turns it into a settings record, and save() writes a record back as compact JSON. A
 * value that does not decode whole loads as the defaults, and the next save() first copies it to a
 * backup key. The defaults are shared state, so what one step leaves under the key is what the
 * next load or save meets. The last tests build playlist links, sort clock slots and decode tracks
 * without a stored record.
 */
#include "ShowsTestSupport.h"

#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonReader.h"
#include "shows/AutomationSpotifyTrack.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The apostrophe is U+2019, written as an escape so the name does not depend on the encoding of
// the source. The name with a plain ASCII apostrophe matches no preset.
const QString kTopHits = QString::fromUtf16(u"Today\u2019s Top Hits");
const QString kTopHitsLink = QStringLiteral("https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M");

// A complete stored record whose values all differ from the defaults.
QJsonObject storedSettings()
{
    // Both the playlist list and the custom links are filled, so neither seeding takes place until
    // a case empties one of them. The fifteen members match the count that a saved record is
    // checked for.
    return {{"enabled", true}, {"targetMinutes", 120}, {"appendMode", "Append"}, {"autoStart", true},
        {"artistSeparationMinutes", 30}, {"titleSeparationMinutes", 60}, {"maxArtistPerHour", 2},
        {"preferLeastRecentlyUsed", false}, {"spotifyEnabled", true}, {"spotifyPreset", "Hot Country"},
        {"spotifyCustomURL", "https://a.example/x"}, {"spotifyPlaylistIDs", QJsonArray{"Rock Classics"}},
        {"spotifyCustomURLs", "B"}, {"clockName", "Drive"},
        {"slots", QJsonArray{slotJson(QUuid::createUuid(), 3, "Music", "Genre: Rock", true)}}};
}

void store(const QJsonObject& record)
{
    // The record is stored as bytes, the form save() writes. A string under the same key counts as
    // a value of another kind and does not load.
    storeBytes(PlayoutAutomationSettings::kStorageKey, toCompactJson(record));
}

// The record with the slot ids of `like`, so that records made apart can be compared.
PlayoutAutomationSettings withSlotIdsOf(PlayoutAutomationSettings settings, const PlayoutAutomationSettings& like)
{
    // Stopping at the shorter list avoids indexing past either end. Lists of different length stay
    // different, so the comparison that follows still fails for them.
    for (qsizetype i = 0; i < std::min(settings.clockSlots.size(), like.clockSlots.size()); ++i) {
        settings.clockSlots[i].id = like.clockSlots[i].id;
    }
    return settings;
}

void expectDefaults(const PlayoutAutomationSettings& loaded)
{
    // A fresh record makes new slot ids, so a plain comparison with the defaults would always
    // fail. Only the ids are taken from the loaded record; minutes, kinds, categories and stop
    // flags are still compared.
    EXPECT_EQ(withSlotIdsOf(PlayoutAutomationSettings(), loaded), loaded);
}

} // namespace

class AutomationSettingsTest : public KestovaneTest {};

// A single bad member rejects the whole record: with only "maxArtistPerHour" removed, the stored
// 120 minutes is lost as well and the defaults come back. The texts must match exactly, so
// "Append" loads but "append" does not. The two seedings apply only to a record that decoded.
TEST_F(AutomationSettingsTest, StoredRecordsLoadAllOrNothingWithTheTwoSeedings)
{
    const struct {
        const char* name;
        // Edits the record before it is stored; check then judges what load() made of it.
        std::function<void(QJsonObject&)> change;
        std::function<void(const PlayoutAutomationSettings&)> check;
    } cases[] = {
        {"complete record", [](QJsonObject&) {},
            [](const PlayoutAutomationSettings& s) {
                EXPECT_EQ(s.targetMinutes, 120);
                EXPECT_EQ(s.appendMode, AutomationAppendMode::append);
                EXPECT_EQ(s.spotifyPreset, AutomationSpotifyPreset::hotCountry);
                EXPECT_EQ(s.clockName, "Drive");
                // A failed ASSERT leaves only this lambda, which is enough to keep the next line
                // from indexing an empty list.
                ASSERT_EQ(s.clockSlots.size(), 1);
                EXPECT_EQ(s.clockSlots[0].category, "Genre: Rock");
            }},
        {"one member missing", [](QJsonObject& o) { o.remove("maxArtistPerHour"); }, expectDefaults},
        {"a slot member missing",
            [](QJsonObject& o) {
                // toObject() gives a copy, so removing the member does not touch the record until
                // the slot is put back in a new array.
                QJsonObject slot = o["slots"].toArray()[0].toObject();
                slot.remove("stopAfter");
                o["slots"] = QJsonArray{slot};
            },
            expectDefaults},
        {"append mode by case name", [](QJsonObject& o) { o["appendMode"] = "append"; }, expectDefaults},
        {"preset in another case", [](QJsonObject& o) { o["spotifyPreset"] = "hot country"; }, expectDefaults},
        {"minute as text", [](QJsonObject& o) { o["targetMinutes"] = "60"; }, expectDefaults},
        {"no presets chosen: the preset seeds them", [](QJsonObject& o) { o["spotifyPlaylistIDs"] = QJsonArray(); },
            [](const PlayoutAutomationSettings& s) { EXPECT_EQ(s.spotifyPlaylistIDs, QStringList{"Hot Country"}); }},
        {"no presets chosen, preset Custom: none seeded",
            [](QJsonObject& o) {
                o["spotifyPlaylistIDs"] = QJsonArray();
                // Both edits are needed. With the preset left at "Hot Country", the empty list
                // would be seeded with that name, as in the case before.
                o["spotifyPreset"] = "Custom";
            },
            [](const PlayoutAutomationSettings& s) {
                EXPECT_EQ(s.spotifyPreset, AutomationSpotifyPreset::custom);
                EXPECT_TRUE(s.spotifyPlaylistIDs.isEmpty());
            }},
        {"empty custom links: the single link seeds them", [](QJsonObject& o) { o["spotifyCustomURLs"] = ""; },
            [](const PlayoutAutomationSettings& s) {
                EXPECT_EQ(s.spotifyCustomURLs, "https://a.example/x");
                // Seeding copies the single link and leaves it in its own field.
                EXPECT_EQ(s.spotifyCustomURL, "https://a.example/x");
            }},
        {"three blanks are not empty", [](QJsonObject& o) { o["spotifyCustomURLs"] = "   "; },
            [](const PlayoutAutomationSettings& s) { EXPECT_EQ(s.spotifyCustomURLs, "   "); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new complete record, so the edits of earlier cases do not pile
        // up.
        QJsonObject record = storedSettings();
        c.change(record);
        store(record);
        c.check(PlayoutAutomationSettings::load());
    }
}

TEST_F(AutomationSettingsTest, NothingOrSomethingElseStoredGivesTheDefaults)
{
    expectDefaults(PlayoutAutomationSettings::load());
    // Valid JSON, but an array where an object is needed, so it is treated like any other
    // unreadable value.
    storeBytes(PlayoutAutomationSettings::kStorageKey, "[1, 2]");
    expectDefaults(PlayoutAutomationSettings::load());

    // This overwrites the array directly, without save(), so the array leaves no backup and just
    // one is expected below.
    UserDefaults::standard().setString(PlayoutAutomationSettings::kStorageKey, "{}");
    expectDefaults(PlayoutAutomationSettings::load());
    printedLines([] { PlayoutAutomationSettings::save(PlayoutAutomationSettings()); });
    const QStringList backups = backupKeysOf(PlayoutAutomationSettings::kStorageKey);
    ASSERT_EQ(backups.size(), 1) << "a value of another kind is kept too";
    // The backup is read as a string, which shows that the value kept its kind and was not turned
    // into data.
    EXPECT_EQ(UserDefaults::standard().exactString(backups[0]), "{}");
}

TEST_F(AutomationSettingsTest, ANewRecordHoldsTheSeventeenSlotsOfTheMainClock)
{
    const PlayoutAutomationSettings settings;
    // Minutes in list order. Six of them are imaging slots, which leaves eleven for music.
    const int expectedMinutes[] = {0, 1, 5, 9, 10, 15, 20, 21, 26, 31, 32, 37, 42, 43, 49, 55, 56};
    const QList<int> imagingMinutes{0, 9, 20, 31, 42, 55};
    ASSERT_EQ(settings.clockSlots.size(), 17);
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < settings.clockSlots.size(); ++i) {
        const AutomationClockSlot& slot = settings.clockSlots[i];
        const bool imaging = imagingMinutes.contains(slot.minute);
        EXPECT_EQ(slot.minute, expectedMinutes[i]);
        EXPECT_EQ(slot.kind, imaging ? AutomationSlotKind::imaging : AutomationSlotKind::music);
        EXPECT_EQ(slot.category, imaging ? "Any Imaging" : "Any Music");
        // Only the last slot, index 16 at minute 56, stops playout after itself.
        EXPECT_EQ(slot.stopAfter, i == 16) << slot.minute;
        ids.insert(slot.id);
    }
    // The set drops duplicates, so a size of 17 means that no two slots share an id.
    EXPECT_EQ(ids.size(), 17);
    EXPECT_NE(PlayoutAutomationSettings(), settings) << "every record makes its own slot ids";
    PlayoutAutomationSettings oneIdChanged = settings;
    // One changed id is enough to make two records unequal, which is why the default checks have
    // to copy ids first.
    oneIdChanged.clockSlots[3].id = QUuid::createUuid();
    EXPECT_NE(oneIdChanged, settings);
    EXPECT_EQ(settings.spotifyPlaylistIDs, QStringList{kTopHits});
    EXPECT_EQ(settings.clockName, "Main Clock");
}

TEST_F(AutomationSettingsTest, SaveThenLoadGivesTheSameRecordInTheStoredForm)
{
    PlayoutAutomationSettings settings;
    settings.enabled = true;
    settings.targetMinutes = 90;
    settings.spotifyPreset = AutomationSpotifyPreset::todaysTopHits;
    settings.spotifyPlaylistIDs = {kTopHits, "mint"};
    // The line break is stored as a JSON escape, so it does not put a raw newline in the bytes.
    // The newline check below therefore sees only the layout of the JSON.
    settings.spotifyCustomURLs = "A\nB";
    // Minutes outside 0 to 59 must survive the round trip, neither clamped nor rejected: 75 and
    // the smallest int are used here.
    settings.clockSlots.append(slotAt(75, AutomationSlotKind::imaging, "Beds"));
    settings.clockSlots.append(slotAt(std::numeric_limits<int>::min(), AutomationSlotKind::music, "Any Music"));
    PlayoutAutomationSettings::save(settings);

    EXPECT_EQ(PlayoutAutomationSettings::load(), settings);
    const QByteArray bytes = storedBytes(PlayoutAutomationSettings::kStorageKey);
    EXPECT_FALSE(bytes.contains('\n')) << "compact JSON";
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object.size(), 15);
    // The append mode was not set above, so this is the stored text of the default mode. It
    // differs from the name used in code.
    EXPECT_EQ(object["appendMode"].toString(), "Replace queued");
    EXPECT_EQ(object["spotifyPreset"].toString(), kTopHits);
    EXPECT_EQ(object["slots"].toArray()[0].toObject()["id"].toString(), uuidText(settings.clockSlots[0].id));
    EXPECT_EQ(object["slots"].toArray()[0].toObject()["kind"].toString(), "Imaging");
}

TEST_F(AutomationSettingsTest, SlotMinutesLoadAndSaveBackAsStored)
{
    QJsonObject record = storedSettings();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // The LL suffix is needed because 2147483648 does not fit an int before the minus sign is
    // applied.
    record["slots"] = QJsonArray{slotJson(first, 75, "Music", "Any Music"), slotJson(second, -2147483648LL, "Imaging", "Any Imaging")};
    store(record);

    PlayoutAutomationSettings loaded = PlayoutAutomationSettings::load();
    ASSERT_EQ(loaded.clockSlots.size(), 2);
    EXPECT_EQ(loaded.clockSlots[0].minute, 75);
    // The lowest int is still accepted on load, so the range of the field is used down to its end.
    EXPECT_EQ(loaded.clockSlots[1].minute, std::numeric_limits<int>::min());
    PlayoutAutomationSettings::save(loaded);
    // The stored JSON is read directly, since a second load() could hide a change made while
    // saving.
    const QJsonArray slotList = QJsonDocument::fromJson(storedBytes(PlayoutAutomationSettings::kStorageKey)).object()["slots"].toArray();
    EXPECT_EQ(slotList[0].toObject()["minute"].toInteger(), 75);
    EXPECT_EQ(slotList[1].toObject()["minute"].toInteger(), -2147483648LL);
}

TEST_F(AutomationSettingsTest, UnreadableRecordIsKeptAsideBeforeTheNextSave)
{
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"not JSON", "{\"enabled\": tru"},
        {"one member missing", [] {
             // This lambda is called at once while the table is built, so the row holds finished
             // bytes: valid JSON that lacks one member.
             QJsonObject record = storedSettings();
             record.remove("clockName");
             return toCompactJson(record);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one backup is expected per case, so each needs a home of its own without the
        // backup of the case before.
        TestHome freshHome;
        storeBytes(PlayoutAutomationSettings::kStorageKey, c.stored);
        PlayoutAutomationSettings settings = PlayoutAutomationSettings::load();
        expectDefaults(settings);
        EXPECT_TRUE(backupKeysOf(PlayoutAutomationSettings::kStorageKey).isEmpty()) << "loading writes nothing";

        // Changing a member makes the saved record differ from the defaults, so the load after the
        // save cannot pass by falling back to them.
        settings.enabled = true;
        const QStringList lines = printedLines([&] { PlayoutAutomationSettings::save(settings); });
        const QStringList backups = backupKeysOf(PlayoutAutomationSettings::kStorageKey);
        ASSERT_EQ(backups.size(), 1);
        // The suffix is the time of the save in UTC, here noon on 1 January 2026 by the test
        // clock.
        EXPECT_EQ(backups[0], QStringLiteral("Kestovane.PlayoutAutomation.Settings.v1.unreadable-20260101T120000Z"));
        // The backup holds the stored bytes unchanged, including the broken JSON.
        EXPECT_EQ(UserDefaults::standard().dataForKey(backups[0]), c.stored);
        EXPECT_EQ(lines, QStringList{"PlayoutAutomation: kept unreadable Kestovane.PlayoutAutomation.Settings.v1 under " + backups[0]});
        EXPECT_EQ(PlayoutAutomationSettings::load(), settings);

        // The first save left a readable record under the key, so this one has nothing to keep
        // aside and prints nothing.
        EXPECT_TRUE(printedLines([&] { PlayoutAutomationSettings::save(settings); }).isEmpty());
        EXPECT_EQ(backupKeysOf(PlayoutAutomationSettings::kStorageKey).size(), 1);
    }
}

// Presets come first, then the custom text split at commas and line breaks, with pieces trimmed
// and empty ones dropped. " A , B \n\nA" gives A, B, an empty piece and A again, so two links
// remain. "Custom" and unknown names add no link, and a custom link equal to a preset's page is
// not repeated.
TEST_F(AutomationSettingsTest, PlaylistLinksTakeThePresetPagesThenTheCustomPiecesEachOnce)
{
    const struct {
        const char* name;
        QStringList presets;
        QString customLinks;
        QString customLink;
        QStringList links;
    } cases[] = {
        {"mixed list", {kTopHits, "Custom", "No Such Playlist", kTopHits}, " A , B \n\nA", "",
            {kTopHitsLink, "A", "B"}},
        {"blanks and newlines only", {}, "  \n \r\n\t, ", "", {}},
        {"a custom link repeating a preset link", {kTopHits}, kTopHitsLink, "", {kTopHitsLink}},
        {"other line separators", {"mint"}, QString::fromUtf16(u"C\u2028D\rE"), "",
            {"https://open.spotify.com/playlist/37i9dQZF1DX4dyzvuaRJ0n", "C", "D", "E"}},
        {"the single link stands in for empty links", {}, "", " Z ", {"Z"}},
        {"a preset name in another case names no preset", {"MINT"}, "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayoutAutomationSettings settings;
        // Assigned even when empty, because a new record already has one preset chosen and its
        // link would appear in the result.
        settings.spotifyPlaylistIDs = c.presets;
        settings.spotifyCustomURLs = c.customLinks;
        // Used only when the custom text is empty, and trimmed as well: " Z " gives "Z".
        settings.spotifyCustomURL = c.customLink;
        EXPECT_EQ(settings.playlistLinks(), c.links);
    }
}

TEST_F(AutomationSettingsTest, PresetLinksFollowThePageAddressSetting)
{
    // The address ends in a slash, yet the link below has just one slash before "playlist".
    UserDefaults::standard().setString(kPlaylistPageAddressKey, "https://pages.example/");
    PlayoutAutomationSettings settings;
    EXPECT_EQ(settings.playlistLinks(), QStringList{"https://pages.example/playlist/37i9dQZF1DXcBWIGoYBM5M"});
    // Custom has no page of its own, so it gives no address and is not among the fifteen fixed
    // presets.
    EXPECT_EQ(playlistURL(AutomationSpotifyPreset::custom), std::nullopt);
    EXPECT_EQ(fixedPresets().size(), 15);
    EXPECT_FALSE(fixedPresets().contains(AutomationSpotifyPreset::custom));
    EXPECT_EQ(automationSpotifyPresetFromRawValue(u"Today's Top Hits"), std::nullopt) << "the typographic apostrophe only";
}

TEST_F(AutomationSettingsTest, ClockOrderSortsByMinuteThenImagingBeforeMusicKeepingTies)
{
    QList<AutomationClockSlot> slotList{slotAt(10, AutomationSlotKind::music, "a"), slotAt(10, AutomationSlotKind::imaging, "b"),
        slotAt(5, AutomationSlotKind::music, "c"), slotAt(12, AutomationSlotKind::music, "first"),
        slotAt(12, AutomationSlotKind::music, "second")};
    // Slots with the same minute and kind compare as equal, so only a stable sort is certain to
    // keep "first" before "second". At minute 10 the imaging slot "b" moves ahead of the music
    // slot "a", although it was listed later.
    std::stable_sort(slotList.begin(), slotList.end(), &AutomationClockSlot::clockOrder);
    QStringList order;
    for (const AutomationClockSlot& slot : slotList) {
        order.append(slot.category);
    }
    EXPECT_EQ(order, (QStringList{"c", "b", "a", "first", "second"}));
}

TEST_F(AutomationSettingsTest, APlaylistTrackNeedsItsTitleAndArtist)
{
    const auto track = decodeRecordText(R"({"title":"Song","artist":" Band "})", &AutomationSpotifyTrack::decode);
    ASSERT_TRUE(track);
    // The id joins title and artist with a bar and keeps the blanks around the artist, so decoding
    // does not trim.
    EXPECT_EQ(track->id(), "Song| Band ");
    EXPECT_EQ(decodeRecordText(R"({"title":"Song"})", &AutomationSpotifyTrack::decode), std::nullopt);
    // A null artist fails the decode just as a missing one does; it is not read as empty text.
    EXPECT_EQ(decodeRecordText(R"({"title":"Song","artist":null})", &AutomationSpotifyTrack::decode), std::nullopt);
}
