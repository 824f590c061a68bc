#include "playout/engine/Decks.h"
#include "playout/engine/OverlayPlayback.h"

#include "platform/audio/MediaPlayer.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include <algorithm>
#include <cmath>

// The overlay player: an overlay row is laid over its carrier, the deck row after it, and starts a
// given time into the carrier's file. It is armed by a boundary observer on the carrier's deck and
// a polling timer that catches a carrier already past (or jumping over) the due time, plays on one
// of the overlay player's two voices with the decks ducked under it, and is settled like any row
// that left the air when it ends or another overlay takes its place.

namespace kestovane {

namespace {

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
    for (Pending& pending : m_pending) {
        m_engine.cancelTimer(pending.timer);
    }
}

// --- The voices ------------------------------------------------------------------------------------

std::shared_ptr<MediaPlayer>& OverlayPlayback::playerHandle(int voice)
{
    return voice == 0 ? m_engine.m_overlayPlayer : m_secondPlayer;
}

MediaPlayer* OverlayPlayback::player(int voice) const
{
    return voice == 0 ? m_engine.m_overlayPlayer.get() : m_secondPlayer.get();
}

std::optional<QUuid> OverlayPlayback::itemID(int voice) const
{
    return voice == 0 ? m_engine.overlayActiveItemID() : m_secondItemID;
}

void OverlayPlayback::setItemID(int voice, std::optional<QUuid> id)
{
    if (voice == 0) {
        m_engine.setOverlayActiveItemID(id);
    } else {
        m_secondItemID = id;
    }
    if (!id) {
        m_voices[std::size_t(voice)].carrierID.reset();
        m_voices[std::size_t(voice)].duckingMultiplier = 1.0f;
    }
}

void OverlayPlayback::setGain(int voice, float gain)
{
    if (voice == 0) {
        m_engine.setOverlayPlaybackGain(gain);
    } else {
        m_secondGain = gain;
    }
}

std::optional<int> OverlayPlayback::voiceOf(const QUuid& id) const
{
    for (int voice = 0; voice < kVoices; ++voice) {
        if (itemID(voice) == id) {
            return voice;
        }
    }
    return std::nullopt;
}

std::vector<QUuid> OverlayPlayback::activeItemIDs() const
{
    std::vector<QUuid> ids;
    for (int voice = 0; voice < kVoices; ++voice) {
        if (const std::optional<QUuid> id = itemID(voice)) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// --- Scheduling ------------------------------------------------------------------------------------

void OverlayPlayback::scheduleTrailingOverlay(int carrierIndex)
{
    if (!m_engine.isValidIndex(carrierIndex) || m_engine.items()[carrierIndex].stopAfter) {
        return;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    if (geometry.overlayPair(carrierIndex) || !geometry.hasOverlaySegue(carrierIndex + 1)) {
        return;
    }
    QList<QUuid> trailing;
    for (int at = carrierIndex + 1; geometry.hasOverlaySegue(at); ++at) {
        trailing.append(m_engine.items()[at].id);
    }
    scheduleOverlays(trailing, m_engine.items()[carrierIndex].id);
}

void OverlayPlayback::scheduleOverlays(const QList<QUuid>& overlayIDs, const QUuid& carrierID)
{
    for (const QUuid& id : overlayIDs) {
        if (const std::optional<int> overlay = m_engine.indexOfItem(id)) {
            scheduleOverlay(*overlay, carrierID, std::nullopt);
        }
    }
}

void OverlayPlayback::scheduleOverlaysLaidOver(int carrierIndex, const std::optional<QUuid>& exceptID)
{
    if (!m_engine.isValidIndex(carrierIndex)) {
        return;
    }
    const std::vector<int> laid = m_engine.segueGeometry().overlaysLaidOver(carrierIndex);
    if (laid.empty()) {
        scheduleTrailingOverlay(carrierIndex);
        return;
    }
    QList<QUuid> overlays;
    for (const int at : laid) {
        if (m_engine.items()[at].id != exceptID) {
            overlays.append(m_engine.items()[at].id);
        }
    }
    scheduleOverlays(overlays, m_engine.items()[carrierIndex].id);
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
    // This overlay once, and nothing still waiting over another carrier.
    dropPending([&](const Pending& pending) {
        return pending.scheduled.overlayID == overlay.id || pending.scheduled.carrierID != carrierID;
    });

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

    Pending pending;
    pending.scheduled = scheduled;
    pending.boundary.player = m_engine.deckPlayerHandle(deck);
    pending.boundary.token = m_engine.deckPlayer(deck)->addBoundaryTimeObserver(
        {due}, [this, scheduled] { startOverlayIfDue(scheduled); }, &m_engine);
    // The boundary observer never fires for a carrier already past the due time or seeked over it.
    auto timer = std::make_shared<TimerId>(kNoTimer);
    *timer = m_engine.m_clock.every(
        kPollInterval, [this, id = overlay.id, timer] { lateOverlayTick(id, *timer); }, &m_engine);
    pending.timer = *timer;
    m_pending.push_back(pending);
}

void OverlayPlayback::dropPending(const std::function<bool(const Pending&)>& which)
{
    std::vector<Pending> dropped;
    const auto kept = std::stable_partition(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return !which(p); });
    std::move(kept, m_pending.end(), std::back_inserter(dropped));
    m_pending.erase(kept, m_pending.end());
    for (Pending& pending : dropped) {
        m_engine.cancelTimer(pending.timer);
        m_engine.decks().takeOutSlot(pending.boundary);
    }
}

void OverlayPlayback::lateOverlayTick(const QUuid& overlayID, TimerId timer)
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(),
        [&](const Pending& pending) { return pending.timer == timer && pending.scheduled.overlayID == overlayID; });
    if (found == m_pending.end()) {
        m_engine.m_clock.cancel(timer);
        return;
    }
    const ScheduledOverlay scheduled = found->scheduled;
    if (startOverlayIfDue(scheduled)) {
        return;
    }
    const std::optional<PlayoutItem> current = m_engine.currentItem();
    if (m_engine.isPlaying() && current && current->id == scheduled.carrierID) {
        return;
    }
    // The carrier left the air: the overlay is abandoned.
    dropPending([&](const Pending& pending) { return pending.timer == timer; });
}

void OverlayPlayback::cancelLateOverlayTimer()
{
    dropPending([](const Pending&) { return true; });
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
    MediaPlayer* carrierPlayer = m_engine.deckPlayer(scheduled.deck);
    const double position = carrierPlayer->currentTime();
    if (!std::isfinite(position) || !(scheduled.dueSeconds <= position + kDueTolerance)
        || carrierPlayer->status() != MediaPlayer::Status::readyToPlay || !isRolling(*carrierPlayer)) {
        return false;
    }
    dropPending([&](const Pending& pending) { return pending.scheduled.overlayID == scheduled.overlayID; });
    startOverlayPlayer(*overlay, scheduled.carrierID);
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.programOutput().updateVoiceTrackDucking();
    return true;
}

// --- Playing -----------------------------------------------------------------------------------------

// The voice for an overlay laid over `carrierID`: the one that already holds the row (it starts
// anew), else a free one once every voice holding an overlay of another carrier has been settled,
// else the voice that began first.
int OverlayPlayback::voiceFor(const QUuid& id, const QUuid& carrierID)
{
    for (int voice = 0; voice < kVoices; ++voice) {
        const std::optional<QUuid> held = itemID(voice);
        if (held && (*held == id || m_voices[std::size_t(voice)].carrierID != carrierID)) {
            stopVoice(voice, true);
        }
    }
    for (int voice = 0; voice < kVoices; ++voice) {
        if (!itemID(voice)) {
            return voice;
        }
    }
    const auto first = std::min_element(m_voices.cbegin(), m_voices.cend(),
        [](const Voice& a, const Voice& b) { return a.startedAs < b.startedAs; });
    const int voice = int(first - m_voices.cbegin());
    stopVoice(voice, true);
    return voice;
}

void OverlayPlayback::startOverlayPlayer(int index, const QUuid& carrierID)
{
    if (!m_engine.isValidIndex(index) || !m_engine.hasOverlaySegue(index)) {
        return;
    }
    const QUuid id = m_engine.items()[index].id;
    const int voice = voiceFor(id, carrierID);
    // Settling the overlays that played may have removed a row above this one.
    const std::optional<int> found = m_engine.indexOfItem(id);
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

    Voice& state = m_voices[std::size_t(voice)];
    m_engine.decks().setDeckFileAccess(state.fileAccess, item.url);
    const float gain = overlayGain(item.segueToNext.trackAGain);
    setGain(voice, gain);
    std::shared_ptr<MediaPlayer>& handle = playerHandle(voice);
    handle->replaceCurrentItem(item.url);
    handle->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    m_engine.programOutput().installOverlayProgramAudioTap(gain, voice);
    m_engine.programOutput().applyOverlayOutputSettings(handle.get());

    const double startSeconds = m_engine.segueGeometry().startTime(k, item.segueToNext);
    setItemID(voice, item.id);
    state.carrierID = carrierID;
    state.startedAs = ++m_starts;
    installOverlayEndObserver(voice, k, item.id);
    const MediaPlayer* started = handle.get();
    m_engine.decks().playFrom(handle, startSeconds, [this, voice, started](MediaPlayer& ready) {
        if (&ready == started && player(voice) == started) {
            playOverlay(voice);
        }
    });
    installOverlayItemObserver(voice, item.id);
    m_engine.decks().markItemPlaying(k);
    if (auto sink = m_engine.m_recordingControlSink.lock()) {
        sink->didStartItem(m_engine, item, QStringLiteral("Overlay"), startSeconds);
    }
}

// The ducking starts to move in the same moment as the overlay's sound.
void OverlayPlayback::playOverlay(int voice)
{
    updateOverlayItemDucking();
    player(voice)->play();
}

void OverlayPlayback::installOverlayItemObserver(int voice, const QUuid& id)
{
    // A file that is there but cannot be played is reported and ends the overlay as at its end.
    m_voices[std::size_t(voice)].observer.watch(
        *player(voice), &m_engine,
        [this, voice, id] {
            if (itemID(voice) == id) {
                m_engine.decks().endFileAccess(m_voices[std::size_t(voice)].fileAccess);
            }
            handleOverlayItemEnded(id);
        },
        [this, voice, id] {
            if (itemID(voice) != id) {
                return;
            }
            if (const auto index = m_engine.indexOfItem(id)) {
                m_engine.transport().markUndecodable(m_engine.items()[*index]);
                m_engine.transport().reportMissingMedia(m_engine.items()[*index]);
            }
            endOverlayItemNow(voice, id);
        });
}

// --- Ending ------------------------------------------------------------------------------------------

// The overlay's end observer at the row's natural end; a row already there ends at once, one that
// plays to the end of its file is ended by its end-of-item signal instead.
void OverlayPlayback::installOverlayEndObserver(int voice, int index, const QUuid& id)
{
    Voice& state = m_voices[std::size_t(voice)];
    m_engine.decks().takeOutSlot(state.endSlot);
    MediaPlayer* onVoice = player(voice);
    if (!m_engine.isValidIndex(index) || !onVoice) {
        return;
    }
    const std::optional<double> end = m_engine.segueGeometry().naturalEndTime(index);
    switch (Decks::endPointOf(end, *onVoice)) {
    case Decks::EndPoint::unobserved:
        return;
    case Decks::EndPoint::reached:
        endOverlayItemNow(voice, id);
        return;
    case Decks::EndPoint::ahead:
        break;
    }
    const std::weak_ptr<MediaPlayer> weakPlayer = playerHandle(voice);
    state.endSlot.player = weakPlayer;
    state.endSlot.token = onVoice->addBoundaryTimeObserver(
        {*end}, [this, voice, weakPlayer, id] { overlayEndBoundaryHandler(voice, weakPlayer, id); }, &m_engine);
}

void OverlayPlayback::overlayEndBoundaryHandler(int voice, const std::weak_ptr<MediaPlayer>& weakPlayer, const QUuid& id)
{
    const std::shared_ptr<MediaPlayer> ended = weakPlayer.lock();
    if (!ended || ended.get() != player(voice) || !m_engine.isPlaying() || itemID(voice) != id) {
        return;
    }
    endOverlayItemNow(voice, id);
}

void OverlayPlayback::endOverlayItemNow(int voice, const QUuid& id)
{
    Voice& state = m_voices[std::size_t(voice)];
    m_engine.decks().takeOutSlot(state.endSlot);
    if (MediaPlayer* onVoice = player(voice)) {
        onVoice->pause();
    }
    m_engine.decks().endFileAccess(state.fileAccess);
    handleOverlayItemEnded(id);
}

void OverlayPlayback::handleOverlayItemEnded(const QUuid& id)
{
    m_engine.programOutput().updateVoiceTrackDucking();
    const std::optional<int> index = m_engine.indexOfItem(id);
    const double release = index ? m_engine.items()[*index].segueToNext.overlayDuckingFadeSeconds : kUnduckedRampSeconds;
    // A late end signal of an older overlay leaves the ones that play now alone.
    const std::optional<int> voice = voiceOf(id);
    if (voice) {
        setItemID(*voice, std::nullopt);
    }
    // The decks come back up from this overlay's ducking over its own fade, as they went down.
    applyOverlayDucking(overlaySecondsAtLeast(release, kShortestDuckingRamp));
    markOverlayItemFinished(id);
    if (voice && !itemID(*voice)) {
        stopVoice(*voice, false);
    }
    if (m_engine.currentIndex()) {
        m_engine.handOver().rescheduleTransition(*m_engine.currentIndex());
    }
    m_engine.schedule().recalculateScheduledTimes();
}

void OverlayPlayback::stopVoice(int voice, bool markFinished)
{
    Voice& state = m_voices[std::size_t(voice)];
    m_engine.decks().takeOutSlot(state.endSlot);
    state.observer.disconnect();
    const std::optional<QUuid> held = itemID(voice);
    if (markFinished && held) {
        markOverlayItemFinished(*held);
    }
    std::shared_ptr<MediaPlayer>& handle = playerHandle(voice);
    m_engine.decks().retirePlayer(handle, Decks::kShortestDeclick);
    m_engine.decks().endFileAccess(state.fileAccess);
    setItemID(voice, std::nullopt);
    m_engine.programOutput().dropOverlayTapBox(voice);
    handle = m_engine.programOutput().makeProgramPlayer();
    m_engine.programOutput().applyOverlayOutputSettings(handle.get());
    if (markFinished) {
        updateOverlayItemDucking();
    }
}

// Every finished overlay leaves the air for good, songs included: otherwise, with the played rule
// on, a song overlay still queued or playing would be laid again over each carrier that follows.
void OverlayPlayback::markOverlayItemFinished(const QUuid& id)
{
    const std::optional<int> index = m_engine.indexOfItem(id);
    if (index && m_engine.items()[*index].status == PlayoutStatus::playing) {
        m_engine.transport().settleItem(*index, true);
    }
}

void OverlayPlayback::disconnectObservers()
{
    for (Voice& state : m_voices) {
        state.observer.disconnect();
        m_engine.decks().takeOutSlot(state.endSlot);
    }
}

void OverlayPlayback::forgetVoicesAfterTearDown()
{
    for (int voice = 0; voice < kVoices; ++voice) {
        m_engine.decks().endFileAccess(m_voices[std::size_t(voice)].fileAccess);
        setItemID(voice, std::nullopt);
        setGain(voice, 1.0f);
        m_engine.programOutput().dropOverlayTapBox(voice);
    }
}

// --- Ducking -----------------------------------------------------------------------------------------

// Each voice's ducking from its row's segue; the ramp is that of the deepest ducking (0.05 s
// when no row ducks).
void OverlayPlayback::updateOverlayItemDucking()
{
    double ramp = kUnduckedRampSeconds;
    std::optional<float> deepest;
    for (int voice = 0; voice < kVoices; ++voice) {
        Voice& state = m_voices[std::size_t(voice)];
        state.duckingMultiplier = 1.0f;
        const std::optional<QUuid> held = itemID(voice);
        const auto found = std::find_if(m_engine.items().cbegin(), m_engine.items().cend(), [&held](const PlayoutItem& item) {
            return held && item.id == *held && item.segueToNext.mode == SegueSettings::Mode::overlay;
        });
        if (found == m_engine.items().cend() || !found->segueToNext.overlayDuckingEnabled) {
            continue;
        }
        const SegueSettings& segue = found->segueToNext;
        state.duckingMultiplier = DuckingRamp::gainForDepth(float(segue.overlayDuckingReduction * 100.0));
        if (!deepest || state.duckingMultiplier < *deepest) {
            deepest = state.duckingMultiplier;
            ramp = overlaySecondsAtLeast(segue.overlayDuckingFadeSeconds, kShortestDuckingRamp);
        }
    }
    applyOverlayDucking(ramp);
}

void OverlayPlayback::applyOverlayDucking(double rampSeconds)
{
    float deepest = 1.0f;
    for (int voice = 0; voice < kVoices; ++voice) {
        if (itemID(voice)) {
            deepest = std::min(deepest, m_voices[std::size_t(voice)].duckingMultiplier);
        }
    }
    m_engine.setOverlayDuckingMultiplier(deepest);
    m_engine.programOutput().updateDuckingTarget(rampSeconds);
}

} // namespace kestovane
