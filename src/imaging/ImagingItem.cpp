#include "imaging/ImagingItem.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void ImagingItem::encode(JsonWriter& writer, const ImagingItem& item)
{
    writer.set("id", item.id)
        .set("url", item.url)
        .set("title", item.title)
        .setOptional("duration", item.duration)
        .set("type", rawValue(item.type))
        .setOptional("customCategory", item.customCategory)
        .set("isMetadataLoaded", item.isMetadataLoaded)
        .set("publishMetadata", item.publishMetadata);
}

ImagingItem ImagingItem::decode(JsonReader& reader)
{
    ImagingItem item;
    item.id = reader.required<QUuid>("id");
    item.url = reader.required<QUrl>("url");
    item.title = reader.required<QString>("title");
    item.duration = reader.optional<QString>("duration");
    item.type = requiredImagingType(reader, QStringLiteral("type"));
    item.customCategory = reader.optional<QString>("customCategory");
    item.isMetadataLoaded = reader.required<bool>("isMetadataLoaded");
    item.publishMetadata = reader.required<bool>("publishMetadata");
    return item;
}

} // namespace kestovane
