/*
 * Puts log rows on air on one of two deck players and takes them off again. A start empties the
 * deck, loads the row's file into a fresh player, begins playback, then publishes the row and arms
 * what watches for its end. That end comes as an end-of-item signal, a boundary time or a playback
 * failure, and each path tells the transport which row ended. Callbacks carry a row's id rather
 * than its index, which can change while the row plays. A player that still sounds fades out apart
 * from its deck, so the deck can take its next row at once.
 */
#include "playout/engine/Decks.h"

#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/Bookmarks.h"
#include "playout/NowPlayingExport.h"
#include "playout/ProgramAudioTapBox.h"
#include "playout/PlayoutMetadataSink.h"
#include "playout/PlayoutRecordingControlSink.h"
#include "playout/RegularFileExists.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/LogPersistence.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

using PlayoutStatus = PlayoutItem::PlayoutStatus;

// Starts at or below this need no seek.
constexpr double kStartWithoutSeek = 0.01;
// A position this close to an end counts as at the end.
constexpr double kEndTolerance = 0.04;

} // namespace

Decks::Decks(PlayoutEngine& engine)
    : m_engine(engine)
{
}

// --- Item start ------------------------------------------------------------------------------------

void Decks::startItemOnDeck(int index, std::optional<Deck> requestedDeck,
    const std::optional<SegueSettings>& incomingSegue)
{
    if (!m_engine.isValidIndex(index)) {
        m_engine.setIsPlaying(false);
        m_engine.setCurrentIndex(std::nullopt);
        return;
    }
    // Kept because the log may change further down: once the deck is reset, the row is looked up
    // again by this id and `index` is no longer used.
    const QUuid itemID = m_engine.items()[index].id;
    const Deck deck = requestedDeck.value_or(m_engine.activeDeck());
    m_engine.programOutput().setDeckFadeMultiplier(deck, 1.0f);

    // When normalizing gives another index, the whole start begins again with it, so the checks
    // below see the settled position. The recursion ends once normalizing returns the index it was
    // given.
    const int normalized = m_engine.segues().normalizeOverlayPlacement(index);
    if (normalized != index) {
        startItemOnDeck(normalized, requestedDeck, incomingSegue);
        return;
    }
    // During playback an overlay row goes on air through its carrier: playItem calls back into
    // this method with the carrier's index. Without a carrier or an offset the row falls through
    // and starts on the deck like any other.
    if (m_engine.isPlaying() && m_engine.hasOverlaySegue(index) && m_engine.segueGeometry().carrierAfter(index)) {
        if (const auto offset = m_engine.segueGeometry().overlayStartOffset(index)) {
            playItem(index, deck, *offset);
            return;
        }
    }

    // resetDeck removes only the boundary observers. The end-of-item signal has to be disconnected
    // here, or the old row could still report its end while the deck changes hands.
    removeEndObserver(deck);
    MediaPlayer* player = resetDeck(deck);
    const std::optional<int> found = m_engine.indexOfItem(itemID);
    // The row left the log while the deck was being reset. The deck stays empty and names no row,
    // and the clock and ducking are brought up to date with that.
    if (!found) {
        player->pause();
        player->replaceCurrentItem(QString());
        m_engine.setDeckActiveItemID(deck, std::nullopt);
        stopDeckSecurityScope(deck);
        m_engine.schedule().updatePlaybackClock();
        m_engine.programOutput().updateVoiceTrackDucking();
        return;
    }
    const int k = *found;
    m_engine.setCurrentIndex(k);
    const PlayoutItem item = m_engine.items()[k];
    if (!regularFileExists(item.url)) {
        m_engine.m_missingItemIDs.insert(item.id);
        m_engine.transport().reportMissingMedia(item);
        m_engine.stop();
        return;
    }
    // A row once reported missing loses that mark as soon as its file is found again.
    m_engine.m_missingItemIDs.remove(item.id);
    // Access is opened before the file is loaded below, and after resetDeck, which closes whatever
    // access the deck had.
    startDeckSecurityScope(item.url, deck);

    const SegueGeometry geometry = m_engine.segueGeometry();
    const float gain = geometry.segueGain(k, incomingSegue);
    m_engine.setDeckPlaybackGain(deck, gain);
    player->replaceCurrentItem(item.url);
    player->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::pause);
    m_engine.programOutput().installProgramAudioTap(deck, gain);
    m_engine.programOutput().applyOverlayOutputSettings(player);

    // The same value drives the seek and the published schedule anchor. If the two differed, the
    // schedule would be off by the difference.
    const double startSeconds = deckStartSeconds(geometry.startTime(k, incomingSegue));
    // With a seek, play() runs later from the seek's callback, while finishItemStart runs right
    // away. The deck can therefore be active and its row published shortly before it sounds.
    playFrom(m_engine.deckPlayerHandle(deck), startSeconds, [](MediaPlayer& started) { started.play(); });
    finishItemStart(k, deck, player, itemID, startSeconds, incomingSegue);
}

