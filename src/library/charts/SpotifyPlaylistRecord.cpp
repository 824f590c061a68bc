#include "library/charts/SpotifyPlaylistRecord.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {
namespace {

const RecordFields<SpotifyPlaylistRecord>& recordFields()
{
    static const RecordFields<SpotifyPlaylistRecord> fields = RecordFields<SpotifyPlaylistRecord>()
        .required("id", &SpotifyPlaylistRecord::id)
        .required("title", &SpotifyPlaylistRecord::title)
        .required("url", &SpotifyPlaylistRecord::url)
        .optional("artworkURL", &SpotifyPlaylistRecord::artworkURL)
        .optional("trackCount", &SpotifyPlaylistRecord::trackCount);
    return fields;
}

} // namespace

void SpotifyPlaylistRecord::encode(JsonWriter& writer, const SpotifyPlaylistRecord& record)
{
    recordFields().encode(writer, record);
}

SpotifyPlaylistRecord SpotifyPlaylistRecord::decode(JsonReader& reader)
{
    return recordFields().decode(reader);
}

QString message(SpotifyPlaylistImportError error)
{
    switch (error) {
    case SpotifyPlaylistImportError::invalidLink:
        return QStringLiteral("Paste a Spotify playlist link.");
    case SpotifyPlaylistImportError::unavailable:
        return QStringLiteral("Kestovane could not read that public playlist.");
    }
    return {};
}

} // namespace kestovane
