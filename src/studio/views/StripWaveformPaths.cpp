/*
 * Builds the closed outlines and the gradient for a waveform mirrored about its middle line.
 * Samples are reduced to one peak per bucket, smoothed, turned into heights and joined by curves;
 * the skeleton takes its heights from two sine waves instead. Both builders collect the top from
 * left to right and the bottom from right to left, the order bandPath() needs to go round the
 * shape once.
 */
#include "studio/views/StripWaveformPaths.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

constexpr double kWaveformInset = 8;
constexpr double kSkeletonInset = 4;
constexpr int kMinimumPoints = 28;

bool tooSmall(const QRectF& area)
{
    // Also catches the negative sizes that the insets leave of a tiny view: a waveform needs more
    // than 18 points each way, a skeleton more than 10.
    return area.width() <= 2 || area.height() <= 2;
}

int pointCount(double width)
{
    return std::max(kMinimumPoints, int(width / 2));
}

// The band's outline: along the top from left to right, back along the bottom, closed.
QPainterPath bandPath(const QList<QPointF>& top, const QList<QPointF>& bottom)
{
    QPainterPath path;
    path.moveTo(top.first());
    addSmoothedCurve(path, top);
    addSmoothedCurve(path, bottom);
    path.closeSubpath();
    return path;
}

double clampedSample(float sample)
{
    // NaN would pass through std::clamp unchanged. Infinity counts as 0 as well, not as 1.
    return std::isfinite(sample) ? std::clamp(double(sample), 0.0, 1.0) : 0.0;
}

} // namespace

void addSmoothedCurve(QPainterPath& path, const QList<QPointF>& points)
{
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF q = points[i - 1];
        const QPointF p = points[i];
        const double half = (p.x() - q.x()) / 2;
        path.cubicTo(QPointF(q.x() + half, q.y()), QPointF(p.x() - half, p.y()), p);
    }
}

QList<double> waveformBucketPeaks(const QList<float>& samples, double areaWidth)
{
    const qsizetype count = samples.size();
    const qsizetype buckets = std::min<qsizetype>(count, pointCount(areaWidth));
    if (buckets < 1) {
        return {};
    }
    const qsizetype perBucket = std::max<qsizetype>(1, (count + buckets - 1) / buckets);
    QList<double> peaks;
    for (qsizetype bucket = 0; bucket < buckets; ++bucket) {
        const qsizetype begin = bucket * perBucket;
        const qsizetype end = std::min(begin + perBucket, count);
        // Rounding the bucket size up can use up the samples early: 100 samples at a width of 60
        // ask for 30 buckets of 4, and 25 hold them all.
        if (begin >= end) {
            break;
        }
        double peak = 0;
        for (qsizetype i = begin; i < end; ++i) {
            peak = std::max(peak, clampedSample(samples[i]));
        }
        peaks.append(peak);
    }
    return peaks;
}

std::optional<QPainterPath> makeWaveformPath(const QList<float>& samples, QSizeF size)
{
    const QRectF area = QRectF(QPointF(0, 0), size).adjusted(kWaveformInset, kWaveformInset, -kWaveformInset, -kWaveformInset);
    if (samples.size() < 2 || tooSmall(area)) {
        return std::nullopt;
    }
    const QList<double> peaks = waveformBucketPeaks(samples, area.width());
    const qsizetype n = peaks.size();
    if (n < 2) {
        return std::nullopt;
    }
    const double middle = area.center().y();
    const double half = area.height() / 2;
    QList<QPointF> top;
    QList<QPointF> bottom;
    for (qsizetype i = 0; i < n; ++i) {
        // The weights add up to 1, and at either end the point stands in for its missing
        // neighbour. A lone peak of 1 between zeros becomes 0.56.
        const double smoothed = 0.22 * peaks[std::max<qsizetype>(i - 1, 0)] + 0.56 * peaks[i] + 0.22 * peaks[std::min(i + 1, n - 1)];
        const double x = area.left() + area.width() * double(i) / double(std::max<qsizetype>(n, 2) - 1);
        // The floor of 0.035 keeps silence visible at about 8% of the half height. The exponent
        // below 1 lifts quiet parts: 0.25 is drawn at about 0.35.
        const double height = half * 0.94 * std::pow(std::max(smoothed, 0.035), 0.72);
        top.append(QPointF(x, middle - height));
        bottom.prepend(QPointF(x, middle + height));
    }
    return bandPath(top, bottom);
}

std::optional<QPainterPath> makeSkeletonWaveformPath(QSizeF size)
{
    const QRectF area = QRectF(QPointF(0, 0), size).adjusted(kSkeletonInset, kSkeletonInset, -kSkeletonInset, -kSkeletonInset);
    if (tooSmall(area)) {
        return std::nullopt;
    }
    const int count = pointCount(area.width());
    const double middle = area.center().y();
    const double half = area.height() / 2;
    QList<QPointF> top;
    QList<QPointF> bottom;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / double(count - 1);
        // The two waves swing by at most 0.36 around 0.42, so only the lower bound of 0.12 can
        // take effect.
        const double level = std::clamp(0.42 + 0.22 * std::sin(5.4 * M_PI * t) + 0.14 * std::sin(13 * M_PI * t + 0.8), 0.12, 0.86);
        const double x = area.left() + t * area.width();
        top.append(QPointF(x, middle - half * level));
        bottom.prepend(QPointF(x, middle + half * level));
    }
    return bandPath(top, bottom);
}

QLinearGradient bandGradient(double top, double height, QColor color, double edgeOpacity, double middleOpacity)
{
    QLinearGradient gradient(0, top, 0, top + height);
    // Replaces the colour's own alpha; the colour is a copy, so the caller's stays as it was.
    color.setAlphaF(float(edgeOpacity));
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, color);
    color.setAlphaF(float(middleOpacity));
    gradient.setColorAt(0.5, color);
    return gradient;
}

} // namespace kestovane
