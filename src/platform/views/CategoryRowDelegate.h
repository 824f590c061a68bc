#pragma once

#include <QStyledItemDelegate>

namespace kestovane {

// The cell painter of a category tab's item table: every row is kRowHeight high; each tab paints
// its own layers and texts.
class CategoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestovane
