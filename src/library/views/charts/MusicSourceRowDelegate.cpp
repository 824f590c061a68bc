/*
 * Lays out and paints the rows of a music source. MusicSourceColumns divides a row's width into
 * cells, and paint fills them from the model's roles, dimming tracks that have no library song and
 * leaving their artwork to a replaceable painter. The column titles use the same layout, so a
 * change to the widths moves both together.
 */
#include "library/views/charts/MusicSourceRowDelegate.h"

#include "library/views/ArtworkCell.h"
#include "library/views/charts/MusicSourceTrackModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"

#include <QPainter>

#include <algorithm>

namespace kestovane {
namespace {

void drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
    Qt::Alignment alignment)
{
    painter.setFont(font);
    painter.setPen(color);
    // Elided with the same font that draws it, so a long text ends in an ellipsis instead of being
    // cut at the cell's edge.
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, elided);
}

QFont sizedFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont monospaced(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = TypeScale::fixedWidthFont();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

int MusicSourceColumns::songWidth()
{
    const double setting = UserDefaults::standard().doubleForKey(QStringLiteral("appearanceMusicLibraryRowWidth"));
    // The setting can only widen the column: 0 or any value under the minimum gives the minimum,
    // and fractions are dropped.
    return std::max(kSongMinimum, int(setting));
}

MusicSourceColumns MusicSourceColumns::layout(const QRectF& row, int songWidth)
{
    constexpr double kFlexibleMinimum = 120;
    // Album and Source share what the fixed columns leave, 200 to 160: a rest of 540 gives 300 and
    // 240. From a rest of 270 up both reach their minimum of 120. A rest of 180 gives 120 each, 60
    // more than there is, and Duration moves right by as much.
    const double rest = std::max(0.0, row.width() - kRankWidth - songWidth - kDurationWidth);
    const double album = std::max(kFlexibleMinimum, rest * 200.0 / 360.0);
    const double source = std::max(kFlexibleMinimum, rest - album);
    MusicSourceColumns columns;
    double x = row.left();
    // Each call starts where the last one ended, so the order of the calls below is the order of
    // the columns.
    const auto next = [&x, &row](double width) {
        const QRectF cell(x, row.top(), width, row.height());
        x += width;
        return cell;
    };
    columns.rank = next(kRankWidth);
    columns.song = next(songWidth);
    columns.album = next(album);
    columns.source = next(source);
    columns.duration = next(kDurationWidth);
    return columns;
}

MusicSourceRowDelegate::MusicSourceRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_chartArtwork([](QPainter& painter, const QRectF& rect, const QModelIndex&) {
        ArtworkCell::paintArtwork(painter, rect, std::nullopt);
    })
{
}

QSize MusicSourceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the width comes from the base class; the fixed height is what lets the list treat its
    // rows as uniform.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void MusicSourceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared by all rows, so the opacity, pen and font set here must not leak into
    // the next one.
    painter->save();
    const QColor tint = index.data(MusicSourceTrackModel::BackgroundTintRole).value<QColor>();
    // The tint is filled before the opacity is lowered, so a highlighted row has the same
    // background whether it is matched or not.
    if (tint.isValid()) {
        painter->fillRect(option.rect, tint);
    }
    const bool matched = index.data(MusicSourceTrackModel::MatchedRole).toBool();
    painter->setOpacity(matched ? 1.0 : kUnmatchedOpacity);
    // The last pixel row is kept out of the cells for the separator.
    const MusicSourceColumns columns = MusicSourceColumns::layout(QRectF(option.rect).adjusted(0, 0, 0, -1), MusicSourceColumns::songWidth());
    const auto padded = [](const QRectF& cell) { return cell.adjusted(6, 5, -6, -5); };
    const QColor primary = namedColor(NamedColor::primaryLabel);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    const QFont base = option.font;

    drawText(*painter, padded(columns.rank), QString::number(index.data(MusicSourceTrackModel::RankRole).toLongLong()),
        monospaced(12, QFont::DemiBold), matched ? secondary : namedColor(NamedColor::secondaryLabel, kUnmatchedRankOpacity),
        Qt::AlignRight);

    const QRectF song = padded(columns.song);
    const QRectF art(song.left(), song.center().y() - kArtworkSize / 2.0, kArtworkSize, kArtworkSize);
    if (matched) {
        const QImage image = index.data(MusicSourceTrackModel::ArtworkRole).value<QImage>();
        ArtworkCell::paintArtwork(*painter, art, image.isNull() ? std::nullopt : std::optional<QImage>(image));
    } else {
        m_chartArtwork(*painter, art, index);
    }
    const QRectF text = song.adjusted(kArtworkSize + 10, 0, 0, 0);
    // Title and artist take the upper and lower half beside the artwork: in a padded cell 40 high
    // the title spans 2 to 21 and the artist 20 to 38.
    drawText(*painter, QRectF(text.left(), text.top() + 2, text.width(), text.height() / 2 - 1),
        index.data(Qt::DisplayRole).toString(), sizedFont(base, 12, QFont::DemiBold), primary, Qt::AlignLeft);
    drawText(*painter, QRectF(text.left(), text.center().y(), text.width(), text.height() / 2 - 2),
        index.data(MusicSourceTrackModel::ArtistRole).toString(), sizedFont(base, 11), secondary, Qt::AlignLeft);

    drawText(*painter, padded(columns.album), index.data(MusicSourceTrackModel::AlbumRole).toString(), sizedFont(base, 12),
        secondary, Qt::AlignLeft);
    if (matched) {
        drawText(*painter, padded(columns.source), QStringLiteral("In Library"), sizedFont(base, 12, QFont::Medium),
            namedColor(NamedColor::accent), Qt::AlignLeft);
    } else {
        drawText(*painter, padded(columns.source), QStringLiteral("Not in Library"), sizedFont(base, 12), secondary, Qt::AlignLeft);
    }
    drawText(*painter, padded(columns.duration), index.data(MusicSourceTrackModel::DurationTextRole).toString(),
        monospaced(12), secondary, Qt::AlignRight);

    // Full opacity again, so that separators look alike under matched and unmatched rows.
    painter->setOpacity(1.0);
    painter->setPen(namedColor(NamedColor::separator));
    // QRect's bottom is the last pixel row inside the rectangle, so adding a half centres the line
    // on it: a row from 0 with height 50 draws at 49.5.
    painter->drawLine(QPointF(option.rect.left(), option.rect.bottom() + 0.5), QPointF(option.rect.right(), option.rect.bottom() + 0.5));
    painter->restore();
}

} // namespace kestovane
