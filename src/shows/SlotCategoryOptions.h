#pragma once

#include "library/MusicCustomBucket.h"
#include "library/Song.h"

#include <QList>
#include <QStringList>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// The category texts offered for a music position: "Any Music", then "Folder: " with each custom
// folder's name in the library's folder order, then "Genre: " with each distinct genre title of
// the songs in code-point order. Each distinct genre text is classified once, so rebuilding the
// list while an import bumps the library stays cheap. No effect.
QStringList buildMusicCategoryOptions(const QList<MusicCustomBucket>& folders, const QList<Song>& songs);
QStringList buildMusicCategoryOptions(const MusicLibraryManager& library);

// The category texts offered for an imaging position: "Any Imaging", then the imaging library's
// category names in use.
QStringList imagingCategoryOptions(const ImagingManager& imaging);

} // namespace kestovane
