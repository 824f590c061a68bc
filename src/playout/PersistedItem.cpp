#include "playout/PersistedItem.h"

#include "playout/StoredRowFields.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/PlayoutItem.h"

namespace kestovane {

namespace {

std::optional<SilenceScanResult> storedScan(const PersistedItem& record)
{
    return SilenceScanResult::fromTrimWindow(record.silenceTrimStart, record.silenceTrimEnd, record.silenceTrimDuration, 1.0);
}

} // namespace

PersistedItem::PersistedItem(const PlayoutItem& item)
    : id(item.id)
    , url(item.url)
    , title(item.title)
    , artist(item.artist)
    , albumName(item.albumName)
    , duration(item.duration)
    , albumArt(item.albumArt)
    , albumArtPath(item.albumArtPath)
    , itemType(playoutItemTypeText(item.itemType))
    , status(playoutStatusText(item.status))
    , segueToNext(item.segueToNext)
    , isVoiceTrack(item.isVoiceTrack)
    , voiceTrackDuckingEnabled(item.voiceTrackDuckingEnabled)
    , stopAfter(item.stopAfter)
    , publishMetadata(item.publishMetadata)
    , defaultTrimStartSeconds(item.defaultTrimStartSeconds)
    , defaultTrimEndSeconds(item.defaultTrimEndSeconds)
    , introPointSeconds(item.introPointSeconds)
{
    if (item.silenceScan) {
        silenceTrimStart = item.silenceScan->audioStartSeconds;
        silenceTrimEnd = item.silenceScan->audioEndSeconds;
        silenceTrimDuration = item.silenceScan->duration;
    }
}

PlayoutItem PersistedItem::toPlayoutItem() const
{
    const bool imaging = itemType == QLatin1String("imaging");
    const bool played = status == QLatin1String("played");
    return PlayoutItem(id, url, title, artist, albumName, duration, albumArt, albumArtPath,
        imaging ? PlayoutItem::PlayoutItemType::imaging : PlayoutItem::PlayoutItemType::song, std::nullopt,
        played ? PlayoutItem::PlayoutStatus::played : PlayoutItem::PlayoutStatus::queued, segueToNext,
        storedScan(*this), isVoiceTrack.value_or(false), voiceTrackDuckingEnabled.value_or(false),
        stopAfter.value_or(false), publishMetadata.value_or(!imaging), defaultTrimStartSeconds.value_or(0.0),
        defaultTrimEndSeconds.value_or(0.0), introPointSeconds);
}

void PersistedItem::encode(JsonWriter& writer, const PersistedItem& record)
{
    encodeStoredRowFields(writer, record);
    writer.set("status", record.status);
}

PersistedItem PersistedItem::decode(JsonReader& reader)
{
    PersistedItem record;
    decodeStoredRowFields(reader, record);
    record.url = reader.required<QUrl>("url");
    record.status = reader.required<QString>("status");
    return record;
}

} // namespace kestovane
