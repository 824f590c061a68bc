/*
 * Works out how loud one clip is at a timeline position by multiplying factors: the clip's own
 * gain, one factor per volume ramp, and one per ducking range caused by another clip. A ramp or
 * range that does not apply yields 1, so gainAt multiplies without asking which are active, and
 * overlapping ones compound. The result depends only on the clip's fields and the position, with
 * no state kept between calls.
 */
#include "audio/SavedSeguePreviewClip.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kEdgeTolerance = 0.01;
constexpr double kMaximumGain = 10;
constexpr double kDeepestDuck = 0.95;
constexpr double kShortestDuckFade = 0.01;

double baseGain(double gain)
{
    if (!std::isfinite(gain)) {
        return 1;
    }
    return std::clamp(gain, 0.0, kMaximumGain);
}

// An empty, reversed or NaN span yields 1, which also keeps the division below away from zero. A
// ramp from 1 to 0 over 10...14 gives 0.75 at 11.
double rampFactor(const SavedSeguePreviewVolumeRamp& ramp, double t)
{
    if (!(ramp.startTime < ramp.endTime) || t < ramp.startTime) {
        return 1;
    }
    if (t > ramp.endTime) {
        return ramp.holdAfterEnd ? ramp.endVolume : 1;
    }
    const double fraction = std::clamp((t - ramp.startTime) / (ramp.endTime - ramp.startTime), 0.0, 1.0);
    return ramp.startVolume + (ramp.endVolume - ramp.startVolume) * fraction;
}

double duckedLevel(double reduction)
{
    // Negated so that NaN lands here too, along with negative reductions.
    if (!(reduction >= 0)) {
        return 1;
    }
    if (reduction >= kDeepestDuck) {
        return 1 - kDeepestDuck;
    }
    return std::max(1 - reduction, 1 - kDeepestDuck);
}

double duckFactor(const SavedSeguePreviewDuckingRange& range, double t)
{
    if (!(range.startTime < range.endTime) || t < range.startTime || t > range.endTime) {
        return 1;
    }
    const double level = duckedLevel(range.reduction);
    const double half = (range.endTime - range.startTime) * 0.5;
    // Capping the fade at half the range makes the two fades meet in the middle: a 4 s range
    // asking for 3 s gets 2 s. The 0.01 minimum avoids dividing by zero when fadeSeconds is 0.
    const double fade = half >= kShortestDuckFade ? std::min(half, std::max(range.fadeSeconds, kShortestDuckFade))
                                                  : kShortestDuckFade;
    double weight = 1;
    if (t < range.startTime + fade) {
        weight = (t - range.startTime) / fade;
    } else if (t > range.endTime - fade) {
        weight = (range.endTime - t) / fade;
    }
    weight = std::clamp(weight, 0.0, 1.0);
    // Blends from 1 towards the ducked level: reduction 0.8 at weight 0.5 gives 1 + (0.2 - 1) *
    // 0.5 = 0.6.
    return 1 + (level - 1) * weight;
}

} // namespace

float SavedSeguePreviewClip::gainAt(double t) const
{
    if (t < timelineStart - kEdgeTolerance || t > timelineEnd + kEdgeTolerance) {
        return 0;
    }
    double result = baseGain(gain);
    for (const SavedSeguePreviewVolumeRamp& ramp : volumeRamps) {
        result *= rampFactor(ramp, t);
    }
    for (const SavedSeguePreviewDuckingRange& range : duckingRanges) {
        if (range.sourceID != id) {
            result *= duckFactor(range, t);
        }
    }
    // Ramp volumes are not limited, so the product can overflow or become NaN, which the clamp
    // below would let through.
    if (!std::isfinite(result)) {
        return 0;
    }
    return float(std::clamp(result, 0.0, kMaximumGain));
}

} // namespace kestovane
