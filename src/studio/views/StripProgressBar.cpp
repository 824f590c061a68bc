/*
 * Paints a rounded track and, over it, the same shape in the tint, clipped to the share played;
 * the setters repaint only on a change.
 */
#include "studio/views/StripProgressBar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kestovane {

namespace {

constexpr double kBarHeight = 10;

} // namespace

StripProgressBar::StripProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StripProgressBar::setFraction(double fraction)
{
    if (fraction != m_fraction) {
        // Kept as given, so fraction() may return a value outside 0...1; only the painting clamps
        // it.
        m_fraction = fraction;
        update();
    }
}

void StripProgressBar::setTint(const QColor& tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void StripProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kBarHeight) / 2, width(), kBarHeight);
    const double radius = kBarHeight / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, QColor::fromRgbF(1, 1, 1, 0.12f));
    // Clipping keeps the left end round and the moving edge straight even when the played part is
    // narrower than the 5-point radius.
    painter.setClipRect(QRectF(track.left(), track.top(), track.width() * std::clamp(m_fraction, 0.0, 1.0), track.height()));
    painter.fillPath(trackPath, m_tint);
}

} // namespace kestovane
