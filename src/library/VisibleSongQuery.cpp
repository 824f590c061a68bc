#include "library/VisibleSongQuery.h"

#include "library/LibraryText.h"
#include "platform/foundation/TextFolding.h"

#include <algorithm>

namespace kestovane {

VisibleSongQuery VisibleSongQuery::make(const QString& searchText, GenreCategory genre, const std::optional<QString>& folder,
    std::optional<QDateTime> cutoff, LibrarySortOption sort, bool ascending)
{
    VisibleSongQuery request;
    if (folder) {
        request.folderKey = foldedText(trimmedText(*folder));
    }
    request.genre = genre;
    request.cutoff = std::move(cutoff);
    request.query = foldedLibraryKey(searchText);
    QString term;
    for (QChar c : std::as_const(request.query)) {
        if (c.isSpace()) {
            if (!term.isEmpty()) {
                request.terms.append(std::exchange(term, QString()));
            }
        } else {
            term.append(c);
        }
    }
    if (!term.isEmpty()) {
        request.terms.append(term);
    }
    request.sort = sort;
    request.ascending = ascending;
    return request;
}

bool VisibleSongQuery::passes(const LibrarySongIndex& record) const
{
    if (folderKey && (!record.customBucketKey || *record.customBucketKey != *folderKey)) {
        return false;
    }
    if (genre != GenreCategory::all && record.normalizedGenre != title(genre)) {
        return false;
    }
    if (cutoff && (!record.importedAt || *record.importedAt < *cutoff)) {
        return false;
    }
    if (query.isEmpty() || record.searchBlob.contains(query)) {
        return true;
    }
    return std::all_of(terms.cbegin(), terms.cend(), [&record](const QString& term) {
        return std::any_of(record.searchComponents.cbegin(), record.searchComponents.cend(),
            [&term](const QString& component) { return component.contains(term); });
    });
}

QList<QUuid> VisibleSongQuery::visibleIDs(const LibraryIndexSnapshot& index) const
{
    const QList<LibrarySongIndex>& records = index.records();
    std::vector<int> kept;
    kept.reserve(std::size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (passes(records[i])) {
            kept.push_back(int(i));
        }
    }
    const std::vector<int>& ranks = index.ranks(sort);
    std::sort(kept.begin(), kept.end(), [&ranks, ascending = ascending](int a, int b) {
        const int rankA = ranks[std::size_t(a)];
        const int rankB = ranks[std::size_t(b)];
        if (rankA != rankB) {
            return ascending ? rankA < rankB : rankB < rankA;
        }
        return a < b;
    });
    QList<QUuid> ids;
    ids.reserve(qsizetype(kept.size()));
    for (int i : kept) {
        ids.append(records[i].id);
    }
    return ids;
}

} // namespace kestovane
