#pragma once

#include "platform/foundation/ParallelStableSort.h"
#include "platform/foundation/TextCollation.h"
#include "library/MusicCustomBucket.h"
#include "library/Song.h"

#include <QCollatorSortKey>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <numeric>
#include <vector>

// The library's list orders. Every sort is stable: elements whose keys compare equal keep their
// order. Texts compare by the current locale's collation, case-insensitive (LibraryText.h).
namespace kestovane {

// Sorts `list` stably by the text that `keyOf` gives for each element, each key worked out once.
template <typename List, typename KeyOf>
void stableSortByLocalizedText(List& list, KeyOf keyOf)
{
    QStringList texts;
    texts.reserve(list.size());
    for (const auto& element : list) {
        texts.append(keyOf(element));
    }
    const std::vector<QCollatorSortKey> keys = caseInsensitiveSortKeys(texts);
    texts = {};
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    parallelStableSort(order, [&keys](qsizetype a, qsizetype b) {
        return keys[std::size_t(a)].compare(keys[std::size_t(b)]) < 0;
    });
    List sorted;
    sorted.reserve(list.size());
    for (qsizetype index : order) {
        sorted.push_back(std::move(list[index]));
    }
    list = std::move(sorted);
}

// Sorts `list` stably by a number (a chart rank, a clip's start), ascending.
template <typename List, typename NumberOf>
void stableSortByNumber(List& list, NumberOf numberOf)
{
    std::stable_sort(list.begin(), list.end(), [&numberOf](const auto& a, const auto& b) { return numberOf(a) < numberOf(b); });
}

// Sorts `list` stably with the caller's comparison (the browser's sort options, catalogue results).
template <typename List, typename Less>
void stableSortWith(List& list, Less less)
{
    std::stable_sort(list.begin(), list.end(), less);
}

// Songs by artist only (the list after a scan for new songs).
void sortSongsByArtist(QList<Song>& songs);
// Songs by artist, then title (the duplicates list).
void sortSongsByArtistThenTitle(QList<Song>& songs);
// Songs by the path of their file.
void sortSongsByPath(QList<Song>& songs);
// Custom folders by name.
void sortBucketsByName(QList<MusicCustomBucket>& buckets);
// File and folder URLs by their path: "path order".
void sortUrlsInPathOrder(QList<QUrl>& urls);
// Equal URLs once, the first kept, then in path order.
QList<QUrl> distinctUrlsInPathOrder(const QList<QUrl>& urls);
// The same for local paths.
QStringList distinctPathsInPathOrder(const QStringList& paths);

// One key per element of the set: the prefix, "|", the element. The order carries no meaning.
QStringList composeMatchKeys(const QString& prefix, const QSet<QString>& elements);

} // namespace kestovane
