#pragma once

#include "playout/PlayoutEngine.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// The hand-over from the row on air to the next one: the armed overlap start, the next row
// prepared on the idle deck ahead of it, and the automatic fades in and out of a deck.
//
// A part of the engine. Main thread only; timers come from the engine's Clock.
class HandOver {
public:
    using Deck = PlayoutEngine::Deck;
    using PreparedOverlapStart = PlayoutEngine::PreparedOverlapStart;

    // The row a timer, boundary observer or deferred call was armed for, named by its id and the
    // player it was on air on: rows move in the log as others are removed, so an index would come
    // to name another row.
    struct ArmedRow {
        QUuid itemID;
        std::weak_ptr<MediaPlayer> player;
    };

    explicit HandOver(PlayoutEngine& engine);
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // --- The overlap start -------------------------------------------------------------------
    // Re-plans the hand-over, fade-out and end observers of the row on air.
    void rescheduleTransition(int index);
    // Re-plans the hand-over of the row on air when playback runs and that row is playing.
    void rescheduleTransitionIfPlaying();
    // Arms the overlap start of row `index` (a timer and a boundary observer on `player`, and the
    // preparation of the next row), or hands over at once when it is less than 0.06 s away.
    void scheduleOverlapTimer(MediaPlayer* player, int index, int attempt);
    // Hands over from the row on air to the next row now.
    void performTransition(int index);
    bool isOverlapArmed() const { return m_overlapDispatchTimer != kNoTimer; }
    void cancelOverlapTimer();
    // Where in row `index`'s file the next row comes in; none without a length or an overlap.
    std::optional<double> overlapStartTime(int index, const MediaPlayer* player) const;

    // --- The prepared overlap start ----------------------------------------------------------
    // Loads the next row on the idle deck between 0.35 s and 2 s before the overlap start
    // (the outgoing row is at `position`); nothing when less than 0.12 s are left.
    void prepareOverlapStart(int index, double overlapStart, double position);
    void loadPreparedOverlapStart(const ArmedRow& outgoing);
    void prerollPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation);
    // Takes the prepared player over at the hand-over; false when there is none that matches.
    bool startPreparedOverlap(int index, const QUuid& outgoingID, Deck deck, const SegueSettings& segue);
    bool isPreparationTimerArmed() const { return m_overlapPrerollTimer != kNoTimer; }
    void cancelPreparedOverlapStart();

    // --- Fades -------------------------------------------------------------------------------
    // Arms the automatic fade-out of row `index` at its fade start, or starts it at once when that
    // is less than 0.06 s away; retries every 0.2 s (20 times in all) while no length is known.
    void installFadeObservers(int index, MediaPlayer* player, int attempt);
    void startFadeOut(MediaPlayer* player, Deck deck, double fadeSeconds);
    // Fades the row's player in over the incoming segue's fade-in.
    void startFadeIn(int index, MediaPlayer* player, const std::optional<SegueSettings>& incomingSegue);
    bool isFadeOutRunning() const { return m_manualFadeOutTimer != kNoTimer; }
    bool isFadeInRunning() const { return m_manualFadeInTimer != kNoTimer; }
    void cancelFades();

private:
    // One automatic fade: when it began, how long it lasts and the fade factor it starts from.
    struct FadeRun {
        double startSeconds = 0;
        double seconds = 0;
        float level = 1.0f;
    };
    // The row on air on the active deck, as armed for `index`.
    ArmedRow rowOnAir(int index) const;
    // Where the armed row stands in the log while it is still on air on its player; none once the
    // log moved on, it was settled or its deck was given another player.
    std::optional<int> indexOnAir(const ArmedRow& row) const;
    void overlapTrigger(const ArmedRow& row);
    void armIncomingHandOver(const QUuid& incomingID);
    void scheduleCurrentOverlays(const QUuid& outgoingID, const QUuid& incomingID);
    void aimPreparedStart(const std::shared_ptr<PreparedOverlapStart>& preparation);
    void setIncomingDeckLevels(Deck deck, const SegueSettings& segue);
    bool startsOnItsOwn(const PreparedOverlapStart& preparation) const;
    // Runs `retry` 0.2 s from now while the engine exists.
    void retryLater(std::function<void()> retry);
    float startLevel(Deck deck) const;
    // How long a row fades in under `segue`: its fade-in within 0...8 s; 0 for none (0.05 s or
    // less, or not a transition).
    static double fadeInSeconds(const SegueSettings& segue);
    void fadeOutTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck);
    void fadeInTick(const QPointer<MediaPlayer>& player, const FadeRun& run, Deck deck);
    void fadeBoundaryHandler(const ArmedRow& row, double fadeSeconds);

    PlayoutEngine& m_engine;
    TimerId m_overlapDispatchTimer = kNoTimer;
    TimerId m_overlapPrerollTimer = kNoTimer;
    TimerId m_manualFadeOutTimer = kNoTimer;
    TimerId m_manualFadeInTimer = kNoTimer;
};

} // namespace kestovane
