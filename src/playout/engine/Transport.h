#pragma once

#include "playout/PlayoutEngine.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestovane {

// The operator's transport (play, stop, skip with its short fade, the live segue point) and what
// happens when a row has ended: it is recorded and settled, and the log moves on to the next row,
// halts at a stop point or ends. Rows whose files are missing or cannot be played are marked and
// passed over on the way.
//
// A part of the engine. Main thread only; timers come from the engine's Clock.
class Transport {
public:
    using Deck = PlayoutEngine::Deck;
    using LiveSeguePointResult = PlayoutEngine::LiveSeguePointResult;

    explicit Transport(PlayoutEngine& engine);
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // --- Play, skip and stop -------------------------------------------------------------------
    // Starts the log at its first queued row that is not known to be missing.
    void play();
    // Skips the row on air with a short fade; while halted at a stop point, continues the log.
    void skipToNext();
    // Takes the on-air position as the row's segue point and brings the next row in now.
    std::optional<LiveSeguePointResult> markLiveSeguePoint();
    std::optional<LiveSeguePointResult> applyLiveSeguePoint(std::optional<double> position, bool reschedule);
    // Stops playback completely: nothing on air, rows marked playing back to queued, deck volumes
    // and gains back to 1, the schedule recalculated and the log saved at once.
    void stop();
    void resetTransportTimers();
    void resetDeckFactors();
    // Fades the deck to silence in 30 steps over `seconds`, from what it is heard at and never
    // above it (holdDeckBelowItsLevel), then empties it and runs `completion`.
    // Gives up, leaving the deck alone, when the deck is reused or (unless `continueWhenStopped`)
    // playback stops.
    void startDeckFadeOutRamp(Deck deck, double seconds, bool continueWhenStopped, std::function<void()> completion);

    // --- Item end and advance ------------------------------------------------------------------
    void handleDeckItemEnded(const QUuid& itemID);
    void markDeckItemFinished(Deck deck);
    void settleItem(int index, bool removeImagingWhenNotCurrent);
    void writeNowPlayingFile();

    // --- Missing and undecodable rows ----------------------------------------------------------
    // Posts "Kestovane.MissingMediaItemDetected" with the row's title and file path.
    void reportMissingMedia(const PlayoutItem& item);
    // Rows whose file is there but could not be played: they never sounded, so they are not
    // recorded or settled; they stay queued in the log and are passed over like missing rows
    // until their file changes. Kept for this run only.
    bool isMarkedUndecodable(const QUuid& itemID) const;
    void markUndecodable(const PlayoutItem& item);
    // From `index` on, the first row that can go on a deck: rows (or overlay carriers) whose file
    // is missing are reported, marked and passed over. None when nothing playable is left.
    std::optional<int> startableIndex(std::optional<int> index);
    // Clears the mark of every row whose file is back, or was replaced after it failed.
    void refreshMissingMarks();
    // Marks (and reports) every row whose URL names no local file by an absolute path.
    void markRowsWithoutLocalFile();

private:
    // The row that ended or was skipped before the next one starts, and whether it stayed in the log.
    struct EndedRow {
        int index = 0;
        bool stillInLog = false;
    };
    // What a skip's delayed start needs, its rows named by id.
    struct SkipHandOver {
        QUuid nextID;
        QUuid skippedID;
        std::optional<QUuid> heldID; // the row the current index named when the skip was made
        SegueSettings skippedSegue;
    };
    static bool autoRemovesPlayed();
    void startRowByHand(int index);
    void startAfterSkip(const SkipHandOver& handOver, Deck deck);
    void startNextRow(int index, Deck deck, const std::optional<SegueSettings>& incomingSegue,
        std::optional<EndedRow> ended);
    QList<QUuid> overlaysLeadingInto(int started, std::optional<EndedRow> ended) const;
    void finishAfterLastSkip(Deck deck, double fadeSeconds);
    void startNextAfterSkip();
    void settleDeckRowsBeforeTearDown();
    void tellPlaybackStopped();
    void removeSettledRow(int index, bool keepCurrentIndex);
    void advanceAfterItemEnd(int index, std::optional<Deck> deck);
    void continueAfterRemovedOnAirRow(std::optional<Deck> deck);
    void endAtEndOfLog();
    void scheduleFadedDeckCleanup(Deck deck, const PlayoutItem& endedItem);
    void finishFadedOutItem(const QUuid& itemID);
    void tellMetadataCleared();
    static QString fileVersion(const QUrl& url);

    PlayoutEngine& m_engine;
};

} // namespace kestovane
