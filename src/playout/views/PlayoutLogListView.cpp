/*
 * Turns mouse, drag, drop and tooltip events on the log into engine calls, selection changes or
 * calls to the panel's callbacks. A press goes through the delegate's hit test in clickRow, which
 * either acts on a button or chip at once, or selects the row and remembers it as the start of a
 * possible drag. The row clock is started by showEvent and cancelled by hideEvent, and the
 * delegate reads its time through a lambda. The panel's callbacks may be left unset; each is
 * tested before it is called.
 */
#include "playout/views/PlayoutLogListView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/NamedColor.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutArtworkCache.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogDropHandler.h"
#include "playout/views/PlayoutLogListModel.h"
#include "playout/views/PlayoutLogReorderPayload.h"
#include "playout/views/PlayoutLogSelection.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace kestovane {

PlayoutLogListView::PlayoutLogListView(PlayoutEngine& engine, PlayoutLogSelection& selection, QWidget* parent)
    : QListView(parent)
    , m_engine(engine)
    , m_selection(selection)
    , m_rowClockNow(Clock::shared().now())
    , m_modifiers([] { return QGuiApplication::queryKeyboardModifiers(); })
{
    m_model = new PlayoutLogListModel(engine, this);
    m_artwork = new PlayoutArtworkCache(engine, this);
    // Passing a lambda instead of a value lets the delegate see each new tick, while rows painted
    // between two ticks share one time.
    m_delegate = new PlayoutLogDelegate(engine, selection, *m_artwork, [this] { return m_rowClockNow; }, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The selection lives in PlayoutLogSelection; one kept by Qt beside it could disagree with it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMinimumWidth(340);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, namedColor(NamedColor::appBackground));
    colours.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    connect(m_artwork, &PlayoutArtworkCache::artworkChanged, this, [this](const QUuid& id) {
        // An item that is no longer in the model gives an empty rectangle, which repaints nothing.
        viewport()->update(entryRect(id));
    });
    connect(&selection, &PlayoutLogSelection::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&selection, &PlayoutLogSelection::primaryItemChanged, this, &PlayoutLogListView::centreOn);
    connect(&engine, &PlayoutEngine::currentIndexChanged, this, &PlayoutLogListView::followEngine);
}

PlayoutLogListView::~PlayoutLogListView()
{
    // The list can be destroyed while it is shown, with the timer still set.
    Clock::shared().cancel(m_rowClock);
}

void PlayoutLogListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // A window can send a show event with no hide event before it. Starting a second timer then
    // would overwrite the first one's id, and the first could no longer be cancelled.
    if (m_rowClock == kNoTimer) {
        // The time stood still while the list was hidden, so without this the rows would count
        // against the old time until the first tick.
        m_rowClockNow = Clock::shared().now();
        m_rowClock = Clock::shared().every(1.0, [this] { advanceRowClock(); }, this);
    }
}

void PlayoutLogListView::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    Clock::shared().cancel(m_rowClock);
    // Lets the next showEvent start a timer again.
    m_rowClock = kNoTimer;
}

void PlayoutLogListView::advanceRowClock()
{
    m_rowClockNow = Clock::shared().now();
    // Only what is on screen is painted again.
    viewport()->update();
}

QRect PlayoutLogListView::entryRect(const QUuid& itemID) const
{
    const int row = m_model->rowOf(itemID);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

void PlayoutLogListView::centreOn(const QUuid& itemID)
{
    const int row = m_model->rowOf(itemID);
    if (row >= 0) {
        scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
    }
}

void PlayoutLogListView::followEngine()
{
    const std::optional<int> current = m_engine.currentIndex();
    // With no current item the selection and the scroll position stay as they are.
    if (!current || !m_engine.isValidIndex(*current)) {
        return;
    }
    const QUuid id = m_engine.items().at(*current).id;
    m_selection.selectItem(id, false, false);
    // Called directly as well as through primaryItemChanged, so the scroll does not depend on the
    // selection having changed.
    centreOn(id);
}

void PlayoutLogListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Only clickRow sets this again, and only for a press on the row's body, so a press on a
    // button or on empty space cannot drag the row pressed before.
    m_pressedItemID.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        clickRow(index.row(), event->position().toPoint());
    }
    event->accept();
}

void PlayoutLogListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressedItemID.reset();
    event->accept();
}

