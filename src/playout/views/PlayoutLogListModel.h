#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

namespace kestovane {

class PlayoutEngine;
struct PlayoutItem;

// The playout log as an item model: one row per log item, in log order. Inserts, removals, moves
// and edits of the engine's log are passed on as such, so a view keeps its rows; only the engine's
// own wholesale replacement resets the model.
//
// An entry is taller when it carries a segue summary row below its item. Whether it does depends
// on its neighbours, so after every change the model tells which entries changed height
// (dataChanged with Qt::SizeHintRole) and views lay them out again.
//
// Main thread only.
class PlayoutLogListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemIdRole = Qt::UserRole + 1 };

    explicit PlayoutLogListModel(PlayoutEngine& engine, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    PlayoutEngine& engine() const { return m_engine; }
    // The row of the item, or -1.
    int rowOf(const QUuid& id) const { return int(m_ids.indexOf(id)); }
    // Whether the entry at `row` draws a segue summary row under its item.
    bool hasSegueRow(int row) const { return row >= 0 && row < m_hasSegueRow.size() && m_hasSegueRow.at(row); }

private:
    const PlayoutItem* itemAt(int row) const;
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRows(int first, int last, int destination);
    void changeRows(int first, int last);
    void resetRows();
    // Recomputes which entries carry a segue row and announces those that changed: all of them,
    // or those from `first` to `last`.
    void refreshSegueRows();
    void refreshSegueRows(int first, int last);

    PlayoutEngine& m_engine;
    QList<QUuid> m_ids;
    QList<bool> m_hasSegueRow;
};

} // namespace kestovane
