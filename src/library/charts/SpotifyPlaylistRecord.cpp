/*
 * Writes and reads a saved playlist through one shared table that ties each JSON key to a member,
 * so both directions use the same names, and turns an import error into the text shown for it. The
 * id, title and url keys are required; the cover and the track count may be absent.
 */
#include "library/charts/SpotifyPlaylistRecord.h"

#include "platform/foundation/RecordFields.h"
#include "platform/foundation/ServiceBaseAddress.h"

namespace kestovane {
namespace {

const RecordFields<SpotifyPlaylistRecord>& recordFields()
{
    static const RecordFields<SpotifyPlaylistRecord> fields = RecordFields<SpotifyPlaylistRecord>()
        .required("id", &SpotifyPlaylistRecord::id)
        .required("title", &SpotifyPlaylistRecord::title)
        .required("url", &SpotifyPlaylistRecord::url)
        .optional("artworkURL", &SpotifyPlaylistRecord::artworkURL)
        .optional("trackCount", &SpotifyPlaylistRecord::trackCount)
        // A record written before only web addresses were kept may name another kind of cover.
        .rule({}, [](JsonReader&, SpotifyPlaylistRecord& record) {
            // Only the cover is dropped, not the record: the playlist stays usable without its
            // picture.
            if (record.artworkURL && !isOutsideWebAddress(*record.artworkURL)) {
                record.artworkURL.reset();
            }
        });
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
    // Reached only by a value outside the enum; without a default label a compiler can warn about
    // an enumerator not handled above.
    return {};
}

} // namespace kestovane
