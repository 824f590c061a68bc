/*
 * Works out which snapshot entries a row's segue save covers and packs them into a draft.
 * makeSaveSegueDraft asks segueSnapshotItems for the entries; that uses the multi-selection or
 * falls back to segueSegmentSnapshotItems, where the overlay geometry decides how far the segment
 * reaches. Engine rows serve directly as positions in a freshly made snapshot, so the code relies
 * on both lists sharing one order. Nothing is kept between calls.
 */
#include "playout/views/PlayoutLogSegueSegments.h"

#include "playout/PlayoutEngine.h"

namespace kestovane {

namespace {

bool isInsideLog(const PlayoutEngine& engine, int row)
{
    return row >= 0 && row < engine.items().size();
}

// An index past the end of the snapshot is dropped, so the result can be shorter than the index
// list, or empty.
QList<ShowSnapshotItem> entriesAt(const QList<ShowSnapshotItem>& snapshot, const QList<int>& indexes)
{
    QList<ShowSnapshotItem> entries;
    for (const int index : indexes) {
        if (index < snapshot.size()) {
            entries.append(snapshot.at(index));
        }
    }
    return entries;
}

} // namespace

std::optional<QList<ShowSnapshotItem>> segueSnapshotItems(
    const PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row)
{
    if (!isInsideLog(engine, row)) {
        return std::nullopt;
    }
    const QUuid rowID = engine.items().at(row).id;
    // An empty selection counts as this row alone; its size of 1 fails the test below and leads to
    // the segment.
    const QSet<QUuid> selected = selectedItemIDs.isEmpty() ? QSet<QUuid>{rowID} : selectedItemIDs;
    if (selected.contains(rowID) && selected.size() >= 2) {
        QList<int> indexes;
        for (int i = 0; i < engine.items().size(); ++i) {
            if (selected.contains(engine.items().at(i).id)) {
                indexes.append(i);
            }
        }
        if (!indexes.isEmpty()) {
            return entriesAt(engine.makeShowSnapshot(), indexes);
        }
    }
    return segueSegmentSnapshotItems(engine, row);
}

std::optional<QList<ShowSnapshotItem>> segueSegmentSnapshotItems(const PlayoutEngine& engine, int row)
{
    if (!isInsideLog(engine, row)) {
        return std::nullopt;
    }
    const QList<ShowSnapshotItem> snapshot = engine.makeShowSnapshot();
    if (row >= snapshot.size()) {
        return std::nullopt;
    }
    const int last = int(engine.items().size()) - 1;
    const SegueGeometry geometry = engine.segueGeometry();
    QList<int> indexes;
    // The order of the cases matters: a row that is itself an overlay is handled before its
    // neighbours are looked at. Without a carrier below it, the segment runs to the last row.
    if (engine.hasOverlaySegue(row)) {
        // The overlays laid over one carrier go with it.
        const int end = geometry.carrierAfter(row).value_or(last);
        for (int i = geometry.overlayRunStart(row); i <= end; ++i) {
            indexes.append(i);
        }
    } else if (row > 0 && engine.hasOverlaySegue(row - 1)) {
        for (int i = geometry.overlayRunStart(row); i <= row; ++i) {
            indexes.append(i);
        }
    } else if (const auto pair = geometry.overlayPair(row)) {
        for (int i = row; i <= pair->carrier; ++i) {
            indexes.append(i);
        }
    } else {
        // In a log of five rows, row 2 gives rows 2 and 3, while row 4 gives only itself.
        indexes = row < last ? QList<int>{row, row + 1} : QList<int>{row};
    }
    return entriesAt(snapshot, indexes);
}

QString suggestedSegueName(const QList<ShowSnapshotItem>& items)
{
    if (items.isEmpty()) {
        return QStringLiteral("Saved Segue");
    }
    QStringList titles;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, items.size()); ++i) {
        titles.append(items.at(i).title);
    }
    return titles.join(QStringLiteral(" > "));
}

std::optional<SavedSegueSaveDraft> makeSaveSegueDraft(
    const PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row)
{
    const std::optional<QList<ShowSnapshotItem>> entries = segueSnapshotItems(engine, selectedItemIDs, row);
    // The entries can be present yet empty when the snapshot is shorter than the log, so both
    // cases end without a draft.
    if (!entries || entries->isEmpty()) {
        return std::nullopt;
    }
    SavedSegueSaveDraft draft;
    draft.suggestedName = suggestedSegueName(*entries);
    draft.snapshots = engine.makeShowSnapshot();
    for (const ShowSnapshotItem& entry : *entries) {
        draft.initiallySelectedIDs.insert(entry.id);
    }
    return draft;
}

} // namespace kestovane
