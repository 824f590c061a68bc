/*
 * Condenses magnitude samples into envelope frames of about 45 ms, each with a root-mean-square
 * level, a peak and the time of its middle.
 */
#include "analysis/AudioEnvelopeFrame.h"

#include "analysis/MagnitudeSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestovane {

namespace {

constexpr double kFrameSeconds = 0.045;
constexpr std::int64_t kShortestFrame = 16;

} // namespace

std::vector<AudioEnvelopeFrame> makeEnvelopeFrames(const std::vector<float>& samples, double start, double duration)
{
    const auto count = std::int64_t(samples.size());
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones.
    if (count == 0 || !(duration > 0.0)) {
        return {};
    }
    // 10000 samples over 10 s give frames of 45 samples; 2000 over 10 s would give 9, which is
    // raised to 16, so frames then last 80 ms.
    const std::int64_t frameLength =
        std::max<std::int64_t>(std::llround(double(count) * kFrameSeconds / duration), kShortestFrame);
    return summariseMagnitudeRuns(samples, frameLength,
        [&](std::int64_t first, std::int64_t end, const MagnitudeSummary& summary) {
            AudioEnvelopeFrame frame;
            frame.time = start + duration * (double(first + end) * 0.5 / double(count));
            frame.rms = std::sqrt(summary.sumSquares / float(end - first));
            frame.peak = summary.peak;
            return frame;
        });
}

} // namespace kestovane
