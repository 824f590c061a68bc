/*
 * Bounds single numbers with comparisons and min/max steps, arranged so that a NaN value ends on a
 * defined number.
 */
#include "segues/SegueEditorLimits.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

double SegueEditorLimits::floorAtZero(double value)
{
    // NaN fails the comparison and so takes the 0 branch.
    return value >= 0.0 ? value : 0.0;
}

double SegueEditorLimits::clampedInto(double value, double low, double high)
{
    if (std::isnan(value)) {
        return low;
    }
    // The upper bound is applied last, so it wins if low is above high.
    return std::min(std::max(value, low), high);
}

double SegueEditorLimits::gain(double value)
{
    return clampedInto(std::isfinite(value) ? value : 1.0, 0.0, gainCeiling);
}

double SegueEditorLimits::duckingReduction(double value)
{
    return clampedInto(value, 0.0, duckingReductionCeiling);
}

double SegueEditorLimits::duckingFadeSeconds(double value)
{
    return value >= duckingFadeFloorSeconds ? value : duckingFadeFloorSeconds;
}

double SegueEditorLimits::overlap(double value, double maxOverlapSeconds)
{
    return clampedInto(std::isnan(value) ? 0.0 : value, overlapFloorSeconds, maxOverlapSeconds);
}

double SegueEditorLimits::fadeSeconds(double value, double playableSeconds)
{
    // 5 s of playable length allows a 4.95 s fade, 20 s allows 8 s, and less than the margin
    // allows none.
    const double limit = std::max(std::min(playableSeconds - fadeMarginSeconds, fadeCeilingSeconds), 0.0);
    return clampedInto(value, 0.0, limit);
}

} // namespace kestovane
