/*
 * Draws a right-aligned text in a fixed box from a store of finished pixmaps keyed by the text.
 * setText() schedules a repaint, paintEvent() copies what picture() finds or draws, and
 * changeEvent() empties the store when a font, palette or enabled change makes its pictures stale.
 */
#include "settings/views/ValueReadout.h"

#include <QEvent>
#include <QPainter>

namespace kestovane {

ValueReadout::ValueReadout(QFont font, const QColor& color, QSize size, QWidget* parent)
    : QWidget(parent)
{
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setFixedSize(size);
    // Each picture carries the background it sits on, so a new value repaints this box alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ValueReadout::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    update();
}

namespace {

// More distinct texts than any slider of the settings pages has positions.
constexpr qsizetype kMaximumPictures = 256;

} // namespace

void ValueReadout::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, picture(m_text));
}

QPixmap ValueReadout::picture(const QString& text)
{
    const qreal ratio = devicePixelRatioF();
    // A picture made at another pixel ratio counts as missing, and the insert below replaces it
    // under the same key.
    if (auto found = m_pictures.constFind(text); found != m_pictures.constEnd() && found->devicePixelRatio() == ratio) {
        return *found;
    }
    if (m_pictures.size() >= kMaximumPictures) {
        m_pictures.clear();
    }
    // Sized in device pixels, while the painter works in widget coordinates once the ratio is set:
    // a 40 by 16 box at ratio 2 takes 80 by 32 pixels.
    QPixmap drawn(size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(palette().color(QPalette::Window));
    QPainter painter(&drawn);
    painter.setFont(font());
    QColor color = palette().color(QPalette::WindowText);
    if (!isEnabled()) {
        color.setAlphaF(color.alphaF() * 0.5f);
    }
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.end();
    m_pictures.insert(text, drawn);
    return drawn;
}

void ValueReadout::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        m_pictures.clear();
        update();
        break;
    default:
        break;
    }
}

} // namespace kestovane
