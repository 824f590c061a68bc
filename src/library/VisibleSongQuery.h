#pragma once

#include "library/GenreCategory.h"
#include "library/LibraryIndexSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestovane {

// One request for the visible song list: the filters and the sort as they stood when it was made,
// with the search text and folder name prepared once. Any thread.
struct VisibleSongQuery {
    std::optional<QString> folderKey;
    GenreCategory genre = GenreCategory::all;
    std::optional<QDateTime> cutoff;
    QString query;
    QStringList terms;
    LibrarySortOption sort = LibrarySortOption::artist;
    bool ascending = true;

    static VisibleSongQuery make(const QString& searchText, GenreCategory genre, const std::optional<QString>& folder,
        std::optional<QDateTime> cutoff, LibrarySortOption sort, bool ascending);

    // The folder, genre, recent and search tests.
    bool passes(const LibrarySongIndex& record) const;
    // The ids of the records that pass, in the sort's order (ties in index order).
    QList<QUuid> visibleIDs(const LibraryIndexSnapshot& index) const;
};

} // namespace kestovane
