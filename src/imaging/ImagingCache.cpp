#include "imaging/ImagingCache.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void ImagingCache::encode(JsonWriter& writer, const ImagingCache& entry)
{
    writer.set("title", entry.title)
        .setOptional("duration", entry.duration)
        .set("type", rawValue(entry.type))
        .setOptional("customCategory", entry.customCategory)
        .setOptional("seguePointSeconds", entry.seguePointSeconds);
}

ImagingCache ImagingCache::decode(JsonReader& reader)
{
    ImagingCache entry;
    entry.title = reader.required<QString>("title");
    entry.duration = reader.optional<QString>("duration");
    entry.type = requiredImagingType(reader, QStringLiteral("type"));
    entry.customCategory = reader.optional<QString>("customCategory");
    entry.seguePointSeconds = reader.optional<double>("seguePointSeconds");
    return entry;
}

} // namespace kestovane
