#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// The log panel's own selection, kept by item id so that moving rows keeps the same items
// selected: a primary item (the one keyboard actions work on), every highlighted item, and the
// fixed end of a Shift range. Whenever the primary item is set it is highlighted too.
//
// It follows the engine's log by itself: items that leave the log leave the selection; when the
// primary item leaves, the item on air (else the first item) becomes the only selection; an empty
// log clears everything, the anchor included. An anchor whose item left the log is cleared as
// well, so a later Shift-click never ranges from an item that is gone.
//
// Main thread only.
class PlayoutLogSelection final : public QObject {
    Q_OBJECT
public:
    explicit PlayoutLogSelection(PlayoutEngine& engine, QObject* parent = nullptr);

    std::optional<QUuid> selectedItemID() const { return m_selectedItemID; }
    const QSet<QUuid>& selectedItemIDs() const { return m_selectedItemIDs; }
    std::optional<QUuid> selectionAnchorItemID() const { return m_selectionAnchorItemID; }
    bool isSelected(const QUuid& id) const { return m_selectedItemIDs.contains(id); }

    // A click or a keyboard selection. `extend` (Shift) selects exactly the rows from the anchor to
    // the item, keeping the anchor; `toggle` (Ctrl) adds or removes the item without ever emptying
    // the selection; neither selects the item alone and makes it the anchor. Shift wins over Ctrl.
    // An id that is not in the log changes nothing.
    void selectItem(const QUuid& id, bool extend, bool toggle);
    // The selection collapses onto the primary item (nothing when there is none).
    void syncSelectionToPrimary();
    // Sets the primary item (or none); the set and the anchor are left as they are.
    void setSelectedItemID(std::optional<QUuid> id);
    // Sets all three at once to one item.
    void selectOnly(const QUuid& id);
    // When the panel appears: without a primary item, the item on air, else the first item,
    // becomes primary; then the selection collapses onto it.
    void selectOnAppear();
    // Keeps the selection consistent with the log's ids in log order.
    void handleLogItemsChange(const QList<QUuid>& ids);

signals:
    // Any part of the selection changed.
    void selectionChanged();
    // The primary item changed to a set id (the list scrolls it into the centre).
    void primaryItemChanged(const QUuid& id);

private:
    QList<QUuid> logIds() const;
    void apply(std::optional<QUuid> primary, QSet<QUuid> ids, std::optional<QUuid> anchor);
    std::optional<QUuid> onAirOrFirstItem() const;
    void followLog();

    PlayoutEngine& m_engine;
    std::optional<QUuid> m_selectedItemID;
    QSet<QUuid> m_selectedItemIDs;
    std::optional<QUuid> m_selectionAnchorItemID;
    QList<QUuid> m_knownIds;
};

// The ids of the items, in log order.
QList<QUuid> itemIds(const PlayoutEngine& engine);

} // namespace kestovane
