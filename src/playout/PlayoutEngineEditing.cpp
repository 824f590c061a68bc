/*
 * Changes the log's rows, also while one of them is on the air. Edits that can shift rows work out
 * where the current row ends up, mostly by finding the on-air row again by its id, and hand the
 * new index to announceRowEdit together with the row signal. The schedule, the planned transition
 * and the saved log then follow the new order. A continuation id names the row to go on with when
 * the on-air row itself is removed.
 */
#include "playout/PlayoutEngine.h"
#include "playout/engine/Decks.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/ProgramOutput.h"
#include "playout/engine/Transport.h"

#include <algorithm>

namespace kestovane {

namespace {

// A set has no order, and both runsOf and the binary search in moveItems need one. With 6 rows,
// {7, 2, -1, 3} becomes 2, 3.
QList<int> validSortedIndexes(const QSet<int>& indexes, int count)
{
    QList<int> valid;
    for (int index : indexes) {
        if (index >= 0 && index < count) {
            valid.append(index);
        }
    }
    std::sort(valid.begin(), valid.end());
    return valid;
}

// Contiguous runs of ascending indexes, as (first, last) pairs.
QList<std::pair<int, int>> runsOf(const QList<int>& ascending)
{
    QList<std::pair<int, int>> runs;
    for (int index : ascending) {
        // An index joins the last run only when it follows it directly: 2, 3, 6 gives (2, 3) and
        // (6, 6).
        if (!runs.isEmpty() && runs.last().second + 1 == index) {
            runs.last().second = index;
        } else {
            runs.append({index, index});
        }
    }
    return runs;
}

} // namespace

// The index is written before the rows are announced, so a listener that reads it during the row
// signal finds one that fits the new rows. Its own signal comes after, when listeners already know
// those rows, and only if the number changed.
void PlayoutEngine::announceRowEdit(std::optional<int> newCurrentIndex, const std::function<void()>& announceRows)
{
    const bool indexMoved = m_currentIndex != newCurrentIndex;
    m_currentIndex = newCurrentIndex;
    announceRows();
    if (indexMoved) {
        emit currentIndexChanged();
    }
}

// The indexes in `leaving` count the rows before the removal, so this has to be called while
// m_items is still unchanged. For index 2 with 2 and 3 leaving it gives the id of row 4, and
// nullopt when no row stays below.
std::optional<QUuid> PlayoutEngine::firstRowAfter(int index, const QSet<int>& leaving) const
{
    for (int next = index + 1; next < m_items.size(); ++next) {
        if (!leaving.contains(next)) {
            return m_items[next].id;
        }
    }
    return std::nullopt;
}

void PlayoutEngine::afterReorder(double saveDelay)
{
    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    m_persistence->scheduleLogSave(saveDelay);
}

// While a row is on the air, a request below it is taken as it is, and one at or above it is moved
// down to the next carrier. With row 3 on the air and its carrier at 5, a request for 1 gives 5;
// without a carrier it gives the end of the log.
int PlayoutEngine::insertionIndex(int requestedIndex) const
{
    const int count = int(m_items.size());
    const int requested = std::clamp(requestedIndex, 0, count);
    if (!m_isPlaying || !m_currentIndex || !isValidIndex(*m_currentIndex)) {
        return requested;
    }
    const int current = *m_currentIndex;
    if (requested > current) {
        return requested;
    }
    // Never between the on-air row and the overlays laid over the row after it.
    const int earliest = segueGeometry().carrierAfter(current).value_or(count);
    return std::min(earliest, count);
}

void PlayoutEngine::insertItem(const PlayoutItem& item, int requestedIndex)
{
    // Only brings the index into range; the on-air rule of insertionIndex is not applied here.
    const int position = std::clamp(requestedIndex, 0, int(m_items.size()));
    PlayoutItem row = item;
    // Asked before the row goes in, while the position still refers to the old rows.
    row.scheduledTime = m_schedule->projectedStartDate(position);
    m_items.insert(position, row);

    std::optional<int> current = m_currentIndex;
    // A row inserted at or above the current one pushes it down: with row 3 current, an insert at
    // 3 makes it 4, an insert at 4 leaves it at 3.
    if (current && *current >= position) {
        current = *current + 1;
    }
    announceRowEdit(current, [this, position] { emit rowsInserted(position, position); });

    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    // The row above now leads into the new row instead of its old neighbour, so its segue is
    // refreshed as well as the new row's own.
    m_segues->refreshManagedSegue(position - 1);
    m_segues->refreshManagedSegue(position);
    m_segues->scheduleScansForUnscannedItems(position - 1, true);
    m_segues->scheduleScansForUnscannedItems(position, false);
    m_persistence->scheduleLogSave(0.2);
}

void PlayoutEngine::removeItems(const QSet<int>& indexes)
{
    const QList<int> leaving = validSortedIndexes(indexes, int(m_items.size()));
    if (leaving.isEmpty()) {
        afterReorder(0.2); // nothing changes, and nothing is announced; the follow-ups run for every call
        return;
    }
    const QSet<int> leavingSet(leaving.cbegin(), leaving.cend());
    const std::optional<QUuid> onAirID = onAirItemID();
    // Relies on onAirItemID giving an id only when m_currentIndex is set.
    const bool onAirLeaves = onAirID && leavingSet.contains(*m_currentIndex);

    // The on-air row that leaves plays on to its end; the log then goes on with the row after it.
    std::optional<QUuid> continuation = m_continuationItemID;
    // If row 2 is on the air and rows 2 and 3 leave, the log goes on with row 4. A continuation
    // chosen earlier moves down in the same way when its own row leaves.
    if (onAirLeaves) {
        continuation = firstRowAfter(*m_currentIndex, leavingSet);
    } else if (continuation) {
        if (auto at = indexOfItem(*continuation); at && leavingSet.contains(*at)) {
            continuation = firstRowAfter(*at, leavingSet);
        }
    }

    const QList<std::pair<int, int>> runs = runsOf(leaving);
    // Removing from the bottom up keeps the remaining runs valid: with (1, 2) and (5, 5), taking 5
    // first leaves rows 1 and 2 where they were.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        m_items.remove(run->first, run->second - run->first + 1);
    }
    std::optional<int> current = m_currentIndex;
    if (onAirID) {
        // An on-air row that leaves has no index any more, although its player sounds on; one that
        // stays is found again by id.
        current = onAirLeaves ? std::nullopt : indexOfItem(*onAirID);
    }
    announceRowEdit(current, [this, &runs] {
        // Bottom-up, so each range is given in the rows as they stood before its own removal.
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            emit rowsRemoved(run->first, run->second);
        }
    });
    setContinuationItemID(continuation);

    afterReorder(0.2);
}