// The deck must name the row before the observers go in, because their handlers compare the deck's
// id with the row's. Installing the stop point comes after publishing and the fade-in, since a row
// already at its stop point is ended inside that call.
void Decks::finishItemStart(int index, Deck deck, MediaPlayer* player, const QUuid& itemID, double startSeconds,
    const std::optional<SegueSettings>& incomingSegue)
{
    m_engine.setActiveDeck(deck);
    m_engine.setDeckActiveItemID(deck, itemID);
    installDeckEndObserver(deck, player, itemID);
    publishStartedItem(index, deck, startSeconds);
    m_engine.handOver().startFadeIn(index, player, incomingSegue);
    installStopPointObserver(index, deck, player, itemID);
    if (auto sink = m_engine.m_recordingControlSink.lock()) {
        // Looked up again because the stop point may just have ended the row and changed the log.
        // A row that is gone is not announced to the recording sink.
        if (const std::optional<int> at = m_engine.indexOfItem(itemID)) {
            sink->didStartItem(m_engine, m_engine.items()[*at], m_engine.deckLabel(deck), startSeconds);
        }
    }
    m_engine.schedule().updatePlaybackClock();
    m_engine.programOutput().updateVoiceTrackDucking();
}

double Decks::deckStartSeconds(double startTime)
{
    return startTime <= kStartWithoutSeek ? 0.0 : startTime;
}

// At once from the very start; otherwise once an exact seek is done, finished or not, unless the
// player went away or was given another item meanwhile.
void Decks::playFrom(const std::shared_ptr<MediaPlayer>& player, double startSeconds,
    std::function<void(MediaPlayer&)> play)
{
    if (startSeconds <= kStartWithoutSeek) {
        play(*player);
        return;
    }
    // The callback holds engine and player weakly, so a pending seek keeps neither alive. The item
    // id is read before the seek, which lets the callback notice that the player has been loaded
    // anew.
    const QPointer<PlayoutEngine> engine(&m_engine);
    const std::weak_ptr<MediaPlayer> seeking = player;
    const std::uint64_t item = player->currentItemId();
    player->seek(startSeconds, [engine, seeking, item, play = std::move(play)](bool) {
        const std::shared_ptr<MediaPlayer> seeked = seeking.lock();
        if (engine && seeked && seeked->currentItemId() == item) {
            play(*seeked);
        }
    });
}

void Decks::markItemPlaying(int index)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    m_engine.editItem(index, [](PlayoutItem& item) { item.status = PlayoutStatus::playing; });
    m_engine.persistence().saveWithNextSave();
}

