/*
 * Builds a log entry as a snapshot: the item is copied out of the engine, and the row flags and
 * optional segue row are derived from it and its neighbours.
 */
#include "playout/views/PlayoutLogEntry.h"

#include "playout/PlayoutEngine.h"

#include <algorithm>

namespace kestovane {

bool hasSegueRow(const PlayoutEngine& engine, int index)
{
    // In a log of 3, indexes 0 and 1 can have a segue row, index 2 cannot.
    return index >= 0 && index < engine.items().size() - 1 && !engine.hasOverlaySegue(index);
}

PlayoutLogEntry makeLogEntry(const PlayoutEngine& engine, const QSet<QUuid>& selectedIDs, int index)
{
    PlayoutLogEntry entry;
    entry.index = index;
    entry.item = engine.items().at(index);
    const PlayoutItem& item = entry.item;
    const bool hasOverlay = engine.hasOverlaySegue(index);

    // An overlay can be playing without being the current item, so its own status counts as well.
    entry.row.isCurrentlyPlaying = engine.currentIndex() == index
        || (hasOverlay && item.status == PlayoutItem::PlayoutStatus::playing);
    entry.row.isSelected = selectedIDs.contains(item.id);
    entry.row.isOverlayAttachment = hasOverlay;
    if (hasOverlay) {
        entry.row.overlayOffsetSeconds = std::max(0.0, item.segueToNext.overlayStartSeconds);
    }
    entry.row.hasStopAfterToggle = true;
    entry.row.hasVoiceTrackDuckingToggle = item.isVoiceTrack;
    entry.row.hasEditOverlay = hasOverlay;

    if (hasSegueRow(engine, index)) {
        PlayoutLogEntry::SegueRow segueRow;
        segueRow.segue = item.segueToNext;
        segueRow.nextAudibleIndex = index + 1;
        // With an overlay at 3 over a carrier at 4, the row after item 2 shows item 3 as attached
        // and points to 4.
        if (const auto pair = engine.segueGeometry().overlayPair(index)) {
            segueRow.attachedOverlay = engine.items().at(pair->overlay);
            segueRow.nextAudibleIndex = pair->carrier;
        }
        entry.segueRow = std::move(segueRow);
    }
    return entry;
}

} // namespace kestovane
