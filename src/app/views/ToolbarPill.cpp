/*
 * Turns a look value into a button's size and painting. The setters store new state and ask Qt for
 * a new layout, a repaint or both; sizeHintFor and paintEvent read that state later, so nothing is
 * drawn at once. Both take the font from titleFont and the mark's width from markWidth, and must
 * go on doing so, or the measured room and the drawn text drift apart.
 */
#include "app/views/ToolbarPill.h"

#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace kestovane {
namespace {

constexpr double kGlowRadius = 4;

} // namespace

ToolbarPill::ToolbarPill(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarPill::setLook(const Look& look)
{
    // A caller may pass the same look on every signal; an equal one costs neither a layout nor a
    // repaint.
    if (look == m_look) {
        return;
    }
    m_look = look;
    setText(look.title);
    updateGeometry();
    update();
}

void ToolbarPill::setCompact(bool compact)
{
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    updateGeometry();
    update();
}

QFont ToolbarPill::titleFont() const
{
    QFont font = m_look.monospaced ? TypeScale::fixedWidthFont() : this->font();
    font.setPixelSize(kTitlePixelSize);
    font.setWeight(m_look.weight);
    return font;
}

int ToolbarPill::markWidth() const
{
    return m_look.dot ? kDotSize : kSymbolSize;
}

void ToolbarPill::setReservedTitles(QStringList titles)
{
    // No repaint: these titles count only in the size hint, and the drawn title stays at the left
    // with any spare room after it.
    m_reservedTitles = std::move(titles);
    updateGeometry();
}

QSize ToolbarPill::sizeHint() const
{
    return sizeHintFor(m_compact);
}

QSize ToolbarPill::sizeHintFor(bool compact) const
{
    // With a 12-pixel symbol, spacing 6 and a widest title of 40, the full pill is 12 + 6 + 40 + 1
    // + 20 = 79 wide and the compact one 12 + 20 = 32.
    const QFontMetrics metrics(titleFont());
    int title = metrics.horizontalAdvance(m_look.title);
    for (const QString& reserved : m_reservedTitles) {
        title = std::max(title, metrics.horizontalAdvance(reserved));
    }
    // One pixel more than the rounded advance, so a title with a fractional width is never elided.
    const int content = compact ? markWidth() : markWidth() + m_look.spacing + title + 1;
    const int height = std::max(kSymbolSize, metrics.height());
    return QSize(content + 2 * kPaddingX, height + 2 * kPaddingY);
}

void ToolbarPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    QPainterPath shape;
    // Inset by half a pixel, the one-pixel outline covers whole pixels instead of straddling two.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    QColor fill = m_look.fill;
    if (isDown()) {
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.6f));
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(m_look.outline, 1));
    painter.drawPath(shape);

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int titleWidth = metrics.horizontalAdvance(m_look.title) + 1;
    const qreal left = kPaddingX;
    const qreal middle = height() / 2.0;
    if (m_look.dot) {
        const QPointF centre(left + kDotSize / 2.0, middle);
        if (m_look.dot->glow.alpha() > 0) {
            QRadialGradient halo(centre, kDotSize / 2.0 + kGlowRadius);
            // The halo's radius is 4 + 4 = 8, so its full colour ends at 3.2, under the dot's own
            // radius of 4. Fading to the same colour without alpha keeps the hue up to the edge.
            QColor clear = m_look.dot->glow;
            clear.setAlpha(0);
            halo.setColorAt(0.4, m_look.dot->glow);
            halo.setColorAt(1.0, clear);
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(centre, kDotSize / 2.0 + kGlowRadius, kDotSize / 2.0 + kGlowRadius);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.dot->color);
        painter.drawEllipse(centre, kDotSize / 2.0, kDotSize / 2.0);
    } else {
        SymbolIcons::paint(painter, QRectF(left, middle - kSymbolSize / 2.0, kSymbolSize, kSymbolSize), m_look.symbol,
            m_look.contentColor);
    }
    if (m_compact) {
        return;
    }
    painter.setFont(font);
    painter.setPen(m_look.contentColor);
    painter.drawText(QRectF(left + markWidth() + m_look.spacing, 0, titleWidth, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_look.title);
}

} // namespace kestovane
