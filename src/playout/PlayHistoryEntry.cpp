#include "playout/PlayHistoryEntry.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void PlayHistoryEntry::encode(JsonWriter& writer, const PlayHistoryEntry& entry)
{
    writer.set("date", entry.date)
        .setOptional("url", entry.url)
        .set("title", entry.title)
        .setOptional("artist", entry.artist)
        .setOptional("albumName", entry.albumName)
        .setOptional("albumArt", entry.albumArt)
        .setOptional("albumArtPath", entry.albumArtPath)
        .set("itemType", entry.itemType);
}

PlayHistoryEntry PlayHistoryEntry::decode(JsonReader& reader)
{
    PlayHistoryEntry entry;
    entry.date = reader.required<QDateTime>("date");
    entry.url = reader.optional<QUrl>("url");
    entry.title = reader.required<QString>("title");
    entry.artist = reader.optional<QString>("artist");
    entry.albumName = reader.optional<QString>("albumName");
    entry.albumArt = reader.optional<QByteArray>("albumArt");
    entry.albumArtPath = reader.optional<QString>("albumArtPath");
    entry.itemType = reader.required<QString>("itemType");
    return entry;
}

} // namespace kestovane
