#include "playout/PersistedItem.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/PlayoutItem.h"

namespace kestovane {

namespace {

std::optional<SilenceScanResult> storedScan(const PersistedItem& record)
{
    if (!record.silenceTrimStart || !record.silenceTrimEnd || !record.silenceTrimDuration
        || !(*record.silenceTrimStart < *record.silenceTrimEnd) || !(*record.silenceTrimDuration > 0.0)) {
        return std::nullopt;
    }
    SilenceScanResult scan;
    scan.audioStartSeconds = *record.silenceTrimStart;
    scan.audioEndSeconds = *record.silenceTrimEnd;
    scan.duration = *record.silenceTrimDuration;
    scan.confidence = 1.0;
    return scan;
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
    writer.set("id", record.id)
        .set("url", record.url)
        .set("title", record.title)
        .setOptional("artist", record.artist)
        .setOptional("albumName", record.albumName)
        .setOptional("duration", record.duration)
        .setOptional("albumArt", record.albumArt)
        .setOptional("albumArtPath", record.albumArtPath)
        .set("itemType", record.itemType)
        .set("status", record.status)
        .setRecord("segueToNext", record.segueToNext, SegueSettings::encode)
        .setOptional("isVoiceTrack", record.isVoiceTrack)
        .setOptional("voiceTrackDuckingEnabled", record.voiceTrackDuckingEnabled)
        .setOptional("stopAfter", record.stopAfter)
        .setOptional("publishMetadata", record.publishMetadata)
        .setOptional("silenceTrimStart", record.silenceTrimStart)
        .setOptional("silenceTrimEnd", record.silenceTrimEnd)
        .setOptional("silenceTrimDuration", record.silenceTrimDuration)
        .setOptional("defaultTrimStartSeconds", record.defaultTrimStartSeconds)
        .setOptional("defaultTrimEndSeconds", record.defaultTrimEndSeconds)
        .setOptional("introPointSeconds", record.introPointSeconds);
}

PersistedItem PersistedItem::decode(JsonReader& reader)
{
    PersistedItem record;
    record.id = reader.required<QUuid>("id");
    record.url = reader.required<QUrl>("url");
    record.title = reader.required<QString>("title");
    record.artist = reader.optional<QString>("artist");
    record.albumName = reader.optional<QString>("albumName");
    record.duration = reader.optional<QString>("duration");
    record.albumArt = reader.optional<QByteArray>("albumArt");
    record.albumArtPath = reader.optional<QString>("albumArtPath");
    record.itemType = reader.required<QString>("itemType");
    record.status = reader.required<QString>("status");
    record.segueToNext = reader.requiredRecord("segueToNext", SegueSettings::decode);
    record.isVoiceTrack = reader.optional<bool>("isVoiceTrack");
    record.voiceTrackDuckingEnabled = reader.optional<bool>("voiceTrackDuckingEnabled");
    record.stopAfter = reader.optional<bool>("stopAfter");
    record.publishMetadata = reader.optional<bool>("publishMetadata");
    record.silenceTrimStart = reader.optional<double>("silenceTrimStart");
    record.silenceTrimEnd = reader.optional<double>("silenceTrimEnd");
    record.silenceTrimDuration = reader.optional<double>("silenceTrimDuration");
    record.defaultTrimStartSeconds = reader.optional<double>("defaultTrimStartSeconds");
    record.defaultTrimEndSeconds = reader.optional<double>("defaultTrimEndSeconds");
    record.introPointSeconds = reader.optional<double>("introPointSeconds");
    return record;
}

} // namespace kestovane
