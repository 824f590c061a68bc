#pragma once

#include "analysis/SilenceScanResult.h"
#include "library/Song.h"
#include "library/TrackLibraryEdits.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>

namespace kestovane {

class MusicLibraryManager;

// The per-song points (silence trims, segue points) and the track editor's edits. Each writes the
// song and its cache entry, then saves and raises the content version. A value that is not a
// finite number is stored as absent.
//
// A part of the music library manager. Main thread only.
class SongEdits {
public:
    explicit SongEdits(MusicLibraryManager& manager);
    SongEdits(const SongEdits&) = delete;
    SongEdits& operator=(const SongEdits&) = delete;

    // The audible start and end of each scanned song; the entry's duration only where it had
    // none. A song without an entry changes in memory only. Nothing for an empty map.
    void applySilenceTrims(const QHash<QUuid, SilenceScanResult>& results);
    // Stores (or, without seconds, clears) the segue point of the song of this file; nothing
    // when the file has no entry. True when the entry was written.
    bool setSeguePoint(std::optional<double> seconds, const Song& song);
    // Songs without an entry are skipped; nothing is saved when no song changed. Gives the ids
    // of the songs it wrote, so a caller counts only points that were stored.
    QSet<QUuid> applySeguePoints(const QHash<QUuid, double>& points);
    // The track editor's Save: tags become overrides where they differ from the stored tags;
    // the trims keep at least 0.15 s of the file and the intro point lies after the start trim.
    // The clamps work against the stored duration, else against `analysedDurationSeconds` (what
    // the editor measured), else against 0. Creates the song's entry when it has none.
    void applyTrackEdits(const TrackLibraryEdits& edits, const QUuid& songID, std::optional<double> analysedDurationSeconds);

private:
    MusicLibraryManager& m_manager;
};

} // namespace kestovane
