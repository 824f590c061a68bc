/*
 * Maps a saved segue to and from its JSON object through a single field table used by both
 * directions.
 */
#include "playout/SavedSegueRecord.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<SavedSegueRecord>& savedSegueRecordFields()
{
    using Segue = SavedSegueRecord;
    // These keys are the stored format: since each is required, renaming one makes records already
    // on disk fail to decode.
    static const RecordFields<Segue> fields = RecordFields<Segue>()
        .required("id", &Segue::id)
        .required("name", &Segue::name)
        .required("createdAt", &Segue::createdAt)
        .required("updatedAt", &Segue::updatedAt)
        .records("items", &Segue::items, &ShowSnapshotItem::encode, &ShowSnapshotItem::decode);
    return fields;
}

} // namespace

void SavedSegueRecord::encode(JsonWriter& writer, const SavedSegueRecord& record)
{
    savedSegueRecordFields().encode(writer, record);
}

SavedSegueRecord SavedSegueRecord::decode(JsonReader& reader)
{
    return savedSegueRecordFields().decode(reader);
}

} // namespace kestovane
