/*
 * Converts a saved show to and from its JSON record through a single field table, which hands each
 * log row to the row type's own encode and decode.
 */
#include "shows/SavedShowRecord.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<SavedShowRecord>& savedShowRecordFields()
{
    using Show = SavedShowRecord;
    // Built on the first call and shared afterwards. These keys are the stored form, so renaming
    // one makes existing shows unreadable.
    static const RecordFields<Show> fields = RecordFields<Show>()
        .required("id", &Show::id)
        .required("name", &Show::name)
        .required("iconSymbol", &Show::iconSymbol)
        .required("createdAt", &Show::createdAt)
        .required("updatedAt", &Show::updatedAt)
        .records("items", &Show::items, &ShowSnapshotItem::encode, &ShowSnapshotItem::decode);
    return fields;
}

} // namespace

void SavedShowRecord::encode(JsonWriter& writer, const SavedShowRecord& record)
{
    savedShowRecordFields().encode(writer, record);
}

SavedShowRecord SavedShowRecord::decode(JsonReader& reader)
{
    return savedShowRecordFields().decode(reader);
}

} // namespace kestovane
