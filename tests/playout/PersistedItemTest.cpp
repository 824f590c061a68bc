/*
 * Turns playout rows into their JSON records and back, and checks what survives, what falls back
 * to a default and what makes a record unreadable. encoded() and decoded() wrap the two directions
 * of PersistedItem. The first test compares a full row with its copy; the other two take the
 * record of a plain song, change or remove keys in it and decode the result. A value that loads by
 * a rule still yields a row, while a rejected record yields none.
 */
#include "PlayoutTestItems.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/PersistedItem.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

// A failed encoding becomes an empty object. That has no id, so decoding it fails too and the
// error does not pass unnoticed.
QJsonObject encoded(const PlayoutItem& item)
{
    return encodeRecord(PersistedItem(item), PersistedItem::encode).value_or(QJsonObject());
}

// No value means the record was rejected, which the tests must tell apart from a row loaded with
// defaults.
std::optional<PlayoutItem> decoded(const QJsonObject& object)
{
    const auto record = decodeRecord(object, PersistedItem::decode);
    return record ? std::optional<PlayoutItem>(record->toPlayoutItem()) : std::nullopt;
}

} // namespace

TEST(PersistedItemTest, ARowComesBackFromItsRecordAsTheLogNeedsIt)
{
    // The row is playing so that the return to queued below is a visible change.
    PlayoutItem item = songRow("Song", "Artist", Status::playing);
    item.albumName = "Album";
    item.duration = "3:07";
    // The length is given because the bytes contain a zero, at which the array would otherwise
    // end.
    item.albumArt = QByteArray("\x89PNG\0\1", 6);
    item.albumArtPath = "/art/cover.jpg";
    item.scheduledTime = QDateTime::currentDateTimeUtc();
    item.segueToNext.mode = SegueSettings::Mode::overlay;
    item.segueToNext.overlapSeconds = 2.5;
    // The 0.6 and the 170.0 are there to be lost: the scan comes back with 1.0 and no value in
    // their places.
    item.silenceScan = SilenceScanResult{0.4, 181.2, 183.0, 0.6, 170.0, std::nullopt};
    item.isVoiceTrack = true;
    item.voiceTrackDuckingEnabled = true;
    item.stopAfter = true;
    // The opposite of a song's default, so a flag missing from the record would come back as true
    // and fail the check.
    item.publishMetadata = false;
    item.defaultTrimStartSeconds = 1.5;
    item.defaultTrimEndSeconds = 2.5;
    item.introPointSeconds = 12.0;

    const std::optional<PlayoutItem> back = decoded(encoded(item));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, item.id);
    EXPECT_EQ(back->url, item.url);
    EXPECT_EQ(back->title, item.title);
    EXPECT_EQ(back->artist, item.artist);
    EXPECT_EQ(back->albumName, item.albumName);
    EXPECT_EQ(back->duration, item.duration);
    EXPECT_EQ(back->albumArt, item.albumArt);
    EXPECT_EQ(back->albumArtPath, item.albumArtPath);
    EXPECT_EQ(back->segueToNext, item.segueToNext);
    EXPECT_TRUE(back->isVoiceTrack && back->voiceTrackDuckingEnabled && back->stopAfter);
    EXPECT_FALSE(back->publishMetadata);
    EXPECT_EQ(back->defaultTrimStartSeconds, 1.5);
    EXPECT_EQ(back->defaultTrimEndSeconds, 2.5);
    EXPECT_EQ(back->introPointSeconds, 12.0);
    // Not stored: the projected start, and the scan's confidence and fade-out start.
    EXPECT_EQ(back->status, Status::queued);
    EXPECT_EQ(back->scheduledTime, std::nullopt);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(back->silenceScan, (SilenceScanResult{0.4, 181.2, 183.0, 1.0, std::nullopt, std::nullopt}));

    // Absent values are left out; the flags and default trims are always written.
    const QJsonObject plain = encoded(imagingRow("Sweeper"));
    for (const char* key : {"silenceTrimStart", "silenceTrimEnd", "silenceTrimDuration", "introPointSeconds",
             "albumArt", "albumArtPath", "artist"}) {
        EXPECT_FALSE(plain.contains(key)) << key;
    }
    for (const char* key : {"isVoiceTrack", "voiceTrackDuckingEnabled", "stopAfter", "publishMetadata",
             "defaultTrimStartSeconds", "defaultTrimEndSeconds", "segueToNext"}) {
        EXPECT_TRUE(plain.contains(key)) << key;
    }
    EXPECT_EQ(plain["itemType"], "imaging");
    EXPECT_EQ(plain["status"], "queued");
}

