/*
 * Builds the lists of category texts offered for music and imaging positions. Folder names are
 * taken as they come, while genres are gathered from the songs, reduced to distinct categories and
 * sorted. The prefixes must be those songFilter() looks for, or a chosen text would stand for the
 * whole library.
 */
#include "shows/SlotCategoryOptions.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "shows/AutomationClockSlot.h"
#include "shows/GenreTitleLookup.h"
#include "shows/SlotCategoryPools.h"

#include <algorithm>
#include <array>

namespace kestovane {

QStringList buildMusicCategoryOptions(const QList<MusicCustomBucket>& folders, const QList<Song>& songs)
{
    QStringList options{QLatin1String(kAnyMusicCategory)};
    for (const MusicCustomBucket& folder : folders) {
        options.append(QLatin1String(kFolderCategoryPrefix) + folder.name);
    }

    GenreTitleLookup genres;
    // One flag per category, all false at first; the size relies on unknown having the highest
    // value in the enumeration.
    std::array<bool, std::size_t(GenreCategory::unknown) + 1> present{};
    for (const Song& song : songs) {
        present[std::size_t(genres.categoryOf(song.genre))] = true;
    }
    QStringList titles;
    for (const GenreCategory category : allGenreCategories()) {
        // A category without a title is skipped, as it would leave a bare prefix in the list.
        if (present[std::size_t(category)] && !title(category).isEmpty()) {
            titles.append(title(category));
        }
    }
    // The titles are ASCII, where UTF-16 order is code-point order.
    std::sort(titles.begin(), titles.end());
    for (const QString& genreTitle : titles) {
        options.append(QLatin1String(kGenreCategoryPrefix) + genreTitle);
    }
    return options;
}

QStringList buildMusicCategoryOptions(const MusicLibraryManager& library)
{
    return buildMusicCategoryOptions(library.customBuckets(), library.songs());
}

QStringList imagingCategoryOptions(const ImagingManager& imaging)
{
    return QStringList{QLatin1String(kAnyImagingCategory)} + imaging.categoryNamesInUse();
}

} // namespace kestovane
