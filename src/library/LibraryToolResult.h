#pragma once

#include "library/LibraryToolKind.h"
#include "library/Song.h"

#include <QList>
#include <QUuid>

namespace kestovane {

// The songs one health check found.
struct LibraryToolResult {
    QUuid id = QUuid::createUuid();
    LibraryToolKind kind = LibraryToolKind::missingFiles;
    QList<Song> songs;

    // Songs compare by id, element by element.
    friend bool operator==(const LibraryToolResult& a, const LibraryToolResult& b)
    {
        return a.id == b.id && a.kind == b.kind && a.songs == b.songs;
    }
};

size_t qHash(const LibraryToolResult& result, size_t seed = 0) noexcept;

} // namespace kestovane
