/*
 * Paints one pad from its record, playing flag and progress, and turns mouse, menu and drag events
 * into the callbacks it was given. The setters store a value and schedule a repaint only when
 * something changed; paintEvent and applyAccessibility then both derive what they show from
 * HotspotPadLook::of. A drag is first accepted on the mere presence of text, and its content is
 * parsed only on the drop. Any callback may be left empty, as each is tested before it is called.
 */
#include "studio/views/HotspotPad.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "playout/PlayoutDragPayload.h"
#include "studio/views/HotspotPadLook.h"
#include "studio/views/HotspotPadText.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kCornerRadius = 8;
constexpr double kMargin = 10;
constexpr double kRowSpacing = 7;
constexpr double kDotSize = 9;
constexpr double kHeaderSpacing = 8;
constexpr double kFooterSpacing = 6;
constexpr double kItemMinimumHeight = 30;
constexpr double kSymbolSize = 12;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 painted with
// opacity 0.26 ends at 0.13.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

HotspotPad::HotspotPad(HotspotSlot slot, Actions actions, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)), m_actions(std::move(actions))
{
    // Qt delivers no drag or drop events to a widget without this.
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    applyAccessibility();
}

void HotspotPad::setSlot(const HotspotSlot& slot)
{
    if (slot == m_slot) {
        return;
    }
    m_slot = slot;
    applyAccessibility();
    update();
}

void HotspotPad::setPlaying(bool playing)
{
    if (playing == m_isPlaying) {
        return;
    }
    // The accessible texts need no update here, since HotspotPadLook::of builds them from the
    // record alone.
    m_isPlaying = playing;
    update();
}

void HotspotPad::setProgress(double progress)
{
    if (progress == m_progress) {
        return;
    }
    // Kept even while the pad is silent, so the first paint after setPlaying(true) already shows
    // the latest value.
    m_progress = progress;
    if (m_isPlaying) {
        update();
    }
}

void HotspotPad::applyAccessibility()
{
    const HotspotPadLook look = HotspotPadLook::of(m_slot, m_isPlaying);
    setAccessibleName(look.accessibleName);
    setAccessibleDescription(look.accessibleDescription);
}

void HotspotPad::setDropTarget(bool target)
{
    if (target != m_isDropTarget) {
        m_isDropTarget = target;
        update();
    }
}

