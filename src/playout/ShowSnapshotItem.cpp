/*
 * Turns a log row into its saved form and back again. The constructor makes the row's numbers
 * storable, one shared field list then drives both encode() and decode(), and makePlayoutItem()
 * lets the base class build the row before it adds status, segue, scan and flags. Rebuilding a
 * voice track without a usable stored scan opens its audio file on the calling thread.
 */
#include "playout/ShowSnapshotItem.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/RecordFields.h"

#include <cmath>

namespace kestovane {

namespace {

const RecordFields<ShowSnapshotItem>& showSnapshotItemFields()
{
    using Row = ShowSnapshotItem;
    // Built on the first call and kept. withSharedFields() leaves out the URL, so the local-file
    // rule has to be added here.
    static const RecordFields<Row> fields =
        StoredRowFields::withLocalFileUrl(
            StoredRowFields::withSharedFields(RecordFields<Row>().required("id", &Row::id))
                .record("segueToNext", &Row::segueToNext, SegueSettings::encode, SegueSettings::decode)
                .optional("isVoiceTrack", &Row::isVoiceTrack)
                .optional("voiceTrackDuckingEnabled", &Row::voiceTrackDuckingEnabled)
                .optional("stopAfter", &Row::stopAfter))
            .optional("status", &Row::status);
    return fields;
}

std::optional<SilenceScanResult> scanOf(const ShowSnapshotItem& record)
{
    if (auto scan = record.storedScan(1.0)) {
        // The limits apply after the window was accepted: a stored start of -0.2 becomes 0, and
        // the stored length stays as it is.
        scan->audioStartSeconds = std::max(scan->audioStartSeconds, 0.0);
        scan->audioEndSeconds = std::max(scan->audioEndSeconds, 0.0);
        return scan;
    }
    if (record.isVoiceTrack.value_or(false)) {
        // The whole file counts as audible: a stated length of 12.5 gives a window from 0 to 12.5.
        if (const std::optional<double> length = securityScopedAudioFileDuration(record.url); length && *length > 0) {
            return SilenceScanResult::certain(0, *length, *length);
        }
    }
    return std::nullopt;
}

PlayoutItem::PlayoutStatus statusOf(const ShowSnapshotItem& record, bool preservingStatus)
{
    if (preservingStatus && playoutStatusFromText(record.status.value_or(QString())) == PlayoutItem::PlayoutStatus::played) {
        return PlayoutItem::PlayoutStatus::played;
    }
    return PlayoutItem::PlayoutStatus::queued;
}

} // namespace

ShowSnapshotItem::ShowSnapshotItem(const PlayoutItem& item)
    : StoredRowFields(StoredRowFields::storable(item))
    , id(item.id)
    , status(playoutStatusText(item.status))
    , segueToNext(item.segueToNext.withFiniteValues())
    , isVoiceTrack(item.isVoiceTrack)
    , voiceTrackDuckingEnabled(item.voiceTrackDuckingEnabled)
    , stopAfter(item.stopAfter)
{
}

void ShowSnapshotItem::encode(JsonWriter& writer, const ShowSnapshotItem& record)
{
    showSnapshotItemFields().encode(writer, record);
}

ShowSnapshotItem ShowSnapshotItem::decode(JsonReader& reader)
{
    return showSnapshotItemFields().decode(reader);
}

PlayoutItem makePlayoutItem(const ShowSnapshotItem& record, bool preservingStatus)
{
    const bool isImaging = record.itemType == QLatin1String("imaging");
    // Type and publish default are decided apart: the text "jingle" gives a song row, but with
    // publishing off when the record has no flag of its own.
    PlayoutItem item = record.playoutItem(isImaging ? PlayoutItem::PlayoutItemType::imaging : PlayoutItem::PlayoutItemType::song,
        record.itemType == QLatin1String("song"));
    item.status = statusOf(record, preservingStatus);
    item.segueToNext = record.segueToNext;
    item.silenceScan = scanOf(record);
    item.isVoiceTrack = record.isVoiceTrack.value_or(false);
    item.voiceTrackDuckingEnabled = record.voiceTrackDuckingEnabled.value_or(false);
    item.stopAfter = record.stopAfter.value_or(false);
    // The base made its numbers safe before the segue and scan were set, so this has to stay after
    // those assignments.
    item.makeNumbersSafe();
    return item;
}

// Access to a file needs no grant outside a sandbox; the name says what callers may rely on.
std::optional<double> securityScopedAudioFileDuration(const QUrl& url)
{
    AudioDecoder decoder;
    if (decoder.open(url) != AudioDecodeStatus::ok) {
        return std::nullopt;
    }
    const AudioStreamInfo info = decoder.info();
    if (!info.statedDurationIsExact || !std::isfinite(info.statedDurationSeconds) || !(info.statedDurationSeconds > 0)) {
        return std::nullopt;
    }
    return info.statedDurationSeconds;
}

} // namespace kestovane
