/*
 * Converts carts to and from JSON through one shared field table, so both directions use the same
 * keys.
 */
#include "imaging/ImagingItem.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<ImagingItem>& imagingItemFields()
{
    using Item = ImagingItem;
    // The table is built once, on first use. A key added with required() makes carts stored
    // without it fail to decode. qOverload picks the ImagingType version out of the overloaded
    // name rawValue.
    static const RecordFields<Item> fields = RecordFields<Item>()
        .required("id", &Item::id)
        .required("url", &Item::url)
        .required("title", &Item::title)
        .optional("duration", &Item::duration)
        .named("type", &Item::type, qOverload<ImagingType>(&rawValue), &imagingTypeFromRawValue)
        .optional("customCategory", &Item::customCategory)
        .required("isMetadataLoaded", &Item::isMetadataLoaded)
        .required("publishMetadata", &Item::publishMetadata);
    return fields;
}

} // namespace

void ImagingItem::encode(JsonWriter& writer, const ImagingItem& item)
{
    imagingItemFields().encode(writer, item);
}

ImagingItem ImagingItem::decode(JsonReader& reader)
{
    return imagingItemFields().decode(reader);
}

} // namespace kestovane
