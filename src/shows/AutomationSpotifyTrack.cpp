/*
 * Maps a track to and from JSON through one shared field table, so that encode() and decode() use
 * the same member names.
 */
#include "shows/AutomationSpotifyTrack.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<AutomationSpotifyTrack>& automationSpotifyTrackFields()
{
    // Built on the first call and reused after that; the language runs this initialisation once
    // even if threads race.
    static const RecordFields<AutomationSpotifyTrack> fields = RecordFields<AutomationSpotifyTrack>()
        .required("title", &AutomationSpotifyTrack::title)
        .required("artist", &AutomationSpotifyTrack::artist);
    return fields;
}

} // namespace

void AutomationSpotifyTrack::encode(JsonWriter& writer, const AutomationSpotifyTrack& track)
{
    automationSpotifyTrackFields().encode(writer, track);
}

AutomationSpotifyTrack AutomationSpotifyTrack::decode(JsonReader& reader)
{
    return automationSpotifyTrackFields().decode(reader);
}

} // namespace kestovane