void PlayoutLogListView::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 4
    // down is enough to begin the drag.
    if (!m_pressedItemID || !event->buttons().testFlag(Qt::LeftButton)
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    const QUuid itemID = *m_pressedItemID;
    // Forgotten before exec(), which does not return until the drag ends and may swallow the
    // button's release. One press therefore starts at most one drag.
    m_pressedItemID.reset();
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence the release().
    drag->setMimeData(reorderItemProvider(itemID).release());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void PlayoutLogListView::dragEnterEvent(QDragEnterEvent* event)
{
    PlayoutLogDropHandler::acceptPlainText(*event);
}

void PlayoutLogListView::dragMoveEvent(QDragMoveEvent* event)
{
    PlayoutLogDropHandler::acceptPlainText(*event);
}

void PlayoutLogListView::dropEvent(QDropEvent* event)
{
    QByteArray data = PlayoutLogDropHandler::takePlainText(*event);
    if (data.isEmpty()) {
        return;
    }
    if (onDrop) {
        onDrop({std::move(data)}, dropGap(event->position().toPoint()));
    }
}

void PlayoutLogListView::setSegueEditingEnabled(bool enabled)
{
    m_delegate->setSegueEditingEnabled(enabled);
    viewport()->update();
}

void PlayoutLogListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !onContextMenu) {
        return;
    }
    const std::optional<PlayoutLogDelegate::Hit> hit = m_delegate->hitTest(index.row(), visualRect(index), event->pos());
    // The segue chip has no row menu; the row's body and its buttons do.
    if (hit && hit->kind != PlayoutLogDelegate::Hit::Kind::segueChip) {
        event->accept();
        onContextMenu(index.row(), event->globalPos());
    }
}

int PlayoutLogListView::dropGap(const QPoint& point) const
{
    const int count = m_model->rowCount();
    if (count == 0) {
        return 0;
    }
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        // Off the rows, a point above the first one means the top of the log, and any other point,
        // such as the space below a short log, means its end.
        return point.y() < visualRect(m_model->index(0)).top() ? 0 : count;
    }
    const QRect entry = visualRect(index);
    // The half is taken from the item's row alone, not from the whole entry, so a point over the
    // segue row below counts as the gap after the item. On row 3 the upper half gives gap 3, and
    // everything lower gives 4.
    return point.y() < entry.top() + PlayoutLogDelegate::rowHeight / 2 ? index.row() : index.row() + 1;
}

void PlayoutLogListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second press of a toggle is a second toggle, not an edit.
    mousePressEvent(event);
}

void PlayoutLogListView::clickRow(int row, const QPoint& point)
{
    const std::optional<PlayoutLogDelegate::Hit> hit = m_delegate->hitTest(row, visualRect(m_model->index(row)), point);
    if (!hit) {
        return;
    }
    using Button = PlayoutRowPresentation::Button;
    // Toggles act on the row's position as it stands at the click.
    const PlayoutItem item = m_engine.items().at(row);
    switch (hit->kind) {
    case PlayoutLogDelegate::Hit::Kind::button:
        if (hit->button == Button::stopAfter) {
            m_engine.setStopAfter(!item.stopAfter, row);
        } else if (hit->button == Button::voiceTrackDucking) {
            m_engine.setVoiceTrackDucking(!item.voiceTrackDuckingEnabled, row);
        } else if (onEditOverlay && m_delegate->isSegueEditingEnabled()) {
            onEditOverlay(item.id);
        }
        return;
    case PlayoutLogDelegate::Hit::Kind::segueChip:
        if (onEditSegue && m_delegate->isSegueEditingEnabled()) {
            // Built afresh at the click, so the next audible index and the overlay handed to the
            // editor match the log as it stands now.
            const PlayoutLogEntry entry = makeLogEntry(m_engine, m_selection.selectedItemIDs(), row);
            if (entry.segueRow) {
                onEditSegue(entry.segueRow->nextAudibleIndex, entry.segueRow->attachedOverlay, item);
            }
        }
        return;
    case PlayoutLogDelegate::Hit::Kind::row:
        break;
    }
    // Reached only from the row's body, as buttons and the chip have returned above.
    // mouseMoveEvent measures the drag distance from this point.
    m_pressedItemID = item.id;
    m_pressPoint = point;
    NotificationCenter::defaultCenter().post(NotificationName::playoutLogDidBecomeActive, window());
    const Qt::KeyboardModifiers modifiers = m_modifiers();
    m_selection.selectItem(item.id, modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier));
}

bool PlayoutLogListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const std::optional<PlayoutLogDelegate::Hit> hit
            = index.isValid() ? m_delegate->hitTest(index.row(), visualRect(index), help->pos()) : std::nullopt;
        // Each part of a row has its own help text, so the tip comes from the hit test. Returning
        // true below keeps the event from the item view's own tooltip handling.
        if (hit && !hit->help.isEmpty()) {
            QToolTip::showText(help->globalPos(), hit->help, viewport());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

void PlayoutLogListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // A row's height follows only whether it carries a segue row, which the model announces as a
    // size change. Any other change repaints in place: the list view's own handling would lay out
    // every row of a long log again, and for a span would measure each of its rows to find what to
    // repaint, where the visible rows are all there is to paint.
    if (roles.contains(Qt::SizeHintRole)) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        // The layout is delayed, so several size changes announced in one refresh can share a
        // single layout pass.
        scheduleDelayedItemsLayout();
    } else if (topLeft == bottomRight) {
        // Names the base of QListView on purpose, to pass over the list view's handling. An edit
        // of row 0 alone arrives here; an edit of row 5 is announced as rows 4 to 5 and takes the
        // branch below.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    } else {
        viewport()->update();
    }
}

} // namespace kestovane
