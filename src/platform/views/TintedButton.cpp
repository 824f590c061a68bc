/*
 * Draws a button from a Look: a translucent rounded ground with a symbol and a title centred on it
 * in the same colour. setLook() stores the look and asks for a new layout and a repaint. The size
 * hints and paintEvent() use the same titleFont() and the same spacing sums, so a change to one
 * has to be made in the others.
 */
#include "platform/views/TintedButton.h"

#include "platform/views/SymbolIcons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kestovane {

TintedButton::TintedButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A panel presents its looks on every refresh: an unchanged look lays out and paints nothing.
void TintedButton::setLook(const Look& look)
{
    // Painting and measuring read m_look.title while text() belongs to the base class, so both
    // must match before the call is skipped.
    if (look == m_look && text() == look.title) {
        return;
    }
    m_look = look;
    setText(look.title);
    updateGeometry();
    update();
}

void TintedButton::setStretches(bool stretches)
{
    // Only the width may grow; the height stays at the hint.
    setSizePolicy(stretches ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TintedButton::titleFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_look.titlePixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize TintedButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // One pixel more than the rounded advance, so a title with a fractional width is never elided.
    const int content = m_look.symbolSize + m_look.spacing + metrics.horizontalAdvance(m_look.title) + 1;
    // The taller of symbol and text sets the height: a 12-pixel symbol beside 15-pixel text with
    // paddingY 5 gives 25.
    const int height = std::max(m_look.symbolSize, metrics.height());
    return QSize(content + 2 * m_look.paddingX, height + 2 * m_look.paddingY);
}

QSize TintedButton::minimumSizeHint() const
{
    // The title elides when room is short, down to its first letter and an ellipsis.
    const QSize full = sizeHint();
    // One letter and an ellipsis are already two characters, so shortening a title this short
    // would gain nothing.
    if (m_look.title.size() <= 2) {
        return full;
    }
    const QFontMetrics metrics(titleFont());
    const int shortest = metrics.horizontalAdvance(m_look.title.left(1) + QChar(0x2026)) + 1;
    return QSize(m_look.symbolSize + m_look.spacing + shortest + 2 * m_look.paddingX, full.height());
}

void TintedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    QColor background = m_look.color;
    // The colour's own alpha counts too. An opaque colour with backgroundOpacity 0.2 gives 0.2 at
    // rest and 0.32 while pressed.
    background.setAlphaF(float(background.alphaF() * m_look.backgroundOpacity * (isDown() ? 1.6 : 1.0)));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(shape, background);

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    // With paddingX 10, symbol 12, spacing 4 and a 40-pixel title, sizeHint() asks for 77 and the
    // title gets 77 - 20 - 12 - 4 + 1 = 42, so it is not elided. A width too small for the symbol
    // gives 0, not a negative room.
    const QString title = metrics.elidedText(m_look.title, Qt::ElideRight,
        std::max(0, width() - 2 * m_look.paddingX - m_look.symbolSize - m_look.spacing + 1));
    // Measured from the elided title, so what is really drawn is centred. In the same example the
    // content is 56 wide and starts at (77 - 56) / 2 = 10.5.
    const int contentWidth = m_look.symbolSize + m_look.spacing + metrics.horizontalAdvance(title);
    const qreal left = (width() - contentWidth) / 2.0;
    const qreal middle = height() / 2.0;
    SymbolIcons::paint(painter, QRectF(left, middle - m_look.symbolSize / 2.0, m_look.symbolSize, m_look.symbolSize),
        m_look.symbol, m_look.color);
    painter.setFont(font);
    painter.setPen(m_look.color);
    // The extra pixel leaves room for a title whose true width is a fraction more than the rounded
    // advance.
    painter.drawText(QRectF(left + m_look.symbolSize + m_look.spacing, 0, metrics.horizontalAdvance(title) + 1, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

} // namespace kestovane
