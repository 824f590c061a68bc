#include "playout/PlayoutDragPayload.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/LocalFileUrl.h"

#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

const QString kPlainTextType = QStringLiteral("text/plain");

std::optional<SilenceScanResult> scanOf(const PlayoutDragPayload& payload)
{
    return SilenceScanResult::fromTrimWindow(payload.silenceTrimStart, payload.silenceTrimEnd, payload.silenceTrimDuration,
        0.75);
}

} // namespace

void PlayoutDragPayload::encode(JsonWriter& writer, const PlayoutDragPayload& payload)
{
    writer.set("url", payload.url)
        .set("title", payload.title)
        .setOptional("artist", payload.artist)
        .setOptional("albumName", payload.albumName)
        .setOptional("duration", payload.duration)
        .setOptional("albumArt", payload.albumArt)
        .setOptional("albumArtPath", payload.albumArtPath)
        .set("itemType", payload.itemType)
        .setOptional("publishMetadata", payload.publishMetadata)
        .setOptional("silenceTrimStart", payload.silenceTrimStart)
        .setOptional("silenceTrimEnd", payload.silenceTrimEnd)
        .setOptional("silenceTrimDuration", payload.silenceTrimDuration)
        .setOptionalRecord("segueToNext", payload.segueToNext, SegueSettings::encode)
        .setOptional("defaultTrimStartSeconds", payload.defaultTrimStartSeconds)
        .setOptional("defaultTrimEndSeconds", payload.defaultTrimEndSeconds)
        .setOptional("introPointSeconds", payload.introPointSeconds);
}

PlayoutDragPayload PlayoutDragPayload::decode(JsonReader& reader)
{
    PlayoutDragPayload payload;
    payload.url = requiredLocalFileUrl(reader, "url");
    payload.title = reader.required<QString>("title");
    payload.artist = reader.optional<QString>("artist");
    payload.albumName = reader.optional<QString>("albumName");
    payload.duration = reader.optional<QString>("duration");
    payload.albumArt = reader.optional<QByteArray>("albumArt");
    payload.albumArtPath = reader.optional<QString>("albumArtPath");
    payload.itemType = reader.required<QString>("itemType");
    payload.publishMetadata = reader.optional<bool>("publishMetadata");
    payload.silenceTrimStart = reader.optional<double>("silenceTrimStart");
    payload.silenceTrimEnd = reader.optional<double>("silenceTrimEnd");
    payload.silenceTrimDuration = reader.optional<double>("silenceTrimDuration");
    payload.segueToNext = reader.optionalRecord("segueToNext", SegueSettings::decode);
    payload.defaultTrimStartSeconds = reader.optional<double>("defaultTrimStartSeconds");
    payload.defaultTrimEndSeconds = reader.optional<double>("defaultTrimEndSeconds");
    payload.introPointSeconds = reader.optional<double>("introPointSeconds");
    return payload;
}

QByteArray PlayoutDragPayload::toJson() const
{
    const std::optional<QJsonObject> object = encodeRecord(*this, encode);
    return object ? toCompactJson(*object) : QByteArray();
}

std::optional<PlayoutDragPayload> PlayoutDragPayload::fromJson(const QByteArray& json)
{
    return decodeRecordText(json, decode);
}

PlayoutDragPayload makeDragPayload(const PlayoutItem& item)
{
    PlayoutDragPayload payload;
    payload.url = item.url;
    payload.title = item.title;
    payload.artist = item.artist;
    payload.albumName = item.albumName;
    payload.duration = item.duration;
    payload.albumArt = item.albumArt;
    payload.albumArtPath = item.albumArtPath;
    payload.itemType = playoutItemTypeText(item.itemType);
    payload.publishMetadata = item.publishMetadata;
    payload.segueToNext = item.segueToNext.withFiniteValues();
    payload.defaultTrimStartSeconds = std::isfinite(item.defaultTrimStartSeconds) ? item.defaultTrimStartSeconds : 0.0;
    payload.defaultTrimEndSeconds = std::isfinite(item.defaultTrimEndSeconds) ? item.defaultTrimEndSeconds : 0.0;
    payload.introPointSeconds = finiteOrAbsent(item.introPointSeconds);
    if (item.silenceScan && item.silenceScan->hasFiniteValues()) {
        payload.silenceTrimStart = item.silenceScan->audioStartSeconds;
        payload.silenceTrimEnd = item.silenceScan->audioEndSeconds;
        payload.silenceTrimDuration = item.silenceScan->duration;
    }
    return payload;
}

std::optional<PlayoutItem> makePlayoutItem(const PlayoutDragPayload& payload)
{
    const auto type = enumFromName(kPlayoutItemTypeNames, payload.itemType);
    if (!type) {
        return std::nullopt;
    }
    const bool isSong = *type == PlayoutItem::PlayoutItemType::song;
    return PlayoutItem(QUuid::createUuid(), payload.url, payload.title, payload.artist, payload.albumName,
        payload.duration, payload.albumArt, payload.albumArtPath, *type, std::nullopt,
        PlayoutItem::PlayoutStatus::queued, payload.segueToNext.value_or(SegueSettings::defaultSegue()),
        scanOf(payload), false, false, false, payload.publishMetadata.value_or(isSong),
        payload.defaultTrimStartSeconds.value_or(0.0), payload.defaultTrimEndSeconds.value_or(0.0),
        payload.introPointSeconds);
}

std::unique_ptr<QMimeData> makeDragMimeData(const QByteArray& json)
{
    auto mimeData = std::make_unique<QMimeData>();
    mimeData->setData(kPlainTextType, json);
    return mimeData;
}

QByteArray dragPayloadData(const QMimeData& mimeData)
{
    if (mimeData.hasFormat(kPlainTextType)) {
        return mimeData.data(kPlainTextType);
    }
    // Other applications may name a character set ("text/plain;charset=utf-8").
    const QStringList formats = mimeData.formats();
    const auto plainText = std::find_if(formats.cbegin(), formats.cend(),
        [](const QString& format) { return format.startsWith(kPlainTextType + u';'); });
    return plainText != formats.cend() ? mimeData.data(*plainText) : QByteArray();
}

} // namespace kestovane
