#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

// Operations of the engine whose work belongs to the overlay player, which is not built yet. Each
// keeps the log and the decks correct by doing no more than it safely can.

namespace kestovane {

void PlayoutEngine::scheduleOverlay(int, const QUuid&, std::optional<double>)
{
}

void PlayoutEngine::cancelLateOverlayTimer()
{
    cancelTimer(m_lateOverlayTimer);
}

void PlayoutEngine::handleOverlayItemEnded(const QUuid&)
{
    setOverlayActiveItemID(std::nullopt);
}

void PlayoutEngine::updateOverlayItemDucking()
{
}

} // namespace kestovane
