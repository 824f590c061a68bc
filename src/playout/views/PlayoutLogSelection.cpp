/*
 * Computes the log's primary item, highlighted set and range anchor from clicks, keyboard moves
 * and changes to the engine's rows. Selecting methods work out a new state and hand it to apply,
 * which stores the three parts together before it signals. The engine's row signals lead to
 * followLog, which compares the ids with the last known ones and passes a changed list to
 * handleLogItemsChange.
 */
#include "playout/views/PlayoutLogSelection.h"

#include "playout/PlayoutEngine.h"

#include <algorithm>

namespace kestovane {

QList<QUuid> itemIds(const PlayoutEngine& engine)
{
    QList<QUuid> ids;
    ids.reserve(engine.items().size());
    for (const PlayoutItem& item : engine.items()) {
        ids.append(item.id);
    }
    return ids;
}

PlayoutLogSelection::PlayoutLogSelection(PlayoutEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_knownIds(itemIds(engine))
{
    connect(&engine, &PlayoutEngine::rowsInserted, this, &PlayoutLogSelection::followLog);
    connect(&engine, &PlayoutEngine::rowsRemoved, this, &PlayoutLogSelection::followLog);
    connect(&engine, &PlayoutEngine::rowsMoved, this, &PlayoutLogSelection::followLog);
    connect(&engine, &PlayoutEngine::rowsReset, this, &PlayoutLogSelection::followLog);
}

QList<QUuid> PlayoutLogSelection::logIds() const
{
    return itemIds(m_engine);
}

// A signal that leaves ids and order unchanged stops here. A pure move does go on, but the
// selection survives it because the sets are matched by id.
void PlayoutLogSelection::followLog()
{
    QList<QUuid> ids = logIds();
    if (ids == m_knownIds) {
        return;
    }
    m_knownIds = ids;
    handleLogItemsChange(ids);
}

// Both signals go out after all three fields are stored, so a slot reads a consistent selection.
// An unchanged state emits nothing, and clearing the primary item emits only selectionChanged.
void PlayoutLogSelection::apply(std::optional<QUuid> primary, QSet<QUuid> ids, std::optional<QUuid> anchor)
{
    const bool primaryMoved = primary != m_selectedItemID;
    if (!primaryMoved && ids == m_selectedItemIDs && anchor == m_selectionAnchorItemID) {
        return;
    }
    m_selectedItemID = primary;
    m_selectedItemIDs = std::move(ids);
    m_selectionAnchorItemID = anchor;
    emit selectionChanged();
    if (primaryMoved && primary) {
        emit primaryItemChanged(*primary);
    }
}

void PlayoutLogSelection::selectItem(const QUuid& id, bool extend, bool toggle)
{
    const QList<QUuid> ids = logIds();
    const qsizetype position = ids.indexOf(id);
    if (position < 0) {
        return;
    }
    if (extend) {
        const std::optional<QUuid> anchor = m_selectionAnchorItemID ? m_selectionAnchorItemID : m_selectedItemID;
        const qsizetype anchorPosition = anchor ? ids.indexOf(*anchor) : -1;
        // With the anchor at row 5 and a click on row 2, rows 2 to 5 are selected and row 2
        // becomes primary. If no anchor is found in the log, the click is handled as if Shift were
        // not held.
        if (anchorPosition >= 0) {
            const qsizetype low = std::min(anchorPosition, position);
            const qsizetype high = std::max(anchorPosition, position);
            QSet<QUuid> range;
            for (qsizetype i = low; i <= high; ++i) {
                range.insert(ids.at(i));
            }
            apply(id, std::move(range), m_selectionAnchorItemID);
            return;
        }
    }
    if (!toggle) {
        apply(id, {id}, id);
        return;
    }
    QSet<QUuid> selected = m_selectedItemIDs;
    // Toggling the only selected item fails this test and reaches the insert below, which changes
    // nothing in the set; that is how the selection never becomes empty.
    if (selected.contains(id) && selected.size() > 1) {
        selected.remove(id);
        std::optional<QUuid> primary = m_selectedItemID;
        if (!primary || !selected.contains(*primary)) {
            // A QSet has no order, so which remaining item becomes primary is arbitrary.
            primary = *selected.cbegin();
        }
        apply(primary, std::move(selected), m_selectionAnchorItemID);
        return;
    }
    selected.insert(id);
    apply(id, std::move(selected), m_selectionAnchorItemID ? m_selectionAnchorItemID : std::optional<QUuid>(id));
}

void PlayoutLogSelection::syncSelectionToPrimary()
{
    if (m_selectedItemID) {
        apply(m_selectedItemID, {*m_selectedItemID}, *m_selectedItemID);
    } else {
        apply(std::nullopt, {}, std::nullopt);
    }
}

// The new primary item joins the highlighted set and earlier highlights stay, so a caller that
// wants a single selection follows up with syncSelectionToPrimary.
void PlayoutLogSelection::setSelectedItemID(std::optional<QUuid> id)
{
    QSet<QUuid> ids = m_selectedItemIDs;
    if (id) {
        ids.insert(*id);
    }
    apply(id, std::move(ids), m_selectionAnchorItemID);
}

void PlayoutLogSelection::selectOnly(const QUuid& id)
{
    apply(id, {id}, id);
}

std::optional<QUuid> PlayoutLogSelection::onAirOrFirstItem() const
{
    if (const std::optional<PlayoutItem> current = m_engine.currentItem()) {
        return current->id;
    }
    if (!m_engine.items().isEmpty()) {
        return m_engine.items().first().id;
    }
    return std::nullopt;
}

void PlayoutLogSelection::selectOnAppear()
{
    if (!m_selectedItemID) {
        m_selectedItemID = onAirOrFirstItem();
    }
    syncSelectionToPrimary();
}

void PlayoutLogSelection::handleLogItemsChange(const QList<QUuid>& ids)
{
    m_knownIds = ids;
    if (ids.isEmpty()) {
        apply(std::nullopt, {}, std::nullopt);
        return;
    }
    const QSet<QUuid> present(ids.cbegin(), ids.cend());
    QSet<QUuid> selected = m_selectedItemIDs & present;
    std::optional<QUuid> anchor = m_selectionAnchorItemID;
    if (anchor && !present.contains(*anchor)) {
        anchor.reset();
    }
    if (m_selectedItemID && present.contains(*m_selectedItemID)) {
        apply(m_selectedItemID, std::move(selected), anchor);
        return;
    }
    // Without a primary item there is nothing to take over; the surviving highlights simply stay.
    if (!m_selectedItemID) {
        apply(std::nullopt, std::move(selected), anchor);
        return;
    }
    // The list of ids is not empty here, so a log that matches it has at least a first item to
    // return.
    const std::optional<QUuid> takeover = onAirOrFirstItem();
    apply(takeover, {*takeover}, *takeover);
}

} // namespace kestovane
