#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "playout/engine/OverlayPlayback.h"

#include <algorithm>
#include <cmath>

// The hand-over from the row on air to the next row that takes a deck. The overlap start is armed
// twice, by a clock timer and by a boundary observer on the outgoing player, and the first to fire
// hands over; the other then finds the log moved on. Shortly before, the next row is prepared on
// the idle deck and set to start by itself on the exact frame of the overlap start.

namespace kestovane {

namespace {

constexpr int kOverlapTimerAttempts = 20;
// An overlap start closer than this is handed over at once rather than armed.
constexpr double kArmingMargin = 0.06;

} // namespace

void PlayoutEngine::rescheduleTransition(int index)
{
    cancelTimer(m_overlapDispatchTimer);
    cancelTimer(m_overlapPrerollTimer);
    cancelTimer(m_manualFadeOutTimer);
    removeTransitionObservers(Deck::a);
    removeTransitionObservers(Deck::b);
    if (!isValidIndex(index)) {
        return;
    }
    const PlayoutItem item = std::as_const(m_items)[index];
    if (!m_preparedOverlapStart || m_preparedOverlapStart->outgoingItemID != item.id) {
        cancelPreparedOverlapStart();
    }
    MediaPlayer* player = activePlayer();
    installStopPointObserver(index, m_activeDeck, player, item.id);
    if (!isValidIndex(index) || std::as_const(m_items)[index].id != item.id || item.stopAfter) {
        return; // ended at once, or a row that stops the log: nothing more to arm
    }
    m_overlay->scheduleTrailingOverlay(index);
    const std::optional<int> at = indexOfItem(item.id);
    if (!at || item.segueToNext.mode != SegueSettings::Mode::transition) {
        return;
    }
    installFadeObservers(*at, player, 0);
    if (item.segueToNext.overlapSeconds > 0 && segueGeometry().nextPlayableIndex(*at)) {
        scheduleOverlapTimer(player, *at, 0);
    }
}

std::optional<double> PlayoutEngine::overlapStartTime(int index, const MediaPlayer* player) const
{
    double duration = player && player->hasItem() ? player->duration() : 0.0;
    const SegueGeometry geometry = segueGeometry();
    if (!(std::isfinite(duration) && duration > 0)) {
        const std::optional<double> known = geometry.fileDuration(index);
        if (!known) {
            return std::nullopt;
        }
        duration = *known;
    }
    const double overlap = geometry.effectiveOverlapSeconds(index);
    if (!(overlap > 0)) {
        return std::nullopt;
    }
    return std::max(geometry.segueEndTime(index).value_or(duration) - overlap, 0.05);
}

void PlayoutEngine::scheduleOverlapTimer(MediaPlayer* player, int index, int attempt)
{
    if (attempt >= kOverlapTimerAttempts || !isValidIndex(index) || !player) {
        return;
    }
    const SegueGeometry geometry = segueGeometry();
    const double duration = player->hasItem() ? player->duration() : 0.0;
    if (!(std::isfinite(duration) && duration > 0) && !geometry.fileDuration(index)) {
        const QPointer<MediaPlayer> retrying(player);
        retryLater([this, retrying, index, attempt] {
            if (retrying) {
                scheduleOverlapTimer(retrying, index, attempt + 1);
            }
        });
        return;
    }
    const std::optional<double> overlapStart = overlapStartTime(index, player);
    if (!overlapStart) {
        return;
    }
    const double position = player->currentTime();
    if (*overlapStart - kArmingMargin <= position) {
        overlapTrigger(index);
        return;
    }
    prepareOverlapStart(index, *overlapStart, position);
    m_overlapDispatchTimer = m_clock.after(
        std::max(*overlapStart - position, 0.01), [this, index] { overlapTrigger(index); }, this);
    removeBoundaryObserver(m_activeDeck, BoundaryObserverKind::overlap, player);
    BoundaryObserverSlot& slot = boundarySlot(m_activeDeck, BoundaryObserverKind::overlap);
    slot.player = deckPlayerHandle(m_activeDeck);
    slot.token = player->addBoundaryTimeObserver({*overlapStart}, [this, index] { overlapTrigger(index); }, this);
}

void PlayoutEngine::overlapTrigger(int index)
{
    if (m_isPlaying && m_currentIndex == index) {
        performTransition(index);
    }
}

void PlayoutEngine::performTransition(int index)
{
    cancelTimer(m_overlapDispatchTimer);
    const SegueGeometry geometry = segueGeometry();
    const std::optional<int> next = geometry.nextPlayableIndex(index);
    if (!next || !isValidIndex(*next) || !m_isPlaying || m_currentIndex != index
        || std::as_const(m_items)[index].status != PlayoutStatus::playing
        || std::as_const(m_items)[*next].status != PlayoutStatus::queued) {
        return;
    }
    // A next row whose file is missing is passed over; with nothing playable after it, the row on
    // air plays on to its end.
    const std::optional<int> incoming = startableIndex(next);
    if (!incoming || std::as_const(m_items)[*incoming].status != PlayoutStatus::queued) {
        return;
    }
    const QUuid outgoingID = std::as_const(m_items)[index].id;
    const QUuid incomingID = std::as_const(m_items)[*incoming].id;
    SegueSettings effective = std::as_const(m_items)[index].segueToNext;
    effective.overlapSeconds = geometry.effectiveOverlapSeconds(index);
    const Deck outgoingDeck = m_activeDeck;
    const Deck targetDeck = otherDeck(outgoingDeck);

    setCurrentIndex(*incoming);
    if (!startPreparedOverlap(*incoming, outgoingID, targetDeck, effective)) {
        cancelPreparedOverlapStart();
        startItemOnDeck(*incoming, targetDeck, effective);
    }
    startOverlapVolumeCurve(effective, outgoingDeck);
    scheduleCurrentOverlays(outgoingID, incomingID);
    recalculateScheduledTimes();
    updateVoiceTrackDucking();
}

// Lays the overlay that stands between the outgoing row and the incoming one over the incoming row.
void PlayoutEngine::scheduleCurrentOverlays(const QUuid& outgoingID, const QUuid& incomingID)
{
    const std::optional<int> outgoing = indexOfItem(outgoingID);
    if (!outgoing) {
        return;
    }
    if (const auto pair = segueGeometry().overlayPair(*outgoing)) {
        m_overlay->scheduleOverlay(pair->overlay, incomingID, std::nullopt);
    } else if (isValidIndex(*outgoing + 1) && hasOverlaySegue(*outgoing + 1)) {
        m_overlay->scheduleOverlay(*outgoing + 1, incomingID, std::nullopt);
    }
}

void PlayoutEngine::rescheduleTransitionIfPlaying()
{
    if (m_isPlaying && m_currentIndex && isValidIndex(*m_currentIndex)
        && m_items[*m_currentIndex].status == PlayoutStatus::playing) {
        rescheduleTransition(*m_currentIndex);
    }
}

} // namespace kestovane
