#pragma once

#include "library/charts/MusicChartTrack.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One saved public playlist source.
struct SpotifyPlaylistRecord {
    QString id;
    QString title;
    QUrl url; // the playlist's public page
    std::optional<QUrl> artworkURL;
    std::optional<qint64> trackCount; // as far as the fetch could tell

    friend bool operator==(const SpotifyPlaylistRecord&, const SpotifyPlaylistRecord&) = default;

    static void encode(JsonWriter& writer, const SpotifyPlaylistRecord& record);
    static SpotifyPlaylistRecord decode(JsonReader& reader);
};

// What one fetch of a playlist gave; kept in memory only.
struct SpotifyPlaylistFetchResult {
    SpotifyPlaylistRecord record;
    QDateTime fetchedAt;
    QList<MusicChartTrack> tracks;
};

// The errors of adding a playlist, each with the message the import sheet shows.
enum class SpotifyPlaylistImportError { invalidLink, unavailable };

QString message(SpotifyPlaylistImportError error);

} // namespace kestovane
