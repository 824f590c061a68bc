/*
 * Filters the library's index down to the ids a search shows. make folds the search text and the
 * folder name once, so passes only compares prepared texts for each record. visibleSongIDs walks
 * an order the index already holds, so the answer comes out sorted without sorting here.
 */
#include "library/VisibleSongQuery.h"

#include "platform/foundation/TextFolding.h"

namespace kestovane {
namespace {

// QChar does not count this character as white space, so one inside the search text stays part of
// its term.
const QChar kSearchBlobSeparator(0x1F);

QStringList whiteSpaceSeparatedTerms(const QString& query)
{
    QStringList terms;
    QString current;
    for (QChar c : query) {
        if (c.isSpace()) {
            if (!current.isEmpty()) {
                terms.append(current);
                current.clear();
            }
            continue;
        }
        current.append(c);
    }
    // The last term has no space after it to close it inside the loop.
    if (!current.isEmpty()) {
        terms.append(current);
    }
    return terms;
}

// A term without the separator can only be found in the blob inside one component, so the blob
// answers for it in one search; only a term holding the separator is looked up per component.
bool everyTermInSomeComponent(const QStringList& terms, const LibrarySongIndex& record)
{
    for (const QString& term : terms) {
        if (!term.contains(kSearchBlobSeparator)) {
            if (!record.searchBlob.contains(term)) {
                return false;
            }
            continue;
        }
        const QStringList components = record.searchComponents();
        bool found = false;
        for (const QString& component : components) {
            if (component.contains(term)) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

} // namespace

VisibleSongQuery VisibleSongQuery::make(const QString& searchText, const std::optional<QString>& customBucket,
    GenreCategory genre, std::optional<QDateTime> cutoff, LibrarySortOption sort, bool ascending)
{
    VisibleSongQuery request;
    request.query = foldedTrimmedText(searchText).toLower();
    request.terms = whiteSpaceSeparatedTerms(request.query);
    // Only an absent folder turns this filter off; a present one filters even when its text folds
    // to nothing.
    if (customBucket) {
        request.folderKey = foldedTrimmedText(*customBucket);
    }
    request.genre = genre;
    request.cutoff = std::move(cutoff);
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
    // A record imported exactly at the cut-off passes; one without an import date does not.
    if (cutoff && (!record.importedAt || *record.importedAt < *cutoff)) {
        return false;
    }
    // The whole query found in one piece settles it. Otherwise the terms are looked up one by one,
    // so "punk daft" still finds a record holding "daft punk".
    if (query.isEmpty() || record.searchBlob.contains(query)) {
        return true;
    }
    return everyTermInSomeComponent(terms, record);
}

QList<QUuid> visibleSongIDs(const LibrarySongIndexSnapshot& index, const VisibleSongQuery& query,
    const std::function<bool()>& cancelled)
{
    constexpr int kCancelCheckStride = 4096;
    const QList<LibrarySongIndex>& records = index.records();
    const std::vector<int>& order = index.order(query.sort, query.ascending);
    QList<QUuid> ids;
    int sinceCheck = 0;
    for (int position : order) {
        // Counts the records visited, not those that pass, so a query that matches nothing still
        // notices a cancel within 4096 records.
        if (cancelled && ++sinceCheck == kCancelCheckStride) {
            sinceCheck = 0;
            if (cancelled()) {
                return ids;
            }
        }
        const LibrarySongIndex& record = records.at(position);
        if (query.passes(record)) {
            ids.append(record.id);
        }
    }
    return ids;
}

QDateTime recentImportCutoffDate(const QDateTime& now)
{
    const QDateTime weekBefore = now.addDays(-7);
    return weekBefore.isValid() ? weekBefore : now.addSecs(-604800);
}

} // namespace kestovane
