/*
 * Lays out and paints one saved segue card per list row, and answers tooltips over it. The
 * geometry is derived from the row rectangle alone, so painting, tooltips and outside hit tests
 * agree on where the button and chain lie. Painting runs from the background up: card, category
 * bar, thumbnails, the three text lines, then the add button. The chain is drawn into an image of
 * its own first, so that its end can be faded without touching the card beneath.
 */
#include "library/views/SavedSegueCardDelegate.h"

#include "library/views/ArtworkCell.h"
#include "library/views/SavedSegueListModel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

namespace kestovane {
namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 10;
constexpr int kPartSpacing = 12;
constexpr int kBarWidth = 4;
constexpr int kStackWidth = 72;
constexpr int kStackHeight = 58;
constexpr int kThumbnail = 48;
constexpr int kAddButton = 22;
constexpr int kNameLine = 18;
constexpr int kChainLine = 24;
constexpr int kTagLine = 17;
constexpr int kLineSpacing = 8;
constexpr int kFadeWidth = 28;

using Card = SavedSegueListModel::Card;

// Scales the alpha the color already has instead of replacing it: a color at 0.5 given 0.5 ends at
// 0.25.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The block of name, chain and tags, between the thumbnails and the add button. Its height is 18 +
// 24 + 17 + 2 * 8 = 75, so in a 93 high card it starts 9 below the card's top. In a row 600 wide
// the card is 576 wide and the column 418; a row too narrow gives width 0, never a negative one.
QRect textColumn(const QRect& row)
{
    const QRect card = SavedSegueCardDelegate::cardRect(row);
    const int left = card.left() + kPaddingX + kBarWidth + kPartSpacing + kStackWidth + kPartSpacing;
    const int right = SavedSegueCardDelegate::addButtonRect(row).left() - kPartSpacing;
    const int top = card.top() + (card.height() - (kNameLine + kChainLine + kTagLine + 2 * kLineSpacing)) / 2;
    return QRect(left, top, std::max(0, right - left), kNameLine + kChainLine + kTagLine + 2 * kLineSpacing);
}

// Imitates a blur with three nested shapes, each at a third of the opacity, so the overlap is
// darkest near the rectangle. It leaves the painter without a pen, which the fills in
// paintThumbnails rely on to have no outline.
void paintShadow(QPainter& painter, const QRectF& rect, qreal radius, double opacity)
{
    painter.setPen(Qt::NoPen);
    for (int step = 1; step <= 3; ++step) {
        painter.setBrush(QColor(0, 0, 0, int(255 * opacity / 3)));
        painter.drawRoundedRect(rect.translated(0, 2).adjusted(-step, -step + 1, step, step), radius + step, radius + step);
    }
}

void paintThumbnails(QPainter& painter, const QRect& stack, const Card& card)
{
    // Runs from the back to the front, so the first thumbnail ends up on top. Each one further
    // back sits 9 to the right and 5 higher: the third is offset by 18 and 10, and its right edge
    // at 66 still lies within the stack's 72.
    for (qsizetype k = card.thumbnails.size() - 1; k >= 0; --k) {
        const Card::Thumbnail& thumbnail = card.thumbnails.at(k);
        const QRectF rect(stack.left() + 9 * k, stack.top() + (kStackHeight - kThumbnail) / 2.0 - 5 * k, kThumbnail, kThumbnail);
        if (thumbnail.hasArtwork) {
            paintShadow(painter, rect, 6, 0.18);
            ArtworkCell::paintArtwork(painter, rect, thumbnail.image);
            continue;
        }
        paintShadow(painter, rect, 6, 0.12);
        // Opaque under the tint, so the thumbnails in front hide the ones behind.
        painter.setBrush(namedColor(NamedColor::controlBackground));
        painter.drawRoundedRect(rect, 6, 6);
        painter.setBrush(withOpacity(thumbnail.kindColor, 0.18));
        painter.drawRoundedRect(rect, 6, 6);
        QRectF symbol(0, 0, 18, 18);
        symbol.moveCenter(rect.center());
        SymbolIcons::paint(painter, symbol, thumbnail.kindSymbol, thumbnail.kindColor);
    }
}

void paintNameLine(QPainter& painter, const QRect& line, const Card& card)
{
    const QColor color = SavedSegueCategories::color(card.primary);
    SymbolIcons::paint(painter, QRectF(line.left(), line.center().y() - 6, 12, 12), SavedSegueCategories::symbol(card.primary), color);
    // While previewing, the waveform symbol follows the name (room for it is kept at the line's end).
    const int symbolRoom = card.isPreviewing ? 12 + 7 : 0;
    const QFont font = TypeScale::font(TypeScale::body.weighted(QFont::DemiBold));
    const QFontMetrics metrics(font);
    // The 12 + 7 taken off the left is the category symbol and its gap. While previewing, the same
    // amount comes off the right, so even an elided name leaves the waveform inside the line.
    const QRect text(line.left() + 12 + 7, line.top(), line.right() - symbolRoom - line.left() - 12 - 7, line.height());
    const QString name = metrics.elidedText(card.name, Qt::ElideRight, text.width());
    painter.setFont(font);
    painter.setPen(namedColor(NamedColor::primaryLabel));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (card.isPreviewing) {
        const int after = text.left() + std::min(metrics.horizontalAdvance(name), text.width()) + 7;
        SymbolIcons::paint(painter, QRectF(after, line.center().y() - 6, 12, 12), QStringLiteral("waveform"),
            namedColor(NamedColor::accent));
    }
}

// The chain at its natural width from x = 0; returns that width.
int paintChain(QPainter& painter, int height, const Card& card)
{
    const QFont chipFont = TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold));
    const QFontMetrics metrics(chipFont);
    int x = 0;
    for (qsizetype i = 0; i < card.chain.size(); ++i) {
        const Card::Chip& chip = card.chain.at(i);
        if (i > 0) {
            SymbolIcons::paint(painter, QRectF(x, height / 2.0 - 4, 7, 8), QStringLiteral("chevron.right"),
                withOpacity(namedColor(NamedColor::secondaryLabel), 0.7));
            x += 7 + 5;
        }
        // A chip is 31 wider than its title: 8 padding, 10 symbol, 5 gap, 8 padding. Titles of 40
        // and 60 give capsules of 71 and 91 with 17 between them for the chevron and its gaps, 179
        // in all.
        const int titleWidth = metrics.horizontalAdvance(chip.title);
        const QRectF capsule(x, 1, 8 + 10 + 5 + titleWidth + 8, height - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(chip.color, 0.12));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        SymbolIcons::paint(painter, QRectF(x + 8, height / 2.0 - 5, 10, 10), chip.symbol, chip.color);
        painter.setFont(chipFont);
        painter.setPen(chip.color);
        painter.drawText(QRectF(x + 8 + 10 + 5, 0, titleWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            chip.title);
        x += int(capsule.width()) + 5;
    }
    // Drops the gap added after the last chip; without the lower bound an empty chain would
    // measure -5.
    return std::max(0, x - 5);
}

