#pragma once

#include <QHashFunctions>
#include <QString>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One track read from a public playlist page. Kept in memory only, never stored.
struct AutomationSpotifyTrack {
    QString title;
    QString artist;

    // The title, "|" and the artist, as they are (no change of case or spacing).
    QString id() const { return title + u'|' + artist; }

    friend bool operator==(const AutomationSpotifyTrack&, const AutomationSpotifyTrack&) = default;

    static void encode(JsonWriter& writer, const AutomationSpotifyTrack& track);
    // "title" and "artist" are required.
    static AutomationSpotifyTrack decode(JsonReader& reader);
};

inline size_t qHash(const AutomationSpotifyTrack& track, size_t seed = 0) noexcept
{
    return qHashMulti(seed, track.title, track.artist);
}

} // namespace kestovane
