/*
 * Paints the cells of a song table: artwork with title and artist, a genre with an optional second
 * one below, a duration, and plain text for other columns. Each cell is tinted if the model gives
 * a colour, then its text is drawn by column, then the divider at the bottom. Two-line cells get
 * their rectangles from twoLines, which keeps the lines apart even in short rows.
 */
#include "library/views/SongRowDelegate.h"

#include "library/views/ArtworkCell.h"
#include "library/views/SongTableModel.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace kestovane {
namespace {

// The text is cut with the metrics of the font it is drawn in, so the ellipsis ends inside the
// rectangle.
void drawSongRowText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, elided);
}

// Takes the font by value, so the option's own font stays as it was.
QFont songRowFont(QFont font, int pixels, bool semibold = false)
{
    font.setPixelSize(pixels);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

} // namespace

// A short row's lines never touch: they are as high as their fonts, not half the cell each.
std::pair<QRectF, QRectF> SongRowDelegate::twoLines(const QRectF& cell, const QFont& top, const QFont& bottom)
{
    const QFontMetricsF topMetrics(top);
    const QFontMetricsF bottomMetrics(bottom);
    const double first = topMetrics.ascent() + topMetrics.descent();
    const double second = bottomMetrics.ascent() + bottomMetrics.descent();
    // A third of the spare height, held between 1 and 4. In a cell 40 high with lines of 15 and
    // 13, the spare 12 gives a gap of 4 and a start at 4, so the lines span 4 to 19 and 23 to 36.
    // At 26 high the spare is -2 and the gap 1: the block runs 1.5 past the cell at each end, but
    // the lines stay apart.
    const double gap = std::clamp((cell.height() - first - second) / 3.0, 1.0, 4.0);
    const double start = cell.center().y() - (first + gap + second) / 2.0;
    return {QRectF(cell.left(), start, cell.width(), first), QRectF(cell.left(), start + first + gap, cell.width(), second)};
}

// The height is the same for every row; only the width comes from the base class.
QSize SongRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void SongRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Paired with restore() at the end, so font and pen do not leak into the next cell. Each case
    // must therefore leave by break, not return.
    painter->save();
    const QColor tint = index.data(SongTableModel::BackgroundTintRole).value<QColor>();
    if (tint.isValid()) {
        painter->fillRect(option.rect, tint);
    }
    // A shorter row (a short screen's) gives its lines the room of the padding.
    const double padding = option.rect.height() < kRowHeight ? 1 : 5;
    const QRectF cell = QRectF(option.rect).adjusted(6, padding, -6, -padding);
    const QColor primary = namedColor(NamedColor::primaryLabel);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    const QFont base = option.font;
    switch (index.column()) {
    case SongTableModel::songColumn: {
        // In a short row the picture shrinks to the cell's height, and the text moves left with
        // it.
        const double artSize = std::min<double>(kArtworkSize, cell.height());
        const QRectF art(cell.left(), cell.center().y() - artSize / 2.0, artSize, artSize);
        const QImage image = index.data(SongTableModel::ArtworkRole).value<QImage>();
        ArtworkCell::paintArtwork(*painter, art, image.isNull() ? std::nullopt : std::optional<QImage>(image));
        const QFont titleFont = songRowFont(base, 12, true);
        const QFont artistFont = songRowFont(base, 11);
        const auto [title, artist] = twoLines(cell.adjusted(artSize + 10, 0, 0, 0), titleFont, artistFont);
        drawSongRowText(*painter, title, index.data(Qt::DisplayRole).toString(), titleFont, primary, Qt::AlignLeft);
        drawSongRowText(*painter, artist, index.data(SongTableModel::ArtistRole).toString(), artistFont, secondary, Qt::AlignLeft);
        break;
    }
    case SongTableModel::genreColumn: {
        const QString subtitle = index.data(SongTableModel::SecondaryGenreRole).toString();
        // Without a second genre, the one line is centred in the whole cell.
        if (subtitle.isEmpty()) {
            drawSongRowText(*painter, cell, index.data(Qt::DisplayRole).toString(), songRowFont(base, 12), secondary, Qt::AlignLeft);
            break;
        }
        const QFont genreFont = songRowFont(base, 12);
        const QFont subtitleFont = songRowFont(base, 11);
        const auto [genre, below] = twoLines(cell, genreFont, subtitleFont);
        drawSongRowText(*painter, genre, index.data(Qt::DisplayRole).toString(), genreFont, secondary, Qt::AlignLeft);
        QColor faint = secondary;
        // Scales the alpha the colour already has instead of replacing it: 0.8 would become 0.6.
        faint.setAlphaF(faint.alphaF() * 0.75f);
        drawSongRowText(*painter, below, subtitle, subtitleFont, faint, Qt::AlignLeft);
        break;
    }
    case SongTableModel::durationColumn: {
        // Digits of equal width, aligned right, keep the durations in line from row to row.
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
