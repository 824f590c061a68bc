#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

#include <algorithm>

// Operations of the engine whose work belongs to the playback side and the segue analysis, which
// are not built yet. Each keeps the log model correct by doing no more than it safely can without
// players and timers of its own.

namespace kestovane {

void PlayoutEngine::rescheduleTransition(int)
{
}

void PlayoutEngine::performTransition(int)
{
}

void PlayoutEngine::scheduleOverlay(int, const QUuid&, std::optional<double>)
{
}

void PlayoutEngine::handleDeckItemEnded(const QUuid&)
{
}

void PlayoutEngine::removeBoundaryObserver(Deck, BoundaryObserverKind, MediaPlayer*)
{
}

void PlayoutEngine::stopDeckSecurityScope(Deck)
{
}

// Lowers the player's volume along the fade and stops when the fade is done; the deck's fade
// multiplier is not kept yet.
void PlayoutEngine::fadeOutTick(MediaPlayer* player, double startSeconds, double fadeSeconds, float startVolume, Deck)
{
    const double progress = std::clamp((m_clock.monotonicSeconds() - startSeconds) / fadeSeconds, 0.0, 1.0);
    if (player) {
        player->setVolume(startVolume * float(1.0 - progress));
    }
    if (progress >= 1.0 || !player || !m_isPlaying) {
        cancelTimer(m_manualFadeOutTimer);
    }
}

void PlayoutEngine::cancelPreparedOverlapStart()
{
    cancelTimer(m_overlapPrerollTimer);
    if (m_preparedOverlapStart) {
        setPreparedOverlapStart(nullptr);
    }
}

void PlayoutEngine::removeDeckObservers(Deck)
{
}

// Without players there is nothing to stop; the ids of what the players held and the ducking
// they asked for are reset all the same.
void PlayoutEngine::tearDownPlayers()
{
    cancelPreparedOverlapStart();
    setDeckAActiveItemID(std::nullopt);
    setDeckBActiveItemID(std::nullopt);
    setOverlayActiveItemID(std::nullopt);
    setVoiceTrackDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
    setOverlayDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
}

// The log's half of stopping; telling the recording and metadata sinks comes with the playback
// side.
void PlayoutEngine::stop()
{
    for (TimerId* timer : {&m_overlapDispatchTimer, &m_overlapCurveTimer, &m_manualFadeOutTimer, &m_manualFadeInTimer,
             &m_lateOverlayTimer, &m_duckingTimer}) {
        cancelTimer(*timer);
    }
    setIsPlaying(false);
    setAwaitingManualAdvanceAtStopPoint(false);
    setPlaybackScheduleAnchorDate(std::nullopt);
    setPlaybackScheduleAnchorItemID(std::nullopt);
    removeDeckObservers(Deck::a);
    removeDeckObservers(Deck::b);
    setDeckAVolumeMultiplier(1.0f);
    setDeckBVolumeMultiplier(1.0f);
    setDeckAManualVolumeMultiplier(1.0f);
    setDeckBManualVolumeMultiplier(1.0f);
    setDeckAPlaybackGain(1.0f);
    setDeckBPlaybackGain(1.0f);
    setOverlayPlaybackGain(1.0f);
    for (int index = 0; index < m_items.size(); ++index) {
        if (m_items[index].status == PlayoutStatus::playing) {
            editItem(index, [](PlayoutItem& item) { item.status = PlayoutStatus::queued; });
        }
    }
    tearDownPlayers();
    setCurrentIndex(std::nullopt);
    setCurrentPlaybackTime(0);
    setCurrentPlaybackDuration(0);
    recalculateScheduledTimes();
    saveLogNow();
}

} // namespace kestovane
