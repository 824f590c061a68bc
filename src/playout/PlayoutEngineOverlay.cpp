#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

// The overlay player: an overlay row is laid over its carrier, the deck row after it, and starts a
// given time into the carrier's file. It is armed by a boundary observer on the carrier's deck and
// a polling timer that catches a carrier already past (or jumping over) the due time, plays on the
// third player with the decks ducked under it, and is settled like any row that left the air when
// it ends or another overlay takes its place.

namespace kestovane {

namespace {

constexpr double kPollInterval = 0.02;
// A carrier this close before the due time counts as there.
constexpr double kDueTolerance = 0.005;
constexpr double kUnduckedRampSeconds = 0.05;
constexpr double kShortestDuckingRamp = 0.01;

// `value` raised to `floor` when smaller; a value that is not a number counts as the floor too.
double atLeast(double value, double floor)
{
    return value >= floor ? value : floor;
}

// The overlay's gain: not finite gives 1, then within 0...10.
float overlayGain(double trackAGain)
{
    if (!std::isfinite(trackAGain)) {
        return 1.0f;
    }
    return float(std::clamp(trackAGain, 0.0, 10.0));
}

bool isRolling(const MediaPlayer& player)
{
    return player.timeControlStatus() == MediaPlayer::TimeControlStatus::playing || player.rate() > 0;
}

} // namespace

// --- Scheduling ------------------------------------------------------------------------------------

void PlayoutEngine::scheduleTrailingOverlay(int carrierIndex)
{
    if (!isValidIndex(carrierIndex) || std::as_const(m_items)[carrierIndex].stopAfter) {
        return;
    }
    const SegueGeometry geometry = segueGeometry();
    if (!geometry.overlayPair(carrierIndex) && geometry.hasOverlaySegue(carrierIndex + 1)) {
        scheduleOverlay(carrierIndex + 1, std::as_const(m_items)[carrierIndex].id, std::nullopt);
    }
}

void PlayoutEngine::scheduleOverlay(int overlayIndex, const QUuid& carrierID, std::optional<double> startSeconds)
{
    if (!isValidIndex(overlayIndex) || !hasOverlaySegue(overlayIndex)) {
        return;
    }
    const PlayoutItem overlay = std::as_const(m_items)[overlayIndex];
    // A played (or playing) overlay stays off the air: with the played rule off it keeps its row
    // before the carriers that follow.
    if (overlay.status != PlayoutStatus::queued) {
        return;
    }
    if ((isMarkedMissing(overlay.id) && !regularFileExists(overlay.url)) || isMarkedUndecodable(overlay.id)) {
        return; // reported when it was first due
    }
    const double offset = startSeconds.value_or(overlay.segueToNext.overlayStartSeconds);
    cancelLateOverlayTimer();

    const std::optional<int> carrier = indexOfItem(carrierID);
    if (!carrier || m_currentIndex != carrier
        || std::as_const(m_items)[*carrier].status != PlayoutStatus::playing) {
        return; // only over the carrier on air
    }
    const Deck deck = m_activeDeck;
    const double due = atLeast(atLeast(offset, 0) + segueGeometry().startTime(*carrier, overlay.segueToNext), 0);
    const ScheduledOverlay scheduled{due, overlay.id, carrierID, deck};
    if (startOverlayIfDue(scheduled)) {
        return;
    }

    MediaPlayer* player = deckPlayer(deck);
    removeBoundaryObserver(deck, BoundaryObserverKind::overlay, player);
    BoundaryObserverSlot& slot = boundarySlot(deck, BoundaryObserverKind::overlay);
    slot.player = deckPlayerHandle(deck);
    slot.token = player->addBoundaryTimeObserver({due}, [this, scheduled] { startOverlayIfDue(scheduled); }, this);

    // The boundary observer never fires for a carrier already past the due time or seeked over it.
    auto timer = std::make_shared<TimerId>(kNoTimer);
    const std::weak_ptr<MediaPlayer> carrierPlayer = deckPlayerHandle(deck);
    *timer = m_clock.every(
        kPollInterval, [this, scheduled, carrierPlayer, timer] { lateOverlayTick(scheduled, carrierPlayer, *timer); },
        this);
    m_lateOverlayTimer = *timer;
}

void PlayoutEngine::lateOverlayTick(const ScheduledOverlay& scheduled, const std::weak_ptr<MediaPlayer>& carrierPlayer,
    TimerId timer)
{
    if (startOverlayIfDue(scheduled)) {
        m_clock.cancel(timer);
        return;
    }
    const std::optional<PlayoutItem> current = currentItem();
    if (m_isPlaying && current && current->id == scheduled.carrierID) {
        return;
    }
    // The carrier left the air: the overlay is abandoned.
    m_clock.cancel(timer);
    if (m_lateOverlayTimer == timer) {
        m_lateOverlayTimer = kNoTimer;
    }
    BoundaryObserverSlot& slot = boundarySlot(scheduled.deck, BoundaryObserverKind::overlay);
    if (slot.player.lock() == carrierPlayer.lock()) {
        takeOutSlot(slot);
    }
}

void PlayoutEngine::cancelLateOverlayTimer()
{
    cancelTimer(m_lateOverlayTimer);
    removeBoundaryObserver(Deck::a, BoundaryObserverKind::overlay, m_deckA.get());
    removeBoundaryObserver(Deck::b, BoundaryObserverKind::overlay, m_deckB.get());
}

bool PlayoutEngine::startOverlayIfDue(double dueSeconds, const QUuid& overlayID, const QUuid& carrierID, Deck deck)
{
    return startOverlayIfDue(ScheduledOverlay{dueSeconds, overlayID, carrierID, deck});
}

bool PlayoutEngine::startOverlayIfDue(const ScheduledOverlay& scheduled)
{
    if (!m_isPlaying) {
        return false;
    }
    const std::optional<PlayoutItem> current = currentItem();
    if (!current || current->id != scheduled.carrierID || deckActiveItemID(scheduled.deck) != scheduled.carrierID) {
        return false;
    }
    const std::optional<int> overlay = indexOfItem(scheduled.overlayID);
    if (!overlay) {
        return false;
    }
    MediaPlayer* player = deckPlayer(scheduled.deck);
    const double position = player->currentTime();
    if (!std::isfinite(position) || !(scheduled.dueSeconds <= position + kDueTolerance)
        || player->status() != MediaPlayer::Status::readyToPlay || !isRolling(*player)) {
        return false;
    }
    cancelTimer(m_lateOverlayTimer);
    removeBoundaryObserver(scheduled.deck, BoundaryObserverKind::overlay, player);
    startOverlayPlayer(*overlay);
    recalculateScheduledTimes();
    updateVoiceTrackDucking();
    return true;
}

// --- Playing -----------------------------------------------------------------------------------------

void PlayoutEngine::startOverlayPlayer(int index)
{
    if (!isValidIndex(index) || !hasOverlaySegue(index)) {
        return;
    }
    const QUuid itemID = std::as_const(m_items)[index].id;
    stopOverlay(true);
    // Settling the overlay that played may have removed a row above this one.
    const std::optional<int> found = indexOfItem(itemID);
    if (!found) {
        return;
    }
    const int k = *found;
    const PlayoutItem item = std::as_const(m_items)[k];
    if (!regularFileExists(item.url)) {
        m_missingItemIDs.insert(item.id);
        reportMissingMedia(item);
        return; // the carrier plays on without it
    }
    m_missingItemIDs.remove(item.id);

    startOverlaySecurityScope(item.url);
    const float gain = overlayGain(item.segueToNext.trackAGain);
    setOverlayPlaybackGain(gain);
    m_overlayPlayer->replaceCurrentItem(item.url);
    m_overlayPlayer->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    installOverlayProgramAudioTap(gain);
    applyOverlayOutputSettings(m_overlayPlayer.get());

    const double startSeconds = segueGeometry().startTime(k, item.segueToNext);
    setOverlayActiveItemID(item.id);
    installOverlayEndObserver(k, m_overlayPlayer.get(), item.id);
    playFrom(m_overlayPlayer, startSeconds, [this](MediaPlayer& player) {
        if (&player == m_overlayPlayer.get()) {
            playOverlay();
        }
    });
    installOverlayItemObserver(item.id);
    setItemStatus(k, PlayoutStatus::playing);
    if (auto sink = m_recordingControlSink.lock()) {
        sink->didStartItem(*this, item, QStringLiteral("Overlay"), startSeconds);
    }
}

// The ducking starts to move in the same moment as the overlay's sound.
void PlayoutEngine::playOverlay()
{
    updateOverlayItemDucking();
    m_overlayPlayer->play();
}

void PlayoutEngine::installOverlayItemObserver(const QUuid& itemID)
{
    // A file that is there but cannot be played is reported and ends the overlay as at its end.
    m_overlayObserver.watch(
        *m_overlayPlayer, this,
        [this, itemID] {
            if (m_overlayActiveItemID == itemID) {
                stopOverlaySecurityScope();
            }
            handleOverlayItemEnded(itemID);
        },
        [this, itemID] {
            if (m_overlayActiveItemID != itemID) {
                return;
            }
            if (const auto index = indexOfItem(itemID)) {
                markUndecodable(std::as_const(m_items)[*index]);
                reportMissingMedia(std::as_const(m_items)[*index]);
            }
            endOverlayItemNow(m_overlayPlayer.get(), itemID);
        });
}

// --- Ending ------------------------------------------------------------------------------------------

void PlayoutEngine::installOverlayEndObserver(int index, MediaPlayer* player, const QUuid& itemID)
{
    removeOverlayEndObserver(player);
    if (!isValidIndex(index) || !player) {
        return;
    }
    const std::optional<double> end = segueGeometry().naturalEndTime(index);
    switch (endPointOf(end, *player)) {
    case EndPoint::unobserved:
        return;
    case EndPoint::reached:
        endOverlayItemNow(player, itemID);
        return;
    case EndPoint::ahead:
        break;
    }
    const std::weak_ptr<MediaPlayer> weakPlayer =
        player == m_overlayPlayer.get() ? m_overlayPlayer : std::shared_ptr<MediaPlayer>();
    m_overlayEndBoundarySlot.player = weakPlayer;
    m_overlayEndBoundarySlot.token = player->addBoundaryTimeObserver(
        {*end}, [this, weakPlayer, itemID] { overlayEndBoundaryHandler(weakPlayer, itemID); }, this);
}

void PlayoutEngine::overlayEndBoundaryHandler(const std::weak_ptr<MediaPlayer>& weakPlayer, const QUuid& itemID)
{
    const std::shared_ptr<MediaPlayer> player = weakPlayer.lock();
    if (!player || !m_isPlaying || m_overlayActiveItemID != itemID) {
        return;
    }
    endOverlayItemNow(player.get(), itemID);
}

void PlayoutEngine::endOverlayItemNow(MediaPlayer* player, const QUuid& itemID)
{
    removeOverlayEndObserver(player);
    if (player) {
        player->pause();
    }
    stopOverlaySecurityScope();
    handleOverlayItemEnded(itemID);
}

void PlayoutEngine::handleOverlayItemEnded(const QUuid& itemID)
{
    updateVoiceTrackDucking();
    updateOverlayDucking(itemID);
    if (m_overlayActiveItemID == itemID) {
        setOverlayActiveItemID(std::nullopt);
    }
    markOverlayItemFinished(itemID);
    // A late end signal of an older overlay leaves the one that plays now alone.
    if (!m_overlayActiveItemID) {
        stopOverlay(false);
    }
    if (m_currentIndex) {
        rescheduleTransition(*m_currentIndex);
    }
    recalculateScheduledTimes();
}

void PlayoutEngine::stopOverlay(bool markFinished)
{
    removeOverlayEndObserver(m_overlayPlayer.get());
    m_overlayObserver.disconnect();
    if (markFinished && m_overlayActiveItemID) {
        markOverlayItemFinished(*m_overlayActiveItemID);
    }
    retirePlayer(m_overlayPlayer, kShortestDeclick);
    stopOverlaySecurityScope();
    setOverlayActiveItemID(std::nullopt);
    m_programOutput.overlayTapBox.reset();
    m_overlayPlayer = makeProgramPlayer();
    applyOverlayOutputSettings(m_overlayPlayer.get());
    if (markFinished) {
        updateOverlayItemDucking();
    }
}

// Every finished overlay leaves the air for good, songs included: otherwise, with the played rule
// on, a song overlay still queued or playing would be laid again over each carrier that follows.
void PlayoutEngine::markOverlayItemFinished(const QUuid& itemID)
{
    const std::optional<int> index = indexOfItem(itemID);
    if (index && std::as_const(m_items)[*index].status == PlayoutStatus::playing) {
        settleItem(*index, true);
    }
}

// --- Ducking -----------------------------------------------------------------------------------------

void PlayoutEngine::updateOverlayItemDucking()
{
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [this](const PlayoutItem& item) {
        return m_overlayActiveItemID && item.id == *m_overlayActiveItemID
            && item.segueToNext.mode == SegueSettings::Mode::overlay;
    });
    if (found == m_items.cend() || !found->segueToNext.overlayDuckingEnabled) {
        setOverlayDuckingMultiplier(1.0f);
        updateDuckingTarget(kUnduckedRampSeconds);
        return;
    }
    const SegueSettings& segue = found->segueToNext;
    const double fade = atLeast(segue.overlayDuckingFadeSeconds, kShortestDuckingRamp);
    setOverlayDuckingMultiplier(DuckingRamp::gainForDepth(float(segue.overlayDuckingReduction * 100.0)));
    updateDuckingTarget(fade);
}

// The release takes as long as the attack, whether or not the row's ducking was on.
void PlayoutEngine::updateOverlayDucking(const QUuid& endedItemID)
{
    const std::optional<int> index = indexOfItem(endedItemID);
    const double fade = index ? std::as_const(m_items)[*index].segueToNext.overlayDuckingFadeSeconds : kUnduckedRampSeconds;
    setOverlayDuckingMultiplier(1.0f);
    updateDuckingTarget(atLeast(fade, kShortestDuckingRamp));
}

} // namespace kestovane
