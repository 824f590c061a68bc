/*
 * Writes songs to JSON and reads them back through one table that pairs each key with a member, so
 * both directions stay in step. A new stored field needs a line in that table, and the genre
 * category title is computed on demand instead.
 */
#include "library/Song.h"

#include "library/GenreCategory.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

// Growing lists move songs as raw bytes, which would break a member that holds a pointer into
// itself; this stops the build if one of these types is not relocatable.
static_assert(QTypeInfo<QUuid>::isRelocatable && QTypeInfo<QUrl>::isRelocatable && QTypeInfo<QString>::isRelocatable
        && QTypeInfo<QByteArray>::isRelocatable && QTypeInfo<QDateTime>::isRelocatable,
    "Song is declared relocatable: its members must be");

QString Song::genreCategoryTitle() const
{
    // The namespace is spelled out because a bare `title` would mean the song's own field.
    return kestovane::title(classifyGenre(genre));
}

namespace {

const RecordFields<Song>& songFields()
{
    // Built on the first call and reused afterwards.
    static const RecordFields<Song> fields = RecordFields<Song>()
        .required("id", &Song::id)
        .required("url", &Song::url)
        .required("title", &Song::title)
        .required("artist", &Song::artist)
        .optional("albumName", &Song::albumName)
        .optional("genre", &Song::genre)
        .optional("duration", &Song::duration)
        .optional("durationSeconds", &Song::durationSeconds)
        .optional("silenceTrimStart", &Song::silenceTrimStart)
        .optional("silenceTrimEnd", &Song::silenceTrimEnd)
        .optional("seguePointSeconds", &Song::seguePointSeconds)
        .optional("defaultTrimStartSeconds", &Song::defaultTrimStartSeconds)
        .optional("defaultTrimEndSeconds", &Song::defaultTrimEndSeconds)
        .optional("introPointSeconds", &Song::introPointSeconds)
        .optional("albumArt", &Song::albumArt)
        .optional("albumArtPath", &Song::albumArtPath)
        .optional("customBucket", &Song::customBucket)
        .optional("importedAt", &Song::importedAt)
        .required("isMetadataLoaded", &Song::isMetadataLoaded);
    return fields;
}

} // namespace

void Song::encode(JsonWriter& writer, const Song& song)
{
    songFields().encode(writer, song);
}

Song Song::decode(JsonReader& reader)
{
    return songFields().decode(reader);
}

} // namespace kestovane
