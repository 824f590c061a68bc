#pragma once

namespace kestovane {

class PlayoutEngine;
class VoiceTrackManager;
struct VoiceTrackItem;

// After a take's title or trims were edited and stored: the log rows that play it take the new
// title and length and, when its window renders, the new clip. When the clip cannot be rendered
// the rows keep their file and take only the title and length. Main thread only.
void refreshLogAfterTrackEdit(VoiceTrackManager& manager, PlayoutEngine& engine, const VoiceTrackItem& track);

} // namespace kestovane
