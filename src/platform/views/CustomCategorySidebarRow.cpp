/*
 * Paints one selectable row by hand and reports left presses on it. The public constructor turns
 * optional texts into a final colour and symbol and passes them to the protected one, which stores
 * them. No setter changes those fields, so a new count or selection takes a new row. Two static
 * helpers walk a layout: one collects its rows, the other shows its widgets.
 */
#include "platform/views/CustomCategorySidebarRow.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestovane {
namespace {

constexpr int kOuterPadding = 8;
constexpr int kInnerPaddingX = 12;
constexpr int kRowHeight = 34;
constexpr int kSymbolWidth = 18;
constexpr int kSpacing = 10;

} // namespace

CustomCategorySidebarRow::CustomCategorySidebarRow(const QString& categoryName, const std::optional<QString>& colorHex,
    const std::optional<QString>& iconSymbol, int count, bool isSelected, QWidget* parent)
    : CustomCategorySidebarRow(categoryName, colorFromHex(colorHex.value_or(QString())).value_or(namedColor(NamedColor::orange)),
          SymbolIcons::knownSymbolOrFallback(iconSymbol.value_or(QStringLiteral("tag.fill"))), count, isSelected, parent)
{
}

CustomCategorySidebarRow::CustomCategorySidebarRow(QString name, QColor color, QString symbol, int count,
    bool isSelected, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_color(std::move(color))
    , m_symbol(std::move(symbol))
    , m_count(count)
    , m_isSelected(isSelected)
{
    // The fixed vertical policy holds the row at the 34 pixels of sizeHint, while its width
    // follows the sidebar and 180 is just the preferred value.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Painting may cut the name, so the tooltip carries it whole.
    setToolTip(m_name);
}

QSize CustomCategorySidebarRow::sizeHint() const
{
    return QSize(180, kRowHeight);
}

void CustomCategorySidebarRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The handler goes on using the row after this signal, so a directly connected slot that
        // removes the row has to use deleteLater.
        emit clicked();
    }
    // The base handler ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

void CustomCategorySidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kOuterPadding, 0, -kOuterPadding, 0);
    if (m_isSelected) {
        QPainterPath shape;
        shape.addRoundedRect(body, 8, 8);
        painter.fillPath(shape, m_color);
    }
    const QRectF content = body.adjusted(kInnerPaddingX, 0, -kInnerPaddingX, 0);
    const QColor white = namedColor(NamedColor::white);
    // The selected row is filled with m_color, so a symbol in that same colour would vanish; it
    // turns white instead.
    SymbolIcons::paint(painter, QRectF(content.left(), content.center().y() - 8, kSymbolWidth, 16), m_symbol,
        m_isSelected ? white : m_color);

    QFont countFont = TypeScale::fixedWidthFont();
    countFont.setPixelSize(11);
    const QString countText = QString::number(m_count);
    // The count is measured before the name is laid out, because the name gets only the width that
    // is left.
    const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(countText);
    painter.setFont(countFont);
    QColor countColor = m_isSelected ? white : namedColor(NamedColor::secondaryLabel);
    if (m_isSelected) {
        countColor.setAlphaF(0.8f);
    }
    painter.setPen(countColor);
    painter.drawText(QRectF(content.right() - countWidth, content.top(), countWidth, content.height()),
        Qt::AlignRight | Qt::AlignVCenter, countText);

    QFont nameFont = font();
    nameFont.setPixelSize(13);
    painter.setFont(nameFont);
    painter.setPen(m_isSelected ? white : namedColor(NamedColor::primaryLabel));
    const qreal nameLeft = content.left() + kSymbolWidth + kSpacing;
    // At a width of 180 the content runs from 20 to 160 and the name starts at 20 + 18 + 10 = 48.
    // A count 14 wide leaves 160 - 14 - 10 - 48 = 88 pixels, and a longer name is elided.
    const QRectF nameRect(nameLeft, content.top(), content.right() - countWidth - kSpacing - nameLeft, content.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameRect.width()));
}

QList<CustomCategorySidebarRow*> CustomCategorySidebarRow::rowsIn(const QLayout& layout)
{
    QList<CustomCategorySidebarRow*> rows;
    for (int i = 0; i < layout.count(); ++i) {
        // Spacers and nested layouts have no widget; the cast passes null through, so they are
        // skipped like widgets of another class.
        if (auto* row = qobject_cast<CustomCategorySidebarRow*>(layout.itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

void CustomCategorySidebarRow::showAllIn(const QLayout& layout)
{
    for (int i = 0; i < layout.count(); ++i) {
        if (QWidget* widget = layout.itemAt(i)->widget()) {
            widget->setVisible(true);
        }
    }
}

} // namespace kestovane