// Marks the row playing, anchors the schedule on it and tells the now-playing file and the
// metadata sink.
void Decks::publishStartedItem(int index, Deck, double startSeconds)
{
    markItemPlaying(index);
    const PlayoutItem& item = m_engine.items()[index];
    // The anchor is the moment the file's second 0 would have played. A row started 12.5 s into
    // its file at 10:00:00 gets 09:59:47.500, so anchor plus position gives the present time.
    const QDateTime anchor = m_engine.m_clock.now().addMSecs(-std::llround(startSeconds * 1000.0));
    m_engine.editItem(index, [&anchor](PlayoutItem& row) { row.scheduledTime = anchor; });
    m_engine.setPlaybackScheduleAnchorDate(anchor);
    m_engine.setPlaybackScheduleAnchorItemID(item.id);
    NowPlayingExport::exportNowPlaying(item);
    // The now-playing file takes every started row, while the metadata sink hears only of songs
    // that are marked for publishing and are not voice tracks.
    if (auto sink = m_engine.m_metadataSink.lock(); sink && item.isSong() && item.publishMetadata && !item.isVoiceTrack) {
        sink->sendNowPlayingMetadata(item);
    }
}

// A file that is there but cannot be played is found only once the player tries it.
void Decks::installDeckEndObserver(Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    m_deckEndObservers[PlayoutEngine::deckSlot(deck)].watch(
        *player, &m_engine, [this, deck, itemID] { deckEndHandler(deck, itemID); },
        [this, deck, itemID] { deckItemFailed(deck, itemID); });
}

// The file access is closed only if the deck still holds this row, as otherwise it belongs to a
// later one. The transport is told in either case.
void Decks::deckEndHandler(Deck deck, const QUuid& itemID)
{
    if (m_engine.deckActiveItemID(deck) == itemID) {
        stopDeckSecurityScope(deck);
    }
    m_engine.transport().handleDeckItemEnded(itemID);
}

// A failure that arrives after the deck took another row is ignored. Otherwise the row is marked
// and reported, if it is still in the log, and then ended the normal way so that the transport can
// move on.
void Decks::deckItemFailed(Deck deck, const QUuid& itemID)
{
    if (m_engine.deckActiveItemID(deck) != itemID) {
        return;
    }
    if (const auto index = m_engine.indexOfItem(itemID)) {
        m_engine.transport().markUndecodable(m_engine.items()[*index]);
        m_engine.transport().reportMissingMedia(m_engine.items()[*index]);
    }
    endDeckItemNow(deck, m_engine.deckPlayer(deck), itemID);
}

// The observer goes and the player pauses first, so the same end cannot fire twice. File access is
// closed before the transport is told, because the transport may put a new row on this deck, and
// closing afterwards would take that row's access away.
void Decks::endDeckItemNow(Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
    if (player) {
        player->pause();
    }
    stopDeckSecurityScope(deck);
    m_engine.transport().handleDeckItemEnded(itemID);
}

void Decks::playItem(int overlayIndex, Deck deck, double offset)
{
    const std::optional<int> carrierIndex = m_engine.segueGeometry().carrierAfter(overlayIndex);
    if (!carrierIndex || !m_engine.isValidIndex(overlayIndex)) {
        return;
    }
    // Ids and segue are copied before anything starts, since starting the carrier can move rows
    // and leave both indices stale.
    const QUuid overlayID = m_engine.items()[overlayIndex].id;
    const QUuid carrierID = m_engine.items()[*carrierIndex].id;
    const SegueSettings overlaySegue = m_engine.items()[overlayIndex].segueToNext;
    m_engine.overlay().cancelLateOverlayTimer();
    m_engine.setCurrentIndex(*carrierIndex);
    // The overlay's own segue is passed as the incoming one, so it shapes the carrier's start
    // time, gain and fade-in. Overlays are scheduled only after this call: it gives the deck a new
    // player, and their due-time observers belong on the player that carries them.
    startItemOnDeck(*carrierIndex, deck, overlaySegue);
    if (const auto carrier = m_engine.indexOfItem(carrierID)) {
        m_engine.handOver().rescheduleTransition(*carrier);
    }
    m_engine.programOutput().updateVoiceTrackDucking();
    // The overlay started with its carrier at `offset`; any other laid over the same carrier at
    // its own start.
    if (const auto overlay = m_engine.indexOfItem(overlayID)) {
        m_engine.overlay().scheduleOverlay(*overlay, carrierID, offset);
    }
    if (const auto carrier = m_engine.indexOfItem(carrierID)) {
        m_engine.overlay().scheduleOverlaysLaidOver(*carrier, overlayID);
    }
}

