#include "playout/SavedSegueRecord.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void SavedSegueRecord::encode(JsonWriter& writer, const SavedSegueRecord& record)
{
    writer.set("id", record.id)
        .set("name", record.name)
        .set("createdAt", record.createdAt)
        .set("updatedAt", record.updatedAt)
        .setRecords("items", record.items, ShowSnapshotItem::encode);
}

SavedSegueRecord SavedSegueRecord::decode(JsonReader& reader)
{
    SavedSegueRecord record;
    record.id = reader.required<QUuid>("id");
    record.name = reader.required<QString>("name");
    record.createdAt = reader.required<QDateTime>("createdAt");
    record.updatedAt = reader.required<QDateTime>("updatedAt");
    record.items = reader.requiredRecords("items", ShowSnapshotItem::decode);
    return record;
}

} // namespace kestovane
