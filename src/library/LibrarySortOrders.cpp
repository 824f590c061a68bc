/*
 * Orders songs, custom folders and URLs by handing the header's stable sort a lambda that picks
 * each element's text. The sort functions work in place, while the two distinct functions leave
 * their argument alone and return a new list. Those two share one template, which drops repeats
 * before it sorts, so that no repeat costs a collation key.
 */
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
    // By title, (B, x), (A, z), (A, y) becomes (B, x), (A, y), (A, z); this pass then gives (A,
    // y), (A, z), (B, x).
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

namespace {

// Equal elements once, the first kept, then stably in the collation order of their paths.
template <typename List, typename PathOf>
List distinctInPathOrder(const List& elements, PathOf pathOf)
{
    List distinct;
    distinct.reserve(elements.size());
    QSet<typename List::value_type> seen;
    seen.reserve(elements.size());
    for (const auto& element : elements) {
        // Repeats are judged by the elements' own equality, not by collation: the paths "a.mp3"
        // and "A.mp3" both stay.
        if (!seen.contains(element)) {
            seen.insert(element);
            distinct.append(element);
        }
    }
    stableSortByLocalizedText(distinct, pathOf);
    return distinct;
}

} // namespace

QList<QUrl> distinctUrlsInPathOrder(const QList<QUrl>& urls)
{
    return distinctInPathOrder(urls, [](const QUrl& url) { return url.path(); });
}

QStringList distinctPathsInPathOrder(const QStringList& paths)
{
    return distinctInPathOrder(paths, [](const QString& path) { return path; });
}

QStringList composeMatchKeys(const QString& prefix, const QSet<QString>& elements)
{
    QStringList keys;
    keys.reserve(elements.size());
    for (const QString& element : elements) {
        // The elements of a set are distinct and share one prefix here, so the keys are distinct
        // too.
        keys.append(prefix + u'|' + element);
    }
    return keys;
}

} // namespace kestovane
