/*
 * Converts one ImagingCache entry to and from JSON through a single field table, so that encode
 * and decode share the same keys.
 */
#include "imaging/ImagingCache.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<ImagingCache>& imagingCacheFields()
{
    using Entry = ImagingCache;
    // Built on the first call and then reused; C++ makes this initialization thread-safe.
    // qOverload is needed to pick the rawValue that takes an ImagingType.
    static const RecordFields<Entry> fields = RecordFields<Entry>()
        .required("title", &Entry::title)
        .optional("duration", &Entry::duration)
        .named("type", &Entry::type, qOverload<ImagingType>(&rawValue), &imagingTypeFromRawValue)
        .optional("customCategory", &Entry::customCategory)
        .optional("seguePointSeconds", &Entry::seguePointSeconds);
    return fields;
}

} // namespace

void ImagingCache::encode(JsonWriter& writer, const ImagingCache& entry)
{
    imagingCacheFields().encode(writer, entry);
}

ImagingCache ImagingCache::decode(JsonReader& reader)
{
    return imagingCacheFields().decode(reader);
}

} // namespace kestovane
