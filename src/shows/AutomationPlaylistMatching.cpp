/*
 * Finds the songs of a pool that playlist tracks name, trying an exact key first and a looser
 * comparison by parts second. playlistCandidates() hashes the whole pool once, so an exact track
 * costs one lookup, and only tracks missed there reach PartsMatcher. Song indices run through all
 * of it, and they must belong to the library behind `keys`. The same `random` serves both
 * shuffles, the tracks before the result.
 */
#include "shows/AutomationPlaylistMatching.h"

#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationSongKeys.h"
#include "shows/PlayoutAutomationSettings.h"

#include <optional>
#include <vector>

namespace kestovane::PlayoutAutomationScheduler {

namespace {

QString joinedMatchKey(const QString& title, const QString& artist)
{
    // Folding trims only the outer ends, so a title "Song " with artist "Ana" gives "song |ana",
    // which differs from "song|ana" and is left to the match by parts.
    return matchKey(title + u'|' + artist);
}

// Equal, or one contains the other.
bool partsFit(const QString& songPart, const QString& trackPart)
{
    // An empty text is contained in every text, so an empty part on either side fits.
    return songPart.contains(trackPart) || trackPart.contains(songPart);
}

// The match by parts: the first song in pool order whose title and artist each fit the track's.
// A library has far fewer artists than songs, so each distinct artist credit of the pool is
// compared once per track and only the songs of fitting artists have their titles compared.
class PartsMatcher {
public:
    // Only references to the pool and keys are kept, so both must outlive the matcher.
    PartsMatcher(const QList<qsizetype>& pool, const AutomationSongKeys& keys)
        : m_pool(pool)
        , m_keys(keys)
    {
        // Indexed by credit number and grown to the highest one met: credits 4 and then 2 leave
        // five entries. The numbers must not be negative.
        std::vector<char> seen;
        for (const qsizetype songIndex : pool) {
            const int artistId = keys.of(songIndex).artistMatchKeyId;
            if (artistId >= int(seen.size())) {
                seen.resize(std::size_t(artistId) + 1, 0);
            }
            if (!seen[std::size_t(artistId)]) {
                seen[std::size_t(artistId)] = 1;
                m_artistIds.push_back(artistId);
            }
        }
        // The same size as `seen`, so the credit number of every pool song is a valid index in
        // firstMatch().
        m_artistFits.resize(seen.size(), 0);
    }

    // Both texts must be match keys already, as they are compared with folded ones.
    std::optional<qsizetype> firstMatch(const QString& title, const QString& artist)
    {
        for (const int artistId : m_artistIds) {
            // Every credit of the pool is set anew for each track, before the songs are read, so
            // no answer from an earlier track remains.
            m_artistFits[std::size_t(artistId)] = partsFit(m_keys.library().keyText(artistId), artist);
        }
        for (const qsizetype songIndex : m_pool) {
            const AutomationSongKeys::Keys& keys = m_keys.of(songIndex);
            if (m_artistFits[std::size_t(keys.artistMatchKeyId)] && partsFit(keys.titleKey, title)) {
                return songIndex;
            }
        }
        return std::nullopt;
    }

private:
    const QList<qsizetype>& m_pool;
    const AutomationSongKeys& m_keys;
    std::vector<int> m_artistIds;
    std::vector<char> m_artistFits;
};

} // namespace

QHash<QString, QList<qsizetype>> songMatchIndex(const QList<qsizetype>& pool, const AutomationSongKeys& keys)
{
    QHash<QString, QList<qsizetype>> index;
    index.reserve(pool.size());
    for (const qsizetype songIndex : pool) {
        const Song& song = keys.song(songIndex);
        // Appending keeps pool order within a key, which is why the first entry can be taken as
        // the match.
        index[joinedMatchKey(song.title, song.artist)].append(songIndex);
    }
    return index;
}

QList<qsizetype> playlistCandidates(const PlayoutAutomationSettings& settings,
    const QList<AutomationSpotifyTrack>& tracks, const QList<qsizetype>& pool, const AutomationSongKeys& keys,
    AutomationRandom& random)
{
    if (!settings.spotifyEnabled || tracks.isEmpty()) {
        return pool;
    }
    const QHash<QString, QList<qsizetype>> index = songMatchIndex(pool, keys);
    std::optional<PartsMatcher> byParts;
    QList<qsizetype> matched;
    for (const AutomationSpotifyTrack& track : shuffled(tracks, random)) {
        const auto exact = index.constFind(joinedMatchKey(track.title, track.artist));
        if (exact != index.cend() && !exact->isEmpty()) {
            matched.append(exact->first());
            continue;
        }
        // Made at the first track without an exact match and reused afterwards, so a playlist of
        // exact matches never pays for it.
        if (!byParts) {
            byParts.emplace(pool, keys);
        }
        if (const auto song = byParts->firstMatch(matchKey(track.title), matchKey(track.artist))) {
            // Repeats are kept: a song named by two tracks stands twice in the result.
            matched.append(*song);
        }
    }
    return shuffled(matched.isEmpty() ? pool : matched, random);
}

} // namespace kestovane::PlayoutAutomationScheduler
