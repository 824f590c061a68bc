/*
 * Lays out, paints and hit-tests the entries of the log. paint and hitTest both build the entry
 * afresh from the engine, the selection and the current time, turn it into a presentation and
 * measure it with layoutRow and chipRect, so drawing and clicking agree as long as both get the
 * same entry rectangle. An entry is a 66-pixel card band with, for some entries, a 28-pixel segue
 * band below it, and sizeHint has to report the height that paint fills. Card and picture images
 * are kept in m_cards between paints.
 */
#include "playout/views/PlayoutLogDelegate.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutArtworkCache.h"
#include "playout/views/PlayoutLogListModel.h"
#include "playout/views/PlayoutLogSelection.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestovane {

namespace {

// The card insets leave 66 - 2 * 3 = 60 pixels for the card and the content insets 60 - 2 * 8 =
// 44, exactly the tile's height, so these values depend on each other.
constexpr int kCardInsetX = 8;
constexpr int kCardInsetY = 3;
constexpr int kContentInsetX = 10;
constexpr int kContentInsetY = 8;
constexpr int kOverlayIndent = 18;
constexpr int kSpacing = 10;
constexpr int kTimeColumnWidth = 64;
constexpr int kTile = 44;
constexpr double kDisabledOpacity = 0.4;
constexpr int kButtonWidth = 22;
constexpr int kSpeakerWidth = 18;

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

int textWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Leaves its font and pen set on the painter. TextSingleLine treats line breaks as spaces, so a
// title with a newline stays on its line.
void drawText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, text);
}

// Text cut to `width` with an ellipsis.
QString elided(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

} // namespace

// Where the parts of one card lie, in the coordinates of the entry rectangle. turnArrow, duration
// and speaker stay empty when the row lacks them; buttons has the order of the presentation's
// buttons, and paintRow and hitTest pair the two by index.
struct PlayoutLogDelegate::RowGeometry {
    QRectF card;
    QRect content;
    QRect turnArrow;
    QRect timeColumn;
    QRect tile;
    QRect textColumn;
    QList<QRect> buttons;
    QRect duration;
    QRect speaker;
};

// The engine, the selection and the artwork cache are kept as references and must outlive the
// delegate. Layout measures with the same fonts that painting uses, so changing one here also
// moves what is placed around its text.
PlayoutLogDelegate::PlayoutLogDelegate(PlayoutEngine& engine, const PlayoutLogSelection& selection,
    PlayoutArtworkCache& artwork, std::function<QDateTime()> now, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_engine(engine)
    , m_selection(selection)
    , m_artwork(artwork)
    , m_now(std::move(now))
    , m_timeFont(TypeScale::font(TextStyle{10}.digits()))
    , m_scheduledTimeFont(TypeScale::font(TextStyle{10, QFont::Medium}.digits()))
    , m_countdownFont(TypeScale::font(TextStyle{9, QFont::Medium}.digits()))
    , m_symbolFont(TypeScale::font(TextStyle{14}))
    , m_titleFont(TypeScale::font(TextStyle{13, QFont::DemiBold}))
    , m_captionFont(TypeScale::font(TextStyle{10}))
    , m_badgeFont(TypeScale::font(TextStyle{9, QFont::Bold}))
    , m_durationFont(TypeScale::font(TextStyle{11}.digits()))
    , m_segueFont(TypeScale::font(TextStyle{10}.digits()))
    , m_overlayFont(TypeScale::font(TextStyle{10, QFont::DemiBold}))
{
}

// The height is 66, or 94 with a segue row. An index from another model type, such as a proxy,
// fails the cast and gets 66.
QSize PlayoutLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PlayoutLogListModel*>(index.model());
    const bool segueRow = model && model->hasSegueRow(index.row());
    return QSize(option.rect.width() > 0 ? option.rect.width() : 340, rowHeight + (segueRow ? segueRowHeight : 0));
}

