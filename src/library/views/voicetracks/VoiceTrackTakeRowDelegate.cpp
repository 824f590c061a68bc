/*
 * Paints the whole cell itself, without calling the base class: backgrounds first, then the title
 * column's bar and microphone symbol, then the text. Colours come from the table model's two
 * colour roles and the text from its display role. The cell rectangle is the space left for text
 * and shrinks as the symbol takes its share.
 */
#include "library/views/voicetracks/VoiceTrackTakeRowDelegate.h"

#include "library/views/voicetracks/VoiceTrackTableModel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QPainter>

namespace kestovane {
namespace {

constexpr int kCellPadding = 6;
constexpr int kSymbolSize = 14;

} // namespace

void VoiceTrackTakeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QColor category = index.data(VoiceTrackTableModel::CategoryColorRole).value<QColor>();
    QColor tint = category;
    tint.setAlphaF(0.12f);
    painter->fillRect(option.rect, tint);
    const QColor fill = index.data(VoiceTrackTableModel::SelectionFillRole).value<QColor>();
    // The model returns an invalid colour for a row neither selected nor hovered, which then shows
    // the tint alone.
    if (fill.isValid()) {
        painter->fillRect(option.rect, fill);
    }
    const int column = index.column();
    QRect cell = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    if (column == VoiceTrackTableModel::titleColumn) {
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), category);
        // For a title cell starting at x 100, padding gives 106, the symbol is drawn at 116 and
        // the text starts at 136.
        cell.setLeft(cell.left() + 10);
        SymbolIcons::paint(*painter, QRectF(cell.left(), cell.center().y() - kSymbolSize / 2.0, kSymbolSize, kSymbolSize),
            QStringLiteral("mic.fill"), namedColor(NamedColor::secondaryLabel));
        cell.setLeft(cell.left() + kSymbolSize + 6);
    }

    const bool length = column == VoiceTrackTableModel::lengthColumn;
    const bool body = column == VoiceTrackTableModel::titleColumn || length;
    QFont font = length ? TypeScale::fixedWidthFont() : option.font;
    font.setPixelSize(body ? 13 : 11);
    painter->setFont(font);
    painter->setPen(namedColor(column == VoiceTrackTableModel::titleColumn ? NamedColor::primaryLabel : NamedColor::secondaryLabel));
    const Qt::Alignment alignment = (length ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // Eliding uses the same font and width as the drawing, so the shortened text fits.
    painter->drawText(cell, int(alignment) | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, cell.width()));
    painter->restore();
}

} // namespace kestovane
