#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

// The operator's transport: play, stop, skip with its short fade, the live segue point, and the
// deck fade-out ramp that the skip and the clean-up of a faded deck share.

namespace kestovane {

// Read afresh at every use: the operator may change it while the log plays.
bool PlayoutEngine::autoRemovesPlayed()
{
    return UserDefaults::standard().boolForKey(RuleKey::autoRemovePlayed);
}

// --- Play and stop -----------------------------------------------------------------------------------

void PlayoutEngine::play()
{
    if (m_items.isEmpty()) {
        return;
    }
    setAwaitingManualAdvanceAtStopPoint(false);
    if (!m_playbackScheduleAnchorDate) {
        setPlaybackScheduleAnchorDate(m_clock.now());
    }
    const auto first = std::find_if(m_items.cbegin(), m_items.cend(), [this](const PlayoutItem& item) {
        return item.status == PlayoutStatus::queued && !isMarkedMissing(item.id);
    });
    if (first == m_items.cend()) {
        m_schedule->recalculateScheduledTimes();
        return;
    }
    setIsPlaying(true);
    setContinuationItemID(std::nullopt);
    const int index = m_segues->normalizeOverlayPlacement(int(first - m_items.cbegin()));
    if (!isValidIndex(index)) {
        m_schedule->recalculateScheduledTimes();
        return;
    }
    startRowByHand(index);
}

// A start by the operator: an overlay row goes on with its carrier, any other row on the active
// deck without an incoming segue.
void PlayoutEngine::startRowByHand(int index)
{
    if (const auto offset = segueGeometry().overlayStartOffset(index)) {
        playItem(index, m_activeDeck, *offset);
    } else {
        const QUuid itemID = std::as_const(m_items)[index].id;
        setCurrentIndex(index);
        startItemOnDeck(index, m_activeDeck, std::nullopt);
        if (const auto started = indexOfItem(itemID); started && m_isPlaying) {
            m_handOver->rescheduleTransition(*started);
        }
    }
    m_schedule->recalculateScheduledTimes();
}

void PlayoutEngine::stop()
{
    setIsPlaying(false);
    setAwaitingManualAdvanceAtStopPoint(false);
    setPlaybackScheduleAnchorDate(std::nullopt);
    setPlaybackScheduleAnchorItemID(std::nullopt);
    setContinuationItemID(std::nullopt);
    resetTransportTimers();
    cancelTimer(m_duckingTimer);
    // The players leave first, at the gains they are heard at: factors set back to 1 before
    // would make a fading deck jump up before its de-click ramp.
    takePlayersOffAir();
    resetDeckFactors();
    setOverlayPlaybackGain(1.0f);
    for (int index = 0; index < m_items.size(); ++index) {
        if (std::as_const(m_items)[index].status == PlayoutStatus::playing) {
            editItem(index, [](PlayoutItem& item) { item.status = PlayoutStatus::queued; });
        }
    }
    tearDownPlayers();
    setCurrentIndex(std::nullopt);
    setCurrentPlaybackTime(0);
    setCurrentPlaybackDuration(0);
    tellPlaybackStopped();
    tellMetadataCleared();
    m_schedule->recalculateScheduledTimes();
    m_persistence->saveLogNow();
}

// The timers and observers of a hand-over, the fades and a late overlay; the ducking ramp is the
// caller's to keep or end.
void PlayoutEngine::resetTransportTimers()
{
    m_handOver->cancelOverlapTimer();
    cancelTimer(m_overlapCurveTimer);
    removeDeckObservers(Deck::a);
    removeDeckObservers(Deck::b);
    m_handOver->cancelFades();
    m_overlay->cancelLateOverlayTimer();
}

// Curve and fade factors back to 1 and the decks' segue gains back to 1.
void PlayoutEngine::resetDeckFactors()
{
    setDeckAVolumeMultiplier(1.0f);
    setDeckBVolumeMultiplier(1.0f);
    setDeckAManualVolumeMultiplier(1.0f);
    setDeckBManualVolumeMultiplier(1.0f);
    setDeckAPlaybackGain(1.0f);
    setDeckBPlaybackGain(1.0f);
}

// --- Skip ------------------------------------------------------------------------------------------------

void PlayoutEngine::skipToNext()
{
    if (!m_isPlaying) {
        if (m_awaitingManualAdvanceAtStopPoint) {
            startNextAfterSkip();
        }
        return;
    }
    if (!m_currentIndex || !isValidIndex(*m_currentIndex)) {
        return;
    }
    const int index = *m_currentIndex;
    // Both decks may still sound (a skip during a cross-fade): from here on neither gets louder
    // than it is now, whatever the factors are set back to.
    holdDeckBelowItsLevel(Deck::a);
    holdDeckBelowItsLevel(Deck::b);
    resetTransportTimers();
    resetDeckFactors();

    const Deck deck = m_activeDeck;
    removeEndObserver(deck);
    const PlayoutItem skipped = std::as_const(m_items)[index];
    const double fade = skipped.segueToNext.trackAFadeOutSeconds > 0.05 ? skipped.segueToNext.trackAFadeOutSeconds : 1.1;
    m_persistence->recordPlayHistory(skipped);

    std::optional<int> next;
    if (autoRemovesPlayed()) {
        removeSettledRow(index, true);
        next = segueGeometry().audioCarrierIndex(index);
    } else {
        setItemStatus(index, PlayoutStatus::played);
        next = segueGeometry().nextPlayableIndex(index);
    }
    next = startableIndex(next);
    const double fadeSeconds = std::max(fade, 0.18);
    if (!next || !isValidIndex(*next)) {
        finishAfterLastSkip(deck, fadeSeconds);
        return;
    }
    setFadingOutDeck(deck);
    startDeckFadeOutRamp(deck, fadeSeconds, false, {});

    const Deck incomingDeck = otherDeck(deck);
    const double delay = std::min(0.18 * fadeSeconds, 0.12);
    const QUuid nextID = std::as_const(m_items)[*next].id;
    const int nextIndex = *next;
    const SegueSettings skippedSegue = skipped.segueToNext;
    m_clock.after(
        delay, [this, nextID, index, nextIndex, incomingDeck, skippedSegue] {
            startAfterSkip(nextID, index, nextIndex, incomingDeck, skippedSegue);
        },
        this);
}

void PlayoutEngine::startAfterSkip(const QUuid& nextID, int skippedIndex, int nextIndex, Deck deck,
    const SegueSettings& skippedSegue)
{
    if (!m_isPlaying || !indexOfItem(nextID)) {
        return;
    }
    if (!m_currentIndex || (*m_currentIndex != skippedIndex && *m_currentIndex != nextIndex)) {
        return;
    }
    startNextRow(*indexOfItem(nextID), deck, skippedSegue, EndedRow{skippedIndex, !autoRemovesPlayed()});
}

// Starts row `index` on `deck` as the next on air, lays the overlay that leads into it over it,
// re-plans its hand-over and the schedule.
void PlayoutEngine::startNextRow(int index, Deck deck, const std::optional<SegueSettings>& incomingSegue,
    std::optional<EndedRow> ended)
{
    const QUuid itemID = std::as_const(m_items)[index].id;
    setCurrentIndex(index);
    startItemOnDeck(index, deck, incomingSegue);
    if (const auto started = indexOfItem(itemID)) {
        if (const auto overlay = overlayLeadingInto(*started, ended); overlay && isValidIndex(*overlay)) {
            m_overlay->scheduleOverlay(*overlay, itemID, std::nullopt);
        }
        if (const auto carrier = indexOfItem(itemID)) {
            m_handOver->rescheduleTransition(*carrier);
        }
    }
    m_schedule->recalculateScheduledTimes();
}

// The overlay row that leads into the row that just started at `started`: the row right before
// it, or, while the row that ended is still in the log, the overlay that followed that row.
std::optional<int> PlayoutEngine::overlayLeadingInto(int started, std::optional<EndedRow> ended) const
{
    if (started > 0 && hasOverlaySegue(started - 1)) {
        return started - 1;
    }
    if (!ended || !ended->stillInLog) {
        return std::nullopt;
    }
    if (const auto pair = segueGeometry().overlayPair(ended->index)) {
        return pair->overlay;
    }
    if (isValidIndex(ended->index + 1) && hasOverlaySegue(ended->index + 1)) {
        return ended->index + 1;
    }
    return std::nullopt;
}

void PlayoutEngine::finishAfterLastSkip(Deck deck, double fadeSeconds)
{
    setIsPlaying(false);
    setAwaitingManualAdvanceAtStopPoint(false);
    setCurrentIndex(std::nullopt);
    setCurrentPlaybackTime(0);
    setCurrentPlaybackDuration(0);
    setPlaybackScheduleAnchorDate(std::nullopt);
    setPlaybackScheduleAnchorItemID(std::nullopt);
    setVoiceTrackDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
    setOverlayDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
    tellPlaybackStopped();
    tellMetadataCleared();
    m_schedule->recalculateScheduledTimes();
    if (!deckPlayer(deck)->hasItem()) {
        settleDeckRowsBeforeTearDown();
        tearDownPlayers();
        return;
    }
    // An earlier row still sounding on the other deck (the last row was skipped during its
    // cross-fade) fades out with it and is settled.
    scheduleFadedDeckCleanup(deck, PlayoutItem());
    setFadingOutDeck(deck);
    startDeckFadeOutRamp(deck, fadeSeconds, true, [this] {
        if (!m_isPlaying && !m_currentIndex) {
            settleDeckRowsBeforeTearDown();
            tearDownPlayers();
            m_schedule->updatePlaybackClock();
            updateVoiceTrackDucking();
        }
    });
}

void PlayoutEngine::startNextAfterSkip()
{
    if (!m_awaitingManualAdvanceAtStopPoint) {
        return;
    }
    if (!m_currentIndex || *m_currentIndex >= m_items.size()) {
        setAwaitingManualAdvanceAtStopPoint(false);
        setIsPlaying(false);
        return;
    }
    std::optional<int> index = m_currentIndex;
    if (std::as_const(m_items)[*index].status != PlayoutStatus::queued) {
        const auto first = std::find_if(m_items.cbegin(), m_items.cend(),
            [](const PlayoutItem& item) { return item.status == PlayoutStatus::queued; });
        index = first == m_items.cend() ? std::nullopt : std::optional<int>(int(first - m_items.cbegin()));
    }
    index = startableIndex(index);
    if (!index) {
        setAwaitingManualAdvanceAtStopPoint(false);
        setIsPlaying(false);
        setCurrentIndex(std::nullopt);
        tellMetadataCleared();
        m_schedule->recalculateScheduledTimes();
        return;
    }
    setCurrentIndex(index);
    setAwaitingManualAdvanceAtStopPoint(false);
    setIsPlaying(true);
    startRowByHand(*index);
}

// --- The deck fade-out ramp ------------------------------------------------------------------------

void PlayoutEngine::startDeckFadeOutRamp(Deck deck, double seconds, bool continueWhenStopped,
    std::function<void()> completion)
{
    struct Ramp {
        std::weak_ptr<MediaPlayer> player;
        std::uint64_t playerItem = 0;
        std::optional<QUuid> itemID;
        int step = 0;
        TimerId timer = kNoTimer;
    };
    const std::shared_ptr<MediaPlayer> player = deckPlayerHandle(deck);
    auto ramp = std::make_shared<Ramp>();
    ramp->player = player;
    ramp->playerItem = player->currentItemId();
    ramp->itemID = deckActiveItemID(deck);
    // The ramp starts from what the deck is heard at and only goes down.
    holdDeckBelowItsLevel(deck);
    const float startGain = deckGain(deck);

    const auto tick = [this, ramp, deck, startGain, continueWhenStopped, completion = std::move(completion)] {
        const std::shared_ptr<MediaPlayer> player = ramp->player.lock();
        const bool deckReused = !player || player != deckPlayerHandle(deck) || player->currentItemId() != ramp->playerItem
            || (ramp->itemID && deckActiveItemID(deck) != ramp->itemID);
        if (deckReused || (!continueWhenStopped && !m_isPlaying)) {
            m_clock.cancel(ramp->timer);
            return;
        }
        ++ramp->step;
        const float left = std::max(1.0f - float(ramp->step) / float(deckFadeOutSteps), 0.0f);
        lowerDeckCeiling(deck, startGain * left);
        setDeckFadeMultiplier(deck, left);
        if (ramp->step < deckFadeOutSteps) {
            return;
        }
        m_clock.cancel(ramp->timer);
        removeEndObserver(deck);
        player->pause();
        setDeckFadeMultiplier(deck, 0.0f);
        player->replaceCurrentItem(QString());
        stopDeckSecurityScope(deck);
        setDeckActiveItemID(deck, std::nullopt);
        updateVoiceTrackDucking();
        if (m_fadingOutDeck == deck) {
            setFadingOutDeck(std::nullopt);
        }
        if (completion) {
            completion();
        }
    };
    ramp->timer = m_clock.every(seconds / deckFadeOutSteps, tick, this);
}

// --- The live segue point ----------------------------------------------------------------------------

std::optional<PlayoutEngine::LiveSeguePointResult> PlayoutEngine::markLiveSeguePoint()
{
    const std::optional<LiveSeguePointResult> result = applyLiveSeguePoint(std::nullopt, false);
    if (!result) {
        return std::nullopt;
    }
    const std::optional<int> index = indexOfItem(result->itemID);
    if (!index || index != m_currentIndex) {
        return std::nullopt;
    }
    m_handOver->performTransition(*index);
    m_persistence->scheduleLogSave(0.05);
    return result;
}

std::optional<PlayoutEngine::LiveSeguePointResult> PlayoutEngine::applyLiveSeguePoint(std::optional<double> position,
    bool reschedule)
{
    const std::optional<int> found = activeDeckItem();
    if (!found) {
        return std::nullopt;
    }
    const int index = *found;
    const PlayoutItem item = std::as_const(m_items)[index];
    const SegueGeometry geometry = segueGeometry();
    const double end = geometry.segueEndTime(index).value_or(geometry.fileDuration(index).value_or(currentItemDuration()));
    const double lead = geometry.leadingTrimSeconds(index);
    if (!(lead + 0.05 < end)) {
        return std::nullopt;
    }
    double time = m_currentPlaybackTime;
    if (position) {
        time = *position;
    } else if (const MediaPlayer* player = activePlayer(); player && player->hasItem()) {
        // The operator marks the moment heard, not the one being rendered ahead of it.
        const double seconds = player->audibleTime();
        if (std::isfinite(seconds) && seconds >= 0) {
            time = seconds;
        }
    }
    if (!std::isfinite(time) || !(time < end - 0.05)) {
        return std::nullopt;
    }
    const double cue = std::min(std::max(time, lead), end - 0.05);
    const double overlap = end - cue > 0.05 ? end - cue : 0.05;

    QSet<QUuid> managed = m_automaticallyManagedSegueItemIDs;
    managed.remove(item.id);
    setAutomaticallyManagedSegueItemIDs(managed);
    SegueSettings segue = item.segueToNext;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = overlap;
    segue.overlayStartSeconds = 0;
    const SegueSettings sanitized = SegueManager::sanitizedSegue(segue);
    editItem(index, [&sanitized](PlayoutItem& row) { row.segueToNext = sanitized; });
    setCurrentPlaybackTime(cue);

    if (!m_playbackScheduleAnchorDate || m_playbackScheduleAnchorItemID != item.id) {
        const QDateTime start = m_clock.now().addMSecs(-std::llround(cue * 1000.0));
        editItem(index, [&start](PlayoutItem& row) { row.scheduledTime = start; });
        setPlaybackScheduleAnchorDate(start);
        setPlaybackScheduleAnchorItemID(item.id);
    }
    m_schedule->recalculateScheduledTimes();
    if (reschedule) {
        m_handOver->rescheduleTransition(index);
    }
    m_persistence->scheduleLogSave(0.05);
    return LiveSeguePointResult{item.id, item.url, item.itemType, cue, overlap};
}

// Rows that still play on a deck when playback ends for good started and are settled, not left
// "playing"; their sound goes with the teardown.
void PlayoutEngine::settleDeckRowsBeforeTearDown()
{
    markDeckItemFinished(Deck::a);
    markDeckItemFinished(Deck::b);
}

// --- Sinks ------------------------------------------------------------------------------------------------

void PlayoutEngine::tellPlaybackStopped()
{
    if (auto sink = m_recordingControlSink.lock()) {
        sink->didStopPlayback(*this);
    }
}

} // namespace kestovane
