#include "library/MetadataCacheFile.h"

#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

std::optional<MetadataCacheFile> MetadataCacheFile::decode(const QByteArray& bytes)
{
    std::optional<KeyedRecords<SongCache>> records = decodeKeyedRecords<SongCache>(bytes, SongCache::fields());
    if (!records) {
        return std::nullopt;
    }
    return MetadataCacheFile{std::move(records->entries), records->skipped, std::move(records->firstError)};
}

QByteArray MetadataCacheFile::encode(const QHash<QString, SongCache>& entries, int* failed)
{
    return encodeKeyedRecords(entries, SongCache::fields(), failed);
}

} // namespace kestovane
