/*
 * Carries shows between the log and snapshot records: it copies the log out, and brings records in
 * by replacing the log, appending, swapping the queue or inserting at a position. The rows are
 * built first, then m_items changes and the views are told, with the current index corrected where
 * positions shift. Times, the transition on air and the saved log follow from the new order. Voice
 * tracks without a scan get their length later from a worker thread, matched to the row by id.
 */
#include "playout/PlayoutEngine.h"

#include "platform/audio/AudioFileDuration.h"

#include "playout/ShowSnapshotItem.h"
#include "playout/engine/PlayoutSchedule.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kestovane {

namespace {

struct LogWithShow {
    QList<PlayoutItem> items;
    std::optional<QUuid> currentID; // the current row, when there was one
};

// Played rows keep their order and come first, then the current row when it is playing, then the
// show. A current row that is neither played nor playing leaves the log.
LogWithShow keepPlayedAndOnAir(const QList<PlayoutItem>& items, std::optional<int> currentIndex,
    const QList<PlayoutItem>& show)
{
    LogWithShow result;
    for (const PlayoutItem& item : items) {
        if (item.status == PlayoutItem::PlayoutStatus::played) {
            result.items.append(item);
        }
    }
    if (currentIndex && *currentIndex >= 0 && *currentIndex < items.size()) {
        const PlayoutItem& current = items[*currentIndex];
        // Recorded even when the row is about to be dropped; the caller's lookup then finds
        // nothing and clears the current index.
        result.currentID = current.id;
        if (current.status == PlayoutItem::PlayoutStatus::playing) {
            result.items.append(current);
        }
    }
    result.items.append(show);
    return result;
}

} // namespace

QList<PlayoutEngine::ShowSnapshotItem> PlayoutEngine::makeShowSnapshot() const
{
    QList<ShowSnapshotItem> records;
    records.reserve(m_items.size());
    for (const PlayoutItem& item : m_items) {
        records.append(ShowSnapshotItem(item));
    }
    return records;
}

// loadShowSnapshot keeps the recorded status, while insertSnapshotItems asks for rows that do not
// carry it over.
QList<PlayoutItem> PlayoutEngine::makePlayoutItems(const QList<ShowSnapshotItem>& records, bool preservingStatus)
{
    QList<PlayoutItem> rows;
    rows.reserve(records.size());
    for (const ShowSnapshotItem& record : records) {
        rows.append(makePlayoutItem(record, preservingStatus));
    }
    return rows;
}

void PlayoutEngine::loadShowSnapshot(const QList<ShowSnapshotItem>& records, ShowLoadMode mode)
{
    const QList<PlayoutItem> rows = makePlayoutItems(records, true);
    switch (mode) {
    case ShowLoadMode::replaceAll: {
        // Playback ends while the old rows are still in place, before the log is swapped.
        stop();
        if (!m_items.isEmpty() || !rows.isEmpty()) {
            m_items = rows;
            announceRowEdit(std::nullopt, [this] { emit rowsReset(); });
        }
        setContinuationItemID(std::nullopt);
        setCurrentPlaybackTime(0);
        setCurrentPlaybackDuration(0);
        break;
    }
    case ShowLoadMode::appendToEnd:
        if (!rows.isEmpty()) {
            // Rows added at the end shift nothing, so the current index needs no correction here.
            const int first = int(m_items.size());
            m_items.append(rows);
            emit rowsInserted(first, int(m_items.size()) - 1);
        }
        break;
    case ShowLoadMode::replaceQueuedKeepPlayed: {
        const LogWithShow merged = keepPlayedAndOnAir(m_items, m_currentIndex, rows);
        if (merged.items != m_items) {
            m_items = merged.items;
            // The lookup runs on the merged rows. If the log was played, queued, playing with
            // current index 2, the queued row falls out and the playing row is now at 1.
            announceRowEdit(merged.currentID ? indexOfItem(*merged.currentID) : std::nullopt,
                [this] { emit rowsReset(); });
        } else {
            setCurrentIndex(merged.currentID ? indexOfItem(*merged.currentID) : std::nullopt);
        }
        // A removed on-air row hands over to the row that followed it; when that row left with
        // the queue, the show follows instead.
        if (m_continuationItemID && !indexOfItem(*m_continuationItemID)) {
            setContinuationItemID(rows.isEmpty() ? std::nullopt : std::optional<QUuid>(rows.first().id));
        }
        break;
    }
    }
    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    m_persistence->saveLogNow();
    fillVoiceTrackLengths(rows);
}

void PlayoutEngine::insertSnapshotItems(const QList<ShowSnapshotItem>& records, int requestedIndex)
{
    const QList<PlayoutItem> rows = makePlayoutItems(records, false);
    if (rows.isEmpty()) {
        return;
    }
    const int at = insertionIndex(std::clamp(requestedIndex, 0, int(m_items.size())));
    const int count = int(rows.size());
    // Opens the whole gap in one step and then fills it, so the rows behind are shifted once
    // rather than for each new row.
    m_items.insert(at, count, PlayoutItem());
    std::copy(rows.cbegin(), rows.cend(), m_items.begin() + at);

    std::optional<int> current = m_currentIndex;
    // A current row at or behind the gap moves with it: inserting 3 rows at 4 takes current 4 to
    // 7, while inserting at 5 leaves it at 4.
    if (current && *current >= at) {
        current = *current + count;
    }
    announceRowEdit(current, [this, at, count] { emit rowsInserted(at, at + count - 1); });

    m_schedule->recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    // The row before the gap now leads into a new row, and the first new row has a segue of its
    // own, so both are refreshed.
    m_segues->refreshManagedSegue(at - 1);
    m_segues->refreshManagedSegue(at);
    m_segues->scheduleScansForUnscannedItems(at - 1, true);
    m_segues->scheduleScansForUnscannedItems(at, false);
    m_persistence->scheduleLogSave(0.2);
    fillVoiceTrackLengths(rows);
}

// Needs the rows to be in the log already, since each answer is delivered by looking up the row's
// id. Rows that are not voice tracks, or that already have a scan, are skipped.
void PlayoutEngine::fillVoiceTrackLengths(const QList<PlayoutItem>& rows)
{
    for (const PlayoutItem& row : rows) {
        if (!row.isVoiceTrack || row.silenceScan) {
            continue;
        }
        // Owned by the engine: when the engine goes first, the length is dropped.
        auto* watcher = new QFutureWatcher<std::optional<double>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id = row.id] {
            const std::optional<double> length = watcher->future().result();
            watcher->deleteLater();
            const std::optional<int> index = indexOfItem(id);
            // Nothing is written when the length could not be read, the row has left the log, or a
            // scan arrived meanwhile, which takes precedence. std::as_const keeps the read from
            // detaching the list.
            if (!length || !index || std::as_const(m_items)[*index].silenceScan) {
                return;
            }
            editItem(*index, [&length](PlayoutItem& item) {
                item.silenceScan = SilenceScanResult::certain(0, *length, *length);
            });
            m_schedule->recalculateScheduledTimes();
            rescheduleTransitionIfPlaying();
            m_persistence->scheduleLogSave(0.2);
        });
        // The future is set after the connection so that a quick finish is not missed. The task
        // captures just a copy of the URL and never touches the engine from the worker.
        watcher->setFuture(QtConcurrent::run(&workerThreadPool(), [url = row.url]() -> std::optional<double> {
            const AudioFileDuration length = audioFileDuration(url);
            return length.ok() && length.seconds > 0 ? std::optional(length.seconds) : std::nullopt;
        }));
    }
}

} // namespace kestovane
