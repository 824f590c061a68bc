#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

// Operations of the engine whose work belongs to the hand-over, the overlay player and the segue
// analysis, which are not built yet. Each keeps the log and the decks correct by doing no more
// than it safely can.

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

void PlayoutEngine::startSegueBatchAnalysis(int)
{
}

} // namespace kestovane
