#include "recording/VoiceTrackLogRefresh.h"

#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackManager.h"

namespace kestovane {

void refreshLogAfterTrackEdit(VoiceTrackManager& manager, PlayoutEngine& engine, const VoiceTrackItem& track)
{
    const auto playable = manager.playableClipURL(track);
    std::optional<QUrl> playableURL;
    if (playable.ok()) {
        playableURL = QUrl::fromLocalFile(*playable.value);
    }
    engine.refreshVoiceTrackItems(track, QUrl::fromLocalFile(manager.storedFilePath(track)), playableURL);
}

} // namespace kestovane
