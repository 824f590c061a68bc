/*
 * Turns category texts into pools of songs, song positions or imaging items. For music,
 * songFilter() reads the text once and gives a test, or none when the whole library is meant;
 * songsMatching() and songIndicesMatching() apply it in library order, so both select the same
 * songs. One genre lookup serves all categories of a call. Imaging has no prefixes: the text is
 * either the one for everything or a name passed to the query.
 */
#include "shows/SlotCategoryPools.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "shows/AutomationClockSlot.h"
#include "shows/GenreTitleLookup.h"

#include <optional>

namespace kestovane {

namespace {

bool equalIgnoringCase(const QString& a, QStringView b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

using SongFilter = std::function<bool(const Song&)>;

// The test a song of the category passes; none for a category of the whole library.
std::optional<SongFilter> songFilter(const QString& category, GenreTitleLookup& genres)
{
    const QLatin1String folderPrefix(kFolderCategoryPrefix);
    const QLatin1String genrePrefix(kGenreCategoryPrefix);
    // "Folder: Night" loses its 8 prefix characters and leaves "Night". Written as "folder: Night"
    // it misses the prefix and falls through to the whole library.
    if (category.startsWith(folderPrefix)) {
        const QString folder = category.mid(folderPrefix.size());
        // A song without a folder compares as the empty name, so a text that is just the prefix
        // selects the songs in no folder.
        return [folder](const Song& song) { return equalIgnoringCase(song.customBucket.value_or(QString()), folder); };
    }
    if (category.startsWith(genrePrefix)) {
        const QString genreTitle = category.mid(genrePrefix.size());
        // The lookup is captured by reference, so the filter must not outlive it; the title is
        // captured by value.
        return [genreTitle, &genres](const Song& song) { return equalIgnoringCase(genres.titleOf(song.genre), genreTitle); };
    }
    return std::nullopt;
}

QList<Song> songsMatching(const QString& category, const QList<Song>& songs, GenreTitleLookup& genres)
{
    const auto matches = songFilter(category, genres);
    if (!matches) {
        return songs;
    }
    QList<Song> pool;
    for (const Song& song : songs) {
        if ((*matches)(song)) {
            pool.append(song);
        }
    }
    return pool;
}

QList<qsizetype> songIndicesMatching(const QString& category, const QList<Song>& songs, GenreTitleLookup& genres)
{
    const auto matches = songFilter(category, genres);
    QList<qsizetype> pool;
    // The final size is known only when every song belongs; with a filter the list grows as
    // needed.
    pool.reserve(matches ? 0 : songs.size());
    for (qsizetype index = 0; index < songs.size(); ++index) {
        if (!matches || (*matches)(songs.at(index))) {
            // Positions are valid only for this very list; adding, removing or reordering songs
            // makes them point elsewhere.
            pool.append(index);
        }
    }
    return pool;
}

} // namespace

QList<Song> songsMatchingCategory(const QString& category, const MusicLibraryManager& library)
{
    GenreTitleLookup genres;
    return songsMatching(category, library.songs(), genres);
}

QHash<QString, QList<Song>> musicCategoryPools(const QSet<QString>& categories, const MusicLibraryManager& library)
{
    // Declared outside the loop so that the categories share its results instead of classifying
    // the same genres again.
    GenreTitleLookup genres;
    QHash<QString, QList<Song>> pools;
    for (const QString& category : categories) {
        pools.insert(category, songsMatching(category, library.songs(), genres));
    }
    return pools;
}

QHash<QString, QList<qsizetype>> musicCategoryPoolIndices(const QSet<QString>& categories, const QList<Song>& songs)
{
    GenreTitleLookup genres;
    QHash<QString, QList<qsizetype>> pools;
    for (const QString& category : categories) {
        pools.insert(category, songIndicesMatching(category, songs, genres));
    }
    return pools;
}

QHash<QString, QList<ImagingItem>> imagingCategoryPools(const QSet<QString>& categories, const ImagingManager& imaging)
{
    // The lambda refers to the manager, which is enough because the other overload uses it only
    // during this call.
    return imagingCategoryPools(categories, imaging.items(),
        [&imaging](const QString& category) { return imaging.itemsInCustomCategory(category); });
}

QHash<QString, QList<ImagingItem>> imagingCategoryPools(const QSet<QString>& categories,
    const QList<ImagingItem>& items, const ImagingCategoryQuery& itemsInCategory)
{
    QHash<QString, QList<ImagingItem>> pools;
    for (const QString& category : categories) {
        // The check for an empty query matters because calling an empty std::function throws;
        // without a query, a named category gets an empty pool and still has its key in the
        // result.
        pools.insert(category, category == QLatin1String(kAnyImagingCategory) ? items
                               : itemsInCategory                                ? itemsInCategory(category)
                                                                                : QList<ImagingItem>());
    }
    return pools;
}

} // namespace kestovane
