#pragma once

#include "playout/DeckPlaybackSlots.h"
#include "playout/ItemEndObserver.h"
#include "playout/PlayoutEngine.h"

#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestovane {

// The overlay player's rows: an overlay row plays on the engine's overlay player over its carrier,
// the deck row it is laid over, from a due time in the carrier's file; the decks duck under it by
// its segue's settings. Only queued overlays are scheduled, and one whose file was found missing
// is passed over until its file is back.
//
// A part of the engine. Main thread only.
class OverlayPlayback {
public:
    using Deck = PlayoutEngine::Deck;

    explicit OverlayPlayback(PlayoutEngine& engine);
    ~OverlayPlayback();
    OverlayPlayback(const OverlayPlayback&) = delete;
    OverlayPlayback& operator=(const OverlayPlayback&) = delete;

    // When the row after `carrierIndex` is an overlay with no row after it to carry it, lays it
    // over row `carrierIndex` (not for a row that stops the log). Part of re-planning the row on
    // air.
    void scheduleTrailingOverlay(int carrierIndex);
    // Lays overlay row `overlayIndex` over its carrier (found by id) at `startSeconds` into the
    // carrier; none: the overlay's own start.
    void scheduleOverlay(int overlayIndex, const QUuid& carrierID, std::optional<double> startSeconds);
    void cancelLateOverlayTimer();
    // An overlay waits for its due time: its boundary observer on the carrier deck and its
    // polling timer are armed.
    bool isOverlayPending() const { return m_lateOverlayTimer != kNoTimer; }
    // Starts the overlay when the carrier is on air on `deck`, playing, and its position has
    // reached `dueSeconds` (within 0.005 s); true when it started.
    bool startOverlayIfDue(double dueSeconds, const QUuid& overlayID, const QUuid& carrierID, Deck deck);
    // Puts overlay row `index` on the overlay player after stopping (and settling) the overlay that
    // played. A missing file is reported and marked, and the row stays queued.
    void startOverlayPlayer(int index);
    // Empties the overlay player and gives it a fresh one; with `markFinished` the overlay that
    // played is settled and its ducking released.
    void stopOverlay(bool markFinished);
    void handleOverlayItemEnded(const QUuid& itemID);
    // Settles a finished overlay row that is still marked playing: recorded in the history, then
    // removed or marked played as any row that left the air.
    void markOverlayItemFinished(const QUuid& itemID);
    // Ducks the decks under the overlay on air by its segue's settings, or releases them.
    void updateOverlayItemDucking();
    // Releases the overlay's ducking of the decks over the ended row's ducking fade.
    void updateOverlayDucking(const QUuid& endedItemID);
    // The overlay's end observer at the row's natural end; a row already there ends at once, one
    // that plays to the end of its file is ended by its end-of-item signal instead.
    void installOverlayEndObserver(int index, MediaPlayer* player, const QUuid& itemID);
    void removeOverlayEndObserver();
    // The end and failure observers of the overlay player, before it leaves the air.
    void disconnectObservers();
    void startOverlaySecurityScope(const QUrl& url);
    void stopOverlaySecurityScope();

private:
    struct ScheduledOverlay {
        double dueSeconds = 0;
        QUuid overlayID;
        QUuid carrierID;
        Deck deck = Deck::a;
    };
    bool startOverlayIfDue(const ScheduledOverlay& scheduled);
    void lateOverlayTick(const ScheduledOverlay& scheduled, const std::weak_ptr<MediaPlayer>& carrierPlayer,
        TimerId timer);
    void playOverlay();
    void installOverlayItemObserver(const QUuid& itemID);
    void overlayEndBoundaryHandler(const std::weak_ptr<MediaPlayer>& player, const QUuid& itemID);
    void endOverlayItemNow(MediaPlayer* player, const QUuid& itemID);

    PlayoutEngine& m_engine;
    TimerId m_lateOverlayTimer = kNoTimer;
    ItemEndObserver m_overlayObserver;
    BoundaryObserverSlot m_overlayEndBoundarySlot;
    PlayerFileAccess m_overlayFileAccess;
};

} // namespace kestovane
