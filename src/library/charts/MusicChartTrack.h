#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One row of a chart or of a public playlist, as a reader found it on an outside page.
struct MusicChartTrack {
    // The longest title, artist or album name a row keeps: a longer one from a page, an answer or
    // an older cache is cut with an ellipsis as it is read.
    static constexpr qsizetype kLongestText = 300;

    QString id; // unique within its source
    qint64 rank = 0; // from 1
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<qint64> durationMS;
    std::optional<QUrl> artworkURL;
    std::optional<QUrl> previewURL;
    std::optional<QUrl> spotifyURL;

    friend bool operator==(const MusicChartTrack&, const MusicChartTrack&) = default;

    // "id", "rank", "title" and "artist" always; the optional keys only when present.
    static void encode(JsonWriter& writer, const MusicChartTrack& track);
    static MusicChartTrack decode(JsonReader& reader);
};

size_t qHash(const MusicChartTrack& track, size_t seed = 0) noexcept;

// The rows of one chart or playlist with the time they were fetched: one cache file.
struct MusicChartCache {
    QDateTime fetchedAt;
    QList<MusicChartTrack> tracks;

    friend bool operator==(const MusicChartCache&, const MusicChartCache&) = default;

    // The cache file's bytes: compact JSON. Nothing when a row cannot be stored.
    std::optional<QByteArray> encoded() const;
    // Nothing for text that is not a whole cache: a missing key or a value of the wrong kind,
    // in the cache or in any row, makes the file unreadable.
    static std::optional<MusicChartCache> decoded(const QByteArray& bytes);

    static void encode(JsonWriter& writer, const MusicChartCache& cache);
    static MusicChartCache decode(JsonReader& reader);
};

} // namespace kestovane