void HotspotPad::paintEvent(QPaintEvent*)
{
    const HotspotPadLook look = HotspotPadLook::of(m_slot, m_isPlaying);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, which is the same path the 1 px outline follows at the end.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);

    painter.fillPath(shape, withOpacity(look.color, look.fillOpacity));
    if (m_isPlaying) {
        painter.save();
        // The clip gives the bar the tile's rounded corners and also cuts off a progress above 1,
        // for which the width has no upper limit. A negative progress gives an empty bar.
        painter.setClipPath(shape);
        const double barWidth = width() * std::max(m_progress, 0.0);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, barWidth, height()), kCornerRadius, kCornerRadius);
        painter.fillPath(bar, withOpacity(look.color, HotspotPadLook::kProgressOpacity));
        painter.restore();
    }

    // The content stack sits on the bottom edge: footer, item line, header, upward.
    const double contentWidth = width() - 2 * kMargin;
    const QFont footerFont = TypeScale::font(TypeScale::caption2.digits(), font());
    const double footerHeight = QFontMetricsF(footerFont).height();
    // Each row is placed from the one below it. On a 96 px pad with a 12 px footer line, the
    // footer starts at 74 and the item line at 74 - 7 - 30 = 37. A shorter pad therefore loses
    // space at the header first.
    const double footerTop = height() - kMargin - footerHeight;
    const double itemTop = footerTop - kRowSpacing - kItemMinimumHeight;
    const QFont titleBase = TypeScale::font({14, QFont::DemiBold}, font());
    // At least the symbol's height, so that the symbol, centred in this row, does not reach into
    // the item line.
    const double headerHeight = std::max(QFontMetricsF(titleBase).height(), kSymbolSize);
    const double headerTop = itemTop - kRowSpacing - headerHeight;

    painter.setBrush(look.color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(kMargin, headerTop + (headerHeight - kDotSize) / 2, kDotSize, kDotSize));
    const QRectF symbolRect(width() - kMargin - kSymbolSize, headerTop + (headerHeight - kSymbolSize) / 2, kSymbolSize,
        kSymbolSize);
    SymbolIcons::paint(painter, symbolRect, look.symbol, look.symbolColor);
    const double titleLeft = kMargin + kDotSize + kHeaderSpacing;
    // The title gets what lies between dot and symbol: on a 132 px pad it runs from 27 to 102,
    // which is 75 px.
    const QRectF titleRect(titleLeft, headerTop, symbolRect.left() - kHeaderSpacing - titleLeft, headerHeight);
    const FittedText title = fitText(look.title, titleBase, titleRect.size(), 1);
    painter.setFont(title.font);
    painter.setPen(namedColor(NamedColor::primaryLabel));
    // value(0) yields an empty string for an empty list, where indexing would be out of bounds.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title.lines.value(0));

    const QFont itemBase = TypeScale::font({11, QFont::Medium}, font());
    const QRectF itemRect(kMargin, itemTop, contentWidth, kItemMinimumHeight);
    const FittedText item = fitText(look.itemLine, itemBase, itemRect.size(), 2);
    painter.setFont(item.font);
    painter.setPen(look.itemColor);
    painter.drawText(itemRect, Qt::AlignLeft | Qt::AlignTop, item.lines.join(u'\n'));

    painter.setFont(footerFont);
    painter.setPen(namedColor(NamedColor::secondaryLabel));
    const double volumeWidth = QFontMetricsF(footerFont).horizontalAdvance(look.volumeText);
    painter.drawText(QRectF(kMargin, footerTop, contentWidth, footerHeight), Qt::AlignLeft | Qt::AlignVCenter, look.volumeText);
    // The action starts where the measured volume text ends, so it shifts with the volume's
    // digits. The width is floored at 0 because on a very narrow pad the start can lie beyond the
    // right margin.
    const double actionLeft = kMargin + volumeWidth + kFooterSpacing;
    painter.drawText(QRectF(actionLeft, footerTop, std::max(width() - kMargin - actionLeft, 0.0), footerHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(footerFont).elidedText(look.actionText, Qt::ElideRight, std::max(width() - kMargin - actionLeft, 0.0)));

    QPen outline(m_isDropTarget ? look.color : namedColor(NamedColor::separator, HotspotPadLook::kOutlineOpacity));
    outline.setWidthF(m_isDropTarget ? 2.0 : 1.0);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving in by half its width keeps the whole line inside the
    // widget, for the 2 px drop outline as well as the 1 px one.
    const double inset = outline.widthF() / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
}

void HotspotPad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted on an empty pad too, so the press does not travel on to the parent widget. The
    // action runs on the press, without waiting for the release.
    event->accept();
    if (m_slot.hasAudio() && m_actions.onPrimary) {
        m_actions.onPrimary();
    }
}

QMenu* HotspotPad::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Each menu entry holds its own copy of the callback, so it does not depend on the pad's
    // m_actions once the menu is built. An entry whose callback is empty stays in the menu and
    // does nothing.
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action) {
                action();
            }
        };
    };
    menu->addAction(HotspotSlot::label(m_slot.secondaryAction), run(m_actions.onSecondary));
    menu->addAction(QStringLiteral("Edit Audio"), run(m_actions.onEdit));
    menu->addAction(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)), QStringLiteral("Clear Audio"),
        run(m_actions.onClear));
    return menu;
}

void HotspotPad::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once, so the menu must outlive this method. It deletes itself when
    // closed; otherwise each right click would leave one more child on the pad.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void HotspotPad::dragEnterEvent(QDragEnterEvent* event)
{
    // After an ignored enter event Qt sends this widget no drop, so the highlight is set only for
    // drags it has accepted.
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTarget(true);
}

void HotspotPad::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(false);
    QWidget::dragLeaveEvent(event);
}

void HotspotPad::dropEvent(QDropEvent* event)
{
    // A drop arrives in place of a leave event, so the highlight has to be cleared here as well,
    // before either way out.
    setDropTarget(false);
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Text that is not a drag payload is taken and changes nothing.
    if (const std::optional<PlayoutDragPayload> payload = PlayoutDragPayload::fromJson(dragPayloadData(*event->mimeData()))) {
        if (m_actions.onDropPayload) {
            m_actions.onDropPayload(*payload);
        }
    }
}

} // namespace kestovane
