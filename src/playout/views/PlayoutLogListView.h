#pragma once

#include "platform/foundation/Clock.h"
#include "playout/PlayoutItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QListView>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestovane {

class PlayoutArtworkCache;
class PlayoutEngine;
class PlayoutLogDelegate;
class PlayoutLogListModel;
class PlayoutLogSelection;

// The scrolling list of the playout log: one entry per log item (its row and the segue summary
// row below it), painted by PlayoutLogDelegate over PlayoutLogListModel. The list keeps no
// selection of its own: clicks go to the panel's PlayoutLogSelection (Shift extends, Ctrl
// toggles, read from the keyboard at click time) and every click posts
// "Kestovane.PlayoutLogDidBecomeActive" with the window.
//
// While it is shown a one-second row clock advances the time the rows count down against and
// repaints the visible rows. When the engine moves on to another item, that item becomes the
// only selection; the primary selected row is scrolled to the centre.
//
// Main thread only.
class PlayoutLogListView final : public QListView {
    Q_OBJECT
public:
    PlayoutLogListView(PlayoutEngine& engine, PlayoutLogSelection& selection, QWidget* parent = nullptr);
    ~PlayoutLogListView() override;

    PlayoutLogListModel& logModel() const { return *m_model; }
    PlayoutArtworkCache& artwork() const { return *m_artwork; }
    PlayoutLogDelegate& delegate() const { return *m_delegate; }
    // The time the rows count down against; set when the list is shown and at each tick.
    QDateTime rowClockNow() const { return m_rowClockNow; }
    bool isRowClockRunning() const { return m_rowClock != kNoTimer; }
    // One tick of the row clock: the time moves on and the visible rows are painted again.
    void advanceRowClock();

    // Where the modifiers of a click are read (tests replace it); the keyboard state by default.
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }

    // The segue chip: the hand-over from the row's item (track A) to the next audible item, with
    // the overlay laid over that item when there is one.
    std::function<void(int trackBIndex, const std::optional<PlayoutItem>& attachedOverlay, const PlayoutItem& trackA)>
        onEditSegue;
    // The row's overlay button, with the row's item id.
    std::function<void(const QUuid& itemID)> onEditOverlay;
    // A secondary click on a row, with the row and where the menu goes on screen.
    std::function<void(int row, const QPoint& globalPosition)> onContextMenu;
    // Whether the chip and the overlay button can open the editor (drawn faint otherwise).
    void setSegueEditingEnabled(bool enabled);

    // A drop of plain text: the dropped data and the gap between rows it landed on.
    std::function<void(QList<QByteArray> dropped, int gap)> onDrop;
    // The gap a drop at `point` (viewport coordinates) lands on: 0 before the first row, the
    // item count after the last; the upper half of a row's card is the gap above the row.
    int dropGap(const QPoint& point) const;

    // The entry rectangle of the item's row in viewport coordinates (empty when it is not laid out).
    QRect entryRect(const QUuid& itemID) const;
    // Scrolls the item's row to the centre of the list.
    void centreOn(const QUuid& itemID);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

private:
    void clickRow(int row, const QPoint& point);
    void followEngine();

    PlayoutEngine& m_engine;
    PlayoutLogSelection& m_selection;
    PlayoutLogListModel* m_model = nullptr;
    PlayoutArtworkCache* m_artwork = nullptr;
    PlayoutLogDelegate* m_delegate = nullptr;
    QDateTime m_rowClockNow;
    TimerId m_rowClock = kNoTimer;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    // The row pressed on its body, which a drag would pick up.
    std::optional<QUuid> m_pressedItemID;
    QPoint m_pressPoint;
};

} // namespace kestovane
