#pragma once

#include <QSet>

namespace kestovane {

class PlayoutEngine;
class VoiceTrackManager;
struct VoiceTrackItem;

// After a take's title or trims were edited and stored: the log rows that play it take the new
// title and length and, when its window renders, the new clip. When the clip cannot be rendered
// the rows keep their file and take only the title and length. Main thread only.
void refreshLogAfterTrackEdit(VoiceTrackManager& manager, PlayoutEngine& engine, const VoiceTrackItem& track);

// The log rows still waiting to play the take, voice-track rows and dragged-in rows alike:
// deleting the take would pull them from under the log.
QSet<int> queuedLogRows(const PlayoutEngine& engine, const VoiceTrackManager& manager, const VoiceTrackItem& track);

} // namespace kestovane
