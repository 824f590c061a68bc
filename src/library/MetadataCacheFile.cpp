#include "library/MetadataCacheFile.h"

#include "library/LibrarySortOrders.h"
#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

std::optional<MetadataCacheFile> MetadataCacheFile::decode(const QByteArray& bytes)
{
    std::optional<KeyedRecords<SongCache>> records = decodeKeyedRecords<SongCache>(bytes, SongCache::fields());
    if (!records) {
        return std::nullopt;
    }
    return MetadataCacheFile{std::move(records->entries), std::move(records->order), records->skipped, std::move(records->firstError)};
}

QByteArray MetadataCacheFile::encode(const QHash<QString, SongCache>& entries, int* failed)
{
    return encodeKeyedRecordsInOrder(entries, distinctPathsInPathOrder(entries.keys()), SongCache::fields(), failed);
}

} // namespace kestovane
