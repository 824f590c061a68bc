#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

#include <utility>

namespace kestovane {

// Paints one cell of the music table: the row tint, then the artwork with title and artist, the
// album, the genre category with the genre text below it, or the duration in monospaced digits.
class SongRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kArtworkSize = 38;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The rectangles of a cell's two lines (title over artist, genre over its text): each as high
    // as its font, stacked with a small gap and centred in the cell.
    static std::pair<QRectF, QRectF> twoLines(const QRectF& cell, const QFont& top, const QFont& bottom);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestovane
