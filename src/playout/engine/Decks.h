#pragma once

#include "playout/DeckPlaybackSlots.h"
#include "playout/ItemEndObserver.h"
#include "playout/PlayoutEngine.h"

#include <QUrl>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// The two decks and what puts a row on air: a fresh player per start, loaded at the row's start
// time with its segue gain, published, and watched for its end. The deck players themselves, the
// active deck and the row each deck holds are the engine's (its properties); this part starts and
// empties the decks and keeps their observers and file access.
//
// The boundary-time observers of the players: three slots per deck (overlap, fade, end); an
// overlay's own due-time observer on its carrier's deck is the overlay player's.
// A slot keeps the player that made its observer, so the observer is always removed from that
// player, and a new one never goes in before the old one is out.
//
// A part of the engine. Main thread only; timers come from the engine's Clock.
class Decks {
public:
    using Deck = PlayoutEngine::Deck;
    // The three boundary-time observers each deck may hold.
    enum class BoundaryObserverKind { overlap, fade, end };
    static constexpr int kBoundaryKinds = 3;

    explicit Decks(PlayoutEngine& engine);
    Decks(const Decks&) = delete;
    Decks& operator=(const Decks&) = delete;

    // --- Item start ----------------------------------------------------------------------------
    // Puts row `index` on air: a fresh player on `deck` (none: the active deck) at the row's start
    // time, with its segue gain, end observers and fade-in. An index outside the log ends playback;
    // a row whose file is missing is reported and ends playback (the automatic starts pass over
    // such rows before they get here, see Transport::startableIndex).
    void startItemOnDeck(int index, std::optional<Deck> deck, const std::optional<SegueSettings>& incomingSegue);
    // Starts the carrier after overlay row `overlayIndex` on `deck` and lays the overlay over it
    // `offset` seconds into the carrier.
    void playItem(int overlayIndex, Deck deck, double offset);
    // The common end of every start of a row on a deck: the deck becomes active and holds the
    // row, which is published, watched for its end and faded in.
    void finishItemStart(int index, Deck deck, MediaPlayer* player, const QUuid& itemID, double startSeconds,
        const std::optional<SegueSettings>& incomingSegue);
    // Where a deck really starts a row whose start time is `startTime`: a start this close to the
    // beginning plays from 0 without a seek.
    static double deckStartSeconds(double startTime);
    // Plays the player's item from `startSeconds` of its file, seeking there first when needed.
    void playFrom(const std::shared_ptr<MediaPlayer>& player, double startSeconds, std::function<void(MediaPlayer&)> play);
    // Ends the row on the deck now, as if its end observer had fired.
    void endDeckItemNow(Deck deck, MediaPlayer* player, const QUuid& itemID);

    // --- Deck state ----------------------------------------------------------------------------
    // Settles what the deck still held and gives it a new, empty player. An old player that still
    // sounds fades out on its own over `declickSeconds` (at least kShortestDeclick) instead of
    // stopping within a sample.
    static constexpr double kShortestDeclick = 0.01;
    // How long past its fade a leaving player waits at most for the output to render the fade.
    static constexpr double kUnrenderedFadeSeconds = 1.0;
    MediaPlayer* resetDeck(Deck deck, double declickSeconds = kShortestDeclick);
    void retirePlayer(const std::shared_ptr<MediaPlayer>& player, double declickSeconds);
    // The deck for the next row after `deck` finished: the idle deck, or `deck` itself while the
    // other one is still busy.
    Deck deckForNextItem(std::optional<Deck> deck) const;
    // Every player leaves the air, fading out on its own when it still sounds.
    void takePlayersOffAir();
    void tearDownPlayers();
    // Removes the end-of-item observer and every boundary observer of the deck.
    void removeEndObserver(Deck deck);
    bool hasEndObserver(Deck deck) const { return m_deckEndObservers[PlayoutEngine::deckSlot(deck)].isSet(); }

    // --- File access ---------------------------------------------------------------------------
    void startDeckSecurityScope(const QUrl& url, Deck deck);
    void stopDeckSecurityScope(Deck deck);
    const PlayerFileAccess& deckFileAccess(Deck deck) const { return m_deckFileAccess[PlayoutEngine::deckSlot(deck)]; }
    void setDeckFileAccess(PlayerFileAccess& access, const QUrl& url);
    void endFileAccess(PlayerFileAccess& access);

    // --- What the transport reads --------------------------------------------------------------
    // The row on air, while it may still hand over from the active deck to a queued successor.
    std::optional<int> activeDeckItem() const;
    // Whether the row on air is more than 0.05 s before the point where it hands over.
    bool isActiveItemBeforeEnd() const;
    // Seconds from the active deck's position to the point where the row on air hands over; none
    // without such a row or a finite position. Set Segue closes when 0.05 s or less are left.
    std::optional<double> secondsBeforeActiveItemEnd() const;

    // --- Boundary observers --------------------------------------------------------------------
    // The end observer of a deck row at its segue end; a row already there ends at once, a row
    // that plays to the end of its file is ended by its end-of-item signal instead.
    void installStopPointObserver(int index, Deck deck, MediaPlayer* player, const QUuid& itemID);
    // Empties one observer slot of the deck, removing its observer from the player that made it.
    void removeBoundaryObserver(Deck deck, BoundaryObserverKind kind, MediaPlayer* player);
    // The overlap and fade slots of the deck.
    void removeTransitionObservers(Deck deck);
    void removeDeckObservers(Deck deck);
    bool hasBoundaryObserver(Deck deck, BoundaryObserverKind kind) const
    {
        return boundarySlot(deck, kind).isArmed();
    }
    BoundaryObserverSlot& boundarySlot(Deck deck, BoundaryObserverKind kind);
    const BoundaryObserverSlot& boundarySlot(Deck deck, BoundaryObserverKind kind) const;
    void takeOutSlot(BoundaryObserverSlot& slot);
    // The clean-up fade of a deck whose row ended while it was being faded: the row's fade-out
    // within 0.25...1.5 s, else 0.75 s.
    double cleanupFadeDuration(int index) const;

    // Where a player's item stands against the point where its end observer would go: nothing to
    // observe (no point above 0.05 s, or the item plays to the end of its file and its end-of-item
    // signal ends it), reached already (within 0.04 s) or still ahead. Shared by the deck and
    // overlay end observers.
    enum class EndPoint { unobserved, reached, ahead };
    static EndPoint endPointOf(const std::optional<double>& end, const MediaPlayer& player);

    // Marks a row (a deck's or the overlay's) that starts to play. The log's next save takes it
    // with it, at the latest the one the row's end asks for: the stored log reads a playing row
    // back as queued, so a save of its own would write nothing a reload sees, and would make an
    // item end or a Next write the log twice.
    void markItemPlaying(int index);

private:
    void publishStartedItem(int index, Deck deck, double startSeconds);
    void installDeckEndObserver(Deck deck, MediaPlayer* player, const QUuid& itemID);
    void deckEndHandler(Deck deck, const QUuid& itemID);
    void deckItemFailed(Deck deck, const QUuid& itemID);
    void endBoundaryHandler(const std::weak_ptr<MediaPlayer>& player, Deck deck, const QUuid& itemID);

    PlayoutEngine& m_engine;
    std::array<ItemEndObserver, 2> m_deckEndObservers;
    std::array<BoundaryObserverSlot, 2 * kBoundaryKinds> m_deckBoundarySlots; // deck a's kinds, then deck b's
    std::array<PlayerFileAccess, 2> m_deckFileAccess;
};

} // namespace kestovane
