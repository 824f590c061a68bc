/*
 * Paints the untrimmed stretch of a waveform as a filled, mirrored shape and requests a redraw
 * only when an input really changed. The setters store the inputs, and those that affect the shape
 * drop the cached path. paint() turns the trims into a sample range, asks envelopePath() for the
 * shape and layers highlight, envelope, lines and border over the panel. envelopePath() reuses the
 * path while its key matches; otherwise buildEnvelopePath() reduces the samples to column peaks,
 * smooths them and joins them with curves.
 */
#include "analysis/views/WaveformView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestovane {

namespace {

constexpr double kCornerRadius = 6.0;
constexpr double kTrimTolerance = 0.0005;
constexpr double kEnvelopeInsetX = 6.0;
constexpr double kEnvelopeInsetY = 8.0;
constexpr double kMarkerInset = 4.0;
constexpr double kSilentEdgeSeconds = 0.5;

// A value rounded half away from zero to a whole number. Numbers beyond the 64-bit range are held
// at its ends, and one that is not a number gets a value of its own, so the conversion is always
// defined and two waveforms with the same values still have the same identity.
std::int64_t roundedWhole(double value)
{
    if (std::isnan(value)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    constexpr double largest = 9.0e18; // below 2^63, exactly representable
    return std::int64_t(std::round(std::clamp(value, -largest, largest)));
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor white(double alpha)
{
    return withAlpha(Qt::white, alpha);
}

QColor systemOrange()
{
    return QColor(255, 159, 10);
}

// The level of each column: the loudest sample (a NaN never wins), between 0 and 1.
std::vector<double> columnLevels(const std::vector<float>& samples, std::int64_t start, std::int64_t end, int columns)
{
    const std::int64_t span = end - start;
    // Rounded up so that the columns together reach the end of the span, which can leave fewer
    // levels than columns: 1000 samples in 300 columns give buckets of 4 and 250 levels. Callers
    // must therefore go by the size of the result.
    const std::int64_t bucket = std::max<std::int64_t>(1, (span + columns - 1) / columns);
    std::vector<double> levels;
    levels.reserve(std::size_t(columns));
    for (int column = 0; column < columns; ++column) {
        const std::int64_t from = start + std::int64_t(column) * bucket;
        const std::int64_t to = std::min(from + bucket, end);
        if (from >= to) {
            break;
        }
        double level = 0.0;
        for (std::int64_t i = from; i < to; ++i) {
            // Starting from 0 and comparing this way round also leaves negative samples at level
            // 0.
            if (samples[std::size_t(i)] > level) {
                level = samples[std::size_t(i)];
            }
        }
        levels.push_back(std::min(level, 1.0));
    }
    return levels;
}

// The weights add up to 1, so a flat stretch keeps its level, while 0, 1, 0 becomes 0.22, 0.56,
// 0.22. At either end the column stands in for its missing neighbour; fewer than three levels are
// returned unchanged.
std::vector<double> smoothed(const std::vector<double>& levels)
{
    if (levels.size() < 3) {
        return levels;
    }
    std::vector<double> result(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double left = levels[i == 0 ? i : i - 1];
        const double right = levels[i + 1 == levels.size() ? i : i + 1];
        result[i] = 0.22 * left + 0.56 * levels[i] + 0.22 * right;
    }
    return result;
}

// Both control points sit halfway across, each at the height of its own end point. The curve is
// therefore level where it meets the next one, which hides the joints, and it never rises or falls
// beyond the two points.
void curveTo(QPainterPath& path, const QPointF& from, const QPointF& to)
{
    const double midX = (from.x() + to.x()) / 2.0;
    path.cubicTo(QPointF(midX, from.y()), QPointF(midX, to.y()), to);
}

void strokeVerticalLine(QPainter& painter, double x, double top, double bottom, const QColor& color, double width)
{
    painter.setPen(QPen(color, width));
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
}

} // namespace

WaveformView::WaveformIdentity WaveformView::WaveformIdentity::of(const WaveformData& waveform)
{
    WaveformIdentity identity;
    const std::vector<float>& samples = waveform.samples;
    identity.sampleCount = std::int64_t(samples.size());
    identity.durationMilliseconds = roundedWhole(waveform.duration * 1000.0);
    identity.audioStartMilliseconds = roundedWhole(waveform.audioStartSeconds * 1000.0);
    identity.audioEndMilliseconds = roundedWhole(waveform.audioEndSeconds * 1000.0);
    // An empty waveform leaves the three sample fields at 0, since front() and back() need at
    // least one element.
    if (!samples.empty()) {
        identity.firstSample = roundedWhole(double(samples.front()) * 10000.0);
        identity.middleSample = roundedWhole(double(samples[samples.size() / 2]) * 10000.0);
        identity.lastSample = roundedWhole(double(samples.back()) * 10000.0);
    }
    return identity;
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    // Not opaque: only the rounded panel is painted, the corners show what lies beneath.
    setAttribute(Qt::WA_NoSystemBackground);
}

QColor WaveformView::defaultColor()
{
    return QColor(10, 132, 255);
}

// The end trim counts back from the end of the file: a duration of 200 s with an audible end at
// 190 s gives 10 s.
void WaveformView::apply(const Inputs& inputs)
{
    setWaveform(inputs.waveform);
    setColor(inputs.color);
    setStartTrim(inputs.overrideStartTrim.value_or(inputs.waveform.audioStartSeconds));
    setEndTrim(inputs.overrideEndTrim.value_or(inputs.waveform.duration - inputs.waveform.audioEndSeconds));
    setHighlightRange(inputs.highlightRange);
    setMarkers(inputs.markers);
}

void WaveformView::setWaveform(std::optional<WaveformData> waveform)
{
    // Stored even when the identity turns out equal, so waveform() returns the latest data while
    // the cached path may stay.
    m_waveform = std::move(waveform);
    refreshIdentity();
}

void WaveformView::refreshIdentity()
{
    std::optional<WaveformIdentity> identity;
    if (m_waveform) {
        identity = WaveformIdentity::of(*m_waveform);
    }
    if (identity == m_waveformIdentity) {
        return;
    }
    m_waveformIdentity = identity;
    dropCachedPath();
    update();
}

// Path and key are cleared together, so that a key never describes a path that is gone.
void WaveformView::dropCachedPath()
{
    m_cachedPath.reset();
    m_cachedPathKey.reset();
}

void WaveformView::setColor(const QColor& color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
}

void WaveformView::setStartTrim(double seconds)
{
    const double previous = m_startTrim;
    // Made finite before the comparison: a NaN would make the difference test below false, and
    // paint() relies on finite trims.
    m_startTrim = finiteOrZero(seconds);
    if (std::abs(m_startTrim - previous) > kTrimTolerance) {
        dropCachedPath();
        update();
    }
}

void WaveformView::setEndTrim(double seconds)
{
    const double previous = m_endTrim;
    m_endTrim = finiteOrZero(seconds);
    if (std::abs(m_endTrim - previous) > kTrimTolerance) {
        dropCachedPath();
        update();
    }
}

void WaveformView::setHighlightRange(std::optional<TimeRange> range)
{
    if (range == m_highlightRange) {
        return;
    }
    m_highlightRange = range;
    update();
}

void WaveformView::setMarkers(const QList<Marker>& markers)
{
    if (markers == m_markers) {
        return;
    }
    m_markers = markers;
    update();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}

void WaveformView::paint(QPainter& painter, const QRectF& bounds)
{
    if (!m_waveform) {
        return;
    }
    const WaveformData& waveform = *m_waveform;
    const double duration = waveform.duration;
    // Written as a negation so that a NaN duration is turned away too; the divisions below need a
    // positive one.
    if (!(duration > 0.0) || !std::isfinite(duration)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath panel;
    panel.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(panel, QColor(0, 0, 0, int(std::lround(0.35 * 255))));

    // The visible range of file time; the trims are finite (their setters see to it).
    const double start = std::max(std::min(m_startTrim, duration - 0.01), 0.0);
    // At least 0.01 s stays visible whatever the trims: with 180 s, a start of 10 s and an end
    // trim of 200 s, the cut is held at 169.99 s and the view ends at 10.01 s. A file shorter than
    // 0.01 s is shown whole.
    const double endCut = std::max(std::min(m_endTrim, duration - start - 0.01), 0.0);
    const double visibleEnd = duration - endCut;
    const double startFraction = start / duration;
    const double endFraction = visibleEnd / duration;

    // Indexes are held within the samples: with a start close to the end, the least visible
    // width (0.0001 of the file) would otherwise reach past the last sample.
    const double count = double(waveform.samples.size());
    const auto sampleIndex = [count](double fraction) { return std::int64_t(std::clamp(fraction * count, 0.0, count)); };
    const std::int64_t startSample = sampleIndex(startFraction);
    const std::int64_t endSample = sampleIndex(std::max(endFraction, startFraction + 0.0001));
    // With few samples the range can still be empty, as 0.0001 of 1000 samples is only a tenth of
    // one. The panel then stays bare, and the early exit has to undo the save() above.
    if (startSample >= endSample || !(visibleEnd > start)) {
        painter.restore();
        return;
    }
    const double visibleLength = visibleEnd - start;
    // Maps file time to a share of the visible width: with 10 s to 110 s visible, 35 s lies at
    // 0.25. The check above rules out division by zero.
    const auto positionOf = [start, visibleLength](double time) { return (time - start) / visibleLength; };

    if (m_highlightRange && !std::isnan(m_highlightRange->lower) && !std::isnan(m_highlightRange->upper)) {
        // Clipped to the view, so with 10 s to 110 s visible a range from 5 s to 35 s covers 0 to
        // 0.25. A range wholly outside ends up with lower not below upper and is skipped.
        const double lower = std::max(positionOf(m_highlightRange->lower), 0.0);
        const double upper = std::min(positionOf(m_highlightRange->upper), 1.0);
        if (lower < upper) {
            painter.fillRect(QRectF(bounds.left() + lower * bounds.width(), bounds.top(), (upper - lower) * bounds.width(),
                                 bounds.height()),
                withAlpha(systemOrange(), 0.18));
        }
    }

    const QRectF envelopeRect = bounds.adjusted(kEnvelopeInsetX, kEnvelopeInsetY, -kEnvelopeInsetX, -kEnvelopeInsetY);
    if (const std::optional<QPainterPath>& path = envelopePath(startSample, endSample, envelopeRect)) {
        // The inner save and restore confine the clip to the gradient; without them the lines
        // drawn next would be cut to the envelope.
        painter.save();
        painter.setClipPath(*path);
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0.0, withAlpha(m_color, 0.72));
        gradient.setColorAt(0.5, withAlpha(m_color, 0.96));
        gradient.setColorAt(1.0, withAlpha(m_color, 0.72));
        painter.fillRect(bounds, gradient);
        painter.restore();
        painter.strokePath(*path, QPen(withAlpha(m_color, 0.5), 1.1));
    }

    const double midline = bounds.center().y();
    painter.setPen(QPen(white(0.08), 1.0));
    painter.drawLine(QPointF(bounds.left(), midline), QPointF(bounds.right(), midline));

    const double lineTop = bounds.top() + kMarkerInset;
    const double lineBottom = bounds.bottom() - kMarkerInset;
    for (const Marker& marker : m_markers) {
        const double position = positionOf(marker.time);
        // The negated range test also rejects a NaN position, and markers exactly on either edge
        // are still drawn. An infinite alpha may pass because withAlpha() clamps it, which it
        // could not do for NaN.
        if (!(position >= 0.0 && position <= 1.0) || !std::isfinite(marker.lineWidth) || marker.lineWidth < 0.0
            || std::isnan(marker.alpha)) {
            continue;
        }
        strokeVerticalLine(painter, bounds.left() + position * bounds.width(), lineTop, lineBottom,
            withAlpha(marker.color, marker.alpha), marker.lineWidth);
    }

    // These indicators follow the waveform's own audible bounds, not the trims, and sit at a fixed
    // 2 units inside the edges.
    if (waveform.audioStartSeconds > kSilentEdgeSeconds) {
        strokeVerticalLine(painter, bounds.left() + 2.0, lineTop, lineBottom, white(0.2), 1.0);
    }
    if (duration - waveform.audioEndSeconds > kSilentEdgeSeconds) {
        strokeVerticalLine(painter, bounds.right() - 2.0, lineTop, lineBottom, white(0.2), 1.0);
    }

    QPainterPath border;
    // Half a unit inwards, so that the stroke of width 1 lies wholly within the bounds.
    border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.strokePath(border, QPen(white(0.07), 1.0));
    painter.restore();
}

// Needs a waveform to be set, which paint() checks first. The key holds no sample values, so new
// content of the same length depends on refreshIdentity() having dropped the path.
const std::optional<QPainterPath>& WaveformView::envelopePath(
    std::int64_t startSample, std::int64_t endSample, const QRectF& rect)
{
    const WaveformPathKey key{std::int64_t(m_waveform->samples.size()), startSample, endSample,
        int(std::lround(rect.width())), int(std::lround(rect.height()))};
    // A build that yielded nothing is not treated as a hit and is tried again at the next paint.
    if (m_cachedPathKey == key && m_cachedPath) {
        return m_cachedPath;
    }
    m_cachedPath = buildEnvelopePath(m_waveform->samples, startSample, endSample, rect);
    m_cachedPathKey = key;
    return m_cachedPath;
}

std::optional<QPainterPath> WaveformView::buildEnvelopePath(
    const std::vector<float>& samples, std::int64_t startSample, std::int64_t endSample, const QRectF& rect)
{
    const std::int64_t sampleCount = std::int64_t(samples.size());
    startSample = std::clamp<std::int64_t>(startSample, 0, sampleCount);
    endSample = std::clamp<std::int64_t>(endSample, 0, sampleCount);
    if (samples.empty() || startSample >= endSample || !(rect.width() > 2.0) || !(rect.height() > 2.0)) {
        return std::nullopt;
    }
    const std::int64_t span = endSample - startSample;
    // About one column per two units of width, at least 24, but never more than there are samples:
    // a width of 588 gives 294 columns, a width of 30 gives 24, and 10 samples give 10.
    const int columns = int(std::min<std::int64_t>(span, std::max(24, int(rect.width() / 2.0))));
    if (columns < 2) {
        return std::nullopt;
    }
    const std::vector<double> levels = smoothed(columnLevels(samples, startSample, endSample, columns));
    if (levels.size() < 2) {
        return std::nullopt;
    }

    const double halfHeight = rect.height() / 2.0;
    const double middle = rect.center().y();
    const double steps = double(std::max<std::size_t>(levels.size(), 2) - 1);
    std::vector<QPointF> top;
    std::vector<QPointF> bottom;
    top.reserve(levels.size());
    bottom.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double x = rect.left() + double(i) / steps * rect.width();
        // The floor of 0.035 keeps silence visible as a thin band, and the power below 1 lifts
        // quiet levels. With a half height of 50, level 0.25 reaches about 17.8 instead of 12.5,
        // silence about 4.3 and full level 48.25.
        const double amplitude = std::min(halfHeight * std::pow(std::max(levels[i], 0.035), 0.72) * 0.965, halfHeight);
        top.emplace_back(x, middle - amplitude);
        bottom.emplace_back(x, middle + amplitude);
    }

    QPainterPath path(top.front());
    for (std::size_t i = 1; i < top.size(); ++i) {
        curveTo(path, top[i - 1], top[i]);
    }
    // Back along the bottom edge: the last bottom point serves only as the first control point.
    QPointF previous = bottom.back();
    // Testing before decrementing lets the unsigned index stop after 0 without wrapping; four
    // points are visited as 2, 1, 0.
    for (std::size_t i = bottom.size() - 1; i-- > 0;) {
        curveTo(path, previous, bottom[i]);
        previous = bottom[i];
    }
    // Adds the straight left edge from the first bottom point up to the first top point.
    path.closeSubpath();
    return path;
}

} // namespace kestovane
