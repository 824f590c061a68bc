#include "library/views/SongRowDelegate.h"

#include "library/views/ArtworkCell.h"
#include "library/views/SongTableModel.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QPainter>

#include <algorithm>

namespace kestovane {
namespace {

void drawSongRowText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, elided);
}

QFont songRowFont(QFont font, int pixels, bool semibold = false)
{
    font.setPixelSize(pixels);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

} // namespace

QSize SongRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void SongRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QColor tint = index.data(SongTableModel::BackgroundTintRole).value<QColor>();
    if (tint.isValid()) {
        painter->fillRect(option.rect, tint);
    }
    // A shorter row (a short screen's) gives its lines the room of the padding.
    const double padding = option.rect.height() < kRowHeight ? 2 : 5;
    const QRectF cell = QRectF(option.rect).adjusted(6, padding, -6, -padding);
    const QColor primary = namedColor(NamedColor::primaryLabel);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    const QFont base = option.font;
    switch (index.column()) {
    case SongTableModel::songColumn: {
        const double artSize = std::min<double>(kArtworkSize, cell.height());
        const QRectF art(cell.left(), cell.center().y() - artSize / 2.0, artSize, artSize);
        const QImage image = index.data(SongTableModel::ArtworkRole).value<QImage>();
        ArtworkCell::paintArtwork(*painter, art, image.isNull() ? std::nullopt : std::optional<QImage>(image));
        const QRectF text = cell.adjusted(artSize + 10, 0, 0, 0);
        drawSongRowText(*painter, QRectF(text.left(), text.top() + 2, text.width(), text.height() / 2 - 1),
            index.data(Qt::DisplayRole).toString(), songRowFont(base, 12, true), primary, Qt::AlignLeft);
        drawSongRowText(*painter, QRectF(text.left(), text.center().y(), text.width(), text.height() / 2 - 2),
            index.data(SongTableModel::ArtistRole).toString(), songRowFont(base, 11), secondary, Qt::AlignLeft);
        break;
    }
    case SongTableModel::genreColumn: {
        const QString subtitle = index.data(SongTableModel::SecondaryGenreRole).toString();
        if (subtitle.isEmpty()) {
            drawSongRowText(*painter, cell, index.data(Qt::DisplayRole).toString(), songRowFont(base, 12), secondary, Qt::AlignLeft);
            break;
        }
        drawSongRowText(*painter, QRectF(cell.left(), cell.top() + 2, cell.width(), cell.height() / 2 - 1),
            index.data(Qt::DisplayRole).toString(), songRowFont(base, 12), secondary, Qt::AlignLeft);
        QColor faint = secondary;
        faint.setAlphaF(faint.alphaF() * 0.75f);
        drawSongRowText(*painter, QRectF(cell.left(), cell.center().y(), cell.width(), cell.height() / 2 - 2), subtitle,
            songRowFont(base, 11), faint, Qt::AlignLeft);
        break;
    }
    case SongTableModel::durationColumn: {
        QFont mono = TypeScale::fixedWidthFont();
        mono.setPixelSize(12);
        drawSongRowText(*painter, cell, index.data(Qt::DisplayRole).toString(), mono, secondary, Qt::AlignRight);
        break;
    }
    default:
        drawSongRowText(*painter, cell, index.data(Qt::DisplayRole).toString(), songRowFont(base, 12), secondary, Qt::AlignLeft);
        break;
    }
    // Each row ends in a divider across the whole width.
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), dividerColor());
    painter->restore();
}

} // namespace kestovane