// --- Deck state ------------------------------------------------------------------------------------

MediaPlayer* Decks::resetDeck(Deck deck, double declickSeconds)
{
    // This handle keeps the old player alive after the deck has let go of it, until retirePlayer
    // has emptied it or taken over its fade.
    const std::shared_ptr<MediaPlayer> old = m_engine.deckPlayerHandle(deck);
    // Runs while the deck still names its row, as the id is cleared further down.
    m_engine.transport().markDeckItemFinished(deck);
    removeDeckObservers(deck);
    retirePlayer(old, declickSeconds);
    // The fresh player takes the deck before any deck factor changes, so nothing set below reaches
    // the old one.
    std::shared_ptr<MediaPlayer> fresh = m_engine.programOutput().makeProgramPlayer();
    (deck == Deck::b ? m_engine.m_deckB : m_engine.m_deckA) = fresh;
    stopDeckSecurityScope(deck);
    m_engine.setDeckActiveItemID(deck, std::nullopt);
    m_engine.programOutput().releaseDeckCeiling(deck);
    m_engine.programOutput().releaseDeckFromOverlapCurve(deck);
    m_engine.programOutput().applyOverlayOutputSettings(fresh.get());
    return fresh.get();
}

// A player that still sounds is not stopped within a sample (a click on air): it leaves its deck
// and fades out on its own, heard and captured, while the deck's fresh player starts on time. The
// fade runs on the audio thread down to silence; only then is the player emptied, on a later turn
// of the main loop.
void Decks::retirePlayer(const std::shared_ptr<MediaPlayer>& player, double declickSeconds)
{
    // A player that is paused, empty or at volume 0 makes no sound that could click, so it is
    // emptied at once without a fade.
    const bool sounding = player->hasItem() && player->timeControlStatus() == MediaPlayer::TimeControlStatus::playing
        && player->volume() > 0.0f;
    if (!sounding) {
        player->pause();
        player->replaceCurrentItem(QString());
        return;
    }
    // The deck's capture gain moves on with the deck: the leaving player keeps the one it had.
    auto tap = std::dynamic_pointer_cast<ProgramAudioTapBox>(player->processingTap());
    if (tap) {
        tap->setOwnCaptureGain(tap->captureState().gain(tap->deckLabel()));
    }
    // Emptied once silent; should the output never render the fade (it stopped), a while later.
    // Only that later timer holds the player: the fade's own completion holds it weakly, so a
    // player whose engine goes first is not kept alive by its own callback.
    auto leaving = std::make_shared<std::shared_ptr<MediaPlayer>>(player);
    // Both the fade's completion and the later timer call this. The exchange leaves the handle
    // null, so whichever comes first empties the player and the other finds nothing to do.
    const auto release = [](std::shared_ptr<MediaPlayer>& held) {
        if (const std::shared_ptr<MediaPlayer> gone = std::exchange(held, nullptr)) {
            gone->pause();
            gone->replaceCurrentItem(QString());
        }
    };
    Clock& clock = m_engine.m_clock;
    PlayoutEngine* engine = &m_engine;
    // A request of 0 s still fades over 0.01 s, and the fallback timer then fires after 1.01 s.
    const double seconds = std::max(declickSeconds, kShortestDeclick);
    const std::weak_ptr<std::shared_ptr<MediaPlayer>> faded = leaving;
    player->fadeOut(seconds, [&clock, engine, faded, release](bool) {
        clock.after(0, [faded, release] {
            if (const auto held = faded.lock()) {
                release(*held);
            }
        }, engine);
    });
    clock.after(seconds + kUnrenderedFadeSeconds, [leaving, release] { release(*leaving); }, engine);
}