TEST(PersistedItemTest, StoredValuesLoadByTheirRules)
{
    // The scan cases build on this record having no scan keys of its own: the one that sets just a
    // start and an end tests the missing duration.
    const QJsonObject song = encoded(songRow("Song"));
    // Each case first applies `changes`, then takes out the keys in `removed`. A change replaces
    // the whole value of its key, so the segue case leaves an object with overlapSeconds alone,
    // and trackAGain must come from the default of 1.0.
    const struct {
        const char* name;
        QJsonObject changes;
        QStringList removed;
        std::function<bool(const PlayoutItem&)> holds;
    } cases[] = {
        {"played stays played", {{"status", "played"}}, {}, [](auto& i) { return i.status == Status::played; }},
        {"playing comes back queued", {{"status", "playing"}}, {}, [](auto& i) { return i.status == Status::queued; }},
        {"status is case-sensitive", {{"status", "Played"}}, {}, [](auto& i) { return i.status == Status::queued; }},
        {"any other type is a song", {{"itemType", "Imaging"}}, {}, [](auto& i) { return i.isSong(); }},
        {"a song publishes by default", {}, {"publishMetadata"}, [](auto& i) { return i.publishMetadata; }},
        {"imaging does not by default", {{"itemType", "imaging"}}, {"publishMetadata"},
            [](auto& i) { return i.isImaging() && !i.publishMetadata; }},
        {"absent flags are off", {}, {"isVoiceTrack", "voiceTrackDuckingEnabled", "stopAfter"},
            [](auto& i) { return !i.isVoiceTrack && !i.voiceTrackDuckingEnabled && !i.stopAfter; }},
        {"a negative default trim is 0", {{"defaultTrimStartSeconds", -2}}, {},
            [](auto& i) { return i.defaultTrimStartSeconds == 0.0; }},
        {"an absent default trim is 0", {}, {"defaultTrimEndSeconds"}, [](auto& i) { return i.defaultTrimEndSeconds == 0.0; }},
        {"a scan needs start before end", {{"silenceTrimStart", 1.0}, {"silenceTrimEnd", 1.0}, {"silenceTrimDuration", 5.0}}, {},
            [](auto& i) { return !i.silenceScan; }},
        {"a scan needs a length", {{"silenceTrimStart", 0.4}, {"silenceTrimEnd", 1.0}, {"silenceTrimDuration", 0}}, {},
            [](auto& i) { return !i.silenceScan; }},
        {"a scan needs all three", {{"silenceTrimStart", 0.4}, {"silenceTrimEnd", 1.0}}, {},
            [](auto& i) { return !i.silenceScan; }},
        {"unknown keys are ignored", {{"scheduledTime", 12}, {"extra", "x"}}, {}, [](auto& i) { return i.title == "Song"; }},
        {"missing segue keys take defaults", {{"segueToNext", QJsonObject{{"overlapSeconds", 3}}}}, {},
            [](auto& i) { return i.segueToNext.overlapSeconds == 3.0 && i.segueToNext.trackAGain == 1.0; }},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so no change carries over into the next one.
        QJsonObject object = song;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
            object[it.key()] = it.value();
        }
        for (const QString& key : c.removed) {
            object.remove(key);
        }
        const std::optional<PlayoutItem> item = decoded(object);
        // Odd values in this table must not cost the whole row. A failure here ends the test,
        // since the check below reads the item.
        ASSERT_TRUE(item) << c.name;
        EXPECT_TRUE(c.holds(*item)) << c.name;
    }
}

TEST(PersistedItemTest, ARecordWithoutARequiredValueOrWithAWrongTypeIsRejected)
{
    const QJsonObject song = encoded(songRow("Song"));
    // An optional key may be absent but not malformed: stopAfter and introPointSeconds can be
    // missing, yet "yes" and "soon" reject the record. The segue's mode is stricter than itemType,
    // where an unknown word just means a song.
    const struct {
        const char* key;
        QJsonValue value; // undefined: the key is removed
    } cases[] = {
        {"id", QJsonValue::Undefined},
        {"id", "not a uuid"},
        {"url", QJsonValue::Undefined},
        {"title", QJsonValue::Undefined},
        {"title", 42},
        {"itemType", QJsonValue::Undefined},
        {"status", QJsonValue::Undefined},
        {"segueToNext", QJsonValue::Undefined},
        {"segueToNext", QJsonObject{{"mode", "crossfade"}}},
        {"stopAfter", "yes"},
        {"albumArt", "***"},
        {"introPointSeconds", "soon"},
    };
    for (const auto& c : cases) {
        QJsonObject object = song;
        if (c.value.isUndefined()) {
            object.remove(c.key);
        } else {
            object[c.key] = c.value;
        }
        EXPECT_FALSE(decoded(object)) << c.key << " = " << c.value.toVariant().toString().toStdString();
    }
}
