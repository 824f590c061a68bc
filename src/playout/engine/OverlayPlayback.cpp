#include "playout/engine/Decks.h"
#include "playout/engine/OverlayPlayback.h"

#include "platform/audio/MediaPlayer.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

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

using BoundaryObserverKind = Decks::BoundaryObserverKind;
using PlayoutStatus = PlayoutItem::PlayoutStatus;


constexpr double kPollInterval = 0.02;
// A carrier this close before the due time counts as there.
constexpr double kDueTolerance = 0.005;
constexpr double kUnduckedRampSeconds = 0.05;
constexpr double kShortestDuckingRamp = 0.01;

// `value` raised to `floor` when smaller; a value that is not a number counts as the floor too.
double overlaySecondsAtLeast(double value, double floor)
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

OverlayPlayback::OverlayPlayback(PlayoutEngine& engine)
    : m_engine(engine)
{
}

OverlayPlayback::~OverlayPlayback()
{
    m_engine.cancelTimer(m_lateOverlayTimer);
}

// --- Scheduling ------------------------------------------------------------------------------------

void OverlayPlayback::scheduleTrailingOverlay(int carrierIndex)
{
    if (!m_engine.isValidIndex(carrierIndex) || m_engine.items()[carrierIndex].stopAfter) {
        return;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    if (!geometry.overlayPair(carrierIndex) && geometry.hasOverlaySegue(carrierIndex + 1)) {
        scheduleOverlay(carrierIndex + 1, m_engine.items()[carrierIndex].id, std::nullopt);
    }
}

void OverlayPlayback::scheduleOverlay(int overlayIndex, const QUuid& carrierID, std::optional<double> startSeconds)
{
    if (!m_engine.isValidIndex(overlayIndex) || !m_engine.hasOverlaySegue(overlayIndex)) {
        return;
    }
    const PlayoutItem overlay = m_engine.items()[overlayIndex];
    // A played (or playing) overlay stays off the air: with the played rule off it keeps its row
    // before the carriers that follow.
    if (overlay.status != PlayoutStatus::queued) {
        return;
    }
    if ((m_engine.isMarkedMissing(overlay.id) && !regularFileExists(overlay.url)) || m_engine.transport().isMarkedUndecodable(overlay.id)) {
        return; // reported when it was first due
    }
    const double offset = startSeconds.value_or(overlay.segueToNext.overlayStartSeconds);
    cancelLateOverlayTimer();

    const std::optional<int> carrier = m_engine.indexOfItem(carrierID);
    if (!carrier || m_engine.currentIndex() != carrier
        || m_engine.items()[*carrier].status != PlayoutStatus::playing) {
        return; // only over the carrier on air
    }
    const Deck deck = m_engine.activeDeck();
    const double due = overlaySecondsAtLeast(overlaySecondsAtLeast(offset, 0) + m_engine.segueGeometry().startTime(*carrier, overlay.segueToNext), 0);
    const ScheduledOverlay scheduled{due, overlay.id, carrierID, deck};
    if (startOverlayIfDue(scheduled)) {
        return;
    }

    MediaPlayer* player = m_engine.deckPlayer(deck);
    m_engine.decks().removeBoundaryObserver(deck, BoundaryObserverKind::overlay, player);
    BoundaryObserverSlot& slot = m_engine.decks().boundarySlot(deck, BoundaryObserverKind::overlay);
    slot.player = m_engine.deckPlayerHandle(deck);
    slot.token = player->addBoundaryTimeObserver({due}, [this, scheduled] { startOverlayIfDue(scheduled); }, &m_engine);

    // The boundary observer never fires for a carrier already past the due time or seeked over it.
    auto timer = std::make_shared<TimerId>(kNoTimer);
    const std::weak_ptr<MediaPlayer> carrierPlayer = m_engine.deckPlayerHandle(deck);
    *timer = m_engine.m_clock.every(
        kPollInterval, [this, scheduled, carrierPlayer, timer] { lateOverlayTick(scheduled, carrierPlayer, *timer); },
        &m_engine);
    m_lateOverlayTimer = *timer;
}

void OverlayPlayback::lateOverlayTick(const ScheduledOverlay& scheduled, const std::weak_ptr<MediaPlayer>& carrierPlayer,
    TimerId timer)
{
    if (startOverlayIfDue(scheduled)) {
        m_engine.m_clock.cancel(timer);
        return;
    }
    const std::optional<PlayoutItem> current = m_engine.currentItem();
    if (m_engine.isPlaying() && current && current->id == scheduled.carrierID) {
        return;
    }
    // The carrier left the air: the overlay is abandoned.
    m_engine.m_clock.cancel(timer);
    if (m_lateOverlayTimer == timer) {
        m_lateOverlayTimer = kNoTimer;
    }
    BoundaryObserverSlot& slot = m_engine.decks().boundarySlot(scheduled.deck, BoundaryObserverKind::overlay);
    if (slot.player.lock() == carrierPlayer.lock()) {
        m_engine.decks().takeOutSlot(slot);
    }
}

void OverlayPlayback::cancelLateOverlayTimer()
{
    m_engine.cancelTimer(m_lateOverlayTimer);
    m_engine.decks().removeBoundaryObserver(Deck::a, BoundaryObserverKind::overlay, m_engine.deckA());
    m_engine.decks().removeBoundaryObserver(Deck::b, BoundaryObserverKind::overlay, m_engine.deckB());
}

bool OverlayPlayback::startOverlayIfDue(double dueSeconds, const QUuid& overlayID, const QUuid& carrierID, Deck deck)
{
    return startOverlayIfDue(ScheduledOverlay{dueSeconds, overlayID, carrierID, deck});
}

bool OverlayPlayback::startOverlayIfDue(const ScheduledOverlay& scheduled)
{
    if (!m_engine.isPlaying()) {
        return false;
    }
    const std::optional<PlayoutItem> current = m_engine.currentItem();
    if (!current || current->id != scheduled.carrierID || m_engine.deckActiveItemID(scheduled.deck) != scheduled.carrierID) {
        return false;
    }
    const std::optional<int> overlay = m_engine.indexOfItem(scheduled.overlayID);
    if (!overlay) {
        return false;
    }
    MediaPlayer* player = m_engine.deckPlayer(scheduled.deck);
    const double position = player->currentTime();
    if (!std::isfinite(position) || !(scheduled.dueSeconds <= position + kDueTolerance)
        || player->status() != MediaPlayer::Status::readyToPlay || !isRolling(*player)) {
        return false;
    }
    m_engine.cancelTimer(m_lateOverlayTimer);
    m_engine.decks().removeBoundaryObserver(scheduled.deck, BoundaryObserverKind::overlay, player);
    startOverlayPlayer(*overlay);
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.programOutput().updateVoiceTrackDucking();
    return true;
}

// --- Playing -----------------------------------------------------------------------------------------

void OverlayPlayback::startOverlayPlayer(int index)
{
    if (!m_engine.isValidIndex(index) || !m_engine.hasOverlaySegue(index)) {
        return;
    }
    const QUuid itemID = m_engine.items()[index].id;
    stopOverlay(true);
    // Settling the overlay that played may have removed a row above this one.
    const std::optional<int> found = m_engine.indexOfItem(itemID);
    if (!found) {
        return;
    }
    const int k = *found;
    const PlayoutItem item = m_engine.items()[k];
    if (!regularFileExists(item.url)) {
        m_engine.m_missingItemIDs.insert(item.id);
        m_engine.transport().reportMissingMedia(item);
        return; // the carrier plays on without it
    }
    m_engine.m_missingItemIDs.remove(item.id);

    startOverlaySecurityScope(item.url);
    const float gain = overlayGain(item.segueToNext.trackAGain);
    m_engine.setOverlayPlaybackGain(gain);
    m_engine.m_overlayPlayer->replaceCurrentItem(item.url);
    m_engine.m_overlayPlayer->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    m_engine.programOutput().installOverlayProgramAudioTap(gain);
    m_engine.programOutput().applyOverlayOutputSettings(m_engine.m_overlayPlayer.get());

    const double startSeconds = m_engine.segueGeometry().startTime(k, item.segueToNext);
    m_engine.setOverlayActiveItemID(item.id);
    installOverlayEndObserver(k, m_engine.m_overlayPlayer.get(), item.id);
    m_engine.decks().playFrom(m_engine.m_overlayPlayer, startSeconds, [this](MediaPlayer& player) {
        if (&player == m_engine.m_overlayPlayer.get()) {
            playOverlay();
        }
    });
    installOverlayItemObserver(item.id);
    m_engine.decks().markItemPlaying(k);
    if (auto sink = m_engine.m_recordingControlSink.lock()) {
        sink->didStartItem(m_engine, item, QStringLiteral("Overlay"), startSeconds);
    }
}

// The ducking starts to move in the same moment as the overlay's sound.
void OverlayPlayback::playOverlay()
{
    updateOverlayItemDucking();
    m_engine.m_overlayPlayer->play();
}

void OverlayPlayback::installOverlayItemObserver(const QUuid& itemID)
{
    // A file that is there but cannot be played is reported and ends the overlay as at its end.
    m_overlayObserver.watch(
        *m_engine.m_overlayPlayer, &m_engine,
        [this, itemID] {
            if (m_engine.overlayActiveItemID() == itemID) {
                stopOverlaySecurityScope();
            }
            handleOverlayItemEnded(itemID);
        },
        [this, itemID] {
            if (m_engine.overlayActiveItemID() != itemID) {
                return;
            }
            if (const auto index = m_engine.indexOfItem(itemID)) {
                m_engine.transport().markUndecodable(m_engine.items()[*index]);
                m_engine.transport().reportMissingMedia(m_engine.items()[*index]);
            }
            endOverlayItemNow(m_engine.m_overlayPlayer.get(), itemID);
        });
}

// --- Ending ------------------------------------------------------------------------------------------

void OverlayPlayback::installOverlayEndObserver(int index, MediaPlayer* player, const QUuid& itemID)
{
    removeOverlayEndObserver();
    if (!m_engine.isValidIndex(index) || !player) {
        return;
    }
    const std::optional<double> end = m_engine.segueGeometry().naturalEndTime(index);
    switch (Decks::endPointOf(end, *player)) {
    case Decks::EndPoint::unobserved:
        return;
    case Decks::EndPoint::reached:
        endOverlayItemNow(player, itemID);
        return;
    case Decks::EndPoint::ahead:
        break;
    }
    const std::weak_ptr<MediaPlayer> weakPlayer =
        player == m_engine.m_overlayPlayer.get() ? m_engine.m_overlayPlayer : std::shared_ptr<MediaPlayer>();
    m_overlayEndBoundarySlot.player = weakPlayer;
    m_overlayEndBoundarySlot.token = player->addBoundaryTimeObserver(
        {*end}, [this, weakPlayer, itemID] { overlayEndBoundaryHandler(weakPlayer, itemID); }, &m_engine);
}

void OverlayPlayback::overlayEndBoundaryHandler(const std::weak_ptr<MediaPlayer>& weakPlayer, const QUuid& itemID)
{
    const std::shared_ptr<MediaPlayer> player = weakPlayer.lock();
    if (!player || !m_engine.isPlaying() || m_engine.overlayActiveItemID() != itemID) {
        return;
    }
    endOverlayItemNow(player.get(), itemID);
}

void OverlayPlayback::endOverlayItemNow(MediaPlayer* player, const QUuid& itemID)
{
    removeOverlayEndObserver();
    if (player) {
        player->pause();
    }
    stopOverlaySecurityScope();
    handleOverlayItemEnded(itemID);
}

void OverlayPlayback::handleOverlayItemEnded(const QUuid& itemID)
{
    m_engine.programOutput().updateVoiceTrackDucking();
    updateOverlayDucking(itemID);
    if (m_engine.overlayActiveItemID() == itemID) {
        m_engine.setOverlayActiveItemID(std::nullopt);
    }
    markOverlayItemFinished(itemID);
    // A late end signal of an older overlay leaves the one that plays now alone.
    if (!m_engine.overlayActiveItemID()) {
        stopOverlay(false);
    }
    if (m_engine.currentIndex()) {
        m_engine.handOver().rescheduleTransition(*m_engine.currentIndex());
    }
    m_engine.schedule().recalculateScheduledTimes();
}

void OverlayPlayback::stopOverlay(bool markFinished)
{
    removeOverlayEndObserver();
    m_overlayObserver.disconnect();
    if (markFinished && m_engine.overlayActiveItemID()) {
        markOverlayItemFinished(*m_engine.overlayActiveItemID());
    }
    m_engine.decks().retirePlayer(m_engine.m_overlayPlayer, Decks::kShortestDeclick);
    stopOverlaySecurityScope();
    m_engine.setOverlayActiveItemID(std::nullopt);
    m_engine.programOutput().dropOverlayTapBox();
    m_engine.m_overlayPlayer = m_engine.programOutput().makeProgramPlayer();
    m_engine.programOutput().applyOverlayOutputSettings(m_engine.m_overlayPlayer.get());
    if (markFinished) {
        updateOverlayItemDucking();
    }
}

// Every finished overlay leaves the air for good, songs included: otherwise, with the played rule
// on, a song overlay still queued or playing would be laid again over each carrier that follows.
void OverlayPlayback::markOverlayItemFinished(const QUuid& itemID)
{
    const std::optional<int> index = m_engine.indexOfItem(itemID);
    if (index && m_engine.items()[*index].status == PlayoutStatus::playing) {
        m_engine.transport().settleItem(*index, true);
    }
}

// --- Ducking -----------------------------------------------------------------------------------------

void OverlayPlayback::updateOverlayItemDucking()
{
    const auto found = std::find_if(m_engine.items().cbegin(), m_engine.items().cend(), [this](const PlayoutItem& item) {
        return m_engine.overlayActiveItemID() && item.id == *m_engine.overlayActiveItemID()
            && item.segueToNext.mode == SegueSettings::Mode::overlay;
    });
    if (found == m_engine.items().cend() || !found->segueToNext.overlayDuckingEnabled) {
        m_engine.setOverlayDuckingMultiplier(1.0f);
        m_engine.programOutput().updateDuckingTarget(kUnduckedRampSeconds);
        return;
    }
    const SegueSettings& segue = found->segueToNext;
    const double fade = overlaySecondsAtLeast(segue.overlayDuckingFadeSeconds, kShortestDuckingRamp);
    m_engine.setOverlayDuckingMultiplier(DuckingRamp::gainForDepth(float(segue.overlayDuckingReduction * 100.0)));
    m_engine.programOutput().updateDuckingTarget(fade);
}

// The release takes as long as the attack, whether or not the row's ducking was on.
void OverlayPlayback::updateOverlayDucking(const QUuid& endedItemID)
{
    const std::optional<int> index = m_engine.indexOfItem(endedItemID);
    const double fade = index ? m_engine.items()[*index].segueToNext.overlayDuckingFadeSeconds : kUnduckedRampSeconds;
    m_engine.setOverlayDuckingMultiplier(1.0f);
    m_engine.programOutput().updateDuckingTarget(overlaySecondsAtLeast(fade, kShortestDuckingRamp));
}



// --- File access and observers ---------------------------------------------------------------------

void OverlayPlayback::startOverlaySecurityScope(const QUrl& url)
{
    m_engine.decks().setDeckFileAccess(m_overlayFileAccess, url);
}

void OverlayPlayback::stopOverlaySecurityScope()
{
    m_engine.decks().endFileAccess(m_overlayFileAccess);
}

void OverlayPlayback::removeOverlayEndObserver()
{
    m_engine.decks().takeOutSlot(m_overlayEndBoundarySlot);
}

void OverlayPlayback::disconnectObservers()
{
    m_overlayObserver.disconnect();
    removeOverlayEndObserver();
}

} // namespace kestovane
