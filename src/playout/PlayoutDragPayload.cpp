/*
 * Turns a log row into compact JSON for a drag and a dropped text back into a new row. Going out,
 * makeDragPayload, toJson and makeDragMimeData run in that order; coming in, dragPayloadData,
 * fromJson and makePlayoutItem undo them in reverse. One field table serves both directions, so a
 * field added there is both written and read.
 */
#include "playout/PlayoutDragPayload.h"

#include "platform/foundation/RecordFields.h"

#include <QMimeData>

#include <algorithm>

namespace kestovane {

namespace {

const QString kPlainTextType = QStringLiteral("text/plain");

const RecordFields<PlayoutDragPayload>& dragPayloadFields()
{
    using Payload = PlayoutDragPayload;
    // Built on the first call and shared afterwards, since the table holds no data of a single
    // payload.
    static const RecordFields<Payload> fields =
        StoredRowFields::withSharedFields(StoredRowFields::withLocalFileUrl(RecordFields<Payload>()))
            .optionalRecord("segueToNext", &Payload::segueToNext, SegueSettings::encode, SegueSettings::decode)
            .optional("isVoiceTrack", &Payload::isVoiceTrack);
    return fields;
}

} // namespace

void PlayoutDragPayload::encode(JsonWriter& writer, const PlayoutDragPayload& payload)
{
    dragPayloadFields().encode(writer, payload);
}

PlayoutDragPayload PlayoutDragPayload::decode(JsonReader& reader)
{
    return dragPayloadFields().decode(reader);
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
    // Fills only the inherited part; the segue and the voice-track flag belong to the derived
    // record and are set separately.
    static_cast<StoredRowFields&>(payload) = StoredRowFields::storable(item);
    // A single number that is not finite would make toJson return empty data and lose the whole
    // drag.
    payload.segueToNext = item.segueToNext.withFiniteValues();
    if (item.isVoiceTrack) {
        payload.isVoiceTrack = true;
    }
    return payload;
}

std::optional<PlayoutItem> makePlayoutItem(const PlayoutDragPayload& payload)
{
    const auto type = enumFromName(kPlayoutItemTypeNames, payload.itemType);
    if (!type) {
        return std::nullopt;
    }
    // The second argument is the publish flag used when the payload names none: true for a song,
    // false for imaging.
    PlayoutItem item = payload.playoutItem(*type, *type == PlayoutItem::PlayoutItemType::song);
    item.segueToNext = payload.segueToNext.value_or(SegueSettings::defaultSegue());
    item.silenceScan = payload.storedScan(0.75);
    item.isVoiceTrack = payload.isVoiceTrack.value_or(false);
    // Runs last so that it also covers the segue and the scan set just above.
    item.makeNumbersSafe();
    return item;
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
    // The semicolon is part of the match, so "text/plain;charset=utf-8" is taken and
    // "text/plainer" is not.
    const auto plainText = std::find_if(formats.cbegin(), formats.cend(),
        [](const QString& format) { return format.startsWith(kPlainTextType + u';'); });
    return plainText != formats.cend() ? mimeData.data(*plainText) : QByteArray();
}

} // namespace kestovane
