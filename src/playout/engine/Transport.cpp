#include "playout/engine/Decks.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"
#include "playout/LocalFileUrl.h"
#include "playout/NowPlayingExport.h"
#include "playout/PlayoutMetadataSink.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

// The operator's transport: play, stop, skip with its short fade, the live segue point, and the
// deck fade-out ramp that the skip and the clean-up of a faded deck share.
//
// What happens when a row has ended: it is recorded and settled (removed from the log or marked
// played), and the log moves on to the next row, halts at a stop point or ends. Rows whose files
// are missing are passed over on the way.

namespace kestovane {

namespace {

using PlayoutStatus = PlayoutItem::PlayoutStatus;

} // namespace

Transport::Transport(PlayoutEngine& engine)
    : m_engine(engine)
{
}

// Read afresh at every use: the operator may change it while the log plays.
bool Transport::autoRemovesPlayed()
{
    return UserDefaults::standard().boolForKey(RuleKey::autoRemovePlayed);
}

// --- Play and stop -----------------------------------------------------------------------------------

void Transport::play()
{
    if (m_engine.items().isEmpty()) {
        return;
    }
    m_engine.setAwaitingManualAdvanceAtStopPoint(false);
    if (!m_engine.playbackScheduleAnchorDate()) {
        m_engine.setPlaybackScheduleAnchorDate(m_engine.m_clock.now());
    }
    const auto first = std::find_if(m_engine.items().cbegin(), m_engine.items().cend(), [this](const PlayoutItem& item) {
        return item.status == PlayoutStatus::queued && !m_engine.isMarkedMissing(item.id);
    });
    if (first == m_engine.items().cend()) {
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }
    m_engine.setIsPlaying(true);
    m_engine.setContinuationItemID(std::nullopt);
    const int index = m_engine.segues().normalizeOverlayPlacement(int(first - m_engine.items().cbegin()));
    if (!m_engine.isValidIndex(index)) {
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }
    startRowByHand(index);
    m_engine.programOutput().audioGraph().hearChangesNow();
}

// A start by the operator: an overlay row goes on with its carrier, any other row on the active
// deck without an incoming segue.
void Transport::startRowByHand(int index)
{
    if (const auto offset = m_engine.segueGeometry().overlayStartOffset(index)) {
        m_engine.decks().playItem(index, m_engine.activeDeck(), *offset);
    } else {
        const QUuid itemID = m_engine.items()[index].id;
        m_engine.setCurrentIndex(index);
        m_engine.decks().startItemOnDeck(index, m_engine.activeDeck(), std::nullopt);
        if (const auto started = m_engine.indexOfItem(itemID); started && m_engine.isPlaying()) {
            m_engine.handOver().rescheduleTransition(*started);
        }
    }
    m_engine.schedule().recalculateScheduledTimes();
}

void Transport::stop()
{
    // The players leave before anything else, at the gains they are heard at: the audio thread
    // starts their de-click ramps with its next block, whatever the rest of the stop costs the
    // main thread. Factors set back to 1 before would make a fading deck jump up first.
    m_engine.decks().takePlayersOffAir();
    m_engine.setIsPlaying(false);
    m_engine.setAwaitingManualAdvanceAtStopPoint(false);
    m_engine.setPlaybackScheduleAnchorDate(std::nullopt);
    m_engine.setPlaybackScheduleAnchorItemID(std::nullopt);
    m_engine.setContinuationItemID(std::nullopt);
    resetTransportTimers();
    m_engine.programOutput().cancelDuckingRamp();
    resetDeckFactors();
    m_engine.setOverlayPlaybackGain(1.0f);
    for (int index = 0; index < m_engine.items().size(); ++index) {
        if (m_engine.items()[index].status == PlayoutStatus::playing) {
            m_engine.editItem(index, [](PlayoutItem& item) { item.status = PlayoutStatus::queued; });
        }
    }
    m_engine.decks().tearDownPlayers();
    m_engine.setCurrentIndex(std::nullopt);
    m_engine.setCurrentPlaybackTime(0);
    m_engine.setCurrentPlaybackDuration(0);
    tellPlaybackStopped();
    tellMetadataCleared();
    m_engine.programOutput().audioGraph().hearChangesNow();
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.persistence().saveLogNow();
}

// The timers and observers of a hand-over, the fades and a late overlay; the ducking ramp is the
// caller's to keep or end.
void Transport::resetTransportTimers()
{
    m_engine.handOver().cancelOverlapTimer();
    m_engine.programOutput().cancelOverlapCurve();
    m_engine.decks().removeDeckObservers(Deck::a);
    m_engine.decks().removeDeckObservers(Deck::b);
    m_engine.handOver().cancelFades();
    m_engine.overlay().cancelLateOverlayTimer();
}

// Curve and fade factors back to 1 and the decks' segue gains back to 1.
void Transport::resetDeckFactors()
{
    m_engine.setDeckAVolumeMultiplier(1.0f);
    m_engine.setDeckBVolumeMultiplier(1.0f);
    m_engine.setDeckAManualVolumeMultiplier(1.0f);
    m_engine.setDeckBManualVolumeMultiplier(1.0f);
    m_engine.setDeckAPlaybackGain(1.0f);
    m_engine.setDeckBPlaybackGain(1.0f);
}

// --- Skip ------------------------------------------------------------------------------------------------

void Transport::skipToNext()
{
    if (!m_engine.isPlaying()) {
        if (m_engine.awaitingManualAdvanceAtStopPoint()) {
            startNextAfterSkip();
        }
        return;
    }
    if (!m_engine.currentIndex() || !m_engine.isValidIndex(*m_engine.currentIndex())) {
        return;
    }
    const int index = *m_engine.currentIndex();
    // Both decks may still sound (a skip during a cross-fade): from here on neither gets louder
    // than it is now, whatever the factors are set back to.
    m_engine.programOutput().holdDeckBelowItsLevel(Deck::a);
    m_engine.programOutput().holdDeckBelowItsLevel(Deck::b);
    resetTransportTimers();
    resetDeckFactors();

    const Deck deck = m_engine.activeDeck();
    m_engine.decks().removeEndObserver(deck);
    const PlayoutItem skipped = m_engine.items()[index];
    const double fade = skipped.segueToNext.trackAFadeOutSeconds > 0.05 ? skipped.segueToNext.trackAFadeOutSeconds : 1.1;
    m_engine.persistence().recordPlayHistory(skipped);

    std::optional<int> next;
    if (autoRemovesPlayed()) {
        removeSettledRow(index, true);
        next = m_engine.segueGeometry().audioCarrierIndex(index);
    } else {
        m_engine.setItemStatus(index, PlayoutStatus::played);
        next = m_engine.segueGeometry().nextPlayableIndex(index);
    }
    next = startableIndex(next);
    const double fadeSeconds = std::max(fade, 0.18);
    if (!next || !m_engine.isValidIndex(*next)) {
        finishAfterLastSkip(deck, fadeSeconds);
        return;
    }
    m_engine.setFadingOutDeck(deck);
    startDeckFadeOutRamp(deck, fadeSeconds, false, {});

    const Deck incomingDeck = m_engine.otherDeck(deck);
    const double delay = std::min(0.18 * fadeSeconds, 0.12);
    // The rows are named by id: an edit of the log in the delay moves their places.
    SkipHandOver handOver;
    handOver.nextID = m_engine.items()[*next].id;
    handOver.skippedID = skipped.id;
    if (const auto current = m_engine.currentIndex(); current && m_engine.isValidIndex(*current)) {
        handOver.heldID = m_engine.items()[*current].id;
    }
    handOver.skippedSegue = skipped.segueToNext;
    m_engine.m_clock.after(delay, [this, handOver, incomingDeck] { startAfterSkip(handOver, incomingDeck); }, &m_engine);
}

// The next row starts only while the current index is still where the skip left it (the skipped
// row, or the row that moved up into its place) or already on the next row: a row started by hand
// meanwhile stays on air.
void Transport::startAfterSkip(const SkipHandOver& handOver, Deck deck)
{
    const std::optional<int> next = m_engine.indexOfItem(handOver.nextID);
    const std::optional<int> current = m_engine.currentIndex();
    if (!m_engine.isPlaying() || !next || !current || !m_engine.isValidIndex(*current)) {
        return;
    }
    const QUuid currentID = m_engine.items()[*current].id;
    if (currentID != handOver.nextID && (!handOver.heldID || currentID != *handOver.heldID)) {
        return;
    }
    const std::optional<int> skipped = autoRemovesPlayed() ? std::nullopt : m_engine.indexOfItem(handOver.skippedID);
    startNextRow(*next, deck, handOver.skippedSegue, EndedRow{skipped.value_or(0), skipped.has_value()});
    m_engine.programOutput().audioGraph().hearChangesNow();
}

// Starts row `index` on `deck` as the next on air, lays the overlay that leads into it over it,
// re-plans its hand-over and the schedule.
void Transport::startNextRow(int index, Deck deck, const std::optional<SegueSettings>& incomingSegue,
    std::optional<EndedRow> ended)
{
    const QUuid itemID = m_engine.items()[index].id;
    m_engine.setCurrentIndex(index);
    m_engine.decks().startItemOnDeck(index, deck, incomingSegue);
    if (const auto started = m_engine.indexOfItem(itemID)) {
        m_engine.overlay().scheduleOverlays(overlaysLeadingInto(*started, ended), itemID);
        if (const auto carrier = m_engine.indexOfItem(itemID)) {
            m_engine.handOver().rescheduleTransition(*carrier);
        }
    }
    m_engine.schedule().recalculateScheduledTimes();
}

// The overlay rows that lead into the row that just started at `started`: those right before it,
// or, while the row that ended is still in the log, those that followed that row.
QList<QUuid> Transport::overlaysLeadingInto(int started, std::optional<EndedRow> ended) const
{
    const SegueGeometry geometry = m_engine.segueGeometry();
    std::vector<int> rows = geometry.overlaysLaidOver(started);
    if (rows.empty() && ended && ended->stillInLog) {
        for (int at = ended->index + 1; geometry.hasOverlaySegue(at); ++at) {
            rows.push_back(at);
        }
    }
    QList<QUuid> ids;
    for (const int row : rows) {
        ids.append(m_engine.items()[row].id);
    }
    return ids;
}

void Transport::finishAfterLastSkip(Deck deck, double fadeSeconds)
{
    m_engine.setIsPlaying(false);
    m_engine.setAwaitingManualAdvanceAtStopPoint(false);
    m_engine.setCurrentIndex(std::nullopt);
    m_engine.setCurrentPlaybackTime(0);
    m_engine.setCurrentPlaybackDuration(0);
    m_engine.setPlaybackScheduleAnchorDate(std::nullopt);
    m_engine.setPlaybackScheduleAnchorItemID(std::nullopt);
    m_engine.setVoiceTrackDuckingMultiplier(1.0f);
    m_engine.programOutput().updateDuckingTarget(0.05);
    m_engine.setOverlayDuckingMultiplier(1.0f);
    m_engine.programOutput().updateDuckingTarget(0.05);
    tellPlaybackStopped();
    tellMetadataCleared();
    m_engine.schedule().recalculateScheduledTimes();
    if (!m_engine.deckPlayer(deck)->hasItem()) {
        settleDeckRowsBeforeTearDown();
        m_engine.decks().tearDownPlayers();
        return;
    }
    // An earlier row still sounding on the other deck (the last row was skipped during its
    // cross-fade) fades out with it and is settled.
    scheduleFadedDeckCleanup(deck, PlayoutItem());
    m_engine.setFadingOutDeck(deck);
    startDeckFadeOutRamp(deck, fadeSeconds, true, [this] {
        if (!m_engine.isPlaying() && !m_engine.currentIndex()) {
            settleDeckRowsBeforeTearDown();
            m_engine.decks().tearDownPlayers();
            m_engine.schedule().updatePlaybackClock();
            m_engine.programOutput().updateVoiceTrackDucking();
        }
    });
}

void Transport::startNextAfterSkip()
{
    if (!m_engine.awaitingManualAdvanceAtStopPoint()) {
        return;
    }
    if (!m_engine.currentIndex() || *m_engine.currentIndex() >= m_engine.items().size()) {
        m_engine.setAwaitingManualAdvanceAtStopPoint(false);
        m_engine.setIsPlaying(false);
        return;
    }
    std::optional<int> index = m_engine.currentIndex();
    if (m_engine.items()[*index].status != PlayoutStatus::queued) {
        const auto first = std::find_if(m_engine.items().cbegin(), m_engine.items().cend(),
            [](const PlayoutItem& item) { return item.status == PlayoutStatus::queued; });
        index = first == m_engine.items().cend() ? std::nullopt : std::optional<int>(int(first - m_engine.items().cbegin()));
    }
    index = startableIndex(index);
    if (!index) {
        m_engine.setAwaitingManualAdvanceAtStopPoint(false);
        m_engine.setIsPlaying(false);
        m_engine.setCurrentIndex(std::nullopt);
        tellMetadataCleared();
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }
    m_engine.setCurrentIndex(index);
    m_engine.setAwaitingManualAdvanceAtStopPoint(false);
    m_engine.setIsPlaying(true);
    startRowByHand(*index);
}

// --- The deck fade-out ramp ------------------------------------------------------------------------

void Transport::startDeckFadeOutRamp(Deck deck, double seconds, bool continueWhenStopped,
    std::function<void()> completion)
{
    struct Ramp {
        std::weak_ptr<MediaPlayer> player;
        std::uint64_t playerItem = 0;
        std::optional<QUuid> itemID;
        int step = 0;
        TimerId timer = kNoTimer;
    };
    const std::shared_ptr<MediaPlayer> player = m_engine.deckPlayerHandle(deck);
    auto ramp = std::make_shared<Ramp>();
    ramp->player = player;
    ramp->playerItem = player->currentItemId();
    ramp->itemID = m_engine.deckActiveItemID(deck);
    // The ramp starts from what the deck is heard at and only goes down.
    m_engine.programOutput().holdDeckBelowItsLevel(deck);
    const float startGain = m_engine.programOutput().deckGain(deck);

    const auto tick = [this, ramp, deck, startGain, continueWhenStopped, completion = std::move(completion)] {
        const std::shared_ptr<MediaPlayer> player = ramp->player.lock();
        const bool deckReused = !player || player != m_engine.deckPlayerHandle(deck) || player->currentItemId() != ramp->playerItem
            || (ramp->itemID && m_engine.deckActiveItemID(deck) != ramp->itemID);
        if (deckReused || (!continueWhenStopped && !m_engine.isPlaying())) {
            m_engine.m_clock.cancel(ramp->timer);
            return;
        }
        ++ramp->step;
        const float left = std::max(1.0f - float(ramp->step) / float(PlayoutEngine::deckFadeOutSteps), 0.0f);
        m_engine.programOutput().lowerDeckCeiling(deck, startGain * left);
        m_engine.programOutput().setDeckFadeMultiplier(deck, left);
        if (ramp->step < PlayoutEngine::deckFadeOutSteps) {
            return;
        }
        m_engine.m_clock.cancel(ramp->timer);
        m_engine.decks().removeEndObserver(deck);
        player->pause();
        m_engine.programOutput().setDeckFadeMultiplier(deck, 0.0f);
        player->replaceCurrentItem(QString());
        m_engine.decks().stopDeckSecurityScope(deck);
        m_engine.setDeckActiveItemID(deck, std::nullopt);
        m_engine.programOutput().updateVoiceTrackDucking();
        if (m_engine.fadingOutDeck() == deck) {
            m_engine.setFadingOutDeck(std::nullopt);
        }
        if (completion) {
            completion();
        }
    };
    ramp->timer = m_engine.m_clock.every(seconds / PlayoutEngine::deckFadeOutSteps, tick, &m_engine);
}

// --- The live segue point ----------------------------------------------------------------------------

std::optional<Transport::LiveSeguePointResult> Transport::markLiveSeguePoint()
{
    const std::optional<LiveSeguePointResult> result = applyLiveSeguePoint(std::nullopt, false);
    if (!result) {
        return std::nullopt;
    }
    const std::optional<int> index = m_engine.indexOfItem(result->itemID);
    if (!index || index != m_engine.currentIndex()) {
        return std::nullopt;
    }
    m_engine.handOver().performTransition(*index);
    m_engine.persistence().scheduleLogSave(0.05);
    return result;
}

std::optional<Transport::LiveSeguePointResult> Transport::applyLiveSeguePoint(std::optional<double> position,
    bool reschedule)
{
    const std::optional<int> found = m_engine.decks().activeDeckItem();
    if (!found) {
        return std::nullopt;
    }
    const int index = *found;
    const PlayoutItem item = m_engine.items()[index];
    const SegueGeometry geometry = m_engine.segueGeometry();
    const double end = geometry.segueEndTime(index).value_or(geometry.fileDuration(index).value_or(m_engine.currentItemDuration()));
    const double lead = geometry.leadingTrimSeconds(index);
    if (!(lead + 0.05 < end)) {
        return std::nullopt;
    }
    double time = m_engine.currentPlaybackTime();
    if (position) {
        time = *position;
    } else if (const MediaPlayer* player = m_engine.activePlayer(); player && player->hasItem()) {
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

    QSet<QUuid> managed = m_engine.automaticallyManagedSegueItemIDs();
    managed.remove(item.id);
    m_engine.setAutomaticallyManagedSegueItemIDs(managed);
    SegueSettings segue = item.segueToNext;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = overlap;
    segue.overlayStartSeconds = 0;
    const SegueSettings sanitized = SegueManager::sanitizedSegue(segue);
    m_engine.editItem(index, [&sanitized](PlayoutItem& row) { row.segueToNext = sanitized; });
    m_engine.setCurrentPlaybackTime(cue);

    if (!m_engine.playbackScheduleAnchorDate() || m_engine.playbackScheduleAnchorItemID() != item.id) {
        const QDateTime start = m_engine.m_clock.now().addMSecs(-std::llround(cue * 1000.0));
        m_engine.editItem(index, [&start](PlayoutItem& row) { row.scheduledTime = start; });
        m_engine.setPlaybackScheduleAnchorDate(start);
        m_engine.setPlaybackScheduleAnchorItemID(item.id);
    }
    m_engine.schedule().recalculateScheduledTimes();
    if (reschedule) {
        m_engine.handOver().rescheduleTransition(index);
    }
    m_engine.persistence().scheduleLogSave(0.05);
    return LiveSeguePointResult{item.id, item.url, item.itemType, cue, overlap};
}

// Rows that still play on a deck when playback ends for good started and are settled, not left
// "playing"; their sound goes with the teardown.
void Transport::settleDeckRowsBeforeTearDown()
{
    markDeckItemFinished(Deck::a);
    markDeckItemFinished(Deck::b);
}

// --- Sinks ------------------------------------------------------------------------------------------------

void Transport::tellPlaybackStopped()
{
    if (auto sink = m_engine.m_recordingControlSink.lock()) {
        sink->didStopPlayback(m_engine);
    }
}


// --- Settling ------------------------------------------------------------------------------------------

// Records the play, then removes the row (the rule, or an imaging row that is no longer on air when
// `removeImagingWhenNotCurrent`) or marks it played.
void Transport::settleItem(int index, bool removeImagingWhenNotCurrent)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const PlayoutItem item = m_engine.items()[index];
    if (m_engine.m_undecodableItemIDs.contains(item.id)) {
        // It never sounded, so nothing went to air: it is not recorded and stays in the log,
        // queued and marked, for the operator to see.
        if (item.status != PlayoutStatus::queued) {
            m_engine.setItemStatus(index, PlayoutStatus::queued);
        }
        return;
    }
    m_engine.persistence().recordPlayHistory(item);
    const bool imagingOffAir = removeImagingWhenNotCurrent && item.isImaging() && m_engine.currentIndex() != index;
    if (autoRemovesPlayed() || imagingOffAir) {
        removeSettledRow(index, false);
    } else {
        m_engine.setItemStatus(index, PlayoutStatus::played);
    }
}

void Transport::removeSettledRow(int index, bool keepCurrentIndex)
{
    std::optional<int> current = m_engine.currentIndex();
    if (keepCurrentIndex) {
        // The skip: the current index stays on the place the skipped row held until the next row
        // starts there.
    } else if (current && index < *current) {
        current = *current - 1;
    } else if (current && index == *current) {
        current = std::nullopt;
    }
    m_engine.m_items.removeAt(index);
    m_engine.announceRowEdit(current, [this, index] { emit m_engine.rowsRemoved(index, index); });
    m_engine.persistence().saveLogNow();
}

void Transport::markDeckItemFinished(Deck deck)
{
    const std::optional<QUuid> id = m_engine.deckActiveItemID(deck);
    const std::optional<int> index = id ? m_engine.indexOfItem(*id) : std::nullopt;
    if (index && m_engine.items()[*index].status == PlayoutStatus::playing) {
        settleItem(*index, true);
    }
}

// --- The end of a row --------------------------------------------------------------------------------

void Transport::handleDeckItemEnded(const QUuid& itemID)
{
    std::optional<Deck> deck;
    if (m_engine.deckAActiveItemID() == itemID) {
        m_engine.setDeckAActiveItemID(std::nullopt);
        deck = Deck::a;
    }
    if (m_engine.deckBActiveItemID() == itemID) {
        m_engine.setDeckBActiveItemID(std::nullopt);
        deck = Deck::b;
    }
    if (m_engine.overlay().isOnAir(itemID)) {
        m_engine.overlay().handleOverlayItemEnded(itemID);
        return;
    }
    m_engine.programOutput().updateVoiceTrackDucking();
    m_engine.overlay().updateOverlayItemDucking();
    if (const std::optional<int> index = m_engine.indexOfItem(itemID)) {
        advanceAfterItemEnd(*index, deck);
    } else {
        continueAfterRemovedOnAirRow(deck);
    }
}

void Transport::advanceAfterItemEnd(int index, std::optional<Deck> deck)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const bool wasCurrent = m_engine.currentIndex() == index;
    const PlayoutItem ended = m_engine.items()[index];
    if (!m_engine.isPlaying()) {
        // Playback halted or ran out while this row still sounded (under a clean-up fade): it is
        // settled all the same, once, and nothing starts. After a stop no row is still playing.
        if (ended.status == PlayoutStatus::playing) {
            settleItem(index, true);
            m_engine.schedule().recalculateScheduledTimes();
        }
        return;
    }
    if (!wasCurrent && ended.status != PlayoutStatus::playing) {
        return; // settled already: a second end signal of the same row
    }
    const Deck nextDeck = m_engine.decks().deckForNextItem(deck);
    if (wasCurrent && deck) {
        scheduleFadedDeckCleanup(*deck, ended);
    }
    settleItem(index, true);
    if (!wasCurrent) {
        if (m_engine.currentIndex()) {
            m_engine.handOver().rescheduleTransition(*m_engine.currentIndex());
        }
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }

    const bool removed = !m_engine.indexOfItem(ended.id);
    if (ended.stopAfter) {
        const std::optional<int> next = removed ? (m_engine.isValidIndex(index) ? std::optional<int>(index) : std::nullopt)
                                                : m_engine.segueGeometry().nextPlayableIndex(index);
        const bool waits = next && m_engine.isValidIndex(*next);
        m_engine.setCurrentIndex(waits ? next : std::nullopt);
        m_engine.setAwaitingManualAdvanceAtStopPoint(waits);
        if (!waits) {
            tellMetadataCleared();
        }
        m_engine.setIsPlaying(false);
        m_engine.setCurrentPlaybackTime(0);
        m_engine.setCurrentPlaybackDuration(0);
        m_engine.setVoiceTrackDuckingMultiplier(1.0f);
        m_engine.programOutput().updateDuckingTarget(0.05);
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }
    if (!removed && m_engine.currentIndex() && *m_engine.currentIndex() != index) {
        m_engine.handOver().rescheduleTransition(*m_engine.currentIndex());
        m_engine.schedule().recalculateScheduledTimes();
        return;
    }

    const SegueGeometry geometry = m_engine.segueGeometry();
    const std::optional<int> next = startableIndex(removed ? geometry.audioCarrierIndex(index)
                                                           : geometry.nextPlayableIndex(index));
    if (!next) {
        endAtEndOfLog();
        return;
    }
    startNextRow(*next, nextDeck, ended.segueToNext, EndedRow{index, !removed});
}

