#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace kestovane {

// A list row of two lines: the item's text on the first, its subtitle (kSubtitleRole) below in the
// secondary colour, both cut with an ellipsis; with kSymbolRole set, the symbol in the accent colour
// at the left. The selected row is a rounded accent-tinted plate. Texts are drawn as plain text.
class TwoLineRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSubtitleRole = Qt::UserRole + 100;
    static constexpr int kSymbolRole = Qt::UserRole + 101;

    TwoLineRowDelegate(int rowHeight, QFont::Weight titleWeight, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_rowHeight;
    QFont::Weight m_titleWeight;
};

} // namespace kestovane
