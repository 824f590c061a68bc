#include "library/Song.h"

#include "library/GenreCategory.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

QString Song::genreCategoryTitle() const
{
    return kestovane::title(classifyGenre(genre));
}

void Song::encode(JsonWriter& writer, const Song& song)
{
    writer.set("id", song.id)
        .set("url", song.url)
        .set("title", song.title)
        .set("artist", song.artist)
        .setOptional("albumName", song.albumName)
        .setOptional("genre", song.genre)
        .setOptional("duration", song.duration)
        .setOptional("durationSeconds", song.durationSeconds)
        .setOptional("silenceTrimStart", song.silenceTrimStart)
        .setOptional("silenceTrimEnd", song.silenceTrimEnd)
        .setOptional("seguePointSeconds", song.seguePointSeconds)
        .setOptional("defaultTrimStartSeconds", song.defaultTrimStartSeconds)
        .setOptional("defaultTrimEndSeconds", song.defaultTrimEndSeconds)
        .setOptional("introPointSeconds", song.introPointSeconds)
        .setOptional("albumArt", song.albumArt)
        .setOptional("albumArtPath", song.albumArtPath)
        .setOptional("customBucket", song.customBucket)
        .setOptional("importedAt", song.importedAt)
        .set("isMetadataLoaded", song.isMetadataLoaded);
}

Song Song::decode(JsonReader& reader)
{
    Song song;
    song.id = reader.required<QUuid>("id");
    song.url = reader.required<QUrl>("url");
    song.title = reader.required<QString>("title");
    song.artist = reader.required<QString>("artist");
    song.albumName = reader.optional<QString>("albumName");
    song.genre = reader.optional<QString>("genre");
    song.duration = reader.optional<QString>("duration");
    song.durationSeconds = reader.optional<double>("durationSeconds");
    song.silenceTrimStart = reader.optional<double>("silenceTrimStart");
    song.silenceTrimEnd = reader.optional<double>("silenceTrimEnd");
    song.seguePointSeconds = reader.optional<double>("seguePointSeconds");
    song.defaultTrimStartSeconds = reader.optional<double>("defaultTrimStartSeconds");
    song.defaultTrimEndSeconds = reader.optional<double>("defaultTrimEndSeconds");
    song.introPointSeconds = reader.optional<double>("introPointSeconds");
    song.albumArt = reader.optional<QByteArray>("albumArt");
    song.albumArtPath = reader.optional<QString>("albumArtPath");
    song.customBucket = reader.optional<QString>("customBucket");
    song.importedAt = reader.optional<QDateTime>("importedAt");
    song.isMetadataLoaded = reader.required<bool>("isMetadataLoaded");
    return song;
}

} // namespace kestovane
