/*
 * Writes the JSON record that a dragged log row carries, and reads it back by checking its keys
 * and its kind tag.
 */
#include "playout/views/PlayoutLogReorderPayload.h"

#include "platform/foundation/RecordFields.h"
#include "playout/PlayoutDragPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace kestovane {

namespace {

// A JSON string literal of the text, quotes included.
QByteArray jsonString(const QString& text)
{
    // A JSON document is built around an array or an object here, so the text is wrapped in an
    // array and the brackets are cut off: ["a"] has 5 bytes, and the 3 from position 1 are "a"
    // with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray PlayoutLogReorderPayload::toJson() const
{
    // Written by hand: a JSON object of Qt's would sort "itemID" before "kind".
    return "{\"kind\":" + jsonString(kind) + ",\"itemID\":" + jsonString(itemID.toString(QUuid::WithoutBraces).toUpper())
        + "}";
}

std::optional<PlayoutLogReorderPayload> PlayoutLogReorderPayload::recognise(const QByteArray& data)
{
    using Payload = PlayoutLogReorderPayload;
    static const RecordFields<Payload> fields =
        RecordFields<Payload>().required("kind", &Payload::kind).required("itemID", &Payload::itemID);
    const std::optional<Payload> payload = decodeRecordText(data, fields);
    // Another record may have the same two keys, so the kind decides.
    if (!payload || payload->kind != reorderKind) {
        return std::nullopt;
    }
    return payload;
}

std::unique_ptr<QMimeData> reorderItemProvider(const QUuid& itemID)
{
    PlayoutLogReorderPayload payload;
    payload.itemID = itemID;
    return makeDragMimeData(payload.toJson());
}

} // namespace kestovane
