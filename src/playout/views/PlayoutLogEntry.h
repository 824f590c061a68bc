#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"
#include "playout/views/PlayoutRowPresentation.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// One entry of the log list: the row of the item at a position and, below it, the segue summary
// row towards the next audible item. Worked out from the engine's log as it stands.
struct PlayoutLogEntry {
    struct SegueRow {
        SegueSettings segue;
        std::optional<PlayoutItem> attachedOverlay;
        // The position of the next audible item: the carrier below an overlay pair, else the next.
        int nextAudibleIndex = 0;
    };

    int index = 0;
    PlayoutItem item;
    PlayoutRowInputs row;
    std::optional<SegueRow> segueRow;
};

// The entry of the item at `index` (inside the log). `selectedIDs` are the highlighted items.
PlayoutLogEntry makeLogEntry(const PlayoutEngine& engine, const QSet<QUuid>& selectedIDs, int index);

// Whether the entry at `index` has a segue summary row: not after the last item and not after an
// item laid as an overlay over the next one.
bool hasSegueRow(const PlayoutEngine& engine, int index);

} // namespace kestovane
