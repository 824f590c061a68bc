#pragma once

#include "playout/PlayoutEngine.h"

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// Carries a segue point the operator set live back into the library entry the item came from, so
// the library keeps it: an imaging item's into the imaging library, a song's into the music
// library, never the other. The first entry in list order whose path is exactly the item's file
// path gets it; an item whose file is in neither library changes nothing. Main thread only.
void persistLiveSeguePoint(const PlayoutEngine::LiveSeguePointResult& result, MusicLibraryManager& libraryManager,
    ImagingManager& imagingManager);

} // namespace kestovane
