#include "shows/SavedShowRecord.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void SavedShowRecord::encode(JsonWriter& writer, const SavedShowRecord& record)
{
    writer.set("id", record.id)
        .set("name", record.name)
        .set("iconSymbol", record.iconSymbol)
        .set("createdAt", record.createdAt)
        .set("updatedAt", record.updatedAt)
        .setRecords("items", record.items, ShowSnapshotItem::encode);
}

SavedShowRecord SavedShowRecord::decode(JsonReader& reader)
{
    SavedShowRecord record;
    record.id = reader.required<QUuid>("id");
    record.name = reader.required<QString>("name");
    record.iconSymbol = reader.required<QString>("iconSymbol");
    record.createdAt = reader.required<QDateTime>("createdAt");
    record.updatedAt = reader.required<QDateTime>("updatedAt");
    record.items = reader.requiredRecords("items", ShowSnapshotItem::decode);
    return record;
}

} // namespace kestovane