// Draws the chain into `line`; a chain wider than the line is cut and faded out at its end.
void paintChainLine(QPainter& painter, const QRect& line, const Card& card, qreal devicePixelRatio)
{
    // A line without width would give a null image, which cannot be painted on.
    if (line.width() <= 0 || card.chain.isEmpty()) {
        return;
    }
    // Sized in device pixels so the text stays sharp on high density screens; the ratio set next
    // lets the drawing go on in logical coordinates. A new image holds undefined pixels, hence the
    // fill before painting.
    QImage layer((line.size() * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    QPainter chain(&layer);
    chain.setRenderHint(QPainter::Antialiasing);
    const int width = paintChain(chain, line.height(), card);
    if (width > line.width()) {
        chain.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(line.width() - kFadeWidth, 0, line.width(), 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        chain.fillRect(QRect(line.width() - kFadeWidth, 0, kFadeWidth, line.height()), fade);
    }
    // Painting on the image must be finished before it is drawn elsewhere.
    chain.end();
    painter.drawImage(line.topLeft(), layer);
}

void paintTags(QPainter& painter, const QRect& line, const Card& card)
{
    const QFont font = TypeScale::font(TypeScale::caption2.weighted(QFont::DemiBold));
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int x = line.left();
    for (const QString& tag : card.tags) {
        const int width = metrics.horizontalAdvance(tag) + 14;
        if (x + width > line.right() + 1) {
            break;
        }
        const QRectF capsule(x, line.top(), width, line.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(namedColor(NamedColor::secondaryLabel), 0.10));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, tag);
        x += width + 6;
    }
}

} // namespace

// The list model is held by reference and must outlive the delegate.
SavedSegueCardDelegate::SavedSegueCardDelegate(const SavedSegueListModel& cards, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_cards(cards)
{
}

// Each row is 93 + 10 = 103 high; cardRect takes the gap off again, so the two must change
// together.
QSize SavedSegueCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kCardHeight + kRowGap);
}

