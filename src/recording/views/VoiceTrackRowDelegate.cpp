/*
 * Paints a take as a rounded card and turns a click on its preview button into a signal. What it
 * shows about the take is read from the model by role at paint time, so the delegate holds no
 * state of its own. previewButtonRect links the two halves: paint places the symbol with it and
 * editorEvent tests the mouse position against it, so drawing and clicking stay aligned when the
 * layout changes.
 */
#include "recording/views/VoiceTrackRowDelegate.h"
#include "platform/views/TypeScale.h"

#include "platform/views/SymbolIcons.h"
#include "recording/views/VoiceTrackListModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestovane {
namespace {

const QColor kAccent(10, 132, 255);
const QColor kSecondary(150, 150, 150);

} // namespace

QRect VoiceTrackRowDelegate::previewButtonRect(const QRect& rowRect)
{
    // Measured from the right edge and centred in height. For a row 400 wide and 54 high at the
    // origin, right() is 399 and the centre is at 26, so the button starts at (365, 15).
    return QRect(rowRect.right() - 12 - kButtonSize, rowRect.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

QSize VoiceTrackRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The list stretches every row over its width; only the height is the row's own.
    return QSize(kButtonSize * 4, kRowHeight);
}

void VoiceTrackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool current = index.data(VoiceTrackListModel::currentRole).toBool();
    const bool previewing = index.data(VoiceTrackListModel::previewingRole).toBool();
    // Half a pixel in on each side puts the one-pixel border on whole pixels, so it is drawn sharp
    // and inside the row.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    QColor fill = current ? kAccent : option.palette.color(QPalette::Window);
    if (current) {
        fill.setAlphaF(0.16f);
    }
    QColor border = current ? kAccent : kSecondary;
    border.setAlphaF(current ? 0.5f : 0.35f);
    painter->fillPath(shape, fill);
    painter->setPen(QPen(border, 1));
    painter->drawPath(shape);

    const QRect content = option.rect.adjusted(12, 8, -12, -8);
    const QIcon status = index.data(Qt::DecorationRole).value<QIcon>();
    status.paint(painter, QRect(content.left(), content.center().y() - 9, 22, 18));
    // The text starts after the status symbol and stops short of the button: in a 400-wide row it
    // runs from 46 to 353, and the button starts at 365.
    const QRect text(content.left() + 34, content.top(), content.width() - 34 - kButtonSize - 12, content.height());
    QFont titleFont = option.font;
    titleFont.setBold(true);
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString title = index.data(VoiceTrackListModel::titleRole).toString();
    painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
        painter->fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    const QFont detailFont = TypeScale::scaled(option.font, 0.85);
    painter->setFont(detailFont);
    painter->setPen(kSecondary);
    painter->drawText(text.adjusted(0, text.height() / 2 + 3, 0, 0), Qt::AlignLeft | Qt::AlignTop,
        index.data(VoiceTrackListModel::detailRole).toString());
    SymbolIcons::icon(previewing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), kSecondary)
        .paint(painter, previewButtonRect(option.rect));
    painter->restore();
}

bool VoiceTrackRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && previewButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit previewRequested(index.data(VoiceTrackListModel::trackIdRole).toUuid());
            // Reports the release as handled, so the base class does not see it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace kestovane
