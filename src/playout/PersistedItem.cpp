/*
 * Converts a log row to its stored form and back. One field table drives both encoding and
 * decoding, so the two agree on keys and on what may be absent. The base record contributes the
 * shared fields and, on the way back, the starting item and its silence scan.
 */
#include "playout/PersistedItem.h"

#include "platform/foundation/RecordFields.h"
#include "playout/PlayoutItem.h"

namespace kestovane {

namespace {

const RecordFields<PersistedItem>& persistedItemFields()
{
    using Row = PersistedItem;
    // Built once, on first use. The keys are the file format: after renaming one, existing logs
    // lose that value, or no longer decode if it is required.
    static const RecordFields<Row> fields =
        StoredRowFields::withSharedFields(RecordFields<Row>().required("id", &Row::id))
            .record("segueToNext", &Row::segueToNext, SegueSettings::encode, SegueSettings::decode)
            .optional("isVoiceTrack", &Row::isVoiceTrack)
            .optional("voiceTrackDuckingEnabled", &Row::voiceTrackDuckingEnabled)
            .optional("stopAfter", &Row::stopAfter)
            .required("url", &Row::url)
            .required("status", &Row::status);
    return fields;
}

} // namespace

PersistedItem::PersistedItem(const PlayoutItem& item)
    : StoredRowFields(item)
    , id(item.id)
    , status(playoutStatusText(item.status))
    , segueToNext(item.segueToNext)
    , isVoiceTrack(item.isVoiceTrack)
    , voiceTrackDuckingEnabled(item.voiceTrackDuckingEnabled)
    , stopAfter(item.stopAfter)
{
}

PlayoutItem PersistedItem::toPlayoutItem() const
{
    // Any type text other than "imaging" is taken as a song; the negated flag passed below is the
    // default for publishing metadata.
    const bool imaging = itemType == QLatin1String("imaging");
    PlayoutItem item = playoutItem(imaging ? PlayoutItem::PlayoutItemType::imaging : PlayoutItem::PlayoutItemType::song, !imaging);
    item.id = id;
    item.status = status == QLatin1String("played") ? PlayoutItem::PlayoutStatus::played : PlayoutItem::PlayoutStatus::queued;
    item.segueToNext = segueToNext;
    item.silenceScan = storedScan(1.0);
    item.isVoiceTrack = isVoiceTrack.value_or(false);
    item.voiceTrackDuckingEnabled = voiceTrackDuckingEnabled.value_or(false);
    item.stopAfter = stopAfter.value_or(false);
    // Runs last, so that it sees the stored values, the segue among them, rather than the defaults
    // they replace.
    item.makeNumbersSafe();
    return item;
}

void PersistedItem::encode(JsonWriter& writer, const PersistedItem& record)
{
    persistedItemFields().encode(writer, record);
}

PersistedItem PersistedItem::decode(JsonReader& reader)
{
    return persistedItemFields().decode(reader);
}

} // namespace kestovane
