#pragma once

#include "library/LibrarySongIndex.h"
#include "library/Song.h"

#include <QList>
#include <QUrl>

namespace kestovane {

// Songs made from song cache records, with the file of each: what a start shows before its walk
// has found anything.
struct CachedSongs {
    QList<QUrl> files;
    QList<Song> songs;
    // The search records of `songs`, in their order, when made with them; else none.
    QList<LibrarySongIndex> index;
};

} // namespace kestovane
