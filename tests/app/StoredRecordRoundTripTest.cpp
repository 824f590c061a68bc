// Every stored record kind reads and writes its file byte for byte: a text as the application
// writes it is decoded and encoded again, and must come back unchanged (key order, optional keys
// left out, numbers as written).
#include "analysis/AudioAnalysis.h"
#include "analysis/AudioTransitionProfile.h"
#include "analysis/SegueSettings.h"
#include "analysis/SilenceScanResult.h"
#include "imaging/ImagingCache.h"
#include "imaging/ImagingCustomizationStore.h"
#include "imaging/ImagingItem.h"
#include "library/DroppedDuplicates.h"
#include "library/MetadataCacheFile.h"
#include "library/MusicCustomBucket.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/PersistedItem.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/SavedSegueDragPayload.h"
#include "playout/SavedSegueRecord.h"
#include "playout/ShowSnapshotItem.h"
#include "playout/VoiceTrackItem.h"
#include "playout/views/PlayoutLogReorderPayload.h"
#include "shows/AutomationClockSlot.h"
#include "shows/AutomationSavedClock.h"
#include "shows/AutomationSpotifyTrack.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/SavedShowRecord.h"
#include "shows/ShowClockTemplate.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestovane {
namespace {

// One row of the round trip. The same text serves as input and as expected output, so a row needs
// no separate expectation. A reader that goes wrong reports it through its return value: it gives
// a short message instead of JSON, which cannot equal a stored text because those all begin with a
// brace.
struct StoredText {
    const char* kind;
    // Has to be in exactly the form the writer produces: no spaces between tokens, and whole
    // numbers without a fraction, so 182 and not 182.0. A text that is merely equivalent JSON
    // would decode well and still fail the comparison.
    QByteArray text;
    // Hides the record type behind one signature, so that ordinary records, the reorder drag and
    // the song cache file can stand in the same list.
    std::function<QByteArray(const QByteArray&)> readAndWriteAgain;
};

// Builds the round trip for one record type. The type must offer decode and encode under these
// names, in the shape decodeRecordText() and encodeRecord() accept, or the row does not compile.
// The type is fixed by the template argument and the returned lambda captures nothing, so it holds
// no reference that could go stale.
template <typename Record>
std::function<QByteArray(const QByteArray&)> through()
{
    // The return type is spelled out so that the message built by joining strings and the
    // conditional below both convert to QByteArray, instead of each expression suggesting a type
    // of its own.
    return [](const QByteArray& text) -> QByteArray {
        // Shared by both steps. Decoding returns early when it gives no record, so whichever
        // message is returned carries the error of the step that stopped the trip.
        QString error;
        const std::optional<Record> record = decodeRecordText(text, &Record::decode, &error);
        // Without this check the dereference below would act on an empty optional. Returning the
        // reason as the result puts it into the comparison's output, next to the text that could
        // not be read.
        if (!record) {
            return "decode failed: " + error.toUtf8();
        }
        // Encoding can also end without a result, so it has its own message; the prefix tells a
        // record that could not be read from one that was read but could not be written.
        const std::optional<QJsonObject> object = encodeRecord(*record, &Record::encode, &error);
        // The record passes through a QJsonObject, which keeps its keys sorted rather than in the
        // order they were inserted. That is why the keys in the rows using this function are
        // alphabetical at every level, for example albumArt, albumArtPath, albumName, artist.
        return object ? toCompactJson(*object) : "encode failed: " + error.toUtf8();
    };
}

// The log's reorder drag is written by hand ("kind" first), not through a JSON object.
std::function<QByteArray(const QByteArray&)> reorderDrag()
{
    // The sorted path above could not give this text back: "itemID" sorts before "kind", so the
    // two keys would change places and the bytes would differ. Payload and text are therefore
    // converted by the payload's own functions.
    return [](const QByteArray& text) -> QByteArray {
        const std::optional<PlayoutLogReorderPayload> payload = PlayoutLogReorderPayload::recognise(text);
        // An unrecognised text becomes a plain message, which then fails the comparison in the
        // same way as a decoding error does elsewhere.
        return payload ? payload->toJson() : QByteArray("not recognised");
    };
}

// The song cache file: records under file paths, written member by member.
std::function<QByteArray(const QByteArray&)> songCacheFile()
{
    return [](const QByteArray& text) -> QByteArray {
        const std::optional<MetadataCacheFile> file = MetadataCacheFile::decode(text);
        // Decoding can succeed as a whole and still have skipped single records. Requiring a count
        // of zero reports such a loss as a decoding failure, rather than as a file that merely
        // came back shorter.
        return file && file->skipped == 0 ? MetadataCacheFile::encode(file->entries) : QByteArray("decode failed");
    };
}

// Many kinds have two rows, one with all keys and one with the optional keys absent, because
// leaving a key out is as much part of the format as writing it. Absent and empty differ: the full
// song cache entry keeps an empty albumNameOverride, and the spaces around its artistOverride must
// survive too. A log row without optional keys still has a status, while a show snapshot row has
// none, though both keep segueToNext. Nested records are covered by the saved clock, the silence
// scan with its profile and the saved show with rows.
const QList<StoredText>& storedTexts()
{
    // Built on the first call and kept until the program ends. The texts are raw string literals,
    // so their quotes and backslashes are the bytes of the file itself; a text containing a
    // closing parenthesis followed by a quote would end its literal early and need a custom
    // delimiter. Ids are in upper case and without braces, file URLs keep %20 for a space, and the
    // 13-digit modified value must return as plain digits, without an exponent.
    static const QList<StoredText> texts{
        {"custom folder",
            R"({"colorHex":"#FF9500","iconSymbol":"star.fill","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Late Night"})",
            through<MusicCustomBucket>()},
        {"segue settings",
            R"({"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0})",
            through<SegueSettings>()},
        {"transition profile, all keys",
            R"({"averageEnergy":0.42,"beatIntervalSeconds":0.5,"confidence":0.9,"cueInSeconds":0.12,"cueOutSeconds":181.5,"dynamicRange":9.5,"fadeInEndSeconds":1.5,"fadeOutStartSeconds":175,"firstBeatSeconds":0.25,"headEnergy":0.3,"introEndSeconds":12.75,"lastBeatSeconds":180.25,"outroStartSeconds":170,"tailEnergy":0.2,"transientDensity":2.25})",
            through<AudioTransitionProfile>()},
        {"transition profile, optional keys absent",
            R"({"averageEnergy":0.42,"confidence":0.9,"cueInSeconds":0,"cueOutSeconds":181.5,"dynamicRange":9.5,"headEnergy":0.3,"tailEnergy":0.2,"transientDensity":2.25})",
            through<AudioTransitionProfile>()},
        {"silence scan with profile",
            R"({"audioEndSeconds":181.5,"audioStartSeconds":0.12,"confidence":0.75,"duration":182,"fadeOutStartSeconds":175,"transitionProfile":{"averageEnergy":0.42,"confidence":0.9,"cueInSeconds":0,"cueOutSeconds":181.5,"dynamicRange":9.5,"headEnergy":0.3,"tailEnergy":0.2,"transientDensity":2.25}})",
            through<SilenceScanResult>()},
        {"silence scan, optional keys absent",
            R"({"audioEndSeconds":181.5,"audioStartSeconds":0,"confidence":1,"duration":182})",
            through<SilenceScanResult>()},
        {"clock slot",
            R"({"category":"Jingles","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"Imaging","minute":15,"stopAfter":false})",
            through<AutomationClockSlot>()},
        {"saved clock",
            R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Morning","slots":[{"category":"Pop","id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","kind":"Music","minute":0,"stopAfter":false},{"category":"Jingles","id":"6BA7B812-9DAD-11D1-80B4-00C04FD430C8","kind":"Imaging","minute":30,"stopAfter":true}],"updatedAt":787500000.5})",
            through<AutomationSavedClock>()},
        {"play history entry, all keys",
            R"({"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","date":787500000.25,"itemType":"song","title":"A Song","url":"file:///music/a%20song.mp3"})",
            through<PlayHistoryEntry>()},
        {"play history entry, optional keys absent",
            R"({"date":787500000,"itemType":"imaging","title":"Station ID"})", through<PlayHistoryEntry>()},
        {"voice track",
            R"({"categoryName":"Links","createdAt":787500000,"durationSeconds":12.5,"fileName":"vt-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.m4a","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":"Into the news","trimEndSeconds":0.5,"trimStartSeconds":0.25})",
            through<VoiceTrackItem>()},
        {"voice track, optional keys absent",
            R"({"createdAt":787500000,"durationSeconds":12.5,"fileName":"vt-1B4E28BA-2FA1-11D2-883F-0016D3CCA427.m4a","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":"Into the news","trimEndSeconds":0,"trimStartSeconds":0})",
            through<VoiceTrackItem>()},
        {"imaging cart",
            R"({"customCategory":"Holiday","duration":"0:05","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","isMetadataLoaded":true,"publishMetadata":false,"title":"Station ID","type":"Sweepers","url":"file:///imaging/id.wav"})",
            through<ImagingItem>()},
        {"imaging cart, optional keys absent",
            R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","isMetadataLoaded":false,"publishMetadata":true,"title":"Bed","type":"Sweepers","url":"file:///imaging/bed.wav"})",
            through<ImagingItem>()},
        {"show clock template",
            R"({"allowedImagingTypes":["Sweepers"],"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Drive","preferredCustomImagingCategory":"","preferredGenre":"Pop","targetDurationMinutes":60})",
            through<ShowClockTemplate>()},
        {"analysis",
            R"({"scan":{"audioEndSeconds":1.5,"audioStartSeconds":0.25,"confidence":1,"duration":2},"waveform":{"audioEndSeconds":1.5,"audioStartSeconds":0.25,"duration":2,"samples":[0,0.5,1,0.25]}})",
            through<AudioAnalysis>()},
        {"imaging cache entry",
            R"({"customCategory":"Holiday","duration":"0:05","seguePointSeconds":4.5,"title":"Station ID","type":"Sweepers"})",
            through<ImagingCache>()},
        {"imaging cache entry, optional keys absent", R"({"title":"Bed","type":"Sweepers"})", through<ImagingCache>()},
        {"imaging category", R"({"colorHex":"#34C759","iconSymbol":"tag.fill","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Holiday"})", through<ImagingCustomCategory>()},
        {"imaging keyword rule", R"({"categoryName":"Holiday","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","keywords":"xmas, snow"})", through<ImagingCategoryRule>()},
        {"imaging folder rule", R"({"categoryName":"Holiday","folderPath":"/imaging/xmas","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})", through<ImagingFolderCategoryRule>()},
        {"imaging metadata category", R"({"categoryName":"Holiday","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})", through<ImagingMetadataCategory>()},
        {"saved show without items",
            R"({"createdAt":787500000,"iconSymbol":"music.mic","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","items":[],"name":"Drive","updatedAt":787500100.5})",
            through<SavedShowRecord>()},
        {"saved segue without items",
            R"({"createdAt":787500000,"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","items":[],"name":"Into news","updatedAt":787500100.5})", through<SavedSegueRecord>()},
        {"saved segue drag", R"({"items":[],"kind":"saved-segue"})", through<SavedSegueDragPayload>()},
        {"automation settings",
            R"({"appendMode":"Append","artistSeparationMinutes":60,"autoStart":true,"clockName":"Morning","enabled":true,"maxArtistPerHour":2,"preferLeastRecentlyUsed":false,"slots":[{"category":"Pop","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","kind":"Music","minute":0,"stopAfter":false}],"spotifyCustomURL":"","spotifyCustomURLs":"","spotifyEnabled":false,"spotifyPlaylistIDs":["37i9dQZF1DXcBWIGoYBM5M"],"spotifyPreset":"Global Top 50","targetMinutes":120,"titleSeparationMinutes":180})",
            through<PlayoutAutomationSettings>()},
        {"log row, all keys",
            R"({"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","introPointSeconds":12,"isVoiceTrack":false,"itemType":"song","publishMetadata":true,"segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"silenceTrimDuration":182,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"status":"played","stopAfter":true,"title":"A Song","url":"file:///music/a%20song.mp3","voiceTrackDuckingEnabled":false})",
            through<PersistedItem>()},
        {"log row, optional keys absent",
            R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","itemType":"imaging","segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"status":"queued","title":"Station ID","url":"file:///imaging/id.wav"})",
            through<PersistedItem>()},
        {"show snapshot row, all keys",
            R"({"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","introPointSeconds":12,"isVoiceTrack":false,"itemType":"song","publishMetadata":true,"segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"silenceTrimDuration":182,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"status":"played","stopAfter":true,"title":"A Song","url":"file:///music/a%20song.mp3","voiceTrackDuckingEnabled":false})",
            through<ShowSnapshotItem>()},
        {"show snapshot row, optional keys absent",
            R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","itemType":"imaging","segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"title":"Station ID","url":"file:///imaging/id.wav"})",
            through<ShowSnapshotItem>()},
        {"saved show with rows",
            R"({"createdAt":787500000,"iconSymbol":"music.mic","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","items":[{"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","introPointSeconds":12,"isVoiceTrack":false,"itemType":"song","publishMetadata":true,"segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"silenceTrimDuration":182,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"status":"played","stopAfter":true,"title":"A Song","url":"file:///music/a%20song.mp3","voiceTrackDuckingEnabled":false},{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","itemType":"imaging","segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"title":"Station ID","url":"file:///imaging/id.wav"}],"name":"Drive","updatedAt":787500100.5})",
            through<SavedShowRecord>()},
        {"library drag, all keys",
            R"({"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","introPointSeconds":12,"itemType":"song","publishMetadata":true,"segueToNext":{"mode":"overlay","overlapSeconds":2.5,"overlayDuckingEnabled":true,"overlayDuckingFadeSeconds":0.5,"overlayDuckingReduction":0.3,"overlayStartSeconds":1.25,"trackAFadeOutSeconds":0,"trackAGain":1,"trackAVolumeEnd":0,"trackAVolumeStart":1,"trackBFadeInSeconds":0,"trackBGain":0.8,"trackBVolumeEnd":1,"trackBVolumeStart":0,"trimTrackAEndSeconds":0,"trimTrackBStartSeconds":0},"silenceTrimDuration":182,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"title":"A Song","url":"file:///music/a%20song.mp3"})",
            through<PlayoutDragPayload>()},
        {"library drag, optional keys absent", R"({"itemType":"imaging","title":"Station ID","url":"file:///imaging/id.wav"})", through<PlayoutDragPayload>()},
        {"log reorder drag", R"({"kind":"playout-reorder","itemID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})", reorderDrag()},
        {"song, all keys",
            R"({"albumArt":"AAEC","albumArtPath":"/art/cover.jpg","albumName":"The Album","artist":"The Band","customBucket":"Late Night","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","durationSeconds":187.25,"genre":"Pop","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","importedAt":787500000.5,"introPointSeconds":12,"isMetadataLoaded":true,"seguePointSeconds":180,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"title":"A Song","url":"file:///music/a%20song.mp3"})",
            through<Song>()},
        {"song, optional keys absent",
            R"({"artist":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","isMetadataLoaded":false,"title":"a song","url":"file:///music/a%20song.mp3"})",
            through<Song>()},
        {"song cache entry, all keys",
            R"({"albumName":"The Album","albumNameOverride":"","artist":"The Band","artistOverride":" The Band ","artworkPath":"/cache/artwork/a.jpg","customBucket":"Late Night","defaultTrimEndSeconds":2.5,"defaultTrimStartSeconds":1.5,"duration":"3:07","durationSeconds":187.25,"genre":"Pop","genreOverride":"Rock","importedAt":787500000.5,"introPointSeconds":12,"seguePointSeconds":180,"silenceTrimEnd":181.5,"silenceTrimStart":0.12,"title":"A Song","titleOverride":"A Better Song"})",
            through<SongCache>()},
        {"song cache entry, optional keys absent or empty",
            R"({"albumName":"","artist":"","title":""})",
            through<SongCache>()},
        {"song cache file",
            R"({"/music/a \"quoted\" \\ song.mp3":{"artist":"The Band","durationSeconds":187.25,"title":"A Song"}})",
            songCacheFile()},
        {"remembered duplicate",
            R"({"keptPath":"/music/a song.mp3","modified":1765789200123,"path":"/music/copy/a song.mp3","size":4823051})",
            through<DroppedDuplicates::File>()},
        {"spotify track", R"({"artist":"The Band","title":"A Song"})", through<AutomationSpotifyTrack>()},
    };
    // Handing out a reference is sound because the list is static; the caller walks it in place
    // and no row is copied.
    return texts;
}

// What a row covers is limited to the keys in its text. A new key that is written unconditionally
// makes the existing rows fail until it is added to them, but a new optional key that is left out
// when absent passes unnoticed, so it has to be added to the row with all keys to be tested.
TEST(StoredRecordRoundTripTest, EveryKindComesBackByteForByte)
{
    // The body uses an expectation and not an assertion, so one kind that differs does not keep
    // the later ones from being checked, and a single run lists every kind that changed.
    for (const StoredText& stored : storedTexts()) {
        // The comparison is the same line for all rows, so the kind is what identifies a failing
        // one. This matters most where two rows share a record type, such as the two voice tracks.
        SCOPED_TRACE(stored.kind);
        // Compares the bytes and not the parsed JSON, so moved keys, an added space or 1.0 in
        // place of 1 count as differences. Converting both sides to std::string lets GoogleTest
        // print them as readable text when they differ, including any message returned in place of
        // the JSON.
        EXPECT_EQ(stored.readAndWriteAgain(stored.text).toStdString(), stored.text.toStdString());
    }
}

} // namespace
} // namespace kestovane
