#pragma once

namespace kestovane {

class MusicLibraryManager;

// Clearing the library and rebuilding it: both first end a running import or scan (its late
// results are dropped, a waiting scan for new songs is told 0) and drop the waiting metadata save,
// then forget every song and the whole song cache and delete "metadata.json" and the artwork
// folder. The custom folders stay.
//
// A part of the music library manager. Main thread only.
class LibraryReset {
public:
    explicit LibraryReset(MusicLibraryManager& manager);
    LibraryReset(const LibraryReset&) = delete;
    LibraryReset& operator=(const LibraryReset&) = delete;

    void clearLibrary();
    // Then imports every saved music folder again.
    void rebuildLibrary();

private:
    // Songs, song cache, artwork memory cache and loading ids emptied.
    void forgetSongs();
    void deleteSongCacheFiles();

    MusicLibraryManager& m_manager;
};

} // namespace kestovane
