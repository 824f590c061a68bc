#pragma once

#include "library/SongCache.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace kestovane {

// "metadata.json": one JSON object whose member names are file paths and whose values are the
// files' SongCache records. Any thread.
struct MetadataCacheFile {
    QHash<QString, SongCache> entries;
    int skipped = 0; // members that were not readable records
    QString firstError;

    // Nothing when the bytes are not one JSON object; a bad member is skipped and counted.
    static std::optional<MetadataCacheFile> decode(const QByteArray& bytes);
    // Compact JSON. A record that cannot be written is left out and counted in `failed`.
    static QByteArray encode(const QHash<QString, SongCache>& entries, int* failed = nullptr);
};

} // namespace kestovane
