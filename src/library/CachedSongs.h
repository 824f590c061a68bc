#pragma once

#include "library/Song.h"

#include <QList>
#include <QUrl>

namespace kestovane {

// Songs made from song cache records, with the file of each: what a start shows before its walk
// has found anything.
struct CachedSongs {
    QList<QUrl> files;
    QList<Song> songs;
};

} // namespace kestovane
