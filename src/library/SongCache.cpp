/*
 * Holds what is remembered about a file, with the values read from it kept apart from the
 * operator's overrides. The effective getters combine the two when a row is built, so a new read
 * can replace the tags without losing an edit. One field table serves both encoding and decoding.
 */
#include "library/SongCache.h"

#include "library/LibraryText.h"
#include "library/Song.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

static_assert(QTypeInfo<QString>::isRelocatable && QTypeInfo<QDateTime>::isRelocatable,
    "SongCache is declared relocatable: its members must be");

// Starts an entry from a row. The override fields and the artwork path stay absent, so the row's
// texts, which may already have had overrides applied, become the stored values.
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

// For texts that must not be blank: an override of spaces only is ignored and the stored text is
// returned untrimmed. Stored "Intro" with override "  " gives "Intro".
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
    // The choice rests on presence, not content, so a blank override hides the stored text: stored
    // "Jazz" with override "" gives no genre. This is how an operator clears a tag.
    const OptionalText& chosen = override ? override : stored;
    if (!chosen) {
        return std::nullopt;
    }
    QString trimmed = trimmedText(*chosen);
    // A stored tag of spaces only also counts as absent.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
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

const RecordFields<SongCache>& SongCache::fields()
{
    // Title and artist are required and the rest may be absent. A member missing from this table
    // would be neither written nor read back.
    static const RecordFields<SongCache> fields = RecordFields<SongCache>()
        .required("title", &SongCache::title)
        .requiredShared("artist", &SongCache::artist)
        .optionalShared("albumName", &SongCache::albumName)
        .optionalShared("genre", &SongCache::genre)
        .optionalShared("duration", &SongCache::duration)
        .optionalFinite("durationSeconds", &SongCache::durationSeconds)
        .optionalFinite("silenceTrimStart", &SongCache::silenceTrimStart)
        .optionalFinite("silenceTrimEnd", &SongCache::silenceTrimEnd)
        .optionalFinite("seguePointSeconds", &SongCache::seguePointSeconds)
        .optional("titleOverride", &SongCache::titleOverride)
        .optionalShared("artistOverride", &SongCache::artistOverride)
        .optionalShared("albumNameOverride", &SongCache::albumNameOverride)
        .optionalShared("genreOverride", &SongCache::genreOverride)
        .optionalFinite("defaultTrimStartSeconds", &SongCache::defaultTrimStartSeconds)
        .optionalFinite("defaultTrimEndSeconds", &SongCache::defaultTrimEndSeconds)
        .optionalFinite("introPointSeconds", &SongCache::introPointSeconds)
        .optional("artworkPath", &SongCache::artworkPath)
        .optionalShared("customBucket", &SongCache::customBucket)
        .optional("importedAt", &SongCache::importedAt);
    return fields;
}

void SongCache::encode(JsonWriter& writer, const SongCache& record)
{
    fields().encode(writer, record);
}

SongCache SongCache::decode(JsonReader& reader)
{
    return fields().decode(reader);
}

} // namespace kestovane
