#pragma once

#include "playout/ShowSnapshotItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

namespace kestovane {

// The items of the "Save Segue" sheet as a list model, one row per log item in log order, each
// checkable: a long log is listed as fast as a short one, never built as widgets. The ticked ids
// may name items that are not listed; they count for nothing. Main thread only.
class SavedSegueSaveListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // The row's SavedSegueSaveRowPresentation.
    static constexpr int PresentationRole = Qt::UserRole + 1;

    SavedSegueSaveListModel(QList<ShowSnapshotItem> items, QSet<QUuid> tickedIDs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<ShowSnapshotItem>& items() const { return m_items; }
    const QSet<QUuid>& tickedIDs() const { return m_ticked; }
    bool isTicked(int row) const;
    void setTicked(const QUuid& id, bool ticked);
    void tickAll();
    void untickAll();
    // The listed items whose id is ticked, in log order.
    QList<ShowSnapshotItem> tickedItems() const;

signals:
    void tickedChanged();

private:
    void announceAllTicks();

    QList<ShowSnapshotItem> m_items;
    QSet<QUuid> m_ticked;
};

} // namespace kestovane
