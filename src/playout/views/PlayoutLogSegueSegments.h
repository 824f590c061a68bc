#pragma once

#include "playout/ShowSnapshotItem.h"
#include "playout/views/SavedSegueSaveDraft.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// Which log items a row's "Save Segue" takes: the multi-selection, in log order, when it holds
// the row and at least one other item; otherwise the segment around the row. None when the row
// is outside the log.
std::optional<QList<ShowSnapshotItem>> segueSnapshotItems(
    const PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row);

// The row with the neighbours that play together with it: with the item below when the row is
// laid over it; with the item above when that one is laid over the row; the row, the overlay
// below it and that overlay's carrier; else the row and the next one (the last row alone).
std::optional<QList<ShowSnapshotItem>> segueSegmentSnapshotItems(const PlayoutEngine& engine, int row);

// The titles of the first two items joined by " > "; "Saved Segue" for none.
QString suggestedSegueName(const QList<ShowSnapshotItem>& items);

// The sheet's draft for a row: the whole log, the items the row's save takes ticked, and their
// suggested name. None when the save takes nothing.
std::optional<SavedSegueSaveDraft> makeSaveSegueDraft(
    const PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row);

} // namespace kestovane
