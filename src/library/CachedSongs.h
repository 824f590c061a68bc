#pragma once

#include "library/LibrarySongIndex.h"
#include "library/Song.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QUrl>

namespace kestovane {

// What a view looks songs up by, made with a list of songs: the songs' search index (their
// records in their order), and their positions in the list by id.
struct SongLookups {
    SharedLibrarySongIndex index;
    QHash<QUuid, qsizetype> positions;

    bool servesAll(qsizetype songs) const
    {
        return index && index->records().size() == songs && positions.size() == songs;
    }

    // Each song's position in `songs` by its id.
    static QHash<QUuid, qsizetype> positionsOf(const QList<Song>& songs)
    {
        QHash<QUuid, qsizetype> positions;
        positions.reserve(songs.size());
        for (qsizetype i = 0; i < songs.size(); ++i) {
            positions.insert(songs.at(i).id, i);
        }
        return positions;
    }
};

// Songs made from song cache records, with the file of each: what a start shows before its walk
// has found anything.
struct CachedSongs {
    QList<QUrl> files;
    QList<Song> songs;
    // The search records of `songs`, in their order, and their positions by id, when made with
    // them; else none.
    SongLookups made;
};

} // namespace kestovane