// Fixed columns are placed from the left, optional parts from the right, and the text gets what is
// left. In an entry 340 wide at x 0 the content runs from 18 to 322; the text starts at 18 + 64 +
// 10 + 44 + 10 = 146 and, with only a speaker, ends at 322 - 18 - 10 = 294.
PlayoutLogDelegate::RowGeometry PlayoutLogDelegate::layoutRow(const QRect& entryRect, const PlayoutRowPresentation& row) const
{
    RowGeometry geometry;
    const QRect cell(entryRect.left(), entryRect.top(), entryRect.width(), rowHeight);
    geometry.card = QRectF(cell.adjusted(kCardInsetX, kCardInsetY, -kCardInsetX, -kCardInsetY));
    // A turn arrow indents the content by 18 and then takes 18 + 10 itself, so the time column
    // starts 46 pixels further right than in a plain row.
    geometry.content = geometry.card.toRect().adjusted(
        kContentInsetX + (row.showsTurnArrow ? kOverlayIndent : 0), kContentInsetY, -kContentInsetX, -kContentInsetY);

    int left = geometry.content.left();
    const int top = geometry.content.top();
    const int height = geometry.content.height();
    if (row.showsTurnArrow) {
        geometry.turnArrow = QRect(left, top, 18, height);
        left += 18 + kSpacing;
    }
    geometry.timeColumn = QRect(left, top, kTimeColumnWidth, height);
    left += kTimeColumnWidth + kSpacing;
    geometry.tile = QRect(left, top + (height - kTile) / 2, kTile, kTile);
    left += kTile + kSpacing;

    // Trailing elements, right to left.
    int right = geometry.content.right() + 1;
    if (row.showsSpeaker) {
        geometry.speaker = QRect(right - kSpeakerWidth, top, kSpeakerWidth, height);
        right -= kSpeakerWidth + kSpacing;
    }
    if (row.duration) {
        const int width = textWidth(m_durationFont, *row.duration);
        geometry.duration = QRect(right - width, top, width, height);
        right -= width + kSpacing;
    }
    geometry.buttons.resize(row.buttons.size());
    for (qsizetype i = row.buttons.size() - 1; i >= 0; --i) {
        geometry.buttons[i] = QRect(right - kButtonWidth, top + (height - kButtonWidth) / 2, kButtonWidth, kButtonWidth);
        right -= kButtonWidth + kSpacing;
    }
    geometry.textColumn = QRect(left, top, std::max(0, right - left), height);
    return geometry;
}

// Adds up the same paddings, icons and gaps that paintSegueRow steps through, so the two must
// change together. A summary 60 wide gives 8 + 10 + 6 + 60 + 8 = 92; an overlay title 80 wide adds
// 110, making 202.
QRect PlayoutLogDelegate::chipRect(const QRect& entryRect, const SegueSummaryPresentation& segue) const
{
    const int centreY = entryRect.top() + rowHeight + segueRowHeight / 2;
    int width = 8 + 10 + 6 + textWidth(m_segueFont, segue.summaryText) + 8;
    if (segue.overlayText) {
        // A pixel more than the rounded advance, so the title is not elided for a fraction.
        width += 6 + 1 + 6 + 10 + 6 + textWidth(m_overlayFont, *segue.overlayText) + 1;
    }
    // The chip starts 8 pixels after the 2-pixel tick at 30. In an entry 340 wide at x 0 it may be
    // 339 - 40 - 12 = 287 wide, which leaves room for a short hairline.
    const int left = entryRect.left() + 30 + 2 + 8;
    const int maxWidth = std::max(0, entryRect.right() - left - 12);
    return QRect(left, centreY - 9, std::min(width, maxWidth), 18);
}

void PlayoutLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() >= m_engine.items().size()) {
        return;
    }
    const PlayoutLogEntry entry = makeLogEntry(m_engine, m_selection.selectedItemIDs(), index.row());
    const PlayoutRowPresentation row = presentRow(entry.item, entry.row, m_now());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintRow(*painter, option.rect, entry, row);
    if (entry.segueRow) {
        paintSegueRow(*painter, option.rect, presentSegue(entry.segueRow->segue, entry.segueRow->attachedOverlay));
    }
    painter->restore();
}