// The operator removed the row on air; it has now ended, and the log goes on with the row that
// followed it.
void Transport::continueAfterRemovedOnAirRow(std::optional<Deck> deck)
{
    if (!m_engine.isPlaying() || m_engine.currentIndex() || !m_engine.continuationItemID() || !deck || *deck != m_engine.activeDeck()) {
        return;
    }
    const std::optional<int> following = m_engine.indexOfItem(*m_engine.continuationItemID());
    m_engine.setContinuationItemID(std::nullopt);
    std::optional<int> next = following;
    while (next && m_engine.items()[*next].status != PlayoutStatus::queued) {
        next = m_engine.segueGeometry().nextPlayableIndex(*next);
    }
    next = startableIndex(next);
    if (!next) {
        endAtEndOfLog();
        return;
    }
    startNextRow(*next, m_engine.decks().deckForNextItem(deck), std::nullopt, std::nullopt);
}

void Transport::endAtEndOfLog()
{
    m_engine.setIsPlaying(false);
    m_engine.setCurrentIndex(std::nullopt);
    tellMetadataCleared();
    m_engine.schedule().recalculateScheduledTimes();
}

void Transport::scheduleFadedDeckCleanup(Deck deck, const PlayoutItem& endedItem)
{
    const Deck other = m_engine.otherDeck(deck);
    const std::optional<QUuid> otherID = m_engine.deckActiveItemID(other);
    if (!otherID || *otherID == endedItem.id) {
        return;
    }
    const std::optional<int> index = m_engine.indexOfItem(*otherID);
    if (!index || m_engine.items()[*index].status != PlayoutStatus::playing || !m_engine.deckPlayer(other)->hasItem()) {
        return;
    }
    const double fadeSeconds = m_engine.decks().cleanupFadeDuration(*index);
    m_engine.setFadingOutDeck(other);
    const QUuid fadedID = *otherID;
    startDeckFadeOutRamp(other, fadeSeconds, true, [this, fadedID] { finishFadedOutItem(fadedID); });
}

