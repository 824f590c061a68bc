#include "playout/ShowSnapshotItem.h"

#include "playout/StoredRowFields.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/LocalFileUrl.h"

#include <cmath>

namespace kestovane {

namespace {

double finiteOrZero(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

std::optional<SilenceScanResult> scanOf(const ShowSnapshotItem& record)
{
    if (auto scan = SilenceScanResult::fromTrimWindow(record.silenceTrimStart, record.silenceTrimEnd,
            record.silenceTrimDuration, 1.0)) {
        scan->audioStartSeconds = std::max(scan->audioStartSeconds, 0.0);
        scan->audioEndSeconds = std::max(scan->audioEndSeconds, 0.0);
        return scan;
    }
    if (record.isVoiceTrack.value_or(false)) {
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
    , segueToNext(item.segueToNext.withFiniteValues())
    , isVoiceTrack(item.isVoiceTrack)
    , voiceTrackDuckingEnabled(item.voiceTrackDuckingEnabled)
    , stopAfter(item.stopAfter)
    , publishMetadata(item.publishMetadata)
    , defaultTrimStartSeconds(finiteOrZero(item.defaultTrimStartSeconds))
    , defaultTrimEndSeconds(finiteOrZero(item.defaultTrimEndSeconds))
    , introPointSeconds(finiteOrAbsent(item.introPointSeconds))
{
    if (item.silenceScan && item.silenceScan->hasFiniteValues()) {
        silenceTrimStart = item.silenceScan->audioStartSeconds;
        silenceTrimEnd = item.silenceScan->audioEndSeconds;
        silenceTrimDuration = item.silenceScan->duration;
    }
}

void ShowSnapshotItem::encode(JsonWriter& writer, const ShowSnapshotItem& record)
{
    encodeStoredRowFields(writer, record);
    writer.setOptional("status", record.status);
}

ShowSnapshotItem ShowSnapshotItem::decode(JsonReader& reader)
{
    ShowSnapshotItem record;
    decodeStoredRowFields(reader, record);
    record.url = requiredLocalFileUrl(reader, "url");
    record.status = reader.optional<QString>("status");
    return record;
}

PlayoutItem makePlayoutItem(const ShowSnapshotItem& record, bool preservingStatus)
{
    const bool isImaging = record.itemType == QLatin1String("imaging");
    return PlayoutItem(QUuid::createUuid(), record.url, record.title, record.artist, record.albumName, record.duration,
        record.albumArt, record.albumArtPath,
        isImaging ? PlayoutItem::PlayoutItemType::imaging : PlayoutItem::PlayoutItemType::song, std::nullopt,
        statusOf(record, preservingStatus), record.segueToNext, scanOf(record), record.isVoiceTrack.value_or(false),
        record.voiceTrackDuckingEnabled.value_or(false), record.stopAfter.value_or(false),
        record.publishMetadata.value_or(record.itemType == QLatin1String("song")),
        record.defaultTrimStartSeconds.value_or(0.0), record.defaultTrimEndSeconds.value_or(0.0),
        record.introPointSeconds);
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
