#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;
struct Song;

// What the library knows about one audio file, kept in "metadata.json" under the file's path: the
// tags as read from the file apart from the operator's overrides, the points and trims set on the
// song, its artwork file and its custom folder. A song shows the effective tags.
struct SongCache {
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QString> genre;
    std::optional<QString> duration;
    std::optional<double> durationSeconds;
    std::optional<double> silenceTrimStart;
    std::optional<double> silenceTrimEnd;
    std::optional<double> seguePointSeconds;
    std::optional<QString> titleOverride;
    std::optional<QString> artistOverride;
    std::optional<QString> albumNameOverride;
    std::optional<QString> genreOverride;
    std::optional<double> defaultTrimStartSeconds;
    std::optional<double> defaultTrimEndSeconds;
    std::optional<double> introPointSeconds;
    std::optional<QString> artworkPath;
    std::optional<QString> customBucket;
    std::optional<QDateTime> importedAt;

    // A non-blank title or artist override, trimmed; else the stored tag exactly as it is.
    QString effectiveTitle() const;
    QString effectiveArtist() const;
    // A present override decides (a blank one clears the value); else the stored tag, trimmed.
    // Nothing when the result is empty.
    std::optional<QString> effectiveAlbumName() const;
    std::optional<QString> effectiveGenre() const;

    // A new entry for a song that has none: its values become the stored tags; no overrides, no
    // artwork file.
    static SongCache startedFrom(const Song& song);

    // Absent values are left out.
    static void encode(JsonWriter& writer, const SongCache& record);
    // "title" and "artist" are required. A seconds value too large to be finite reads as absent,
    // so no non-finite number ever enters a record.
    static SongCache decode(JsonReader& reader);
};

} // namespace kestovane
