/*
 * Mirrors the engine's log as a flat list by keeping two parallel lists, the announced item ids
 * and a flag per row for its segue summary row. The engine's row signals drive the slots, which
 * edit both lists between Qt's begin and end calls, then recompute the flags and announce those
 * that flipped. Item contents are not held here: data() looks the item up in the engine, by its
 * announced id, at each call.
 */
#include "playout/views/PlayoutLogListModel.h"

#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogEntry.h"
#include "playout/views/PlayoutLogSelection.h"

namespace kestovane {

PlayoutLogListModel::PlayoutLogListModel(PlayoutEngine& engine, QObject* parent)
    : QAbstractListModel(parent)
    , m_engine(engine)
    , m_ids(itemIds(engine))
{
    for (int row = 0; row < m_ids.size(); ++row) {
        m_hasSegueRow.append(kestovane::hasSegueRow(engine, row));
    }
    connect(&engine, &PlayoutEngine::rowsInserted, this, &PlayoutLogListModel::insertRows);
    connect(&engine, &PlayoutEngine::rowsRemoved, this, &PlayoutLogListModel::removeRows);
    connect(&engine, &PlayoutEngine::rowsMoved, this, &PlayoutLogListModel::moveRows);
    connect(&engine, &PlayoutEngine::rowsChanged, this, &PlayoutLogListModel::changeRows);
    connect(&engine, &PlayoutEngine::rowsReset, this, &PlayoutLogListModel::resetRows);
}

int PlayoutLogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

const PlayoutItem* PlayoutLogListModel::itemAt(int row) const
{
    const QList<PlayoutItem>& items = m_engine.items();
    const QUuid& id = m_ids.at(row);
    // Between the engine's edit and the model's announcement the rows may differ; the model
    // answers for the rows it has announced.
    if (row < items.size() && items.at(row).id == id) {
        // Points into the engine's own list, so it must be used before the log changes again.
        return &items.at(row);
    }
    // The item stands at another row than the announced one, or has gone; null makes data() answer
    // with an empty value.
    for (const PlayoutItem& item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

QVariant PlayoutLogListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const PlayoutItem* item = itemAt(index.row());
    if (!item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return item->title;
    case ItemIdRole:
        return item->id;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayoutLogListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ItemIdRole, "itemId");
    return names;
}

void PlayoutLogListModel::insertRows(int first, int last)
{
    beginInsertRows(QModelIndex(), first, last);
    // The engine must already hold the new rows. Ascending order puts each id at its final place:
    // for rows 2 to 4 the inserts go in at 2, 3 and 4, the same indices that are read from the
    // engine.
    for (int row = first; row <= last; ++row) {
        m_ids.insert(row, m_engine.items().at(row).id);
        m_hasSegueRow.insert(row, kestovane::hasSegueRow(m_engine, row));
    }
    endInsertRows();
    // Runs after the insert is closed, because a row outside the new range can gain or lose its
    // segue row too.
    refreshSegueRows();
}

void PlayoutLogListModel::removeRows(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    m_ids.remove(first, last - first + 1);
    m_hasSegueRow.remove(first, last - first + 1);
    endRemoveRows();
    refreshSegueRows();
}

void PlayoutLogListModel::moveRows(int first, int last, int destination)
{
    beginMoveRows(QModelIndex(), first, last, QModelIndex(), destination);
    const int count = last - first + 1;
    // The destination counts rows as they stand before the block is taken out. Moving rows 1 and 2
    // to destination 5 gives target 3, since two rows above it have gone; a move upwards needs no
    // correction.
    const int target = destination > last ? destination - count : destination;
    const auto moveBlock = [&](auto& list) {
        const auto block = list.mid(first, count);
        list.remove(first, count);
        for (int offset = 0; offset < count; ++offset) {
            list.insert(target + offset, block.at(offset));
        }
    };
    moveBlock(m_ids);
    moveBlock(m_hasSegueRow);
    endMoveRows();
    refreshSegueRows();
}

void PlayoutLogListModel::changeRows(int first, int last)
{
    // The entry above shows the overlay laid over its hand-over, so an edit reaches it too.
    const int from = std::max(0, first - 1);
    // On an empty list this is -1, below `from`, so nothing is announced.
    const int to = std::min(last, int(m_ids.size()) - 1);
    if (from <= to) {
        emit dataChanged(index(from), index(to));
    }
    // An edit leaves the rows in place, so only the edited rows can gain or lose a segue row.
    refreshSegueRows(std::max(0, first), to);
}

void PlayoutLogListModel::resetRows()
{
    beginResetModel();
    m_ids = itemIds(m_engine);
    m_hasSegueRow.clear();
    for (int row = 0; row < m_ids.size(); ++row) {
        m_hasSegueRow.append(kestovane::hasSegueRow(m_engine, row));
    }
    endResetModel();
}

void PlayoutLogListModel::refreshSegueRows()
{
    refreshSegueRows(0, int(m_hasSegueRow.size()) - 1);
}

void PlayoutLogListModel::refreshSegueRows(int first, int last)
{
    // The second bound keeps the flags in range when `last` lies past the end.
    for (int row = first; row <= last && row < m_hasSegueRow.size(); ++row) {
        const bool has = kestovane::hasSegueRow(m_engine, row);
        if (has != m_hasSegueRow.at(row)) {
            m_hasSegueRow[row] = has;
            emit dataChanged(index(row), index(row), {Qt::SizeHintRole});
        }
    }
}

} // namespace kestovane
