#pragma once

#include "library/LibraryToolResult.h"
#include "library/Song.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

namespace kestovane {

class MusicLibraryManager;

// The library's health checks (missing files, missing tags, missing artwork, likely duplicates,
// doubtful lengths) and their repairs (songs taken out, artist and title inferred from file names).
//
// A part of the music library manager. Main thread only, except where said.
class LibraryTools {
public:
    explicit LibraryTools(MusicLibraryManager& manager);
    LibraryTools(const LibraryTools&) = delete;
    LibraryTools& operator=(const LibraryTools&) = delete;

    // The five checks over `songs`, one result per kind in kind order; `missingFiles` names the
    // songs whose files are gone. Pure; any thread.
    static QList<LibraryToolResult> libraryToolResults(const QList<Song>& songs, const QSet<QUuid>& missingFiles);
    // The checks now, on the main thread, testing every file.
    QList<LibraryToolResult> runLibraryTools() const;
    // The same over a snapshot of the songs, the files tested on a worker; `done` gets the one
    // complete run on the main thread.
    void runLibraryTools(std::function<void(QList<LibraryToolResult>)> done) const;
    // Takes the songs out of the library with their entries and cached artwork (the audio files
    // stay). Gives the number of songs removed; nothing is saved when none matched.
    qint64 removeSongsFromLibrary(const QSet<QUuid>& ids);
    // Artist and title from file names of the form "Artist - Title", as overrides where they
    // differ from the tags. Gives the number of songs whose file name held both.
    qint64 inferMetadataFromFilenames(const QSet<QUuid>& ids);

private:
    MusicLibraryManager& m_manager;
};

} // namespace kestovane
