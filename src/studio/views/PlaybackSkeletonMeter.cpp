/*
 * Draws a waveform-shaped progress meter from two cached layers of one outline, a pale one and an
 * accent one laid over its played part. Setters and resizes only mark state; painting rebuilds the
 * layers when they are stale. A progress change keeps them and just moves the cut.
 */
#include "studio/views/PlaybackSkeletonMeter.h"

#include "platform/views/NamedColor.h"
#include "studio/views/StripWaveformPaths.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// The shape is drawn inside the meter, 10 points in from the sides and 8 from top and bottom.
constexpr double kInsetX = 10;
constexpr double kInsetY = 8;

} // namespace

PlaybackSkeletonMeter::PlaybackSkeletonMeter(QWidget* parent)
    : QWidget(parent)
    , m_accentColor(namedColor(NamedColor::accent))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlaybackSkeletonMeter::setProgress(double progress)
{
    if (progress != m_progress) {
        m_progress = progress;
        update();
    }
}

void PlaybackSkeletonMeter::setAccentColor(const QColor& color)
{
    if (color != m_accentColor) {
        m_accentColor = color;
        m_layersValid = false;
        update();
    }
}

void PlaybackSkeletonMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_layersValid = false;
}

QPixmap PlaybackSkeletonMeter::renderLayer(const QColor& color, double edge, double middle) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(size() * ratio);
    // Set before painting, so the painter works in widget units on a pixmap sized in device
    // pixels.
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    const QRectF canvas = QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    std::optional<QPainterPath> outline = makeSkeletonWaveformPath(canvas.size());
    if (!outline) {
        return layer;
    }
    outline->translate(canvas.topLeft());
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(*outline, bandGradient(canvas.top(), canvas.height(), color, edge, middle));
    return layer;
}

void PlaybackSkeletonMeter::paintEvent(QPaintEvent*)
{
    // The pixel ratio can change without a resize, so it is compared on each paint.
    if (!m_layersValid || m_paleLayer.devicePixelRatio() != devicePixelRatioF()) {
        m_paleLayer = renderLayer(Qt::white, 0.10, 0.18);
        m_filledLayer = renderLayer(m_accentColor, 0.52, 0.82);
        m_layersValid = true;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_paleLayer);
    // NaN and both infinities count as 0; finite values above 1 are capped.
    const double share = std::isfinite(m_progress) && m_progress > 0 ? std::min(m_progress, 1.0) : 0.0;
    // At width 220 and share 0.25 this is 200 * 0.25 = 50, so the accent layer shows from x = 0 to
    // 60.
    const double filled = (width() - 2 * kInsetX) * share;
    if (filled > 0) {
        const qreal ratio = m_filledLayer.devicePixelRatio();
        // The source rectangle is in device pixels, hence the ratio; without it a high-density
        // layer would be stretched.
        painter.drawPixmap(QRectF(0, 0, kInsetX + filled, height()), m_filledLayer,
            QRectF(0, 0, (kInsetX + filled) * ratio, height() * ratio));
    }
}

} // namespace kestovane
