#pragma once

#include <QAbstractTableModel>

#include <optional>

namespace kestovane {

class ImagingLibraryModel;
struct ImagingItem;

// The imaging table's rows: the tab's visible carts in four columns (Title, Type, Category,
// Duration). Reset when the visible list changes; selection and hover repaint the rows. The Type
// and Category cells are empty while a category is chosen. Main thread only.
class ImagingCartTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { titleColumn, typeColumn, categoryColumn, durationColumn, columnCount_ };
    enum Role {
        CartIDRole = Qt::UserRole + 1,
        CategoryColorRole, // QColor of the cart's category, invalid when it has none
        SelectionFillRole, // QColor of the selection or hover layer, invalid when clear
    };

    explicit ImagingCartTableModel(ImagingLibraryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    std::optional<ImagingItem> cartAt(int row) const;

private:
    void repaintRows();

    ImagingLibraryModel& m_model;
};

} // namespace kestovane
