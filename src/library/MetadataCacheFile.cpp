/*
 * Reads and writes the song cache through the keyed-record functions, with SongCache's field table
 * describing a record. Both decoders pass their result through one helper that moves it into a
 * MetadataCacheFile.
 */
#include "library/MetadataCacheFile.h"

#include "library/LibrarySortOrders.h"
#include "library/manager/CachedSongsOfFile.h"
#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

std::optional<MetadataCacheFile> fileOf(std::optional<KeyedRecords<SongCache>> records)
{
    if (!records) {
        return std::nullopt;
    }
    // The empty braces stand for songsMadeWithIt, which decodeMakingSongs fills in afterwards.
    return MetadataCacheFile{std::move(records->entries), std::move(records->order), records->skipped, std::move(records->firstError), {}};
}

} // namespace

std::optional<MetadataCacheFile> MetadataCacheFile::decode(const QByteArray& bytes)
{
    return fileOf(decodeKeyedRecords<SongCache>(bytes, SongCache::fields()));
}

std::optional<MetadataCacheFile> MetadataCacheFile::decodeMakingSongs(const QByteArray& bytes)
{
    CachedSongsOfFile songs;
    std::optional<MetadataCacheFile> file = fileOf(decodeKeyedRecords<SongCache>(bytes, SongCache::fields(), songs));
    if (file) {
        // Taken once decoding has returned, and only if it gave a file.
        file->songsMadeWithIt = songs.take();
    }
    return file;
}

QByteArray MetadataCacheFile::encode(const QHash<QString, SongCache>& entries, int* failed)
{
    // A hash has no fixed order, so the sorted paths are passed along to set the order of the
    // members.
    return encodeKeyedRecordsInOrder(entries, distinctPathsInPathOrder(entries.keys()), SongCache::fields(), failed);
}

} // namespace kestovane
