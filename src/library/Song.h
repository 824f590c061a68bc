#pragma once

#include "platform/foundation/CompactOptional.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One track of the music library as every view, the playout log and the automation read it.
// Identified by `id`, which is not stored: a song gets a fresh id whenever it is built.
struct Song {
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString title;
    QString artist; // always present, possibly empty
    OptionalText albumName;
    OptionalText genre;
    OptionalText duration; // display text, "M:SS"
    OptionalSeconds durationSeconds;
    OptionalSeconds silenceTrimStart;
    OptionalSeconds silenceTrimEnd;
    OptionalSeconds seguePointSeconds;
    OptionalSeconds defaultTrimStartSeconds;
    OptionalSeconds defaultTrimEndSeconds;
    OptionalSeconds introPointSeconds;
    OptionalBytes albumArt;
    OptionalText albumArtPath;
    OptionalText customBucket;
    std::optional<QDateTime> importedAt;
    bool isMetadataLoaded = false;

    // The title of the genre category of `genre` (classifyGenre).
    QString genreCategoryTitle() const;

    // Two songs are the same row when their ids are equal, whatever else they hold.
    friend bool operator==(const Song& a, const Song& b) { return a.id == b.id; }

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const Song& song);
    // "id", "url", "title", "artist" and "isMetadataLoaded" are required.
    static Song decode(JsonReader& reader);
};

inline size_t qHash(const Song& song, size_t seed = 0) noexcept
{
    return qHash(song.id, seed);
}

} // namespace kestovane

// Every member may be moved by copying its bytes, so the tables and lists that hold tens of
// thousands of these grow without moving them one by one.
Q_DECLARE_TYPEINFO(kestovane::Song, Q_RELOCATABLE_TYPE);
