#pragma once

#include <QRectF>

namespace kestovane {

// Where the pads of the hotspot wall go for a wall `width` pixels wide: as many columns of at
// least 132 px, 10 px apart, as fit inside 12 px side margins, each column as wide as they share
// (at most 190 px, the row then centred); rows 10 px apart below the 1 px divider, 12 px of space
// under the last row.
struct HotspotGridMetrics {
    static constexpr double kSideMargin = 12;
    static constexpr double kBottomMargin = 12;
    static constexpr double kSpacing = 10;
    static constexpr double kMinimumPadWidth = 132;
    static constexpr double kMaximumPadWidth = 190;
    static constexpr double kDividerHeight = 1;
    static constexpr double kPadHeight = 96;

    int columns = 1;
    double padWidth = 0;
    double padHeight = kPadHeight;
    double rowLeft = kSideMargin; // x of the first column

    static HotspotGridMetrics forWidth(double width, double padScale);

    int rows(int padCount) const { return padCount <= 0 ? 0 : (padCount + columns - 1) / columns; }
    // The pad at `index` in wall order.
    QRectF padRect(int index) const;
    // The wall's height for `padCount` pads.
    double height(int padCount) const;
};

} // namespace kestovane
