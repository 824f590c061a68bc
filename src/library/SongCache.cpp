#include "library/SongCache.h"

#include "library/LibraryText.h"
#include "library/Song.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <cmath>

namespace kestovane {

SongCache SongCache::startedFrom(const Song& song)
{
    return SongCache{
        .title = song.title,
        .artist = song.artist,
        .albumName = song.albumName,
        .genre = song.genre,
        .duration = song.duration,
        .durationSeconds = song.durationSeconds,
        .silenceTrimStart = song.silenceTrimStart,
        .silenceTrimEnd = song.silenceTrimEnd,
        .seguePointSeconds = song.seguePointSeconds,
        .defaultTrimStartSeconds = song.defaultTrimStartSeconds,
        .defaultTrimEndSeconds = song.defaultTrimEndSeconds,
        .introPointSeconds = song.introPointSeconds,
        .customBucket = song.customBucket,
        .importedAt = song.importedAt,
    };
}

namespace {

QString titleRule(const OptionalText& override, const QString& stored)
{
    if (override) {
        QString trimmed = trimmedText(*override);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return stored;
}

std::optional<QString> optionalRule(const OptionalText& override, const OptionalText& stored)
{
    const OptionalText& chosen = override ? override : stored;
    if (!chosen) {
        return std::nullopt;
    }
    QString trimmed = trimmedText(*chosen);
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
}

// A JSON number too large for a double parses as infinity; such a value is dropped, not the
// record that holds it.
std::optional<double> finiteSeconds(JsonReader& reader, const QString& key)
{
    const std::optional<JsonNode> value = reader.member(key);
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    if (!value->isNumber()) {
        reader.fail(QStringLiteral("key \"%1\" is not a number").arg(key));
        return std::nullopt;
    }
    const double seconds = value->toDouble();
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace

QString SongCache::effectiveTitle() const
{
    return titleRule(titleOverride, title);
}

QString SongCache::effectiveArtist() const
{
    return titleRule(artistOverride, artist);
}

std::optional<QString> SongCache::effectiveAlbumName() const
{
    return optionalRule(albumNameOverride, albumName);
}

std::optional<QString> SongCache::effectiveGenre() const
{
    return optionalRule(genreOverride, genre);
}

void SongCache::encode(JsonWriter& writer, const SongCache& record)
{
    writer.set("title", record.title)
        .set("artist", record.artist)
        .setOptional("albumName", record.albumName)
        .setOptional("genre", record.genre)
        .setOptional("duration", record.duration)
        .setOptional("durationSeconds", record.durationSeconds)
        .setOptional("silenceTrimStart", record.silenceTrimStart)
        .setOptional("silenceTrimEnd", record.silenceTrimEnd)
        .setOptional("seguePointSeconds", record.seguePointSeconds)
        .setOptional("titleOverride", record.titleOverride)
        .setOptional("artistOverride", record.artistOverride)
        .setOptional("albumNameOverride", record.albumNameOverride)
        .setOptional("genreOverride", record.genreOverride)
        .setOptional("defaultTrimStartSeconds", record.defaultTrimStartSeconds)
        .setOptional("defaultTrimEndSeconds", record.defaultTrimEndSeconds)
        .setOptional("introPointSeconds", record.introPointSeconds)
        .setOptional("artworkPath", record.artworkPath)
        .setOptional("customBucket", record.customBucket)
        .setOptional("importedAt", record.importedAt);
}

SongCache SongCache::decode(JsonReader& reader)
{
    SongCache record;
    record.title = reader.required<QString>(QStringLiteral("title"));
    record.artist = reader.required<QString>(QStringLiteral("artist"));
    record.albumName = reader.optional<QString>(QStringLiteral("albumName"));
    record.genre = reader.optional<QString>(QStringLiteral("genre"));
    record.duration = reader.optional<QString>(QStringLiteral("duration"));
    record.durationSeconds = finiteSeconds(reader, QStringLiteral("durationSeconds"));
    record.silenceTrimStart = finiteSeconds(reader, QStringLiteral("silenceTrimStart"));
    record.silenceTrimEnd = finiteSeconds(reader, QStringLiteral("silenceTrimEnd"));
    record.seguePointSeconds = finiteSeconds(reader, QStringLiteral("seguePointSeconds"));
    record.titleOverride = reader.optional<QString>(QStringLiteral("titleOverride"));
    record.artistOverride = reader.optional<QString>(QStringLiteral("artistOverride"));
    record.albumNameOverride = reader.optional<QString>(QStringLiteral("albumNameOverride"));
    record.genreOverride = reader.optional<QString>(QStringLiteral("genreOverride"));
    record.defaultTrimStartSeconds = finiteSeconds(reader, QStringLiteral("defaultTrimStartSeconds"));
    record.defaultTrimEndSeconds = finiteSeconds(reader, QStringLiteral("defaultTrimEndSeconds"));
    record.introPointSeconds = finiteSeconds(reader, QStringLiteral("introPointSeconds"));
    record.artworkPath = reader.optional<QString>(QStringLiteral("artworkPath"));
    record.customBucket = reader.optional<QString>(QStringLiteral("customBucket"));
    record.importedAt = reader.optional<QDateTime>(QStringLiteral("importedAt"));
    return record;
}

} // namespace kestovane
