#include "playout/PlayoutEngine.h"

// Operations of the engine whose work belongs to the playback side and the schedule, which are
// not built yet. Each keeps the log model correct by doing no more than it safely can without
// players, timers of its own or a schedule.

namespace kestovane {

void PlayoutEngine::updatePlaybackClock()
{
}

void PlayoutEngine::recalculateScheduledTimes()
{
}

// The origin of the projection only; the lengths of the rows before the index are not added yet.
// insertItem's recalculation replaces the provisional time in any case.
QDateTime PlayoutEngine::projectedStartDate(int) const
{
    return m_playbackScheduleAnchorDate.value_or(m_clock.now());
}

void PlayoutEngine::rescheduleTransitionIfPlaying()
{
    if (m_isPlaying && m_currentIndex && isValidIndex(*m_currentIndex)
        && m_items[*m_currentIndex].status == PlayoutStatus::playing) {
        rescheduleTransition(*m_currentIndex);
    }
}

void PlayoutEngine::scheduleSegueScan(int)
{
}

void PlayoutEngine::rescheduleTransition(int)
{
}

void PlayoutEngine::refreshManagedSegue(int)
{
}

void PlayoutEngine::scheduleScansForUnscannedItems(int, bool)
{
}

void PlayoutEngine::startSegueBatchAnalysis(int)
{
}

void PlayoutEngine::updateVoiceTrackDucking()
{
}

void PlayoutEngine::updateDuckingTarget(double)
{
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

} // namespace kestovane
