/*
 * Lists a fixed set of snapshot items and keeps the ticks apart from them, as a set of ids. A tick
 * coming from a view through setData and one set from code both end in setTicked, which updates
 * the set, then announces the changed rows to the views and tickedChanged to other listeners. The
 * bulk calls change the set themselves and announce the whole range once.
 */
#include "playout/views/SavedSegueSaveListModel.h"

#include "playout/views/SavedSegueSaveRowPresentation.h"

namespace kestovane {

SavedSegueSaveListModel::SavedSegueSaveListModel(QList<ShowSnapshotItem> items, QSet<QUuid> tickedIDs, QObject* parent)
    : QAbstractListModel(parent)
    , m_items(std::move(items))
    , m_ticked(std::move(tickedIDs))
{
}

int SavedSegueSaveListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SavedSegueSaveListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ShowSnapshotItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::CheckStateRole:
        return m_ticked.contains(item.id) ? Qt::Checked : Qt::Unchecked;
    case PresentationRole:
        return QVariant::fromValue(presentSaveRow(item));
    default:
        return {};
    }
}

bool SavedSegueSaveListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    setTicked(m_items.at(index.row()).id, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags SavedSegueSaveListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool SavedSegueSaveListModel::isTicked(int row) const
{
    return row >= 0 && row < m_items.size() && m_ticked.contains(m_items.at(row).id);
}

void SavedSegueSaveListModel::setTicked(const QUuid& id, bool ticked)
{
    // An unchanged tick emits nothing, so a listener that sets the same state again can't start a
    // loop.
    if (m_ticked.contains(id) == ticked) {
        return;
    }
    if (ticked) {
        m_ticked.insert(id);
    } else {
        m_ticked.remove(id);
    }
    // Ticks belong to ids, not rows, so the search goes on after a match: rows sharing an id
    // change together.
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).id == id) {
            emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
        }
    }
    emit tickedChanged();
}

void SavedSegueSaveListModel::tickAll()
{
    // Clearing first also drops ticked ids that are not listed.
    m_ticked.clear();
    for (const ShowSnapshotItem& item : m_items) {
        m_ticked.insert(item.id);
    }
    announceAllTicks();
}

void SavedSegueSaveListModel::untickAll()
{
    m_ticked.clear();
    announceAllTicks();
}

void SavedSegueSaveListModel::announceAllTicks()
{
    // An empty list has no valid first or last index to announce, yet tickedChanged is still
    // emitted.
    if (!m_items.isEmpty()) {
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {Qt::CheckStateRole});
    }
    emit tickedChanged();
}

QList<ShowSnapshotItem> SavedSegueSaveListModel::tickedItems() const
{
    QList<ShowSnapshotItem> ticked;
    // Walks the items instead of the set, because a QSet has no order.
    for (const ShowSnapshotItem& item : m_items) {
        if (m_ticked.contains(item.id)) {
            ticked.append(item);
        }
    }
    return ticked;
}

} // namespace kestovane