// If deck a finished while b holds a row, a is used again. If b holds none, or no deck is given,
// the choice is the deck that is not active.
PlayoutEngine::Deck Decks::deckForNextItem(std::optional<Deck> deck) const
{
    if (deck && m_engine.deckActiveItemID(PlayoutEngine::otherDeck(*deck))) {
        return *deck;
    }
    return PlayoutEngine::otherDeck(m_engine.activeDeck());
}

void Decks::removeEndObserver(Deck deck)
{
    m_deckEndObservers[PlayoutEngine::deckSlot(deck)].disconnect();
    removeDeckObservers(deck);
}

// Every player leaves the air as a retiring deck does: one that still sounds fades out over the
// de-click time on its own at the gain it is heard at, and a fresh silent player takes its place.
// Their observers go first, so nothing the old players still cross reaches the engine. Stop and
// Clear call this before they set any gain back to 1, so no fading deck jumps up first.
void Decks::takePlayersOffAir()
{
    // Cancelled first, so that a prepared overlap cannot start on a player that is about to leave.
    m_engine.handOver().cancelPreparedOverlapStart();
    removeEndObserver(Deck::a);
    removeEndObserver(Deck::b);
    m_engine.overlay().disconnectObservers();
    // Takes the engine's own handle by reference, so the fresh player lands in the same place. A
    // player without an item is just paused and kept, as it has nothing to fade.
    const auto takeOff = [this](std::shared_ptr<MediaPlayer>& player) {
        if (!player->hasItem()) {
            player->pause();
            return;
        }
        retirePlayer(player, kShortestDeclick);
        player = m_engine.programOutput().makeProgramPlayer();
        m_engine.programOutput().applyOverlayOutputSettings(player.get());
    };
    takeOff(m_engine.m_deckA);
    takeOff(m_engine.m_deckB);
    takeOff(m_engine.m_overlayPlayer);
    takeOff(m_engine.overlay().secondOverlayPlayerHandle());
}

// takePlayersOffAir deals with players and observers only. What the decks still hold on the
// engine's side (file access, ceilings, row ids, overlay voices, ducking) is released here, after
// the players have left.
void Decks::tearDownPlayers()
{
    takePlayersOffAir();
    stopDeckSecurityScope(Deck::a);
    stopDeckSecurityScope(Deck::b);
    m_engine.programOutput().releaseDeckCeiling(Deck::a);
    m_engine.programOutput().releaseDeckCeiling(Deck::b);
    m_engine.setDeckAActiveItemID(std::nullopt);
    m_engine.setDeckBActiveItemID(std::nullopt);
    m_engine.overlay().forgetVoicesAfterTearDown();
    m_engine.setVoiceTrackDuckingMultiplier(1.0f);
    m_engine.programOutput().updateDuckingTarget(0.05);
    m_engine.setOverlayDuckingMultiplier(1.0f);
    m_engine.programOutput().updateDuckingTarget(0.05);
}

// --- File access -----------------------------------------------------------------------------------

void Decks::setDeckFileAccess(PlayerFileAccess& access, const QUrl& url)
{
    // The previous access ends before the new one starts, so one record never stands for two open
    // resources. The URL is kept only when access really started, which tells endFileAccess
    // whether a stop is due.
    endFileAccess(access);
    access.didStart = Bookmarks::startAccessingSecurityScopedResource(url);
    access.url = access.didStart ? std::optional<QUrl>(url) : std::nullopt;
}

void Decks::endFileAccess(PlayerFileAccess& access)
{
    // Each successful start is matched by one stop: the record is cleared afterwards, so calling
    // this again does nothing.
    if (access.didStart && access.url) {
        Bookmarks::stopAccessingSecurityScopedResource(*access.url);
    }
    access = {};
}

void Decks::startDeckSecurityScope(const QUrl& url, Deck deck)
{
    setDeckFileAccess(m_deckFileAccess[PlayoutEngine::deckSlot(deck)], url);
}

