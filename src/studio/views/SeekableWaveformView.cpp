/*
 * Shows a waveform with its played part in the accent colour and turns clicks and drags into seek
 * times. The setters store a value and drop only the caches that depend on it: the outline depends
 * on samples and size, the two layers also on accent and highlight. paintEvent renews the layers
 * when needed, copies the pale one whole and the accent one up to the played width, then adds the
 * playhead. A seek only calls m_onSeek; the playhead moves once setPlayback brings a new time.
 */
#include "studio/views/SeekableWaveformView.h"

#include "platform/views/NamedColor.h"
#include "studio/views/PlayheadGlow.h"
#include "studio/views/StripWaveformPaths.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kWaveformCornerRadius = 10;

// The test comes first because clamp passes NaN through. Infinity gives 0 as well, not 1.
double clampedShare(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

SeekableWaveformView::SeekableWaveformView(QWidget* parent)
    : QWidget(parent)
    , m_accentColor(namedColor(NamedColor::accent))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
}

void SeekableWaveformView::setWaveform(const WaveformData& waveform)
{
    if (waveform == m_waveform) {
        return;
    }
    m_waveform = waveform;
    m_outlineValid = false;
    m_layersValid = false;
    update();
}

// Leaves the caches alone, so a tick costs only copies of ready pictures.
void SeekableWaveformView::setPlayback(double playbackTime, double playbackDuration)
{
    if (playbackTime == m_playbackTime && playbackDuration == m_playbackDuration) {
        return;
    }
    m_playbackTime = playbackTime;
    m_playbackDuration = playbackDuration;
    update();
}

void SeekableWaveformView::setAccentColor(const QColor& color)
{
    if (color != m_accentColor) {
        m_accentColor = color;
        m_layersValid = false;
        update();
    }
}

void SeekableWaveformView::setHighlightRange(const std::optional<SecondsRange>& range)
{
    if (range != m_highlightRange) {
        m_highlightRange = range;
        m_layersValid = false;
        update();
    }
}

// 30 s of 120 s at width 400 gives 100; without a positive duration nothing counts as played.
double SeekableWaveformView::playedWidth(double width, double playbackTime, double playbackDuration)
{
    return playbackDuration > 0 ? width * clampedShare(playbackTime / playbackDuration) : 0.0;
}

// One point left of the played edge, so the 2-point bar sits centred on it: an edge at 100 gives
// 99.
double SeekableWaveformView::playheadX(double width, double playbackTime, double playbackDuration)
{
    return playbackDuration > 0 ? playedWidth(width, playbackTime, playbackDuration) - 1 : -1.0;
}

// With a width of 1 or less, x itself is taken as the share. Otherwise 300 of 400 gives 0.75, and
// a drag past either end stays at 0 or 1.
double SeekableWaveformView::pointerFraction(double x, double width)
{
    return clampedShare(width > 1 ? x / width : x);
}

void SeekableWaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_outlineValid = false;
    m_layersValid = false;
}

const std::optional<QPainterPath>& SeekableWaveformView::outline()
{
    if (!m_outlineValid) {
        const QList<float> samples(m_waveform.samples.begin(), m_waveform.samples.end());
        m_outline = makeWaveformPath(samples, QSizeF(size()));
        m_outlineValid = true;
    }
    return m_outline;
}

QPixmap SeekableWaveformView::renderLayer(bool played)
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a 200 by 40 view at ratio 2 gets a 400 by 80 picture.
    QPixmap layer(size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, w, h), kWaveformCornerRadius, kWaveformCornerRadius);
    painter.setClipPath(frame);
    painter.fillRect(QRectF(0, 0, w, h), namedColor(NamedColor::controlBackground));
    if (m_waveform.samples.empty()) {
        return layer;
    }
    if (m_highlightRange && m_waveform.duration > 0) {
        const double x0 = w * clampedShare(m_highlightRange->first / m_waveform.duration);
        const double upper = m_highlightRange->second / m_waveform.duration;
        // Not clampedShare, which would turn an infinite end into 0: here it reaches the full
        // width, and NaN gives 0. With duration 100 and width 400, a range of 20 to 150 is drawn
        // from 80 to 400.
        const double x1 = !(upper > 0) ? 0.0 : upper > 1 ? w : w * upper;
        if (x0 < x1) {
            painter.fillRect(QRectF(x0, 0, x1 - x0, h), namedColor(NamedColor::green, 0.18));
        }
    }
    if (const std::optional<QPainterPath>& shape = outline()) {
        painter.fillPath(*shape, bandGradient(0, h, Qt::white, 0.13, 0.24));
        if (played) {
            painter.fillPath(*shape, bandGradient(0, h, m_accentColor, 0.68, 0.98));
        }
    }
    return layer;
}

void SeekableWaveformView::renderLayers()
{
    // The ratio is compared as well, since moving to another screen can change it without a
    // resize.
    if (m_layersValid && m_unplayedLayer.devicePixelRatio() == devicePixelRatioF()) {
        return;
    }
    m_unplayedLayer = renderLayer(false);
    m_playedLayer = renderLayer(true);
    m_layersValid = true;
}

void SeekableWaveformView::paintEvent(QPaintEvent*)
{
    renderLayers();
    QPainter painter(this);
    const double w = width();
    const double h = height();
    const double played = playedWidth(w, m_playbackTime, m_playbackDuration);
    painter.drawPixmap(0, 0, m_unplayedLayer);
    if (played > 0) {
        // The played part is the same drawing in the accent colour, up to the playhead.
        const qreal ratio = m_playedLayer.devicePixelRatio();
        // The source rectangle counts in the picture's pixels, the target in points: at ratio 2, a
        // played width of 100 copies 200 pixels.
        painter.drawPixmap(QRectF(0, 0, played, h), m_playedLayer, QRectF(0, 0, played * ratio, h * ratio));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paintPlayhead(painter, playheadX(w, m_playbackTime, m_playbackDuration), h, m_accentColor);
}

void SeekableWaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        seekTo(event->position().x());
    }
}

void SeekableWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held ones are tested.
    if (event->buttons() & Qt::LeftButton) {
        seekTo(event->position().x());
    }
}

void SeekableWaveformView::seekTo(double x)
{
    if (m_onSeek) {
        // A negative duration counts as 0. With 200 s, x 300 of 400 asks for 150 s.
        m_onSeek(std::max(m_seekDuration, 0.0) * pointerFraction(x, width()));
    }
}

} // namespace kestovane
