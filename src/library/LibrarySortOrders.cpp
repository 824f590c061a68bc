#include "library/LibrarySortOrders.h"

namespace kestovane {

void sortSongsByArtist(QList<Song>& songs)
{
    stableSortByLocalizedText(songs, [](const Song& song) { return song.artist; });
}

void sortSongsByArtistThenTitle(QList<Song>& songs)
{
    // Stable, so sorting by the minor key first and the major key second gives the joint order.
    stableSortByLocalizedText(songs, [](const Song& song) { return song.title; });
    stableSortByLocalizedText(songs, [](const Song& song) { return song.artist; });
}

void sortSongsByPath(QList<Song>& songs)
{
    stableSortByLocalizedText(songs, [](const Song& song) { return song.url.path(); });
}

void sortBucketsByName(QList<MusicCustomBucket>& buckets)
{
    stableSortByLocalizedText(buckets, [](const MusicCustomBucket& bucket) { return bucket.name; });
}

void sortUrlsInPathOrder(QList<QUrl>& urls)
{
    stableSortByLocalizedText(urls, [](const QUrl& url) { return url.path(); });
}

QList<QUrl> distinctUrlsInPathOrder(const QList<QUrl>& urls)
{
    QList<QUrl> distinct;
    distinct.reserve(urls.size());
    QSet<QUrl> seen;
    seen.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            distinct.append(url);
        }
    }
    sortUrlsInPathOrder(distinct);
    return distinct;
}

QStringList distinctPathsInPathOrder(const QStringList& paths)
{
    QStringList distinct;
    distinct.reserve(paths.size());
    QSet<QString> seen;
    seen.reserve(paths.size());
    for (const QString& path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            distinct.append(path);
        }
    }
    stableSortByLocalizedText(distinct, [](const QString& path) { return path; });
    return distinct;
}

QStringList composeMatchKeys(const QString& prefix, const QSet<QString>& elements)
{
    QStringList keys;
    keys.reserve(elements.size());
    for (const QString& element : elements) {
        keys.append(prefix + u'|' + element);
    }
    return keys;
}

} // namespace kestovane
