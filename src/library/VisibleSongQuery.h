#pragma once

#include "library/GenreCategory.h"
#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestovane {

// What the music table shows, taken when a refresh is asked for: the prepared query, terms and
// folder key, the genre, the recent-imports cut-off and the sort. A refresh never reads the
// pane's state again, so a later change cannot leak into an answer to an older request.
struct VisibleSongQuery {
    QString query; // folded, trimmed, lower-cased search text
    QStringList terms; // the query split at white space, empty pieces dropped
    std::optional<QString> folderKey;
    GenreCategory genre = GenreCategory::all;
    std::optional<QDateTime> cutoff;
    LibrarySortOption sort = LibrarySortOption::artist;
    bool ascending = true;

    static VisibleSongQuery make(const QString& searchText, const std::optional<QString>& customBucket,
        GenreCategory genre, std::optional<QDateTime> cutoff, LibrarySortOption sort, bool ascending);

    bool passes(const LibrarySongIndex& record) const;
};

// The ids of the records that pass the query, in the query's sort order. `cancelled`, when given,
// is asked now and then; a cancelled run returns early with a partial answer the caller drops.
QList<QUuid> visibleSongIDs(const LibrarySongIndexSnapshot& index, const VisibleSongQuery& query,
    const std::function<bool()>& cancelled = {});

// Seven days before `now` in the current calendar; `now` minus 604800 s when that date cannot be
// worked out.
QDateTime recentImportCutoffDate(const QDateTime& now);

} // namespace kestovane