void Decks::stopDeckSecurityScope(Deck deck)
{
    endFileAccess(m_deckFileAccess[PlayoutEngine::deckSlot(deck)]);
}

// --- What the transport reads ----------------------------------------------------------------------

std::optional<int> Decks::activeDeckItem() const
{
    const std::optional<int> current = m_engine.currentIndex();
    if (!m_engine.isPlaying() || !current || !m_engine.isValidIndex(*current)) {
        return std::nullopt;
    }
    const int index = *current;
    const PlayoutItem& item = m_engine.items()[index];
    if (item.status != PlayoutStatus::playing) {
        return std::nullopt;
    }
    // Without a playable successor, or with one that is no longer queued, for instance because an
    // overlap has already started it, there is no hand-over left to wait for.
    const std::optional<int> next = m_engine.segueGeometry().nextPlayableIndex(index);
    if (!next || !m_engine.isValidIndex(*next) || m_engine.items()[*next].status != PlayoutStatus::queued) {
        return std::nullopt;
    }
    // Only a deck that names a different row rules this one out; a deck that names none is
    // accepted.
    const std::optional<QUuid> onDeck = m_engine.deckActiveItemID(m_engine.activeDeck());
    if (onDeck && *onDeck != item.id) {
        return std::nullopt;
    }
    return index;
}

// False as well when no row can hand over, and with exactly 0.05 s left.
bool Decks::isActiveItemBeforeEnd() const
{
    const std::optional<double> left = secondsBeforeActiveItemEnd();
    return left && *left > 0.05;
}

