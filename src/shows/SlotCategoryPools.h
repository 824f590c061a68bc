#pragma once

#include "imaging/ImagingItem.h"
#include "library/Song.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// The category texts of music positions: "Any Music", "Folder: " or "Genre: " and a name. The
// prefixes match exactly (case-sensitive, one blank after the colon); the name is the rest of the
// text, untrimmed, and is compared with the song's folder or genre title ignoring case only (no
// locale, no trimming). Any other text stands for the whole library.
inline constexpr char kFolderCategoryPrefix[] = "Folder: ";
inline constexpr char kGenreCategoryPrefix[] = "Genre: ";

// The songs of the category's pool, in library order. A song without a custom folder has the
// empty folder name. Main thread only; a copy taken now.
QList<Song> songsMatchingCategory(const QString& category, const MusicLibraryManager& library);

// One pool per category text, each text resolved once; keyed by the text.
QHash<QString, QList<Song>> musicCategoryPools(const QSet<QString>& categories, const MusicLibraryManager& library);
// The same pools as positions in `songs`, for a build that keeps per-song data by position.
QHash<QString, QList<qsizetype>> musicCategoryPoolIndices(const QSet<QString>& categories, const QList<Song>& songs);

// "Any Imaging" (exact) gives every item in library order; any other text the items the imaging
// library files under that category name.
QHash<QString, QList<ImagingItem>> imagingCategoryPools(const QSet<QString>& categories, const ImagingManager& imaging);
// The same from a copy of the library's items and its category query (itemsInCustomCategory).
using ImagingCategoryQuery = std::function<QList<ImagingItem>(const QString& category)>;
QHash<QString, QList<ImagingItem>> imagingCategoryPools(const QSet<QString>& categories,
    const QList<ImagingItem>& items, const ImagingCategoryQuery& itemsInCategory);

} // namespace kestovane
