#pragma once

#include "library/LibrarySongIndex.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The sort key of the library's music table. The raw value is the identity.
enum class LibrarySortOption {
    artist,
    title,
    album,
    genre,
    duration,
};

QList<LibrarySortOption> allLibrarySortOptions();
QString rawValue(LibrarySortOption option);
// Exactly one of "artist", "title", "album", "genre", "duration"; else nothing.
std::optional<LibrarySortOption> librarySortOptionFromRawValue(const QString& text);

// Whether lhs comes before rhs: by the option's key (duration, then the title key, for
// `duration`), then by the title key, in the given direction. Keys compare by code point.
bool libraryIndexPrecedes(const LibrarySongIndex& lhs, const LibrarySongIndex& rhs, LibrarySortOption option, bool ascending);

} // namespace kestovane
