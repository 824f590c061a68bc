#pragma once

#include "platform/foundation/CompactOptional.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;
template <typename Record>
class RecordFields;
struct Song;

// What the library knows about one audio file, kept in "metadata.json" under the file's path: the
// tags as read from the file apart from the operator's overrides, the points and trims set on the
// song, its artwork file and its custom folder. A song shows the effective tags.
struct SongCache {
    QString title;
    QString artist;
    OptionalText albumName;
    OptionalText genre;
    OptionalText duration;
    OptionalSeconds durationSeconds;
    OptionalSeconds silenceTrimStart;
    OptionalSeconds silenceTrimEnd;
    OptionalSeconds seguePointSeconds;
    OptionalText titleOverride;
    OptionalText artistOverride;
    OptionalText albumNameOverride;
    OptionalText genreOverride;
    OptionalSeconds defaultTrimStartSeconds;
    OptionalSeconds defaultTrimEndSeconds;
    OptionalSeconds introPointSeconds;
    OptionalText artworkPath;
    OptionalText customBucket;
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

    // The stored fields: absent values are left out; "title" and "artist" are required. A seconds
    // value too large to be finite reads as absent, so no non-finite number ever enters a record.
    static const RecordFields<SongCache>& fields();
    static void encode(JsonWriter& writer, const SongCache& record);
    static SongCache decode(JsonReader& reader);
};

} // namespace kestovane

// Every member may be moved by copying its bytes, so the tables and lists that hold tens of
// thousands of these grow without moving them one by one.
Q_DECLARE_TYPEINFO(kestovane::SongCache, Q_RELOCATABLE_TYPE);
