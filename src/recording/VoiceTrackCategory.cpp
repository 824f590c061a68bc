/*
 * Turns a track category into JSON and back through one table of field bindings, so both
 * directions use the same keys in the same order.
 */
#include "recording/VoiceTrackCategory.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<VoiceTrackCategory>& voiceTrackCategoryFields()
{
    using Category = VoiceTrackCategory;
    // Built on the first call and then shared by both directions, so the bindings are not set up
    // again for each record.
    static const RecordFields<Category> fields = RecordFields<Category>()
        .required("id", &Category::id)
        .required("name", &Category::name)
        .required("colorHex", &Category::colorHex)
        .required("iconSymbol", &Category::iconSymbol);
    return fields;
}

} // namespace

void VoiceTrackCategory::encode(JsonWriter& writer, const VoiceTrackCategory& category)
{
    voiceTrackCategoryFields().encode(writer, category);
}

VoiceTrackCategory VoiceTrackCategory::decode(JsonReader& reader)
{
    return voiceTrackCategoryFields().decode(reader);
}

} // namespace kestovane
