/*
 * Carries a saved segue's rows to and from JSON text, with one field table behind both directions
 * so that the keys written are the keys read.
 */
#include "playout/SavedSegueDragPayload.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<SavedSegueDragPayload>& savedSegueDragPayloadFields()
{
    using Payload = SavedSegueDragPayload;
    // Built on the first call and then shared; a field added to the struct travels with the drag
    // only once it is listed here.
    static const RecordFields<Payload> fields = RecordFields<Payload>()
        .required("kind", &Payload::kind)
        .records("items", &Payload::items, &ShowSnapshotItem::encode, &ShowSnapshotItem::decode);
    return fields;
}

} // namespace

void SavedSegueDragPayload::encode(JsonWriter& writer, const SavedSegueDragPayload& payload)
{
    savedSegueDragPayloadFields().encode(writer, payload);
}

SavedSegueDragPayload SavedSegueDragPayload::decode(JsonReader& reader)
{
    return savedSegueDragPayloadFields().decode(reader);
}

QByteArray SavedSegueDragPayload::toJson() const
{
    // A payload that fails to encode becomes an empty byte array, so callers test for emptiness
    // instead of an error.
    const std::optional<QJsonObject> object = encodeRecord(*this, encode);
    return object ? toCompactJson(*object) : QByteArray();
}

std::optional<SavedSegueDragPayload> SavedSegueDragPayload::fromJson(const QByteArray& json)
{
    return decodeRecordText(json, decode);
}

} // namespace kestovane
