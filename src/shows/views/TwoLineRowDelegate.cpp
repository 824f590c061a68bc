/*
 * Paints a row from top-left coordinates worked out from the option's rectangle: plate, optional
 * symbol, title, then subtitle. The row height and title weight come from the constructor, and the
 * texts and symbol from the item's data roles.
 */
#include "shows/views/TwoLineRowDelegate.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QPainter>

namespace kestovane {

TwoLineRowDelegate::TwoLineRowDelegate(int rowHeight, QFont::Weight titleWeight, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_rowHeight(rowHeight)
    , m_titleWeight(titleWeight)
{
}

QSize TwoLineRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, m_rowHeight};
}

void TwoLineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset leaves a gap between the selection plates of neighbouring rows.
    const QRect row = option.rect.adjusted(4, 2, -4, -2);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(namedColor(NamedColor::accent, 0.35));
        painter->drawRoundedRect(row, 6, 6);
    }
    int textLeft = row.left() + 8;
    const QVariant symbol = index.data(kSymbolRole);
    // Without a symbol the texts start 8 pixels in; with one they move 30 further, 20 for the
    // symbol and 10 for the gap.
    if (symbol.isValid()) {
        SymbolIcons::paint(*painter, QRectF(textLeft, row.center().y() - 8, 20, 16),
            SymbolIcons::knownSymbolOrFallback(symbol.toString()), namedColor(NamedColor::accent));
        textLeft += 20 + 10;
    }
    const int textWidth = row.right() - 8 - textLeft;
    // Centres the text block: a 44-pixel row leaves a 40-pixel plate, so the title starts (40 -
    // 37) / 2 = 1 pixel below its top.
    const int top = row.top() + (row.height() - 37) / 2;

    QFont titleFont = option.font;
    titleFont.setPixelSize(13);
    titleFont.setWeight(m_titleWeight);
    painter->setFont(titleFont);
    painter->setPen(namedColor(NamedColor::primaryLabel));
    painter->drawText(QRect(textLeft, top, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));

    QFont captionFont = option.font;
    captionFont.setPixelSize(11);
    painter->setFont(captionFont);
    painter->setPen(namedColor(NamedColor::secondaryLabel));
    painter->drawText(QRect(textLeft, top + 20, textWidth, 15), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(captionFont).elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, textWidth));
    painter->restore();
}

} // namespace kestovane
