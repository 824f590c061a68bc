#pragma once

#include <QStyledItemDelegate>

namespace kestovane {

// Draws one item of the "Save Segue" sheet: its checkbox, its log position, the kind's symbol, the
// title over the subtitle and the tags on a rounded card, all of one height. A click on the row
// or Space on the current row ticks or unticks it. Texts are drawn as written and elided.
class SavedSegueSaveRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 58;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
};

} // namespace kestovane
