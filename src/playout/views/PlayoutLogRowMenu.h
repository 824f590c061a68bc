#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace kestovane {

class PlayoutEngine;

// What the row menu hands back to the panel: the two entries that open something.
struct PlayoutLogRowMenuActions {
    // "Edit Overlay", with the row's item id; disabled when empty.
    std::function<void(const QUuid& itemID)> editOverlay;
    // "Save Selected as Segue" / "Save Segue Segment", with the row's item id.
    std::function<void(const QUuid& itemID)> saveSegue;
};

// The context menu of the log row at `row`, built from the row as it stands now: "Edit Overlay"
// when the row is laid over the next one, the save entry (it reads the multi-selection, the
// others never do), the stop point, voice-track ducking for a voice track, and "Remove from Log".
// Every entry finds the clicked item again by id when it is chosen and does nothing when that
// item has left the log meanwhile: played rows may be removed while the menu is open, and the
// row that then stands at the old position must not be changed.
std::unique_ptr<QMenu> makeRowContextMenu(PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row,
    const PlayoutLogRowMenuActions& actions, QWidget* parent = nullptr);

} // namespace kestovane
