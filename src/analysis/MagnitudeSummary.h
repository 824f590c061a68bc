#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kestovane {

// The peak and the sum of squares of a run of magnitude samples; negative and NaN samples count
// as 0. Plain value; any thread.
struct MagnitudeSummary {
    float peak = 0.0f;
    float sumSquares = 0.0f;

    // Samples [first, end).
    static MagnitudeSummary of(const std::vector<float>& samples, std::int64_t first, std::int64_t end);
};

// Cuts the samples into consecutive runs of `runLength` (the last may be shorter; runLength ≥ 1)
// and returns what `summarise(first, end, summary)` makes of each run, in order.
template <typename Summarise>
auto summariseMagnitudeRuns(const std::vector<float>& samples, std::int64_t runLength, Summarise summarise)
    -> std::vector<std::invoke_result_t<Summarise&, std::int64_t, std::int64_t, const MagnitudeSummary&>>
{
    const auto count = std::int64_t(samples.size());
    std::vector<std::invoke_result_t<Summarise&, std::int64_t, std::int64_t, const MagnitudeSummary&>> runs;
    runs.reserve(std::size_t((count + runLength - 1) / runLength));
    for (std::int64_t first = 0; first < count; first += runLength) {
        const std::int64_t end = std::min(first + runLength, count);
        runs.push_back(summarise(first, end, MagnitudeSummary::of(samples, first, end)));
    }
    return runs;
}

} // namespace kestovane