void Transport::finishFadedOutItem(const QUuid& itemID)
{
    const std::optional<int> index = m_engine.indexOfItem(itemID);
    if (!index || m_engine.items()[*index].status != PlayoutStatus::playing) {
        return;
    }
    settleItem(*index, true);
    if (m_engine.isPlaying() && m_engine.currentIndex()) {
        m_engine.handOver().rescheduleTransition(*m_engine.currentIndex());
    }
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.programOutput().updateVoiceTrackDucking();
    m_engine.overlay().updateOverlayItemDucking();
}

// --- Missing files -------------------------------------------------------------------------------------

void Transport::reportMissingMedia(const PlayoutItem& item)
{
    NotificationCenter::defaultCenter().post(NotificationName::missingMediaItemDetected, &m_engine,
        missingMediaItemUserInfo(item.title, item.url));
}

std::optional<int> Transport::startableIndex(std::optional<int> index)
{
    while (index && m_engine.isValidIndex(*index)) {
        const SegueGeometry geometry = m_engine.segueGeometry();
        const int deckRow = geometry.overlayStartOffset(*index) ? geometry.carrierAfter(*index).value_or(-1) : *index;
        if (!m_engine.isValidIndex(deckRow)) {
            return std::nullopt;
        }
        const PlayoutItem& item = m_engine.items()[deckRow];
        if (isMarkedUndecodable(item.id)) {
            index = geometry.nextPlayableIndex(deckRow); // reported when it failed
            continue;
        }
        if (regularFileExists(item.url)) {
            m_engine.m_missingItemIDs.remove(item.id);
            return index;
        }
        if (!m_engine.m_missingItemIDs.contains(item.id)) {
            m_engine.m_missingItemIDs.insert(item.id);
            reportMissingMedia(item);
        }
        index = geometry.nextPlayableIndex(deckRow);
    }
    return std::nullopt;
}

