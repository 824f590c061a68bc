#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "playout/OverlapVolumeCurve.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include <algorithm>
#include <cmath>

// The hand-over from the row on air to the next row that takes a deck. The overlap start is armed
// twice, by a clock timer and by a boundary observer on the outgoing player, and the first to fire
// hands over; the other then finds the log moved on. Shortly before, the next row is prepared on
// the idle deck and set to start by itself on the exact frame of the overlap start.
//
// The prepared overlap start: shortly before a hand-over the next row is loaded on the idle deck,
// seeked to where it starts and prerolled. Once it is ready it is set to start by itself on the
// graph frame on which the outgoing row reaches the overlap start, so the incoming onset is exact
// to the sample whenever the main thread gets to the hand-over. Every late callback recognises its
// preparation by identity and does nothing once it is not the current one.
//
// The automatic fades of a deck: the fade-out at the end of the row on air, armed by a boundary
// observer at its fade start, and the fade-in of a row that starts. Both step every 0.03 s and
// compute their progress from the time since they began, so a late tick never lengthens a fade.
// A fade writes only the deck's fade factor; the player's volume follows from it.

namespace kestovane {

namespace {

using BoundaryObserverKind = Decks::BoundaryObserverKind;
using PlayoutStatus = PlayoutItem::PlayoutStatus;

constexpr int kOverlapTimerAttempts = 20;
// An overlap start closer than this is handed over at once rather than armed.
constexpr double kArmingMargin = 0.06;


constexpr double kNoPreparationBelow = 0.12;
constexpr double kShortestLead = 0.35;
constexpr double kLongestLead = 2.0;
constexpr double kReadinessPoll = 0.02;
constexpr int kReadinessPolls = 199;
// The incoming start may move this much after the preparation and still be taken over.
constexpr double kStartTolerance = 0.02;
// A hand-over this far ahead of the aimed frame still lets the prepared player start on it.
constexpr double kAimedStartSlack = 0.1;


constexpr double kFadeStep = 0.03;
constexpr double kLongestFadeIn = 8.0;
constexpr int kFadeObserverAttempts = 20;

// The part of the fade done `elapsed` seconds in, within 0...1; not a number gives 0.
double fadeProgress(double elapsed, double fadeSeconds)
{
    const double progress = elapsed / fadeSeconds;
    return progress >= 0 ? std::min(progress, 1.0) : 0.0;
}

} // namespace

HandOver::HandOver(PlayoutEngine& engine)
    : m_engine(engine)
{
}

HandOver::~HandOver()
{
    cancelOverlapTimer();
    cancelFades();
    m_engine.cancelTimer(m_overlapPrerollTimer);
}

void HandOver::cancelOverlapTimer()
{
    m_engine.cancelTimer(m_overlapDispatchTimer);
}

void HandOver::cancelFades()
{
    m_engine.cancelTimer(m_manualFadeOutTimer);
    m_engine.cancelTimer(m_manualFadeInTimer);
}

void HandOver::rescheduleTransition(int index)
{
    m_engine.cancelTimer(m_overlapDispatchTimer);
    m_engine.cancelTimer(m_overlapPrerollTimer);
    m_engine.cancelTimer(m_manualFadeOutTimer);
    m_engine.decks().removeTransitionObservers(Deck::a);
    m_engine.decks().removeTransitionObservers(Deck::b);
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const PlayoutItem item = m_engine.items()[index];
    if (!m_engine.preparedOverlapStart() || m_engine.preparedOverlapStart()->outgoingItemID != item.id) {
        cancelPreparedOverlapStart();
    }
    MediaPlayer* player = m_engine.activePlayer();
    m_engine.decks().installStopPointObserver(index, m_engine.activeDeck(), player, item.id);
    if (!m_engine.isValidIndex(index) || m_engine.items()[index].id != item.id || item.stopAfter) {
        return; // ended at once, or a row that stops the log: nothing more to arm
    }
    m_engine.overlay().scheduleTrailingOverlay(index);
    const std::optional<int> at = m_engine.indexOfItem(item.id);
    if (!at || item.segueToNext.mode != SegueSettings::Mode::transition) {
        return;
    }
    installFadeObservers(*at, player, 0);
    if (item.segueToNext.overlapSeconds > 0 && m_engine.segueGeometry().nextPlayableIndex(*at)) {
        scheduleOverlapTimer(player, *at, 0);
    }
}

std::optional<double> HandOver::overlapStartTime(int index, const MediaPlayer* player) const
{
    double duration = player && player->hasItem() ? player->duration() : 0.0;
    const SegueGeometry geometry = m_engine.segueGeometry();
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

void HandOver::scheduleOverlapTimer(MediaPlayer* player, int index, int attempt)
{
    if (attempt >= kOverlapTimerAttempts || !m_engine.isValidIndex(index) || !player) {
        return;
    }
    const ArmedRow armed = rowOnAir(index);
    const SegueGeometry geometry = m_engine.segueGeometry();
    const double duration = player->hasItem() ? player->duration() : 0.0;
    if (!(std::isfinite(duration) && duration > 0) && !geometry.fileDuration(index)) {
        retryLater([this, armed, attempt] {
            const std::shared_ptr<MediaPlayer> retrying = armed.player.lock();
            if (const std::optional<int> at = indexOnAir(armed); at && retrying) {
                scheduleOverlapTimer(retrying.get(), *at, attempt + 1);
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
        overlapTrigger(armed);
        return;
    }
    prepareOverlapStart(index, *overlapStart, position);
    m_overlapDispatchTimer = m_engine.m_clock.after(
        std::max(*overlapStart - position, 0.01), [this, armed] { overlapTrigger(armed); }, &m_engine);
    m_engine.decks().removeBoundaryObserver(m_engine.activeDeck(), BoundaryObserverKind::overlap, player);
    BoundaryObserverSlot& slot = m_engine.decks().boundarySlot(m_engine.activeDeck(), BoundaryObserverKind::overlap);
    slot.player = m_engine.deckPlayerHandle(m_engine.activeDeck());
    slot.token = player->addBoundaryTimeObserver({*overlapStart}, [this, armed] { overlapTrigger(armed); }, &m_engine);
}

HandOver::ArmedRow HandOver::rowOnAir(int index) const
{
    return ArmedRow{m_engine.items()[index].id, m_engine.deckPlayerHandle(m_engine.activeDeck())};
}

std::optional<int> HandOver::indexOnAir(const ArmedRow& row) const
{
    const std::optional<int> current = m_engine.currentIndex();
    if (!m_engine.isPlaying() || !current || !m_engine.isValidIndex(*current)) {
        return std::nullopt;
    }
    const PlayoutItem& item = m_engine.items()[*current];
    const std::shared_ptr<MediaPlayer> player = row.player.lock();
    if (item.id != row.itemID || item.status != PlayoutStatus::playing || !player
        || player != m_engine.deckPlayerHandle(m_engine.activeDeck())
        || m_engine.deckActiveItemID(m_engine.activeDeck()) != row.itemID) {
        return std::nullopt;
    }
    return current;
}

void HandOver::overlapTrigger(const ArmedRow& row)
{
    if (const std::optional<int> index = indexOnAir(row)) {
        performTransition(*index);
    }
}

void HandOver::performTransition(int index)
{
    m_engine.cancelTimer(m_overlapDispatchTimer);
    const SegueGeometry geometry = m_engine.segueGeometry();
    const std::optional<int> next = geometry.nextPlayableIndex(index);
    if (!next || !m_engine.isValidIndex(*next) || !m_engine.isPlaying() || m_engine.currentIndex() != index
        || m_engine.items()[index].status != PlayoutStatus::playing
        || m_engine.items()[*next].status != PlayoutStatus::queued) {
        return;
    }
    // A next row whose file is missing is passed over; with nothing playable after it, the row on
    // air plays on to its end.
    const std::optional<int> incoming = m_engine.transport().startableIndex(next);
    if (!incoming || m_engine.items()[*incoming].status != PlayoutStatus::queued) {
        return;
    }
    const QUuid outgoingID = m_engine.items()[index].id;
    const QUuid incomingID = m_engine.items()[*incoming].id;
    SegueSettings effective = m_engine.items()[index].segueToNext;
    effective.overlapSeconds = geometry.effectiveOverlapSeconds(index);
    const Deck outgoingDeck = m_engine.activeDeck();
    const Deck targetDeck = m_engine.otherDeck(outgoingDeck);

    m_engine.setCurrentIndex(*incoming);
    if (!startPreparedOverlap(*incoming, outgoingID, targetDeck, effective)) {
        cancelPreparedOverlapStart();
        m_engine.decks().startItemOnDeck(*incoming, targetDeck, effective);
    }
    m_engine.programOutput().startOverlapVolumeCurve(effective, outgoingDeck);
    scheduleCurrentOverlays(outgoingID, incomingID);
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.programOutput().updateVoiceTrackDucking();
    armIncomingHandOver(incomingID);
}

// The row that came in may have to hand over before the outgoing row ends (three rows at once),
// and the outgoing row's end is what re-plans the row on air. Its own hand-over and fade-out are
// armed now, so its next row is prepared and starts on its frame rather than on the clock's tick.
// The outgoing deck's fade and observers are left as they are.
void HandOver::armIncomingHandOver(const QUuid& incomingID)
{
    const std::optional<int> index = m_engine.indexOfItem(incomingID);
    MediaPlayer* player = m_engine.activePlayer();
    if (!index || !m_engine.isPlaying() || m_engine.currentIndex() != index || !player
        || m_engine.deckActiveItemID(m_engine.activeDeck()) != incomingID) {
        return;
    }
    const PlayoutItem& item = m_engine.items()[*index];
    if (item.stopAfter || item.segueToNext.mode != SegueSettings::Mode::transition) {
        return;
    }
    installFadeObservers(*index, player, 0);
    if (item.segueToNext.overlapSeconds > 0 && m_engine.segueGeometry().nextPlayableIndex(*index)) {
        scheduleOverlapTimer(player, *index, 0);
    }
}

// Lays the overlays that stand between the outgoing row and the incoming one over the incoming row.
void HandOver::scheduleCurrentOverlays(const QUuid& outgoingID, const QUuid& incomingID)
{
    const std::optional<int> outgoing = m_engine.indexOfItem(outgoingID);
    if (!outgoing) {
        return;
    }
    QList<QUuid> overlays;
    for (int at = *outgoing + 1; m_engine.hasOverlaySegue(at); ++at) {
        overlays.append(m_engine.items()[at].id);
    }
    m_engine.overlay().scheduleOverlays(overlays, incomingID);
}

void HandOver::rescheduleTransitionIfPlaying()
{
    if (m_engine.isPlaying() && m_engine.currentIndex() && m_engine.isValidIndex(*m_engine.currentIndex())
        && m_engine.items()[*m_engine.currentIndex()].status == PlayoutStatus::playing) {
        rescheduleTransition(*m_engine.currentIndex());
    }
}

void HandOver::prepareOverlapStart(int index, double overlapStart, double position)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    if (m_engine.preparedOverlapStart() && m_engine.preparedOverlapStart()->outgoingItemID == m_engine.items()[index].id) {
        // Already prepared; the overlap start may have moved, so the start is aimed afresh.
        m_engine.preparedOverlapStart()->overlapStartSeconds = overlapStart;
        aimPreparedStart(m_engine.preparedOverlapStart());
        return;
    }
    const double left = overlapStart - position;
    if (left <= kNoPreparationBelow) {
        return;
    }
    // A row still sounding on the idle deck (three rows at once) fades out as the next row is
    // prepared there, so it is kept until shortly before the hand-over.
    double longestLead = kLongestLead;
    if (const auto busy = m_engine.deckActiveItemID(m_engine.otherDeck(m_engine.activeDeck())); busy && m_engine.indexOfItem(*busy)) {
        longestLead = std::max(kShortestLead, m_engine.decks().cleanupFadeDuration(*m_engine.indexOfItem(*busy)));
    }
    const double lead = std::clamp(left * 0.5, kShortestLead, longestLead);
    const ArmedRow outgoing = rowOnAir(index);
    m_overlapPrerollTimer = m_engine.m_clock.after(
        std::max(left - lead, 0.01),
        [this, outgoing] {
            m_overlapPrerollTimer = kNoTimer;
            loadPreparedOverlapStart(outgoing);
        },
        &m_engine);
}

void HandOver::loadPreparedOverlapStart(const ArmedRow& armed)
{
    const std::optional<int> onAir = indexOnAir(armed);
    if (!onAir) {
        return;
    }
    const int index = *onAir;
    const PlayoutItem outgoing = m_engine.items()[index];
    const SegueGeometry geometry = m_engine.segueGeometry();
    const std::optional<int> next = geometry.nextPlayableIndex(index);
    if (!next || !m_engine.isValidIndex(*next) || m_engine.items()[*next].status != PlayoutStatus::queued) {
        return;
    }
    if (m_engine.preparedOverlapStart() && m_engine.preparedOverlapStart()->outgoingItemID == outgoing.id) {
        return;
    }
    const double overlap = geometry.effectiveOverlapSeconds(index);
    const Deck idle = m_engine.otherDeck(m_engine.activeDeck());
    const PlayoutItem incoming = m_engine.items()[*next];
    if (outgoing.segueToNext.mode != SegueSettings::Mode::transition || !(overlap > 0)
        || !regularFileExists(incoming.url)) {
        return;
    }
    const std::optional<double> overlapStart = overlapStartTime(index, m_engine.activePlayer());
    if (!overlapStart) {
        return;
    }

    // An earlier row still sounding on the idle deck fades out by the time the next row comes in,
    // over at most its clean-up fade.
    double declick = Decks::kShortestDeclick;
    bool settlesRow = false;
    if (const auto busy = m_engine.deckActiveItemID(idle); busy && m_engine.indexOfItem(*busy)) {
        const int busyIndex = *m_engine.indexOfItem(*busy);
        const double left = *overlapStart - m_engine.activePlayer()->currentTime();
        declick = std::clamp(left, Decks::kShortestDeclick, m_engine.decks().cleanupFadeDuration(busyIndex));
        settlesRow = m_engine.items()[busyIndex].status == PlayoutStatus::playing;
    }
    m_engine.decks().removeEndObserver(idle);
    MediaPlayer* player = m_engine.decks().resetDeck(idle, declick);
    m_engine.decks().startDeckSecurityScope(incoming.url, idle);
    SegueSettings segue = outgoing.segueToNext;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = overlap;
    const SegueGeometry after = m_engine.segueGeometry();
    const std::optional<int> incomingIndex = m_engine.indexOfItem(incoming.id);
    if (!incomingIndex) {
        return;
    }
    const float gain = after.segueGain(*incomingIndex, segue);
    m_engine.setDeckPlaybackGain(idle, gain);
    player->replaceCurrentItem(incoming.url);
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    m_engine.programOutput().installProgramAudioTap(idle, gain);
    m_engine.programOutput().applyOverlayOutputSettings(player);

    auto preparation = std::make_shared<PreparedOverlapStart>();
    preparation->outgoingItemID = outgoing.id;
    preparation->itemID = incoming.id;
    preparation->deck = idle;
    preparation->player = m_engine.deckPlayerHandle(idle);
    preparation->incomingSegue = segue;
    preparation->seekSeconds = Decks::deckStartSeconds(after.startTime(*incomingIndex, segue));
    preparation->playerItem = player->currentItemId();
    preparation->overlapStartSeconds = *overlapStart;
    m_engine.setPreparedOverlapStart(preparation);

    const auto seekDone = [this, preparation](bool finished) {
        if (m_engine.preparedOverlapStart() != preparation) {
            return;
        }
        if (!finished) {
            cancelPreparedOverlapStart();
            return;
        }
        preparation->didSeek = true;
        prerollPreparedStart(preparation);
    };
    if (preparation->seekSeconds == 0.0) {
        seekDone(true);
    } else {
        player->seek(preparation->seekSeconds, seekDone);
    }
    // The row pushed off the idle deck was settled, and removed with played rows: what was armed
    // for the row on air is armed again over the log as it stands now.
    if (settlesRow) {
        if (const std::optional<int> at = indexOnAir(armed)) {
            rescheduleTransition(*at);
        }
    }
}

void HandOver::prerollPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation)
{
    if (!m_engine.isPlaying() || m_engine.preparedOverlapStart() != preparation || preparation->didStart
        || preparation->player->currentItemId() != preparation->playerItem) {
        return;
    }
    switch (preparation->player->status()) {
    case MediaPlayer::Status::failed:
        cancelPreparedOverlapStart();
        return;
    case MediaPlayer::Status::readyToPlay:
        preparation->player->preroll([this, preparation](bool) {
            if (m_engine.preparedOverlapStart() == preparation && m_engine.isPlaying()) {
                preparation->isReady = true;
                aimPreparedStart(preparation);
            }
        });
        return;
    case MediaPlayer::Status::unknown:
        if (++preparation->readinessAttempts > kReadinessPolls) {
            cancelPreparedOverlapStart();
            return;
        }
        m_engine.m_clock.after(kReadinessPoll, [this, preparation] { prerollPreparedStart(preparation); }, &m_engine);
        return;
    }
}

// Sets the ready player to start on the frame on which the outgoing row, playing on, reaches the
// overlap start. A start already aimed and still ahead is moved; one already sounding is left.
void HandOver::aimPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation)
{
    if (!preparation->isReady || preparation->didStart || preparation->deck == m_engine.activeDeck()
        || m_engine.deckActiveItemID(m_engine.activeDeck()) != preparation->outgoingItemID) {
        return;
    }
    MediaPlayer& player = *preparation->player;
    const std::int64_t now = m_engine.audioGraph().currentFrame();
    if (preparation->startFrame && *preparation->startFrame <= now) {
        return;
    }
    const std::optional<std::int64_t> frame = m_engine.activePlayer()->timelineFrameForTime(preparation->overlapStartSeconds);
    if (!frame || *frame <= now) {
        if (preparation->startFrame) {
            player.pause(); // the outgoing row stopped sounding; the hand-over starts it instead
            preparation->startFrame.reset();
        }
        return;
    }
    setIncomingDeckLevels(preparation->deck, preparation->incomingSegue);
    player.playAtFrame(*frame);
    preparation->startFrame = frame;
}

// Whether the prepared player is sounding from its aimed frame or will within a moment, so the
// hand-over leaves it be; a start aimed further ahead belongs to an overlap start that has moved.
bool HandOver::startsOnItsOwn(const PreparedOverlapStart& preparation) const
{
    if (!preparation.startFrame) {
        return false;
    }
    switch (preparation.player->timeControlStatus()) {
    case MediaPlayer::TimeControlStatus::playing:
        return true;
    case MediaPlayer::TimeControlStatus::waitingToPlay:
        return *preparation.startFrame - m_engine.audioGraph().currentFrame() <= m_engine.audioGraph().framesFor(kAimedStartSlack);
    case MediaPlayer::TimeControlStatus::paused:
        return false;
    }
    return false;
}

// What the curve and the fade-in start the incoming deck at, set before it sounds.
void HandOver::setIncomingDeckLevels(Deck deck, const SegueSettings& segue)
{
    const std::optional<OverlapVolumeCurve> curve = OverlapVolumeCurve::forSegue(segue);
    m_engine.programOutput().setDeckVolumeMultiplier(deck, curve ? curve->incomingStart : 1.0f);
    m_engine.programOutput().setDeckFadeMultiplier(deck, fadeInSeconds(segue) > 0 ? 0.0f : 1.0f);
}

bool HandOver::startPreparedOverlap(int index, const QUuid& outgoingID, Deck deck, const SegueSettings& segue)
{
    const std::shared_ptr<PreparedOverlapStart> preparation = m_engine.preparedOverlapStart();
    if (!preparation || preparation->outgoingItemID != outgoingID || preparation->deck != deck || !m_engine.isValidIndex(index)
        || m_engine.items()[index].id != preparation->itemID || !preparation->didSeek
        || preparation->player != m_engine.deckPlayerHandle(deck) || preparation->player->currentItemId() != preparation->playerItem) {
        return false;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    const double startSeconds = preparation->seekSeconds;
    if (!(std::abs(geometry.startTime(index, segue) - startSeconds) < kStartTolerance)) {
        return false;
    }
    m_engine.cancelTimer(m_overlapPrerollTimer);
    m_engine.setPreparedOverlapStart(nullptr);
    preparation->didStart = true;

    MediaPlayer* player = preparation->player.get();
    const float gain = geometry.segueGain(index, segue);
    m_engine.setDeckPlaybackGain(deck, gain);
    m_engine.programOutput().installProgramAudioTap(deck, gain);
    m_engine.programOutput().applyOverlayOutputSettings(player);
    m_engine.decks().removeEndObserver(deck);
    if (!startsOnItsOwn(*preparation)) {
        if (!preparation->startFrame) {
            m_engine.programOutput().setDeckFadeMultiplier(deck, 1.0f);
        }
        player->pause(); // drops a start aimed at a moment that no longer holds
        player->play();
    }
    m_engine.decks().finishItemStart(index, deck, player, preparation->itemID, startSeconds, segue);
    return true;
}

void HandOver::cancelPreparedOverlapStart()
{
    m_engine.cancelTimer(m_overlapPrerollTimer);
    const std::shared_ptr<PreparedOverlapStart> preparation = m_engine.preparedOverlapStart();
    if (!preparation) {
        return;
    }
    m_engine.setPreparedOverlapStart(nullptr);
    if (m_engine.deckActiveItemID(preparation->deck)) {
        return; // the deck holds a row of the log: never touched here
    }
    MediaPlayer& player = *preparation->player;
    player.pause();
    if (player.currentItemId() == preparation->playerItem) {
        player.replaceCurrentItem(QString());
    }
    m_engine.programOutput().dropDeckTapBox(preparation->deck);
    m_engine.decks().stopDeckSecurityScope(preparation->deck);
}

void HandOver::retryLater(std::function<void()> retry)
{
    m_engine.m_clock.after(0.2, std::move(retry), &m_engine);
}

void HandOver::installFadeObservers(int index, MediaPlayer* player, int attempt)
{
    if (attempt >= kFadeObserverAttempts || !m_engine.isValidIndex(index) || !player) {
        return;
    }
    const double fade = std::max(m_engine.items()[index].segueToNext.trackAFadeOutSeconds, 0.0);
    if (!(fade > 0.05)) {
        return;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    double duration = player->hasItem() ? player->duration() : 0.0;
    if (!(std::isfinite(duration) && duration > 0)) {
        const std::optional<double> known = geometry.fileDuration(index);
        if (!known) {
            const ArmedRow armed = rowOnAir(index);
            retryLater([this, armed, attempt] {
                const std::shared_ptr<MediaPlayer> retrying = armed.player.lock();
                if (const std::optional<int> at = indexOnAir(armed); at && retrying) {
                    installFadeObservers(*at, retrying.get(), attempt + 1);
                }
            });
            return;
        }
        duration = *known;
    }
    const double end = std::min(geometry.segueEndTime(index).value_or(duration), duration);
    const double fadeSeconds = std::max(std::min(fade, end - 0.05), 0.0);
    if (!(fadeSeconds > 0.05)) {
        return;
    }
    const double now = player->currentTime();
    const double fadeStart = std::max(end - fadeSeconds, 0.05);
    if (now < fadeStart - 0.06) {
        m_engine.decks().removeBoundaryObserver(m_engine.activeDeck(), BoundaryObserverKind::fade, player);
        const ArmedRow armed = rowOnAir(index);
        BoundaryObserverSlot& slot = m_engine.decks().boundarySlot(m_engine.activeDeck(), BoundaryObserverKind::fade);
        slot.player = m_engine.deckPlayerHandle(m_engine.activeDeck());
        slot.token = player->addBoundaryTimeObserver(
            {fadeStart}, [this, armed, fadeSeconds] { fadeBoundaryHandler(armed, fadeSeconds); }, &m_engine);
        return;
    }
    if (m_manualFadeOutTimer == kNoTimer) {
        startFadeOut(player, m_engine.deck(player).value_or(m_engine.activeDeck()), fadeSeconds);
    }
}

void HandOver::fadeBoundaryHandler(const ArmedRow& row, double fadeSeconds)
{
    if (!indexOnAir(row) || m_manualFadeOutTimer != kNoTimer) {
        return;
    }
    startFadeOut(m_engine.activePlayer(), m_engine.activeDeck(), fadeSeconds);
}

// Fades from where the deck's fade factor stands, so a fade-out started again after a re-plan
// goes on down rather than jumping back up.
void HandOver::startFadeOut(MediaPlayer* player, Deck deck, double fadeSeconds)
{
    const QPointer<MediaPlayer> fading(player);
    const FadeRun run{m_engine.m_clock.monotonicSeconds(), fadeSeconds, startLevel(deck)};
    m_manualFadeOutTimer = m_engine.m_clock.every(kFadeStep, [this, fading, run, deck] { fadeOutTick(fading, run, deck); }, &m_engine);
}

float HandOver::startLevel(Deck deck) const
{
    const float level = deck == Deck::b ? m_engine.deckBManualVolumeMultiplier() : m_engine.deckAManualVolumeMultiplier();
    return level > 0.0f ? std::min(level, 1.0f) : 1.0f;
}

// A fade-out that ends by its own checks leaves its field set, so no second automatic fade-out
// starts for the row until the next re-plan clears it.
void HandOver::fadeOutTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck)
{
    if (!player || !m_engine.isPlaying()) {
        m_engine.m_clock.cancel(m_manualFadeOutTimer);
        return;
    }
    const double progress = fadeProgress(m_engine.m_clock.monotonicSeconds() - run.startSeconds, run.seconds);
    m_engine.programOutput().setDeckFadeMultiplier(deck, run.level * float(1.0 - progress));
    if (progress >= 1.0) {
        m_engine.cancelTimer(m_manualFadeOutTimer);
    }
}

void HandOver::startFadeIn(int index, MediaPlayer* player, const std::optional<SegueSettings>& incomingSegue)
{
    m_engine.cancelTimer(m_manualFadeInTimer);
    std::optional<SegueSettings> segue = incomingSegue;
    if (!segue && m_engine.isValidIndex(index - 1)) {
        segue = m_engine.items()[index - 1].segueToNext;
    }
    const double fadeSeconds = segue ? fadeInSeconds(*segue) : 0.0;
    if (!(fadeSeconds > 0) || !player) {
        return;
    }
    const Deck fadedDeck = m_engine.deck(player).value_or(m_engine.activeDeck());
    m_engine.programOutput().setDeckFadeMultiplier(fadedDeck, 0.0f);
    const QPointer<MediaPlayer> fading(player);
    const FadeRun run{m_engine.m_clock.monotonicSeconds(), fadeSeconds, 1.0f};
    m_manualFadeInTimer = m_engine.m_clock.every(kFadeStep, [this, fading, run, fadedDeck] { fadeInTick(fading, run, fadedDeck); }, &m_engine);
}

double HandOver::fadeInSeconds(const SegueSettings& segue)
{
    if (segue.mode != SegueSettings::Mode::transition) {
        return 0.0;
    }
    const double seconds = std::min(std::max(segue.trackBFadeInSeconds, 0.0), kLongestFadeIn);
    return seconds > 0.05 ? seconds : 0.0;
}

void HandOver::fadeInTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck)
{
    if (!player || !m_engine.isPlaying()) {
        m_engine.m_clock.cancel(m_manualFadeInTimer);
        return;
    }
    const double progress = fadeProgress(m_engine.m_clock.monotonicSeconds() - run.startSeconds, run.seconds);
    m_engine.programOutput().setDeckFadeMultiplier(deck, float(progress));
    if (progress >= 1.0) {
        m_engine.cancelTimer(m_manualFadeInTimer);
    }
}

} // namespace kestovane
