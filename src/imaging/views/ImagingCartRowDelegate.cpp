/*
 * Paints table cells without calling the base class's painting. Colours arrive through the model's
 * roles, an invalid colour meaning that its layer is skipped, and the layers go down in order:
 * tint, selection or hover fill, bar, text.
 */
#include "imaging/views/ImagingCartRowDelegate.h"

#include "imaging/views/ImagingCartTableModel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QPainter>

namespace kestovane {

void ImagingCartRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QColor category = index.data(ImagingCartTableModel::CategoryColorRole).value<QColor>();
    if (category.isValid()) {
        // A copy is made translucent, as the bar below needs the category colour unchanged.
        QColor tint = category;
        tint.setAlphaF(0.18f);
        painter->fillRect(option.rect, tint);
    }
    const QColor fill = index.data(ImagingCartTableModel::SelectionFillRole).value<QColor>();
    if (fill.isValid()) {
        painter->fillRect(option.rect, fill);
    }
    // Painting goes cell by cell, so the bar is tied to the title column to appear once per row.
    if (category.isValid() && index.column() == ImagingCartTableModel::titleColumn) {
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), category);
    }

    const bool title = index.column() == ImagingCartTableModel::titleColumn;
    const bool duration = index.column() == ImagingCartTableModel::durationColumn;
    QFont font = duration ? TypeScale::fixedWidthFont() : option.font;
    font.setPixelSize(title || duration ? 13 : 11);
    painter->setFont(font);
    painter->setPen(namedColor(title ? NamedColor::primaryLabel : NamedColor::secondaryLabel));
    // The wider left margin clears the 3-pixel bar: a title cell 100 wide leaves 78 for text,
    // another cell 88.
    const QRect cell = option.rect.adjusted(title ? 16 : 6, 0, -6, 0);
    const Qt::Alignment alignment = (duration ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->drawText(cell, int(alignment) | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, cell.width()));
    painter->restore();
}

} // namespace kestovane
