#pragma once

#include <QStyledItemDelegate>

namespace kestovane {

// Paints one cell of the imaging table over the row's layers: the category tint, the selection
// or hover fill, and a bar in the category colour along the row's leading edge.
class ImagingCartRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestovane
