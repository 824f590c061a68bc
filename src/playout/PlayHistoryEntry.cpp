/*
 * Maps a play history entry to its stored keys; encoding and decoding go through one table, which
 * also settles which fields an entry may lack.
 */
#include "playout/PlayHistoryEntry.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<PlayHistoryEntry>& playHistoryEntryFields()
{
    using Entry = PlayHistoryEntry;
    // A member added to the record needs a row here, or it is left out on saving; making that row
    // optional keeps existing files readable.
    static const RecordFields<Entry> fields = RecordFields<Entry>()
        .required("date", &Entry::date)
        .optional("url", &Entry::url)
        .required("title", &Entry::title)
        .optional("artist", &Entry::artist)
        .optional("albumName", &Entry::albumName)
        .optional("albumArt", &Entry::albumArt)
        .optional("albumArtPath", &Entry::albumArtPath)
        .required("itemType", &Entry::itemType)
        .optional("isVoiceTrack", &Entry::isVoiceTrack);
    return fields;
}

} // namespace

void PlayHistoryEntry::encode(JsonWriter& writer, const PlayHistoryEntry& entry)
{
    playHistoryEntryFields().encode(writer, entry);
}

PlayHistoryEntry PlayHistoryEntry::decode(JsonReader& reader)
{
    return playHistoryEntryFields().decode(reader);
}

} // namespace kestovane
