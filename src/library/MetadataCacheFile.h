#pragma once

#include "library/CachedSongs.h"
#include "library/SongCache.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

// "metadata.json": one JSON object whose member names are file paths and whose values are the
// files' SongCache records, written in path order (LibrarySortOrders.h) so that a start can show
// the songs in that order without sorting them. Any thread.
struct MetadataCacheFile {
    QHash<QString, SongCache> entries;
    // The paths of the readable records, in the file's order.
    QStringList order;
    int skipped = 0; // members that were not readable records
    QString firstError;
    // By decodeMakingSongs only: the songs of the readable records, in the file's order
    // (CachedSongsOfFile).
    CachedSongs songsMadeWithIt;

    // Nothing when the bytes are not one JSON object; a bad member is skipped and counted.
    static std::optional<MetadataCacheFile> decode(const QByteArray& bytes);
    // The same, making the records' songs on the threads that decode them.
    static std::optional<MetadataCacheFile> decodeMakingSongs(const QByteArray& bytes);
    // Compact JSON, in path order. A record that cannot be written is left out and counted in
    // `failed`.
    static QByteArray encode(const QHash<QString, SongCache>& entries, int* failed = nullptr);
};

} // namespace kestovane
