/*
 * Paints a slider in a tint by swapping the palette handed to the style, leaving the widget's own
 * alone. setTint() records the colour and schedules a repaint; paintEvent() then takes the palette
 * kept for that tint, which tintedPalette() makes at first use. changeEvent() drops the kept
 * palettes when the widget's own changes, since they are copies of it.
 */
#include "settings/views/TintedSlider.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace kestovane {

TintedSlider::TintedSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

void TintedSlider::setTint(const QColor& tint)
{
    if (tint == m_tint) {
        return;
    }
    m_tint = tint;
    update();
}

const QPalette& TintedSlider::tintedPalette()
{
    for (const auto& [tint, palette] : std::as_const(m_palettes)) {
        if (tint == m_tint) {
            return palette;
        }
    }
    QPalette tinted = palette();
    tinted.setColor(QPalette::Active, QPalette::Highlight, m_tint);
    tinted.setColor(QPalette::Inactive, QPalette::Highlight, m_tint);
    m_palettes.append({m_tint, tinted});
    return m_palettes.constLast().second;
}

void TintedSlider::paintEvent(QPaintEvent*)
{
    // What QSlider paints, with the palette kept for the tint in place of the widget's own.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks) {
        option.subControls |= QStyle::SC_SliderTickmarks;
    }
    // An invalid colour, the state before the first setTint(), leaves the ordinary highlight in
    // place.
    if (m_tint.isValid()) {
        // The kept palette carries the group current when it was copied, so this paint's own group
        // is put back.
        const QPalette::ColorGroup group = option.palette.currentColorGroup();
        option.palette = tintedPalette();
        option.palette.setCurrentColorGroup(group);
    }
    QPainter painter(this);
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void TintedSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_palettes.clear();
    }
    QSlider::changeEvent(event);
}

} // namespace kestovane
