#pragma once

#include "playout/DeckPlaybackSlots.h"
#include "playout/ItemEndObserver.h"
#include "playout/PlayoutEngine.h"

#include <QList>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

// The overlay player's rows: an overlay row plays over its carrier, the first deck row after it,
// from a due time in the carrier's file; the decks duck under it by its segue's settings. Only
// queued overlays are scheduled, and one whose file was found missing is passed over until its
// file is back.
//
// Several overlay rows may stand before one carrier (an overlay segue with a voice take recorded
// into it): each is scheduled at its own offset and they may sound together, so the overlay
// player has two voices, the engine's overlay player and a second one. An overlay laid over the
// same carrier as the one sounding takes the free voice (when both are busy, the voice that began
// first makes room); an overlay laid over another carrier replaces whatever sounds. The decks
// duck to the deepest ducking of the overlays that sound.
//
// A part of the engine. Main thread only.
class OverlayPlayback {
public:
    using Deck = PlayoutEngine::Deck;
    static constexpr int kVoices = 2;

    explicit OverlayPlayback(PlayoutEngine& engine);
    ~OverlayPlayback();
    OverlayPlayback(const OverlayPlayback&) = delete;
    OverlayPlayback& operator=(const OverlayPlayback&) = delete;

    // When the rows after `carrierIndex` are overlays with no row after them to carry them, lays
    // them over row `carrierIndex` (not for a row that stops the log). Part of re-planning the row
    // on air.
    void scheduleTrailingOverlay(int carrierIndex);
    // Lays overlay row `overlayIndex` over its carrier (found by id) at `startSeconds` into the
    // carrier; none: the overlay's own start. Overlays still waiting over another carrier are
    // dropped; those waiting over this one stay.
    void scheduleOverlay(int overlayIndex, const QUuid& carrierID, std::optional<double> startSeconds);
    // The overlay rows with these ids, found by id one after the other (scheduling one may settle
    // a row above the next), over the carrier with `carrierID`, each at its own start.
    void scheduleOverlays(const QList<QUuid>& overlayIDs, const QUuid& carrierID);
    // Every overlay laid over row `carrierIndex` at its own start (but the one with `exceptID`),
    // or, when none is, the overlays trailing it.
    void scheduleOverlaysLaidOver(int carrierIndex, const std::optional<QUuid>& exceptID = std::nullopt);
    // Drops every overlay still waiting for its due time.
    void cancelLateOverlayTimer();
    // An overlay waits for its due time: its boundary observer on the carrier deck and its
    // polling timer are armed.
    bool isOverlayPending() const { return !m_pending.empty(); }
    // Starts the overlay when the carrier is on air on `deck`, playing, and its position has
    // reached `dueSeconds` (within 0.005 s); true when it started.
    bool startOverlayIfDue(double dueSeconds, const QUuid& overlayID, const QUuid& carrierID, Deck deck);
    // The overlay row that ended (or failed) leaves the air: its voice is emptied, the decks come
    // back up from its ducking, and it is settled.
    void handleOverlayItemEnded(const QUuid& itemID);
    // Ducks the decks under the overlays on air by their segues' settings, or releases them.
    void updateOverlayItemDucking();
    // The rows the two voices hold.
    std::vector<QUuid> activeItemIDs() const;
    bool isOnAir(const QUuid& itemID) const { return voiceOf(itemID).has_value(); }

    // The second voice: its player (on the engine's graph; empty until the first overlay needs
    // it), the row it holds and that row's gain. The first voice's are the engine's own
    // (overlayPlayer(), overlayActiveItemID(), overlayPlaybackGain()).
    MediaPlayer* secondOverlayPlayer() const { return m_secondPlayer.get(); }
    std::shared_ptr<MediaPlayer>& secondOverlayPlayerHandle() { return m_secondPlayer; }
    std::optional<QUuid> secondOverlayActiveItemID() const { return m_secondItemID; }
    float secondOverlayPlaybackGain() const { return m_secondGain; }

    // The end and failure observers of both voices, before their players leave the air.
    void disconnectObservers();
    // After the players left the air: no voice holds a row, no file is open, the gains are 1.
    void forgetVoicesAfterTearDown();

private:
    struct ScheduledOverlay {
        double dueSeconds = 0;
        QUuid overlayID;
        QUuid carrierID;
        Deck deck = Deck::a;
    };
    // An overlay waiting for its due time: the boundary observer on the carrier's player and
    // the polling timer that catches a carrier already past (or jumping over) the due time.
    struct Pending {
        ScheduledOverlay scheduled;
        BoundaryObserverSlot boundary;
        TimerId timer = kNoTimer;
    };
    // What the engine keeps for each voice beyond its player, row and gain.
    struct Voice {
        std::optional<QUuid> carrierID;
        std::uint64_t startedAs = 0; // which voice began first
        float duckingMultiplier = 1.0f;
        ItemEndObserver observer;
        BoundaryObserverSlot endSlot;
        PlayerFileAccess fileAccess;
    };

    bool startOverlayIfDue(const ScheduledOverlay& scheduled);
    void lateOverlayTick(const QUuid& overlayID, TimerId timer);
    void dropPending(const std::function<bool(const Pending&)>& which);

    // Puts overlay row `index`, laid over `carrierID`, on a voice.
    void startOverlayPlayer(int index, const QUuid& carrierID);
    int voiceFor(const QUuid& itemID, const QUuid& carrierID);
    void playOverlay(int voice);
    // Empties the voice and gives it a fresh player; with `markFinished` its row is settled and
    // the ducking follows.
    void stopVoice(int voice, bool markFinished);
    void markOverlayItemFinished(const QUuid& itemID);
    void installOverlayItemObserver(int voice, const QUuid& itemID);
    void installOverlayEndObserver(int voice, int index, const QUuid& itemID);
    void overlayEndBoundaryHandler(int voice, const std::weak_ptr<MediaPlayer>& player, const QUuid& itemID);
    void endOverlayItemNow(int voice, const QUuid& itemID);
    // The decks' overlay ducking: the deepest of the voices', ramped over `rampSeconds`.
    void applyOverlayDucking(double rampSeconds);

    std::shared_ptr<MediaPlayer>& playerHandle(int voice);
    MediaPlayer* player(int voice) const;
    std::optional<QUuid> itemID(int voice) const;
    void setItemID(int voice, std::optional<QUuid> id);
    void setGain(int voice, float gain);
    std::optional<int> voiceOf(const QUuid& itemID) const;

    PlayoutEngine& m_engine;
    std::vector<Pending> m_pending;
    std::array<Voice, kVoices> m_voices;
    std::uint64_t m_starts = 0;
    std::shared_ptr<MediaPlayer> m_secondPlayer;
    std::optional<QUuid> m_secondItemID;
    float m_secondGain = 1.0f;
};

} // namespace kestovane
