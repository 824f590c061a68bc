/*
 * Starts a log row on one of two decks and takes players off the air again. startItemOnDeck
 * settles which row goes where, has resetDeck swap in a fresh player, loads and starts it, then
 * leaves finishItemStart to record the deck's row, install the observers and publish the start. A
 * natural end, a failed file and a forced end come together in the transport's
 * handleDeckItemEnded. Rows are passed on by id wherever the log may change in between, and each
 * deck's player, active item id, file access and observers have to change together.
 */
#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/Bookmarks.h"
#include "playout/NowPlayingExport.h"
#include "playout/ProgramAudioTapBox.h"
#include "playout/PlayoutMetadataSink.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/Transport.h"

#include <QPointer>

#include <cmath>

// The two decks and what puts a row on air: a fresh player per start, loaded at the row's start
// time with its segue gain, published, and watched for its end.

namespace kestovane {

namespace {

// Starts at or below this need no seek.
constexpr double kStartWithoutSeek = 0.01;

} // namespace

// Borrowed from the deck's shared pointer. resetDeck puts another player on the deck, so fetch
// this again after a start rather than keep it.
MediaPlayer* PlayoutEngine::activePlayer() const
{
    return m_activeDeck == Deck::b ? m_deckB.get() : m_deckA.get();
}

std::optional<QUuid> PlayoutEngine::deckActiveItemID(Deck deck) const
{
    return deck == Deck::b ? m_deckBActiveItemID : m_deckAActiveItemID;
}

void PlayoutEngine::setDeckActiveItemID(Deck deck, std::optional<QUuid> id)
{
    if (deck == Deck::b) {
        setDeckBActiveItemID(id);
    } else {
        setDeckAActiveItemID(id);
    }
}

// Matches by address, so a player that has left its deck to fade out belongs to neither and gives
// nullopt. The null test keeps a null argument from matching an empty deck.
std::optional<PlayoutEngine::Deck> PlayoutEngine::deck(const MediaPlayer* player) const
{
    if (player && player == m_deckA.get()) {
        return Deck::a;
    }
    if (player && player == m_deckB.get()) {
        return Deck::b;
    }
    return std::nullopt;
}

void PlayoutEngine::setDeckPlaybackGain(Deck deck, float gain)
{
    if (deck == Deck::b) {
        setDeckBPlaybackGain(gain);
    } else {
        setDeckAPlaybackGain(gain);
    }
}

// --- Item start ------------------------------------------------------------------------------------

void PlayoutEngine::startItemOnDeck(int index, std::optional<Deck> requestedDeck,
    const std::optional<SegueSettings>& incomingSegue)
{
    // An index outside the log ends playback as far as the state goes: not playing, no current
    // row. The players themselves are not touched here.
    if (!isValidIndex(index)) {
        setIsPlaying(false);
        setCurrentIndex(std::nullopt);
        return;
    }
    // The id outlives the index: the row is looked up by it again once the deck has been reset.
    const QUuid itemID = std::as_const(m_items)[index].id;
    const Deck deck = requestedDeck.value_or(m_activeDeck);
    setDeckFadeMultiplier(deck, 1.0f);

    // If the row belongs at another index, the start begins again there with the same deck and
    // segue, so the checks below see its final place.
    const int normalized = m_segues->normalizeOverlayPlacement(index);
    if (normalized != index) {
        startItemOnDeck(normalized, requestedDeck, incomingSegue);
        return;
    }
    // An overlay row does not take the deck while playing. With the overlay at 4, playItem puts
    // row 5 on the deck and lays row 4 over it at the offset. When nothing plays, no row follows
    // or there is no offset, the row starts on the deck like any other.
    if (m_isPlaying && isValidIndex(index + 1) && hasOverlaySegue(index)) {
        if (const auto offset = segueGeometry().overlayStartOffset(index)) {
            playItem(index, deck, *offset);
            return;
        }
    }

    // The end watch goes before resetDeck retires the old player, which may sound on for a moment;
    // its end or failure must not be taken for the new row's.
    removeEndObserver(deck);
    MediaPlayer* player = resetDeck(deck);
    // The row may have left the log during the calls above. The deck is then left paused and
    // empty, with no item id and no file access.
    const std::optional<int> found = indexOfItem(itemID);
    if (!found) {
        player->pause();
        player->replaceCurrentItem(QString());
        setDeckActiveItemID(deck, std::nullopt);
        stopDeckSecurityScope(deck);
        m_schedule->updatePlaybackClock();
        updateVoiceTrackDucking();
        return;
    }
    const int k = *found;
    setCurrentIndex(k);
    // A copy, so it stays valid whatever the calls below do to the log.
    const PlayoutItem item = std::as_const(m_items)[k];
    // A missing file stops playout altogether instead of moving on to the next row. The current
    // index already names the missing row by then.
    if (!regularFileExists(item.url)) {
        m_missingItemIDs.insert(item.id);
        m_transport->reportMissingMedia(item);
        stop();
        return;
    }
    // A file that is back clears the row's earlier missing mark. Access to it has to begin before
    // the player is given the URL.
    m_missingItemIDs.remove(item.id);
    startDeckSecurityScope(item.url, deck);

    const SegueGeometry geometry = segueGeometry();
    const float gain = geometry.segueGain(k, incomingSegue);
    setDeckPlaybackGain(deck, gain);
    player->replaceCurrentItem(item.url);
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    installProgramAudioTap(deck, gain);
    applyOverlayOutputSettings(player);

    // A start above 0.01 s plays only after its seek, but finishItemStart does not wait for that:
    // the row is published and observed while the seek may still be running.
    const double startSeconds = deckStartSeconds(geometry.startTime(k, incomingSegue));
    playFrom(deckPlayerHandle(deck), startSeconds, [](MediaPlayer& started) { started.play(); });
    finishItemStart(k, deck, player, itemID, startSeconds, incomingSegue);
}

// The deck's item id is set before the observers go in, because deckEndHandler and deckItemFailed
// compare against it. The recording sink gets the row by a new lookup of its id, as the steps
// before it may have changed the log.
void PlayoutEngine::finishItemStart(int index, Deck deck, MediaPlayer* player, const QUuid& itemID, double startSeconds,
    const std::optional<SegueSettings>& incomingSegue)
{
    setActiveDeck(deck);
    setDeckActiveItemID(deck, itemID);
    installDeckEndObserver(deck, player, itemID);
    publishStartedItem(index, deck, startSeconds);
    m_handOver->startFadeIn(index, player, incomingSegue);
    installStopPointObserver(index, deck, player, itemID);
    if (auto sink = m_recordingControlSink.lock()) {
        if (const std::optional<int> at = indexOfItem(itemID)) {
            sink->didStartItem(*this, std::as_const(m_items)[*at], deckLabel(deck), startSeconds);
        }
    }
    m_schedule->updatePlaybackClock();
    updateVoiceTrackDucking();
}

// Uses the same limit as playFrom, so the published start matches what is heard: 0.008 becomes 0
// and plays without a seek, 0.5 stays 0.5.
double PlayoutEngine::deckStartSeconds(double startTime)
{
    return startTime <= kStartWithoutSeek ? 0.0 : startTime;
}

// At once from the very start; otherwise once an exact seek is done, finished or not, unless the
// player went away or was given another item meanwhile.
void PlayoutEngine::playFrom(const std::shared_ptr<MediaPlayer>& player, double startSeconds,
    std::function<void(MediaPlayer&)> play)
{
    if (startSeconds <= kStartWithoutSeek) {
        play(*player);
        return;
    }
    const QPointer<PlayoutEngine> engine(this);
    // Held weakly, so a pending seek does not keep a retired player alive.
    const std::weak_ptr<MediaPlayer> seeking = player;
    const std::uint64_t item = player->currentItemId();
    player->seek(startSeconds, [engine, seeking, item, play = std::move(play)](bool) {
        const std::shared_ptr<MediaPlayer> seeked = seeking.lock();
        if (engine && seeked && seeked->currentItemId() == item) {
            play(*seeked);
        }
    });
}

// Marks the row playing, anchors the schedule on it and tells the now-playing file and the
// metadata sink.
void PlayoutEngine::publishStartedItem(int index, Deck, double startSeconds)
{
    setItemStatus(index, PlayoutStatus::playing);
    const PlayoutItem& item = std::as_const(m_items)[index];
    // The anchor is the moment at which the row's second 0 would have played. A row started at
    // 12:00:10 from 4.25 s is anchored at 12:00:05.750, so anchor plus position gives the present
    // time.
    const QDateTime anchor = m_clock.now().addMSecs(-std::llround(startSeconds * 1000.0));
    editItem(index, [&anchor](PlayoutItem& row) { row.scheduledTime = anchor; });
    setPlaybackScheduleAnchorDate(anchor);
    setPlaybackScheduleAnchorItemID(item.id);
    NowPlayingExport::exportNowPlaying(item);
    // The now-playing file is written for any started row; the sink hears only of songs marked for
    // publishing that are not voice tracks.
    if (auto sink = m_metadataSink.lock(); sink && item.isSong() && item.publishMetadata && !item.isVoiceTrack) {
        sink->sendNowPlayingMetadata(item);
    }
}

// A file that is there but cannot be played is found only once the player tries it.
void PlayoutEngine::installDeckEndObserver(Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    // The handlers keep the deck and the row's id, not its index, since rows may be moved or
    // removed before the item ends.
    m_deckEndObservers[deckSlot(deck)].watch(
        *player, this, [this, deck, itemID] { deckEndHandler(deck, itemID); },
        [this, deck, itemID] { deckItemFailed(deck, itemID); });
}

// Access is released only while the deck still holds the row that ended. If another row has taken
// the deck, the open access is that row's and must stay. The transport is told in both cases.
void PlayoutEngine::deckEndHandler(Deck deck, const QUuid& itemID)
{
    if (deckActiveItemID(deck) == itemID) {
        stopDeckSecurityScope(deck);
    }
    m_transport->handleDeckItemEnded(itemID);
}

// A failure reported for a row the deck no longer holds is ignored. Otherwise the row is marked
// and reported if it is still in the log, and then ended like a finished one, so the transport can
// go on.
void PlayoutEngine::deckItemFailed(Deck deck, const QUuid& itemID)
{
    if (deckActiveItemID(deck) != itemID) {
        return;
    }
    if (const auto index = indexOfItem(itemID)) {
        m_transport->markUndecodable(std::as_const(m_items)[*index]);
        m_transport->reportMissingMedia(std::as_const(m_items)[*index]);
    }
    endDeckItemNow(deck, deckPlayer(deck), itemID);
}

// Unlike deckEndHandler this may run while the player is still going, so the player is paused. The
// end boundary is removed first, so it cannot report the same end a second time.
void PlayoutEngine::endDeckItemNow(Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
    if (player) {
        player->pause();
    }
    stopDeckSecurityScope(deck);
    m_transport->handleDeckItemEnded(itemID);
}

// The overlay at 3 has row 4 as its carrier, and the carrier becomes the current row. Both ids and
// the overlay's segue are taken before the start, which may shift indexes; the carrier then starts
// with the overlay's segue as its incoming one. The overlay is scheduled last, against a carrier
// that is already on the deck.
void PlayoutEngine::playItem(int overlayIndex, Deck deck, double offset)
{
    const int carrierIndex = overlayIndex + 1;
    if (!isValidIndex(carrierIndex) || !isValidIndex(overlayIndex)) {
        return;
    }
    const QUuid overlayID = std::as_const(m_items)[overlayIndex].id;
    const QUuid carrierID = std::as_const(m_items)[carrierIndex].id;
    const SegueSettings overlaySegue = std::as_const(m_items)[overlayIndex].segueToNext;
    m_overlay->cancelLateOverlayTimer();
    setCurrentIndex(carrierIndex);
    startItemOnDeck(carrierIndex, deck, overlaySegue);
    if (const auto carrier = indexOfItem(carrierID)) {
        m_handOver->rescheduleTransition(*carrier);
    }
    updateVoiceTrackDucking();
    if (const auto overlay = indexOfItem(overlayID)) {
        m_overlay->scheduleOverlay(*overlay, carrierID, offset);
    }
}

// --- Deck state ------------------------------------------------------------------------------------

MediaPlayer* PlayoutEngine::resetDeck(Deck deck, double declickSeconds)
{
    // Keeps the old player alive once the deck has let go of it. The transport is told while the
    // deck still carries the old row's item id, which is cleared further down.
    const std::shared_ptr<MediaPlayer> old = deckPlayerHandle(deck);
    m_transport->markDeckItemFinished(deck);
    removeDeckObservers(deck);
    retirePlayer(old, declickSeconds);
    // The fresh player takes the deck before any deck factor changes, so nothing set below reaches
    // the old one.
    std::shared_ptr<MediaPlayer> fresh = makeProgramPlayer();
    (deck == Deck::b ? m_deckB : m_deckA) = fresh;
    stopDeckSecurityScope(deck);
    setDeckActiveItemID(deck, std::nullopt);
    releaseDeckCeiling(deck);
    releaseDeckFromOverlapCurve(deck);
    applyOverlayOutputSettings(fresh.get());
    return fresh.get();
}

// A player that still sounds is not stopped within a sample (a click on air): it leaves its deck
// and fades out on its own, heard and captured, while the deck's fresh player starts on time.
void PlayoutEngine::retirePlayer(const std::shared_ptr<MediaPlayer>& player, double declickSeconds)
{
    // A player that is paused, empty or at volume 0 is unloaded at once, as there is nothing to
    // fade.
    const float volume = player->volume();
    const bool sounding = player->hasItem() && player->timeControlStatus() == MediaPlayer::TimeControlStatus::playing
        && volume > 0.0f;
    if (!sounding) {
        player->pause();
        player->replaceCurrentItem(QString());
        return;
    }
    auto tap = std::dynamic_pointer_cast<ProgramAudioTapBox>(player->processingTap());
    const float captureGain = tap ? tap->captureState().gain(tap->deckLabel()) : 0.0f;
    struct Retirement {
        std::shared_ptr<MediaPlayer> player;
        std::shared_ptr<ProgramAudioTapBox> tap;
        int step = 0;
        TimerId timer = kNoTimer;
    };
    // Shared with the timer's step, so player and tap live until the fade is over although no deck
    // owns them any more.
    auto retirement = std::make_shared<Retirement>(Retirement{player, tap});
    const auto step = [this, retirement, volume, captureGain] {
        // The share that is left falls evenly from 1 to 0. From volume 0.8, half of the steps
        // leave 0.4, and the captured gain shrinks by the same share.
        const float left = std::max(1.0f - float(++retirement->step) / float(deckFadeOutSteps), 0.0f);
        retirement->player->setVolume(volume * left);
        if (retirement->tap) {
            retirement->tap->setOwnCaptureGain(captureGain * left);
        }
        // The timer is cancelled before the player is unloaded, and both references are dropped
        // here rather than whenever the clock lets go of the step.
        if (retirement->step >= deckFadeOutSteps) {
            m_clock.cancel(retirement->timer);
            retirement->player->pause();
            retirement->player->replaceCurrentItem(QString());
            retirement->player.reset();
            retirement->tap.reset();
        }
    };
    // The tap starts from the capture gain it had a moment ago, so the captured sound does not
    // jump when the fade begins.
    if (tap) {
        tap->setOwnCaptureGain(captureGain);
    }
    retirement->timer = m_clock.every(std::max(declickSeconds, kShortestDeclick) / deckFadeOutSteps, step, this);
}

// The deck asked for is granted only while the other deck holds an item. With deck a active and b
// empty, a request for a still gives b; once b holds an item, it gives a.
PlayoutEngine::Deck PlayoutEngine::deckForNextItem(std::optional<Deck> deck) const
{
    if (deck && deckActiveItemID(otherDeck(*deck))) {
        return *deck;
    }
    return otherDeck(m_activeDeck);
}

void PlayoutEngine::removeEndObserver(Deck deck)
{
    m_deckEndObservers[deckSlot(deck)].disconnect();
    removeDeckObservers(deck);
}

// Every player leaves the air as a retiring deck does: one that still sounds fades out over the
// de-click time on its own at the gain it is heard at, and a fresh silent player takes its place.
// Their observers go first, so nothing the old players still cross reaches the engine. Stop and
// Clear call this before they set any gain back to 1, so no fading deck jumps up first.
void PlayoutEngine::takePlayersOffAir()
{
    // A prepared overlap start is cancelled first, or it could put a player on the air again after
    // the decks were emptied.
    m_handOver->cancelPreparedOverlapStart();
    removeEndObserver(Deck::a);
    removeEndObserver(Deck::b);
    m_overlay->disconnectObservers();
    const auto takeOff = [this](std::shared_ptr<MediaPlayer>& player) {
        // An empty player has nothing to fade and stays where it is; only one with an item is
        // retired and replaced. That also makes a second call harmless to the fresh players.
        if (!player->hasItem()) {
            player->pause();
            return;
        }
        retirePlayer(player, kShortestDeclick);
        player = makeProgramPlayer();
        applyOverlayOutputSettings(player.get());
    };
    takeOff(m_deckA);
    takeOff(m_deckB);
    takeOff(m_overlayPlayer);
}

void PlayoutEngine::tearDownPlayers()
{
    // Runs before the ids, file access and factors are reset, so those changes meet fresh or empty
    // players and not the ones fading out.
    takePlayersOffAir();
    stopDeckSecurityScope(Deck::a);
    stopDeckSecurityScope(Deck::b);
    m_overlay->stopOverlaySecurityScope();
    releaseDeckCeiling(Deck::a);
    releaseDeckCeiling(Deck::b);
    setDeckAActiveItemID(std::nullopt);
    setDeckBActiveItemID(std::nullopt);
    setOverlayActiveItemID(std::nullopt);
    m_programOutput.overlayTapBox.reset();
    setVoiceTrackDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
    setOverlayDuckingMultiplier(1.0f);
    updateDuckingTarget(0.05);
}

// --- File access -----------------------------------------------------------------------------------

void PlayoutEngine::setDeckFileAccess(PlayerFileAccess& access, const QUrl& url)
{
    // Access to the previous file ends first, which keeps starts and stops in pairs. If access is
    // not granted, no URL is kept and nothing is stopped later.
    endFileAccess(access);
    access.didStart = Bookmarks::startAccessingSecurityScopedResource(url);
    access.url = access.didStart ? std::optional<QUrl>(url) : std::nullopt;
}

// Clearing the record at the end means a second call stops nothing twice.
void PlayoutEngine::endFileAccess(PlayerFileAccess& access)
{
    if (access.didStart && access.url) {
        Bookmarks::stopAccessingSecurityScopedResource(*access.url);
    }
    access = {};
}

void PlayoutEngine::startDeckSecurityScope(const QUrl& url, Deck deck)
{
    setDeckFileAccess(m_deckFileAccess[deckSlot(deck)], url);
}

void PlayoutEngine::stopDeckSecurityScope(Deck deck)
{
    endFileAccess(m_deckFileAccess[deckSlot(deck)]);
}

// --- What the transport reads ----------------------------------------------------------------------

std::optional<int> PlayoutEngine::activeDeckItem() const
{
    // Gives the current row only if it is marked playing and the next playable row is still
    // queued, so the last row of the log gives nullopt.
    if (!m_isPlaying || !m_currentIndex || !isValidIndex(*m_currentIndex)) {
        return std::nullopt;
    }
    const int index = *m_currentIndex;
    const PlayoutItem& item = std::as_const(m_items)[index];
    if (item.status != PlayoutStatus::playing) {
        return std::nullopt;
    }
    const std::optional<int> next = segueGeometry().nextPlayableIndex(index);
    if (!next || !isValidIndex(*next) || std::as_const(m_items)[*next].status != PlayoutStatus::queued) {
        return std::nullopt;
    }
    // A deck without an item id is accepted; one that holds another row is not, because its
    // position would say nothing about this row.
    const std::optional<QUuid> onDeck = deckActiveItemID(m_activeDeck);
    if (onDeck && *onDeck != item.id) {
        return std::nullopt;
    }
    return index;
}

// The last 0.05 s count as the end already, and so does having no active row.
bool PlayoutEngine::isActiveItemBeforeEnd() const
{
    const std::optional<double> left = secondsBeforeActiveItemEnd();
    return left && *left > 0.05;
}

std::optional<double> PlayoutEngine::secondsBeforeActiveItemEnd() const
{
    const std::optional<int> index = activeDeckItem();
    if (!index) {
        return std::nullopt;
    }
    // The player's own clock is preferred. The last known playback time stands in when the player
    // has no item or gives a negative or non-finite time.
    double position = m_currentPlaybackTime;
    if (const MediaPlayer* player = activePlayer(); player && player->hasItem()) {
        const double time = player->currentTime();
        if (std::isfinite(time) && time >= 0) {
            position = time;
        }
    }
    const SegueGeometry geometry = segueGeometry();
    // The end is the segue end, else the file's duration, else the current item's duration. With
    // an end at 180 s and a position of 176.5 s, 3.5 s are left; past the end the result is
    // negative.
    const double end = geometry.segueEndTime(*index).value_or(geometry.fileDuration(*index).value_or(currentItemDuration()));
    if (!std::isfinite(position)) {
        return std::nullopt;
    }
    return end - position;
}

} // namespace kestovane