void PlayoutLogDelegate::paintRow(QPainter& painter, const QRect& entryRect, const PlayoutLogEntry& entry,
    const PlayoutRowPresentation& row) const
{
    const RowGeometry geometry = layoutRow(entryRect, row);
    const QRect card = geometry.card.toRect();
    m_cards.paint(painter, card.topLeft(), {card.size(), 9, row.background, row.statusBar, row.statusBarWidth, row.outline});

    if (row.showsTurnArrow) {
        SymbolIcons::paint(painter, QRectF(geometry.turnArrow).adjusted(2, 15, -2, -15), QStringLiteral("arrow.turn.down.right"),
            namedColor(NamedColor::pink, 0.85));
    }

    // Time column: start time, then the countdown.
    const QRect time = geometry.timeColumn;
    const int lineHeight = 13;
    // Centres one line, or two with a 2-pixel gap: in the 44-pixel column a lone time starts at
    // 15, a time with a countdown at (44 - 28) / 2 = 8.
    const int columnTop = time.top() + (time.height() - (row.countdown ? 2 * lineHeight + 2 : lineHeight)) / 2;
    drawText(painter, QRect(time.left(), columnTop, time.width(), lineHeight),
        row.timeIsScheduled ? m_scheduledTimeFont : m_timeFont, row.timeColor, row.timeText, Qt::AlignCenter);
    if (row.countdown) {
        drawText(painter, QRect(time.left(), columnTop + lineHeight + 2, time.width(), lineHeight), m_countdownFont,
            row.countdownColor, elided(m_countdownFont, *row.countdown, time.width()), Qt::AlignCenter);
    }

    // Artwork tile.
    painter.save();
    // setOpacity replaces the painter's value, so the save and restore around the tile keep it off
    // the text that follows.
    painter.setOpacity(row.tileOpacity);
    m_cards.paint(painter, geometry.tile.topLeft(), {geometry.tile.size(), 7, namedColor(NamedColor::white, 0.08), {}, 0, {}});
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The cache takes device pixels: a 44-pixel tile at ratio 1.25 asks for 55 by 55. Asking may
    // start a load, and the kind symbol is drawn until a picture is there.
    const QSize tilePixels(int(std::lround(kTile * ratio)), int(std::lround(kTile * ratio)));
    const QImage artwork = m_artwork.artworkFor(entry.item, tilePixels);
    if (!artwork.isNull()) {
        m_cards.paintRounded(painter, geometry.tile, artwork, 7);
    } else {
        SymbolIcons::paint(painter, QRectF(geometry.tile.center().x() - 8, geometry.tile.center().y() - 8, 16, 16),
            row.kindSymbol, namedColor(NamedColor::secondaryLabel));
    }
    painter.restore();

    // Title and detail line.
    const QRect text = geometry.textColumn;
    // Title 17, gap 4 and detail 15 make 36, which leaves 4 above and below in 44. The detail
    // line's offset of 21 is 17 + 4.
    const int textTop = text.top() + (text.height() - (17 + 4 + 15)) / 2;
    QFont titleFont = m_titleFont;
    titleFont.setStrikeOut(row.titleStruckThrough);
    drawText(painter, QRect(text.left(), textTop, text.width(), 17), titleFont, row.titleColor,
        elided(titleFont, row.title, text.width()));
    int x = text.left();
    const QRect detail(text.left(), textTop + 21, text.width(), 15);
    if (row.artist) {
        // The badges' width is set aside first, so a long artist name is shortened before a badge
        // is lost.
        int badgesWidth = 0;
        for (const auto& badge : row.badges) {
            badgesWidth += 6 + textWidth(m_badgeFont, badge.text) + 14;
        }
        const QString artist = elided(m_captionFont, *row.artist, std::max(0, text.width() - badgesWidth));
        drawText(painter, QRect(x, detail.top(), textWidth(m_captionFont, artist) + 1, detail.height()), m_captionFont,
            namedColor(NamedColor::secondaryLabel), artist);
        x += textWidth(m_captionFont, artist) + 6;
    }
    for (const auto& badge : row.badges) {
        const int width = textWidth(m_badgeFont, badge.text) + 14;
        // Stops at the first badge that would be cut, even if a later one is narrower. With 40
        // pixels left, a badge with text 30 wide needs 44 and is left out.
        if (x + width > text.right() + 1) {
            break;
        }
        const QRectF capsule(x, detail.top() + 1, width, detail.height() - 2);
        QColor fill = badge.color;
        fill.setAlphaF(fill.alphaF() * 0.12f);
        painter.fillPath(roundedPath(capsule, capsule.height() / 2), fill);
        drawText(painter, capsule, m_badgeFont, badge.color, badge.text, Qt::AlignCenter);
        x += width + 6;
    }

    // Each button's opacity is a share of the row's own, which is put back before the duration and
    // speaker are drawn.
    const qreal rowOpacity = painter.opacity();
    for (qsizetype i = 0; i < row.buttons.size(); ++i) {
        const bool faint = row.buttons.at(i).button == PlayoutRowPresentation::Button::editOverlay && !m_segueEditingEnabled;
        painter.setOpacity(rowOpacity * (faint ? kDisabledOpacity : 1.0));
        SymbolIcons::paint(painter, QRectF(geometry.buttons.at(i)).adjusted(4, 4, -4, -4), row.buttons.at(i).symbol,
            row.buttons.at(i).color);
    }
    painter.setOpacity(rowOpacity);
    if (row.duration) {
        drawText(painter, geometry.duration, m_durationFont, namedColor(NamedColor::secondaryLabel), *row.duration,
            Qt::AlignRight | Qt::AlignVCenter);
    }
    if (row.showsSpeaker) {
        const QRect speaker = geometry.speaker;
        SymbolIcons::paint(painter, QRectF(speaker.left() + 4, speaker.center().y() - 6, 13, 13),
            QStringLiteral("speaker.wave.2.fill"), namedColor(NamedColor::blue));
    }
}

