/*
 * Draws a capsule with a symbol and a title that both follow from the current level. setLevel is
 * the one place where the level changes; it renews the accessible name, the size and the picture
 * together. sizeHint and paintEvent use the same margins and symbol measures, so a change in one
 * has to be made in the other.
 */
#include "studio/views/SafetyStatusPill.h"

#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "studio/views/SafetyBannerTexts.h"

#include <QPainter>
#include <QPainterPath>

namespace kestovane {

SafetyStatusPill::SafetyStatusPill(QWidget* parent) : QWidget(parent)
{
    setFont(TypeScale::font(TypeScale::caption.weighted(QFont::Bold), font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title());
}

void SafetyStatusPill::setLevel(OnAirSafetyLevel level)
{
    if (level == m_level) {
        return;
    }
    m_level = level;
    setAccessibleName(title());
    // The size policy is fixed and the titles differ in width, so the layout must ask for the size
    // hint again.
    updateGeometry();
    update();
}

QString SafetyStatusPill::title() const
{
    return SafetyBannerTexts::levelTitle(m_level);
}

QColor SafetyStatusPill::color() const
{
    return SafetyBannerTexts::levelColor(m_level);
}

QSize SafetyStatusPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A title 60 wide gives 10 + 12 + 4 + 60 + 10 = 96; a font height of 15 gives 25.
    return {10 + kSymbolSize + kSymbolGap + metrics.horizontalAdvance(title()) + 10, std::max(kSymbolSize, metrics.height()) + 10};
}

void SafetyStatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color();
    fill.setAlphaF(0.12f);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, fill);

    const QRectF symbol(10, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
    SymbolIcons::paint(painter, symbol, SafetyBannerTexts::levelSymbol(m_level), color());
    painter.setPen(color());
    painter.setFont(font());
    // The text starts at 10 + 12 + 4 = 26. The rectangle runs past the right edge, which does no
    // harm to left-aligned text.
    painter.drawText(QRectF(symbol.right() + kSymbolGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, title());
}

} // namespace kestovane
