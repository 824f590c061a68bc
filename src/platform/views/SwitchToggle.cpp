/*
 * Paints a rounded track and a round knob from the checked state that QAbstractButton keeps, with
 * no state of its own.
 */
#include "platform/views/SwitchToggle.h"

#include "platform/views/NamedColor.h"

#include <QPainter>

namespace kestovane {

SwitchToggle::SwitchToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before the first shape, so track and knob fade together.
        painter.setOpacity(0.4);
    }
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? namedColor(NamedColor::green) : namedColor(NamedColor::white, 0.18));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the hinted 32 × 18 the track is 30 × 16 from (1, 1) and the knob is 12 wide. Its left
    // edge is at 3 when off and at 31 - 2 - 12 = 17 when on, a gap of 2 at either end.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(245, 245, 245));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace kestovane
