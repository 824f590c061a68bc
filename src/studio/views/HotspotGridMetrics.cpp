/*
 * Turns a wall width into a column count and a pad size, from which padRect and height then place
 * the pads. forWidth has to come first, because a default-constructed value has pads of zero
 * width.
 */
#include "studio/views/HotspotGridMetrics.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

HotspotGridMetrics HotspotGridMetrics::forWidth(double width, double padScale)
{
    HotspotGridMetrics metrics;
    const double inner = std::max(width - 2 * kSideMargin, 0.0);
    // One extra gap makes up for the last column having none after it: a 600 px wall leaves 576,
    // and 586 / 142 gives 4 columns of 136.5 px. The floor of 1 also keeps the division below
    // valid.
    metrics.columns = std::max(1, int(std::floor((inner + kSpacing) / (kMinimumPadWidth + kSpacing))));
    const double shared = (inner - kSpacing * (metrics.columns - 1)) / metrics.columns;
    metrics.padWidth = std::clamp(shared, 0.0, kMaximumPadWidth);
    const double rowWidth = metrics.padWidth * metrics.columns + kSpacing * (metrics.columns - 1);
    metrics.rowLeft = kSideMargin + std::max(inner - rowWidth, 0.0) / 2;
    const double scale = std::isfinite(padScale) ? std::max(padScale, 0.0) : 1.0;
    metrics.padHeight = kPadHeight * scale;
    return metrics;
}

QRectF HotspotGridMetrics::padRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(rowLeft + column * (padWidth + kSpacing), kDividerHeight + row * (padHeight + kSpacing), padWidth,
        padHeight);
}

double HotspotGridMetrics::height(int padCount) const
{
    const int rowCount = rows(padCount);
    if (rowCount == 0) {
        return kDividerHeight + kBottomMargin;
    }
    return kDividerHeight + rowCount * padHeight + (rowCount - 1) * kSpacing + kBottomMargin;
}

} // namespace kestovane
