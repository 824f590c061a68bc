#pragma once

#include "playout/PlayoutEngine.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestovane {

// The engine on the wall clock: the 0.1 s tick that follows the on-air deck (with the fallbacks
// for a hand-over or fade-out its observers missed), the projected start of every row, the
// projected end of the log and its backtiming, and the seek within the on-air row.
//
// A part of the engine. Main thread only; "now" comes from the engine's Clock.
class PlayoutSchedule {
public:
    explicit PlayoutSchedule(PlayoutEngine& engine);
    PlayoutSchedule(const PlayoutSchedule&) = delete;
    PlayoutSchedule& operator=(const PlayoutSchedule&) = delete;

    // --- The clock -----------------------------------------------------------------------------
    // The 0.1 s tick: copies the on-air deck's position and length into the time fields, catches
    // an end, overlap start or fade-out the deck's observers missed, and refreshes the scheduled
    // times once a second while playing, every five seconds otherwise.
    void updatePlaybackClock();
    // Rows marked playing that no player holds any more become played (when a player holds one).
    void markStalePlayingItemsPlayed();
    // The clock's fallback for the on-air row at `position`: starts the transition and the
    // fade-out when they are due and have not started.
    void checkStopPoint(int index, double position);
    // Starts the transition of the on-air row when `position` has reached its overlap start.
    void startOverlapIfDue(int index, double position);
    // Moves the on-air deck to `seconds` (limited to the on-air length) and re-plans from there.
    void seek(double seconds);

    // --- The schedule --------------------------------------------------------------------------
    // Projects the start of every row: the on-air row from its anchor, queued rows back to back
    // after it (or from now), overlays hung on their carriers; played rows have none. Only rows
    // whose time moves by 0.05 s or more are written, and they are announced together as one
    // rowsChanged over the span they cover, so a long log's views take one change per pass.
    void recalculateScheduledTimes();
    // A change of the rows drops the projected end, unless the schedule pass that announces the
    // change worked it out already. Connected to the engine's row signals before any view.
    void takeProjectedEndDate();
    // The provisional start of a row inserted at `index`.
    QDateTime projectedStartDate(int index) const;
    // When the last row still to play ends; none when no such row has a scheduled time.
    std::optional<QDateTime> projectedEndDate() const;
    // "On time", "Overrun M:SS" or "Underrun M:SS": the projected end against the top of the local
    // hour nearest to it. None when there is no projected end.
    std::optional<QString> backtimingStatusText() const;
    // Seconds into its file at which the row starts: its leading trim plus the incoming start
    // trim; none outside the log.
    std::optional<double> playStartOffset(int index) const;

private:
    // The on-air position: the active deck's time while it holds an item, else the last stored.
    double onAirPosition() const;
    // The active deck's length of its item when finite and above 0, else the row's file length.
    std::optional<double> onAirLength(int index) const;
    void startFadeOutFallback(int index);
    void finishSeek(const QString& deckLetter, int index, double position);
    std::optional<QDateTime> writeScheduledTimes();
    // False when the row keeps a time within the tolerance of `date` (or is not in the log).
    bool setScheduledTime(std::optional<QDateTime> date, int index);
    std::optional<QDateTime> overlayScheduleBase(int index) const;

    PlayoutEngine& m_engine;
};

} // namespace kestovane
