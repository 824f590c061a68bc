/*
 * Paints a row of the save sheet as a checkbox beside a rounded card, and turns clicks and keys
 * into ticks. The texts, symbol and tags come from the model's presentation role and the tick from
 * its check state, so the delegate holds no state of its own. Painting runs from left to right,
 * except that the tags are placed before the title and subtitle, which are then shortened to the
 * room left. A toggle goes back through the model's setData.
 */
#include "playout/views/SavedSegueSaveRowDelegate.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/views/SavedSegueSaveListModel.h"
#include "playout/views/SavedSegueSaveRowPresentation.h"
#include "platform/views/TypeScale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace kestovane {

namespace {

// The card starts this far from the row's left edge, so the checkbox has to fit within it.
constexpr int kCheckWidth = 26;
constexpr int kGap = 4;

// The font is taken by value, so the caller's font stays unchanged and its family is kept; only
// size and weight are replaced.
QFont pixelFont(int pixelSize, QFont::Weight weight, QFont font = QApplication::font())
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Draws the tags right-aligned in `area` and gives back the room left of them.
QRectF drawTags(QPainter& painter, const QStringList& tags, QRectF area)
{
    const QFont font = pixelFont(9, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double right = area.right();
    // Chips are placed from the right edge inwards, so going through the tags backwards leaves
    // them reading in their own order.
    for (auto tag = tags.crbegin(); tag != tags.crend(); ++tag) {
        // The extra 12 leaves 6 pixels of padding on either side of the centred text.
        const double width = metrics.horizontalAdvance(*tag) + 12;
        const QRectF chip(right - width, area.center().y() - 8, width, 16);
        QPainterPath path;
        path.addRoundedRect(chip, 7, 7);
        painter.fillPath(path, namedColor(NamedColor::secondaryLabel, 0.12));
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(chip, Qt::AlignCenter, *tag);
        right = chip.left() - 5;
    }
    // The texts stop 10 pixels short of the leftmost chip, 5 from the loop and 5 from here; with
    // no tags only the 5 here apply.
    area.setRight(right - 5);
    return area;
}

} // namespace

void SavedSegueSaveRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto look = index.data(SavedSegueSaveListModel::PresentationRole).value<SavedSegueSaveRowPresentation>();
    const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    // Paired with the restore at the end, so the pen, font and render hint don't leak into the
    // next row the view paints with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Half the gap is taken off above and half below, so two neighbouring cards stand 4 pixels
    // apart.
    const QRect row = option.rect.adjusted(0, kGap / 2, 0, -kGap / 2);

    QStyleOptionButton check;
    check.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    if (option.state & QStyle::State_HasFocus) {
        check.state |= QStyle::State_HasFocus;
    }
    // The style belongs to the option's widget; without a widget, 14 pixels and the application's
    // style stand in.
    const int indicator = option.widget ? option.widget->style()->pixelMetric(QStyle::PM_IndicatorWidth) : 14;
    check.rect = QRect(row.left() + 2, row.center().y() - indicator / 2, indicator, indicator);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);

    const QRectF card = QRectF(row).adjusted(kCheckWidth, 0, 0, 0);
    QPainterPath path;
    path.addRoundedRect(card, 8, 8);
    painter->fillPath(path, namedColor(NamedColor::controlBackground, 0.65));

    QFont digits = TypeScale::fixedWidthFont();
    digits = pixelFont(10, QFont::DemiBold, digits);
    painter->setFont(digits);
    painter->setPen(namedColor(NamedColor::secondaryLabel));
    const QRectF number(card.left() + 9, card.top(), 24, card.height());
    painter->drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.row() + 1));

    const QRectF symbol(number.right() + 10, card.center().y() - 7, 18, 14);
    // The pixmap is requested at the device's pixel ratio, so the symbol stays sharp on
    // high-density screens.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(QPointF(symbol.left() + 2, symbol.top()),
        SymbolIcons::pixmap(look.symbol, QSize(14, 14), namedColor(look.symbolColor), ratio));

    // Starts with no width; setRight then moves only the right edge, which gives the rectangle its
    // width.
    QRectF texts(symbol.right() + 10, card.top() + 9, 0, card.height() - 18);
    texts.setRight(card.right() - 9);
    texts = drawTags(*painter, look.tags, texts);

    const QFont titleFont = pixelFont(13, QFont::DemiBold);
    const QFont subtitleFont = pixelFont(10, QFont::Normal);
    // Rounded down, so a shortened text is never measured against more room than there is.
    const int width = int(texts.width());
    painter->setFont(titleFont);
    painter->setPen(namedColor(NamedColor::primaryLabel));
    painter->drawText(QRectF(texts.left(), texts.top(), texts.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(look.title, Qt::ElideRight, width));
    painter->setFont(subtitleFont);
    painter->setPen(namedColor(NamedColor::secondaryLabel));
    painter->drawText(QRectF(texts.left(), texts.top() + 21, texts.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont).elidedText(look.subtitle, Qt::ElideRight, width));
    painter->restore();
}

QSize SavedSegueSaveRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width falls back to 400 when the option's rectangle has none; the height is the same for
    // every row.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, kRowHeight);
}

bool SavedSegueSaveRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
    const QModelIndex& index)
{
    // The mouse toggles on release, not on press, so a click counts once. The position is not
    // looked at, so a click anywhere in the row toggles it, not just one on the box.
    bool toggles = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        toggles = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggles = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    // Returning false leaves the event unhandled, so the view can still act on it.
    if (!toggles || !(index.flags() & Qt::ItemIsUserCheckable)) {
        return false;
    }
    // The new state is the opposite of what the model holds now, and the model's answer tells
    // whether the event was used.
    const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace kestovane
