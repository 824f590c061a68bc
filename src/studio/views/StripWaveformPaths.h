#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace kestovane {

// The on-air strip's filled, mirrored waveform band. Both builders give a closed path to fill,
// or nothing when there is nothing sensible to draw.

// Appends, from the path's current point, one cubic curve to each point after the first, its
// control points half-way across at the height of each end.
void addSmoothedCurve(QPainterPath& path, const QList<QPointF>& points);

// The peak of each bucket of samples for a drawing area this wide (after its 8-point inset):
// at most max(28, half the width) buckets of ceil(count / buckets) samples, the last one
// possibly shorter; a sample below 0 (or not a number) counts as 0, one above 1 as 1.
QList<double> waveformBucketPeaks(const QList<float>& samples, double areaWidth);

// The item's waveform band from its samples.
std::optional<QPainterPath> makeWaveformPath(const QList<float>& samples, QSizeF size);
// A fixed synthetic band for while no samples are available.
std::optional<QPainterPath> makeSkeletonWaveformPath(QSizeF size);

// The fill of a band from `top` down `height`: `color` at `edgeOpacity` along both edges and at
// `middleOpacity` along the middle.
QLinearGradient bandGradient(double top, double height, QColor color, double edgeOpacity, double middleOpacity);

} // namespace kestovane