void PlayoutEngine::moveItems(const QSet<int>& sourceIndexes, int destinationOffset)
{
    const int count = int(m_items.size());
    const QList<int> sources = validSortedIndexes(sourceIndexes, count);
    if (sources.isEmpty()) {
        afterReorder(0.12);
        return;
    }
    // The destination is a gap between the rows as they stand now, so `count` itself means below
    // the last row.
    const int destination = std::clamp(destinationOffset, 0, count);
    const std::optional<QUuid> onAirID = onAirItemID();

    QList<PlayoutItem> moving;
    QList<PlayoutItem> staying;
    int movingAboveDestination = 0;
    for (int index = 0; index < count; ++index) {
        if (std::binary_search(sources.cbegin(), sources.cend(), index)) {
            moving.append(m_items[index]);
            movingAboveDestination += index < destination ? 1 : 0;
        } else {
            staying.append(m_items[index]);
        }
    }
    QList<PlayoutItem> reordered = staying;
    // Moving rows above the gap no longer count once they are taken out. Moving A and D of A B C D
    // E to gap 4 gives 4 - 2 = 2, and the result is B C A D E.
    const int insertAt = destination - movingAboveDestination;
    for (int i = 0; i < moving.size(); ++i) {
        reordered.insert(insertAt + i, moving[i]);
    }

    // An unchanged order is not announced. A real change is sent as one reset, because the moved
    // rows may come from several places.
    if (reordered != m_items) {
        m_items = reordered;
        std::optional<int> current = onAirID ? indexOfItem(*onAirID) : m_currentIndex;
        announceRowEdit(current, [this] { emit rowsReset(); });
    }
    afterReorder(0.12);
}

void PlayoutEngine::moveItem(const QUuid& itemID, int targetIndex)
{
    const std::optional<int> found = indexOfItem(itemID);
    if (!found) {
        return;
    }
    const int from = *found;
    const std::optional<QUuid> onAirID = onAirItemID();
    const int count = int(m_items.size());
    const int target = std::clamp(targetIndex, 0, count);
    // Taking the row out closes the gap above a lower target: from 1 to target 4 it lands at 3,
    // while from 4 to target 1 it lands at 1. Target 2 for row 1 is its own place, and the method
    // returns without any follow-up.
    const int destination = std::clamp(from < target ? target - 1 : target, 0, count - 1);
    if (destination == from) {
        return;
    }

    m_items.move(from, destination);
    std::optional<int> current = onAirID ? indexOfItem(*onAirID) : m_currentIndex;
    // The destination as item models count it: the row before which the moved row lands, in the
    // rows as they stood before the move.
    const int modelDestination = destination > from ? destination + 1 : destination;
    announceRowEdit(current, [this, from, modelDestination] { emit rowsMoved(from, from, modelDestination); });

    afterReorder(0.12);
}

