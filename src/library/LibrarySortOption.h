#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The sort key of the music table.
enum class LibrarySortOption { artist, title, album, genre, duration };

// The music table's sort (ascending) until the operator picks another.
inline constexpr LibrarySortOption kFirstLibrarySort = LibrarySortOption::artist;

// The five options in declaration order.
QList<LibrarySortOption> allLibrarySortOptions();
QString rawValue(LibrarySortOption option);
// Exactly one of the raw values ("artist", …), else nothing.
std::optional<LibrarySortOption> librarySortOptionFromRawValue(const QString& text);

} // namespace kestovane
