#include "shows/SlotCategoryPools.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "shows/AutomationClockSlot.h"
#include "shows/GenreTitleLookup.h"

namespace kestovane {

namespace {

bool equalIgnoringCase(const QString& a, QStringView b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QList<Song> songsWhere(const QList<Song>& songs, const auto& matches)
{
    QList<Song> pool;
    for (const Song& song : songs) {
        if (matches(song)) {
            pool.append(song);
        }
    }
    return pool;
}

QList<Song> songsMatching(const QString& category, const QList<Song>& songs, GenreTitleLookup& genres)
{
    const QLatin1String folderPrefix(kFolderCategoryPrefix);
    const QLatin1String genrePrefix(kGenreCategoryPrefix);
    if (category.startsWith(folderPrefix)) {
        const QStringView folder = QStringView(category).mid(folderPrefix.size());
        return songsWhere(songs, [&](const Song& song) { return equalIgnoringCase(song.customBucket.value_or(QString()), folder); });
    }
    if (category.startsWith(genrePrefix)) {
        const QStringView genreTitle = QStringView(category).mid(genrePrefix.size());
        return songsWhere(songs, [&](const Song& song) { return equalIgnoringCase(genres.titleOf(song.genre), genreTitle); });
    }
    return songs;
}

} // namespace

QList<Song> songsMatchingCategory(const QString& category, const MusicLibraryManager& library)
{
    GenreTitleLookup genres;
    return songsMatching(category, library.songs(), genres);
}

QHash<QString, QList<Song>> musicCategoryPools(const QSet<QString>& categories, const MusicLibraryManager& library)
{
    GenreTitleLookup genres;
    QHash<QString, QList<Song>> pools;
    for (const QString& category : categories) {
        pools.insert(category, songsMatching(category, library.songs(), genres));
    }
    return pools;
}

QHash<QString, QList<ImagingItem>> imagingCategoryPools(const QSet<QString>& categories, const ImagingManager& imaging)
{
    QHash<QString, QList<ImagingItem>> pools;
    for (const QString& category : categories) {
        pools.insert(category, category == QLatin1String(kAnyImagingCategory) ? imaging.items()
                                                                              : imaging.itemsInCustomCategory(category));
    }
    return pools;
}

} // namespace kestovane
