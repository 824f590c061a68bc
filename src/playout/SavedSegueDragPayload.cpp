#include "playout/SavedSegueDragPayload.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void SavedSegueDragPayload::encode(JsonWriter& writer, const SavedSegueDragPayload& payload)
{
    writer.set("kind", payload.kind).setRecords("items", payload.items, ShowSnapshotItem::encode);
}

SavedSegueDragPayload SavedSegueDragPayload::decode(JsonReader& reader)
{
    SavedSegueDragPayload payload;
    payload.kind = reader.required<QString>("kind");
    payload.items = reader.requiredRecords("items", ShowSnapshotItem::decode);
    return payload;
}

QByteArray SavedSegueDragPayload::toJson() const
{
    const std::optional<QJsonObject> object = encodeRecord(*this, encode);
    return object ? toCompactJson(*object) : QByteArray();
}

std::optional<SavedSegueDragPayload> SavedSegueDragPayload::fromJson(const QByteArray& json)
{
    return decodeRecordText(json, decode);
}

} // namespace kestovane