void PlayoutLogDelegate::paintSegueRow(QPainter& painter, const QRect& entryRect, const SegueSummaryPresentation& segue) const
{
    const int centreY = entryRect.top() + rowHeight + segueRowHeight / 2;
    painter.fillRect(QRectF(entryRect.left() + 30, centreY - 10, 2, 20), segue.tickColor);

    const QRect chip = chipRect(entryRect, segue);
    painter.save();
    painter.setOpacity(m_segueEditingEnabled ? 1.0 : kDisabledOpacity);
    const QPainterPath chipPath = roundedPath(QRectF(chip), 4);
    painter.fillPath(chipPath, segue.chipBackground);
    PlayoutCardImages::paintOutline(painter, QRectF(chip), 4, segue.chipOutline);

    painter.save();
    // A chip held to its maximum width can be shorter than its content. The summary is not elided,
    // so this clip is what keeps it inside the chip.
    painter.setClipRect(chip.adjusted(0, 0, -7, 0));
    int x = chip.left() + 8;
    SymbolIcons::paint(painter, QRectF(x, chip.center().y() - 5, 10, 10), segue.iconSymbol, segue.tint);
    x += 10 + 6;
    const int summaryWidth = textWidth(m_segueFont, segue.summaryText);
    drawText(painter, QRect(x, chip.top(), summaryWidth + 1, chip.height()), m_segueFont, segue.tint, segue.summaryText);
    x += summaryWidth;
    if (segue.overlayText) {
        x += 6;
        painter.fillRect(QRectF(x, chip.center().y() - 5, 1, 10), segue.tint);
        x += 1 + 6;
        SymbolIcons::paint(painter, QRectF(x, chip.center().y() - 5, 10, 10), QStringLiteral("rectangle.stack.badge.play"),
            segue.tint);
        x += 10 + 6;
        // In an uncut chip with a summary 60 wide and a title 80 wide this is 202 - 8 - 113 = 81:
        // the title and the extra pixel chipRect added.
        const int room = chip.left() + chip.width() - 8 - x;
        drawText(painter, QRect(x, chip.top(), room + 1, chip.height()), m_overlayFont, segue.tint,
            elided(m_overlayFont, *segue.overlayText, room));
    }
    painter.restore();
    painter.restore();

    // The hairline starts 4 pixels after the chip and is left out when the chip reaches too far
    // right. It is drawn after the restore, so it is not faint when the chip is.
    const int hairlineLeft = chip.right() + 1 + 4;
    if (hairlineLeft < entryRect.right()) {
        painter.fillRect(QRectF(hairlineLeft, centreY, entryRect.right() + 1 - hairlineLeft, 1), segue.tickColor);
    }
}

// Buttons and the chip are reported even while segue editing is off; a caller learns that from
// isSegueEditingEnabled.
std::optional<PlayoutLogDelegate::Hit> PlayoutLogDelegate::hitTest(int row, const QRect& entryRect, const QPoint& point) const
{
    if (row < 0 || row >= m_engine.items().size()) {
        return std::nullopt;
    }
    const PlayoutLogEntry entry = makeLogEntry(m_engine, m_selection.selectedItemIDs(), row);
    const PlayoutRowPresentation presentation = presentRow(entry.item, entry.row, m_now());
    const RowGeometry geometry = layoutRow(entryRect, presentation);
    // The whole 66-pixel band counts as the row, the margin round the card and the gaps between
    // buttons included. Buttons are tested first because they lie inside it.
    if (QRect(entryRect.left(), entryRect.top(), entryRect.width(), rowHeight).contains(point)) {
        for (qsizetype i = 0; i < geometry.buttons.size(); ++i) {
            if (geometry.buttons.at(i).contains(point)) {
                const auto& look = presentation.buttons.at(i);
                return Hit{Hit::Kind::button, look.button, look.help};
            }
        }
        return Hit{Hit::Kind::row, {}, {}};
    }
    if (entry.segueRow) {
        const SegueSummaryPresentation segue = presentSegue(entry.segueRow->segue, entry.segueRow->attachedOverlay);
        // Below the card only the chip answers; the tick, the hairline and the empty space give no
        // hit.
        if (chipRect(entryRect, segue).contains(point)) {
            return Hit{Hit::Kind::segueChip, {}, segue.help};
        }
    }
    return std::nullopt;
}

} // namespace kestovane