// Half the gap goes above the card and half below, which leaves the full 10 between neighboring
// cards.
QRect SavedSegueCardDelegate::cardRect(const QRect& row)
{
    return row.adjusted(kListInset, kRowGap / 2, -kListInset, -kRowGap / 2);
}

QRect SavedSegueCardDelegate::addButtonRect(const QRect& row)
{
    const QRect card = cardRect(row);
    return QRect(card.right() - kPaddingX - kAddButton + 1, card.center().y() - kAddButton / 2, kAddButton, kAddButton);
}

// Covers the chain's whole line, so the tooltip also answers in the empty space after a short
// chain.
QRect SavedSegueCardDelegate::chainRect(const QRect& row)
{
    const QRect column = textColumn(row);
    return QRect(column.left(), column.top() + kNameLine + kLineSpacing, column.width(), kChainLine);
}

void SavedSegueCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Looked up by row number alone, so the view's rows must match those of the model given to the
    // constructor; a sorting or filtering proxy between them would show the wrong cards.
    const Card card = m_cards.card(index.row());
    const QColor tint = SavedSegueCategories::color(card.primary);
    const QRect cardArea = cardRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Moving in by half a pixel centers the 1 wide outline on pixel rows, so it is not smeared
    // over two.
    const QRectF shape = QRectF(cardArea).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setBrush(card.isSelected ? withOpacity(tint, 0.16) : namedColor(NamedColor::controlBackground, 0.58));
    painter->setPen(QPen(card.isSelected ? withOpacity(tint, 0.62) : QColor(255, 255, 255, int(0.06 * 255)), 1));
    painter->drawRoundedRect(shape, 8, 8);

    const QRect column = textColumn(option.rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(QRectF(cardArea.left() + kPaddingX, column.top(), kBarWidth, column.height()), 2, 2);

    const QRect stack(cardArea.left() + kPaddingX + kBarWidth + kPartSpacing, cardArea.center().y() - kStackHeight / 2,
        kStackWidth, kStackHeight);
    paintThumbnails(*painter, stack, card);

    paintNameLine(*painter, QRect(column.left(), column.top(), column.width(), kNameLine), card);
    paintChainLine(*painter, chainRect(option.rect), card, painter->device()->devicePixelRatioF());
    // QRect::bottom() is the last row inside, hence the + 1: in a column 75 high the tags start at
    // 58, right after name, chain and both gaps.
    paintTags(*painter, QRect(column.left(), column.bottom() - kTagLine + 1, column.width(), kTagLine), card);

    SymbolIcons::paint(*painter, addButtonRect(option.rect), QStringLiteral("plus.circle.fill"), namedColor(NamedColor::accent));
    // The helpers leave their own pen, brush and font behind; this gives the view its painter back
    // as it was.
    painter->restore();
}

bool SavedSegueCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (addButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Add to Playout Log"), view);
        return true;
    }
    if (chainRect(option.rect).contains(event->pos())) {
        // Converting escapes the titles, so a "<" in one shows as typed instead of being read as
        // markup.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(m_cards.card(index.row()).chainText(), Qt::WhiteSpaceNoWrap), view);
        return true;
    }
    // Elsewhere on the card an open tooltip is closed, and the event counts as handled so the base
    // class shows none of its own.
    QToolTip::hideText();
    return true;
}

} // namespace kestovane