void Transport::refreshMissingMarks()
{
    if (m_engine.m_missingItemIDs.isEmpty() && m_engine.m_undecodableItemIDs.isEmpty()) {
        return;
    }
    for (const PlayoutItem& item : m_engine.items()) {
        if (m_engine.m_missingItemIDs.contains(item.id) && regularFileExists(item.url)) {
            m_engine.m_missingItemIDs.remove(item.id);
        }
        const auto failed = m_engine.m_undecodableItemIDs.constFind(item.id);
        if (failed != m_engine.m_undecodableItemIDs.cend() && fileVersion(item.url) != *failed) {
            m_engine.m_undecodableItemIDs.remove(item.id); // the file was replaced: it may play now
        }
    }
}

void Transport::markUndecodable(const PlayoutItem& item)
{
    m_engine.m_undecodableItemIDs.insert(item.id, fileVersion(item.url));
}

bool Transport::isMarkedUndecodable(const QUuid& itemID) const
{
    return m_engine.m_undecodableItemIDs.contains(itemID);
}

// What tells one version of a file from the next: its size and modification time.
QString Transport::fileVersion(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) {
        return QString();
    }
    return QStringLiteral("%1 %2").arg(QString::number(info.size()),
        QString::number(info.lastModified().toMSecsSinceEpoch()));
}

// --- Now playing ---------------------------------------------------------------------------------------

void Transport::writeNowPlayingFile()
{
    if (!UserDefaults::standard().boolForKey(NowPlayingExport::enabledKey)) {
        return;
    }
    const std::optional<PlayoutItem> item = m_engine.currentItem();
    if (item && item->status == PlayoutStatus::playing && item->isSong()) {
        NowPlayingExport::exportNowPlaying(*item);
    } else {
        NowPlayingExport::writeNowPlayingText(QString());
    }
}

void Transport::tellMetadataCleared()
{
    if (auto sink = m_engine.m_metadataSink.lock()) {
        sink->clearNowPlayingMetadata();
    }
}

// A stored row may name anything as its file; one that names no local file by an absolute path
// (a relative "file:a.mp3", a network share "file://host/x", a web address) is kept, with its
// URL as stored, and marked missing, so it is never played, scanned or read.
void Transport::markRowsWithoutLocalFile()
{
    for (const PlayoutItem& item : m_engine.items()) {
        if (!isLocalFileUrl(item.url) && !m_engine.m_missingItemIDs.contains(item.id)) {
            m_engine.m_missingItemIDs.insert(item.id);
            reportMissingMedia(item);
        }
    }
}

} // namespace kestovane
