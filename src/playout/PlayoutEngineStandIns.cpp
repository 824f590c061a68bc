#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

// Operations of the engine whose work belongs to the hand-over and the segue analysis, which are
// not built yet. Each keeps the log and the decks correct by doing no more than it safely can.

namespace kestovane {

// Without hand-overs, re-planning the row on air means keeping its end observer at its segue end.
void PlayoutEngine::rescheduleTransition(int index)
{
    removeTransitionObservers(Deck::a);
    removeTransitionObservers(Deck::b);
    if (!m_isPlaying || m_currentIndex != index || !isValidIndex(index)) {
        return;
    }
    const QUuid itemID = std::as_const(m_items)[index].id;
    if (deckActiveItemID(m_activeDeck) == itemID) {
        installStopPointObserver(index, m_activeDeck, activePlayer(), itemID);
    }
    scheduleTrailingOverlay(index);
}

void PlayoutEngine::performTransition(int)
{
}

void PlayoutEngine::startFadeIn(int, MediaPlayer*, const std::optional<SegueSettings>&)
{
}

void PlayoutEngine::startSegueBatchAnalysis(int)
{
}

void PlayoutEngine::cancelPreparedOverlapStart()
{
    cancelTimer(m_overlapPrerollTimer);
    if (m_preparedOverlapStart) {
        setPreparedOverlapStart(nullptr);
    }
}

} // namespace kestovane
