#pragma once

#include "shows/AutomationCandidateChoice.h"
#include "shows/AutomationSpotifyTrack.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kestovane {

class AutomationSongKeys;
struct PlayoutAutomationSettings;

namespace PlayoutAutomationScheduler {

// The songs of a pool (indices into the songs of `keys`) under the match key of their title, "|"
// and artist joined (trimmed as one text), the songs of one key in pool order.
QHash<QString, QList<qsizetype>> songMatchIndex(const QList<qsizetype>& pool, const AutomationSongKeys& keys);

// The songs of a category that the imported playlist tracks name, for playlist mode: the tracks
// are taken in shuffled order; a track whose title and artist match a song's exactly adds the
// first such song, else the first song in pool order whose title and artist match key each equal,
// contain or are contained in the track's adds it, else the track adds nothing (a song may be
// added once per track that names it). The result is those songs shuffled, or the whole pool
// shuffled when no track matched. With playlist mode off or no tracks, the pool unchanged.
QList<qsizetype> playlistCandidates(const PlayoutAutomationSettings& settings,
    const QList<AutomationSpotifyTrack>& tracks, const QList<qsizetype>& pool, const AutomationSongKeys& keys,
    AutomationRandom& random);

} // namespace PlayoutAutomationScheduler

} // namespace kestovane
