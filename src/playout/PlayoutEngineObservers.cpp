#include "playout/PlayoutEngine.h"

#include "platform/audio/MediaPlayer.h"

#include <cmath>

// The boundary-time observers of the players: four slots per deck (overlap, fade, end, overlay)
// and the overlay player's end. A slot keeps the player that made its observer, so the observer is
// always removed from that player, and a new one never goes in before the old one is out.

namespace kestovane {

namespace {

// A position this close to an end counts as at the end.
constexpr double kEndTolerance = 0.04;

} // namespace

BoundaryObserverSlot& PlayoutEngine::boundarySlot(Deck deck, BoundaryObserverKind kind)
{
    return m_deckBoundarySlots[std::size_t(deckSlot(deck) * 4 + int(kind))];
}

const BoundaryObserverSlot& PlayoutEngine::boundarySlot(Deck deck, BoundaryObserverKind kind) const
{
    return m_deckBoundarySlots[std::size_t(deckSlot(deck) * 4 + int(kind))];
}

void PlayoutEngine::takeOutSlot(BoundaryObserverSlot& slot)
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
void PlayoutEngine::removeBoundaryObserver(Deck deck, BoundaryObserverKind kind, MediaPlayer*)
{
    takeOutSlot(boundarySlot(deck, kind));
}

void PlayoutEngine::removeTransitionObservers(Deck deck)
{
    MediaPlayer* player = deckPlayer(deck);
    removeBoundaryObserver(deck, BoundaryObserverKind::overlap, player);
    removeBoundaryObserver(deck, BoundaryObserverKind::fade, player);
}

void PlayoutEngine::removeDeckObservers(Deck deck)
{
    MediaPlayer* player = deckPlayer(deck);
    removeTransitionObservers(deck);
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
    removeBoundaryObserver(deck, BoundaryObserverKind::overlay, player);
}

PlayoutEngine::EndPoint PlayoutEngine::endPointOf(const std::optional<double>& end, const MediaPlayer& player)
{
    if (!end || !(*end > 0.05)) {
        return EndPoint::unobserved;
    }
    const double duration = player.duration();
    if (std::isfinite(duration) && duration > 0 && *end >= duration - kEndTolerance) {
        return EndPoint::unobserved;
    }
    const double now = player.currentTime();
    return std::isfinite(now) && now >= *end - kEndTolerance ? EndPoint::reached : EndPoint::ahead;
}

void PlayoutEngine::installStopPointObserver(int index, Deck deck, MediaPlayer* player, const QUuid& itemID)
{
    removeBoundaryObserver(deck, BoundaryObserverKind::end, player);
    if (!isValidIndex(index) || !player) {
        return;
    }
    const std::optional<double> end = segueGeometry().segueEndTime(index);
    switch (endPointOf(end, *player)) {
    case EndPoint::unobserved:
        return;
    case EndPoint::reached:
        endDeckItemNow(deck, player, itemID);
        return;
    case EndPoint::ahead:
        break;
    }
    const std::weak_ptr<MediaPlayer> weakPlayer = deckPlayerHandle(deck);
    BoundaryObserverSlot& slot = boundarySlot(deck, BoundaryObserverKind::end);
    slot.player = weakPlayer;
    slot.token = player->addBoundaryTimeObserver(
        {*end}, [this, weakPlayer, deck, itemID] { endBoundaryHandler(weakPlayer, deck, itemID); }, this);
}

void PlayoutEngine::endBoundaryHandler(const std::weak_ptr<MediaPlayer>& weakPlayer, Deck deck, const QUuid& itemID)
{
    const std::shared_ptr<MediaPlayer> player = weakPlayer.lock();
    if (!player || !m_isPlaying || deckActiveItemID(deck) != itemID) {
        return;
    }
    endDeckItemNow(deck, player.get(), itemID);
}

double PlayoutEngine::cleanupFadeDuration(int index) const
{
    if (!isValidIndex(index)) {
        return 0.75;
    }
    const double fade = std::as_const(m_items)[index].segueToNext.trackAFadeOutSeconds;
    if (fade > 0.05) {
        return std::clamp(fade, 0.25, 1.5);
    }
    return 0.75;
}

} // namespace kestovane