std::optional<double> Decks::secondsBeforeActiveItemEnd() const
{
    const std::optional<int> index = activeDeckItem();
    if (!index) {
        return std::nullopt;
    }
    // The engine's playback time is the fallback. A loaded player's own position replaces it when
    // that is finite and not negative.
    double position = m_engine.currentPlaybackTime();
    if (const MediaPlayer* player = m_engine.activePlayer(); player && player->hasItem()) {
        const double time = player->currentTime();
        if (std::isfinite(time) && time >= 0) {
            position = time;
        }
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    // The hand-over point is the segue end if there is one, else the file's length, else the
    // engine's duration for the current item. With an end at 180 s and a position of 178.5 s the
    // result is 1.5; past the end it turns negative.
    const double end =
        geometry.segueEndTime(*index).value_or(geometry.fileDuration(*index).value_or(m_engine.currentItemDuration()));
    if (!std::isfinite(position)) {
        return std::nullopt;
    }
    return end - position;
}

// --- Boundary observers ----------------------------------------------------------------------------

BoundaryObserverSlot& Decks::boundarySlot(Deck deck, BoundaryObserverKind kind)
{
    // Deck a's overlap, fade and end slots are 0 to 2 and deck b's are 3 to 5, so b's fade slot is
    // 1 * 3 + 1 = 4. kBoundaryKinds must grow with the enum, or the two decks would share slots.
    return m_deckBoundarySlots[std::size_t(PlayoutEngine::deckSlot(deck) * kBoundaryKinds + int(kind))];
}

const BoundaryObserverSlot& Decks::boundarySlot(Deck deck, BoundaryObserverKind kind) const
{
    return m_deckBoundarySlots[std::size_t(PlayoutEngine::deckSlot(deck) * kBoundaryKinds + int(kind))];
}

// The slot is cleared before the player is asked to remove the observer, so it already reads as
// unarmed during that call. If the player is gone, its observer went with it and clearing is
// enough.
void Decks::takeOutSlot(BoundaryObserverSlot& slot)
{
    const BoundaryObserverSlot taken = slot;
    slot = {};
    if (!taken.isArmed()) {
        return;
    }
    if (const std::shared_ptr<MediaPlayer> player = taken.player.lock()) {
        player->removeTimeObserver(taken.token);
    }
}

// The observer is removed from the player that made it; `player` is the deck's, which is that
// same player whenever the slot is armed.
void Decks::removeBoundaryObserver(Deck deck, BoundaryObserverKind kind, MediaPlayer*)
{
    takeOutSlot(boundarySlot(deck, kind));
}

// Leaves the end slot armed, so a row whose transition is being rescheduled still stops at its end
// point.
void Decks::removeTransitionObservers(Deck deck)
{
    MediaPlayer* player = m_engine.deckPlayer(deck);
    removeBoundaryObserver(deck, BoundaryObserverKind::overlap, player);
    removeBoundaryObserver(deck, BoundaryObserverKind::fade, player);
}

void Decks::removeDeckObservers(Deck deck)
{
    MediaPlayer* player = m_engine.deckPlayer(deck);
    removeTransitionObservers(deck);
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
}

// In a 200 s file an end at 199.97 s is left to the end-of-item signal, as it is past 199.96. An
// end at 150 s counts as reached from 149.96 s on and as ahead before that. The negated comparison
// also turns a NaN end into unobserved.
Decks::EndPoint Decks::endPointOf(const std::optional<double>& end, const MediaPlayer& player)
{
    if (!end || !(*end > 0.05)) {
        return EndPoint::unobserved;
    }
    const double duration = player.duration();
    // While the player cannot give a usable duration this test is passed over, and the end point
    // is observed like any other.
    if (std::isfinite(duration) && duration > 0 && *end >= duration - kEndTolerance) {
        return EndPoint::unobserved;
    }
    const double now = player.currentTime();
    // A position that is not finite counts as ahead, so the observer is installed rather than the
    // row cut off.
    return std::isfinite(now) && now >= *end - kEndTolerance ? EndPoint::reached : EndPoint::ahead;
}

void Decks::installStopPointObserver(int index, Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
    if (!m_engine.isValidIndex(index) || !player) {
        return;
    }
    const std::optional<double> end = m_engine.segueGeometry().segueEndTime(index);
    switch (endPointOf(end, *player)) {
    case EndPoint::unobserved:
        return;
    case EndPoint::reached:
        // Ends the row within this call, so callers must look the row up again before using its
        // index.
        endDeckItemNow(deck, player, itemID);
        return;
    case EndPoint::ahead:
        break;
    }
    // The player stores the callback, so a strong handle inside it would keep the player alive
    // through itself. `player` must be the deck's current one, because the slot remembers the
    // deck's handle as the owner of the token.
    const std::weak_ptr<MediaPlayer> weakPlayer = m_engine.deckPlayerHandle(deck);
    BoundaryObserverSlot& slot = boundarySlot(deck, BoundaryObserverKind::end);
    slot.player = weakPlayer;
    slot.token = player->addBoundaryTimeObserver(
        {*end}, [this, weakPlayer, deck, itemID] { endBoundaryHandler(weakPlayer, deck, itemID); }, &m_engine);
}

// Late calls are dropped: playback may have stopped or the deck may hold another row. The locked
// handle keeps the player alive until endDeckItemNow returns, even if the transport replaces the
// deck's player meanwhile.
void Decks::endBoundaryHandler(const std::weak_ptr<MediaPlayer>& weakPlayer, Deck deck, const QUuid& itemID)
{
    const std::shared_ptr<MediaPlayer> player = weakPlayer.lock();
    if (!player || !m_engine.isPlaying() || m_engine.deckActiveItemID(deck) != itemID) {
        return;
    }
    endDeckItemNow(deck, player.get(), itemID);
}

double Decks::cleanupFadeDuration(int index) const
{
    if (!m_engine.isValidIndex(index)) {
        return 0.75;
    }
    const double fade = m_engine.items()[index].segueToNext.trackAFadeOutSeconds;
    if (fade > 0.05) {
        // A fade-out of 0.1 s is raised to 0.25 s and one of 3 s is cut to 1.5 s, while 0.05 s or
        // less counts as no fade and gives 0.75 s.
        return std::clamp(fade, 0.25, 1.5);
    }
    return 0.75;
}

} // namespace kestovane
