#include "shows/AutomationSpotifyTrack.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void AutomationSpotifyTrack::encode(JsonWriter& writer, const AutomationSpotifyTrack& track)
{
    writer.set("title", track.title).set("artist", track.artist);
}

AutomationSpotifyTrack AutomationSpotifyTrack::decode(JsonReader& reader)
{
    AutomationSpotifyTrack track;
    track.title = reader.required<QString>("title");
    track.artist = reader.required<QString>("artist");
    return track;
}

} // namespace kestovane