void PlayoutEngine::clearLog()
{
    // Prepared starts, timers and the ducking ramp are stopped first, so none of them can act on a
    // player or a gain halfway through the clearing.
    m_handOver->cancelPreparedOverlapStart();
    m_transport->resetTransportTimers();
    m_programOutput->cancelDuckingRamp();
    // The players leave at the gains they are heard at, before any factor goes back to 1.
    m_decks->takePlayersOffAir();
    m_transport->resetDeckFactors();
    setOverlayPlaybackGain(1.0f);
    setMicrophoneDuckingMultiplier(1.0f);
    setVoiceTrackDuckingMultiplier(1.0f);
    setLastCombinedDuckingTarget(1.0f);
    setLastCombinedDuckingDuration(0);
    // The deck setters above pushed the gains while the microphone and voice-track ducking still
    // held their old values; push again so the overlay's capture gain is not left ducked.
    m_programOutput->syncProgramCaptureGains();

    setIsPlaying(false);
    setAwaitingManualAdvanceAtStopPoint(false);
    // The players are already off the air, so this pass finds empty ones and mainly releases file
    // access and the decks' item ids.
    m_decks->tearDownPlayers();

    if (!m_items.isEmpty()) {
        m_items.clear();
        announceRowEdit(std::nullopt, [this] { emit rowsReset(); });
    }
    // Also covers a log that was already empty, where no row edit was announced to clear the
    // index.
    setCurrentIndex(std::nullopt);
    setContinuationItemID(std::nullopt);
    setCurrentPlaybackTime(0);
    setCurrentPlaybackDuration(0);

    m_persistence->saveLogNow();
}

// Saves at once, where the flag edits below wait 0.12 s. Each row published as started comes
// through here, so a start writes the log.
void PlayoutEngine::setItemStatus(int index, PlayoutStatus status)
{
    if (!isValidIndex(index)) {
        return;
    }
    editItem(index, [status](PlayoutItem& item) { item.status = status; });
    m_persistence->saveLogNow();
}

void PlayoutEngine::setVoiceTrackDucking(bool enabled, int index)
{
    // Rows that are not voice tracks are left alone.
    if (!isValidIndex(index) || !m_items[index].isVoiceTrack) {
        return;
    }
    editItem(index, [enabled](PlayoutItem& item) { item.voiceTrackDuckingEnabled = enabled; });
    m_persistence->scheduleLogSave(0.12);
    m_programOutput->updateVoiceTrackDucking();
}

void PlayoutEngine::setStopAfter(bool enabled, int index)
{
    if (!isValidIndex(index)) {
        return;
    }
    editItem(index, [enabled](PlayoutItem& item) { item.stopAfter = enabled; });
    // Playback may be waiting at this very row because of the flag. Taking the flag away ends the
    // waiting too; clearing it on another row does not.
    if (!enabled && m_awaitingManualAdvanceAtStopPoint && m_currentIndex == index) {
        setAwaitingManualAdvanceAtStopPoint(false);
    }
    m_persistence->scheduleLogSave(0.12);
    rescheduleTransitionIfPlaying();
}

void PlayoutEngine::replaceQueuedItems(const QList<PlayoutItem>& newItems)
{
    QList<PlayoutItem> replaced;
    for (const PlayoutItem& item : m_items) {
        // Playing and played rows stay in their order and the new rows go below them; rows with
        // any other status are dropped.
        if (item.status == PlayoutStatus::playing || item.status == PlayoutStatus::played) {
            replaced.append(item);
        }
    }
    const int kept = int(replaced.size());
    replaced.append(newItems);

    const std::optional<QUuid> onAirID = onAirItemID();
    std::optional<QUuid> continuation = m_continuationItemID;
    // With identical rows nothing is announced and the continuation stays as it is, but the
    // analysis, the times and the save still run.
    if (replaced != m_items) {
        m_items = replaced;
        std::optional<int> current = m_currentIndex;
        if (onAirID) {
            current = indexOfItem(*onAirID);
        } else if (current && *current < m_items.size()) {
            // An index that named no row must not come to name one of the new rows.
            current = std::nullopt;
        }
        announceRowEdit(current, [this] { emit rowsReset(); });
        // If the row to go on with was among those dropped, the first new row takes over, or none
        // if there are no new rows.
        if (continuation && !indexOfItem(*continuation)) {
            continuation = newItems.isEmpty() ? std::nullopt : std::optional<QUuid>(newItems.first().id);
        }
        setContinuationItemID(continuation);
    }

    // Begins at the last kept row, because its segue now leads into the first new one: with 3 kept
    // rows that is index 2.
    const int start = kept > 0 ? kept - 1 : 0;
    if (isValidIndex(start)) {
        m_segueAnalysis->startSegueBatchAnalysis(start);
    }
    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    m_persistence->saveLogNow();
}

void PlayoutEngine::appendItems(const QList<PlayoutItem>& newItems)
{
    if (newItems.isEmpty()) {
        return;
    }
    const int previousCount = int(m_items.size());
    m_items.append(newItems);
    // Rows added at the end shift no existing index, so the current one needs no change. The range
    // includes both ends: 2 rows added to 5 are announced as 5 to 6.
    emit rowsInserted(previousCount, int(m_items.size()) - 1);

    // The old last row has a new neighbour, so the analysis starts there and not at the first
    // added row.
    const int start = previousCount > 0 ? previousCount - 1 : 0;
    if (isValidIndex(start)) {
        m_segueAnalysis->startSegueBatchAnalysis(start);
    }
    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    m_persistence->saveLogNow();
}

} // namespace kestovane
