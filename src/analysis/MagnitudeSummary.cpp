/*
 * Folds a half-open stretch of samples into its peak and sum of squares in one pass; an empty
 * stretch leaves both at 0.
 */
#include "analysis/MagnitudeSummary.h"

#include <algorithm>

namespace kestovane {

MagnitudeSummary MagnitudeSummary::of(const std::vector<float>& samples, std::int64_t first, std::int64_t end)
{
    MagnitudeSummary summary;
    for (std::int64_t i = first; i < end; ++i) {
        // NaN fails the comparison and so becomes 0.
        const float value = samples[std::size_t(i)] > 0.0f ? samples[std::size_t(i)] : 0.0f;
        summary.peak = std::max(summary.peak, value);
        summary.sumSquares += value * value;
    }
    return summary;
}

} // namespace kestovane
