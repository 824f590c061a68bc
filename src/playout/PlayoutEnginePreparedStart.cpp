#include "playout/PlayoutEngine.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "playout/OverlapVolumeCurve.h"
#include "playout/RegularFileExists.h"

#include <algorithm>

// The prepared overlap start: shortly before a hand-over the next row is loaded on the idle deck,
// seeked to where it starts and prerolled. Once it is ready it is set to start by itself on the
// graph frame on which the outgoing row reaches the overlap start, so the incoming onset is exact
// to the sample whenever the main thread gets to the hand-over. Every late callback recognises its
// preparation by identity and does nothing once it is not the current one.

namespace kestovane {

namespace {

constexpr double kNoPreparationBelow = 0.12;
constexpr double kShortestLead = 0.35;
constexpr double kLongestLead = 2.0;
constexpr double kReadinessPoll = 0.02;
constexpr int kReadinessPolls = 199;
// The incoming start may move this much after the preparation and still be taken over.
constexpr double kStartTolerance = 0.02;
// A hand-over this far ahead of the aimed frame still lets the prepared player start on it.
constexpr double kAimedStartSlack = 0.1;

} // namespace

void PlayoutEngine::prepareOverlapStart(int index, double overlapStart, double position)
{
    if (!isValidIndex(index)) {
        return;
    }
    if (m_preparedOverlapStart && m_preparedOverlapStart->outgoingItemID == std::as_const(m_items)[index].id) {
        // Already prepared; the overlap start may have moved, so the start is aimed afresh.
        m_preparedOverlapStart->overlapStartSeconds = overlapStart;
        aimPreparedStart(m_preparedOverlapStart);
        return;
    }
    const double left = overlapStart - position;
    if (left <= kNoPreparationBelow) {
        return;
    }
    // A row still sounding on the idle deck (three rows at once) fades out as the next row is
    // prepared there, so it is kept until shortly before the hand-over.
    double longestLead = kLongestLead;
    if (const auto busy = deckActiveItemID(otherDeck(m_activeDeck)); busy && indexOfItem(*busy)) {
        longestLead = std::max(kShortestLead, cleanupFadeDuration(*indexOfItem(*busy)));
    }
    const double lead = std::clamp(left * 0.5, kShortestLead, longestLead);
    m_overlapPrerollTimer = m_clock.after(
        std::max(left - lead, 0.01),
        [this, index] {
            m_overlapPrerollTimer = kNoTimer;
            loadPreparedOverlapStart(index);
        },
        this);
}

void PlayoutEngine::loadPreparedOverlapStart(int index)
{
    if (!m_isPlaying || m_currentIndex != index || !isValidIndex(index)
        || std::as_const(m_items)[index].status != PlayoutStatus::playing) {
        return;
    }
    const PlayoutItem outgoing = std::as_const(m_items)[index];
    const SegueGeometry geometry = segueGeometry();
    const std::optional<int> next = geometry.nextPlayableIndex(index);
    if (!next || !isValidIndex(*next) || std::as_const(m_items)[*next].status != PlayoutStatus::queued) {
        return;
    }
    if (m_preparedOverlapStart && m_preparedOverlapStart->outgoingItemID == outgoing.id) {
        return;
    }
    const double overlap = geometry.effectiveOverlapSeconds(index);
    const Deck idle = otherDeck(m_activeDeck);
    const PlayoutItem incoming = std::as_const(m_items)[*next];
    if (outgoing.segueToNext.mode != SegueSettings::Mode::transition || !(overlap > 0)
        || !regularFileExists(incoming.url)) {
        return;
    }
    const std::optional<double> overlapStart = overlapStartTime(index, activePlayer());
    if (!overlapStart) {
        return;
    }

    // An earlier row still sounding on the idle deck fades out by the time the next row comes in,
    // over at most its clean-up fade.
    double declick = kShortestDeclick;
    if (const auto busy = deckActiveItemID(idle); busy && indexOfItem(*busy)) {
        const double left = *overlapStart - activePlayer()->currentTime();
        declick = std::clamp(left, kShortestDeclick, cleanupFadeDuration(*indexOfItem(*busy)));
    }
    removeEndObserver(idle);
    MediaPlayer* player = resetDeck(idle, declick);
    startDeckSecurityScope(incoming.url, idle);
    SegueSettings segue = outgoing.segueToNext;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = overlap;
    const SegueGeometry after = segueGeometry();
    const std::optional<int> incomingIndex = indexOfItem(incoming.id);
    if (!incomingIndex) {
        return;
    }
    const float gain = after.segueGain(*incomingIndex, segue);
    setDeckPlaybackGain(idle, gain);
    player->replaceCurrentItem(incoming.url);
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    installProgramAudioTap(idle, gain);
    applyOverlayOutputSettings(player);

    auto preparation = std::make_shared<PreparedOverlapStart>();
    preparation->outgoingItemID = outgoing.id;
    preparation->itemID = incoming.id;
    preparation->deck = idle;
    preparation->player = deckPlayerHandle(idle);
    preparation->incomingSegue = segue;
    preparation->seekSeconds = deckStartSeconds(after.startTime(*incomingIndex, segue));
    preparation->playerItem = player->currentItemId();
    preparation->overlapStartSeconds = *overlapStart;
    setPreparedOverlapStart(preparation);

    const auto seekDone = [this, preparation](bool finished) {
        if (m_preparedOverlapStart != preparation) {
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
}

void PlayoutEngine::prerollPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation)
{
    if (!m_isPlaying || m_preparedOverlapStart != preparation || preparation->didStart
        || preparation->player->currentItemId() != preparation->playerItem) {
        return;
    }
    switch (preparation->player->status()) {
    case MediaPlayer::Status::failed:
        cancelPreparedOverlapStart();
        return;
    case MediaPlayer::Status::readyToPlay:
        preparation->player->preroll([this, preparation](bool) {
            if (m_preparedOverlapStart == preparation && m_isPlaying) {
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
        m_clock.after(kReadinessPoll, [this, preparation] { prerollPreparedStart(preparation); }, this);
        return;
    }
}

// Sets the ready player to start on the frame on which the outgoing row, playing on, reaches the
// overlap start. A start already aimed and still ahead is moved; one already sounding is left.
void PlayoutEngine::aimPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation)
{
    if (!preparation->isReady || preparation->didStart || preparation->deck == m_activeDeck
        || deckActiveItemID(m_activeDeck) != preparation->outgoingItemID) {
        return;
    }
    MediaPlayer& player = *preparation->player;
    const std::int64_t now = audioGraph().currentFrame();
    if (preparation->startFrame && *preparation->startFrame <= now) {
        return;
    }
    const std::optional<std::int64_t> frame = activePlayer()->timelineFrameForTime(preparation->overlapStartSeconds);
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
bool PlayoutEngine::startsOnItsOwn(const PreparedOverlapStart& preparation) const
{
    if (!preparation.startFrame) {
        return false;
    }
    switch (preparation.player->timeControlStatus()) {
    case MediaPlayer::TimeControlStatus::playing:
        return true;
    case MediaPlayer::TimeControlStatus::waitingToPlay:
        return *preparation.startFrame - audioGraph().currentFrame() <= audioGraph().framesFor(kAimedStartSlack);
    case MediaPlayer::TimeControlStatus::paused:
        return false;
    }
    return false;
}

// What the curve and the fade-in start the incoming deck at, set before it sounds.
void PlayoutEngine::setIncomingDeckLevels(Deck deck, const SegueSettings& segue)
{
    const std::optional<OverlapVolumeCurve> curve = OverlapVolumeCurve::forSegue(segue);
    setDeckVolumeMultiplier(deck, curve ? curve->incomingStart : 1.0f);
    setDeckFadeMultiplier(deck, fadeInSeconds(segue) > 0 ? 0.0f : 1.0f);
}

bool PlayoutEngine::startPreparedOverlap(int index, const QUuid& outgoingID, Deck deck, const SegueSettings& segue)
{
    const std::shared_ptr<PreparedOverlapStart> preparation = m_preparedOverlapStart;
    if (!preparation || preparation->outgoingItemID != outgoingID || preparation->deck != deck || !isValidIndex(index)
        || std::as_const(m_items)[index].id != preparation->itemID || !preparation->didSeek
        || preparation->player != deckPlayerHandle(deck) || preparation->player->currentItemId() != preparation->playerItem) {
        return false;
    }
    const SegueGeometry geometry = segueGeometry();
    const double startSeconds = preparation->seekSeconds;
    if (!(std::abs(geometry.startTime(index, segue) - startSeconds) < kStartTolerance)) {
        return false;
    }
    cancelTimer(m_overlapPrerollTimer);
    setPreparedOverlapStart(nullptr);
    preparation->didStart = true;

    MediaPlayer* player = preparation->player.get();
    const float gain = geometry.segueGain(index, segue);
    setDeckPlaybackGain(deck, gain);
    installProgramAudioTap(deck, gain);
    applyOverlayOutputSettings(player);
    removeEndObserver(deck);
    if (!startsOnItsOwn(*preparation)) {
        if (!preparation->startFrame) {
            setDeckFadeMultiplier(deck, 1.0f);
        }
        player->pause(); // drops a start aimed at a moment that no longer holds
        player->play();
    }
    finishItemStart(index, deck, player, preparation->itemID, startSeconds, segue);
    return true;
}

void PlayoutEngine::cancelPreparedOverlapStart()
{
    cancelTimer(m_overlapPrerollTimer);
    const std::shared_ptr<PreparedOverlapStart> preparation = m_preparedOverlapStart;
    if (!preparation) {
        return;
    }
    setPreparedOverlapStart(nullptr);
    if (deckActiveItemID(preparation->deck)) {
        return; // the deck holds a row of the log: never touched here
    }
    MediaPlayer& player = *preparation->player;
    player.pause();
    if (player.currentItemId() == preparation->playerItem) {
        player.replaceCurrentItem(QString());
    }
    (preparation->deck == Deck::b ? m_programOutput.deckBTapBox : m_programOutput.deckATapBox).reset();
    stopDeckSecurityScope(preparation->deck);
}

} // namespace kestovane
