/*
 * Builds the volume ramps of a segue from its settings and evaluates them: elapsed time becomes a
 * progress from 0 to 1, and both decks are interpolated with that same value.
 */
#include "playout/OverlapVolumeCurve.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// Not a number is tested first, because clamping would not replace it.
float unitVolume(double volume)
{
    return std::isnan(volume) ? 0.0f : float(std::clamp(volume, 0.0, 1.0));
}

} // namespace

std::optional<OverlapVolumeCurve> OverlapVolumeCurve::forSegue(const SegueSettings& segue)
{
    // Negated rather than written as <=, so that not a number, which fails the comparison, is
    // turned away too.
    if (!(segue.overlapSeconds > minimumOverlapSeconds)) {
        return std::nullopt;
    }
    OverlapVolumeCurve curve;
    curve.overlapSeconds = segue.overlapSeconds;
    curve.outgoingStart = unitVolume(segue.trackAVolumeStart);
    curve.outgoingEnd = unitVolume(segue.trackAVolumeEnd);
    curve.incomingStart = unitVolume(segue.trackBVolumeStart);
    curve.incomingEnd = unitVolume(segue.trackBVolumeEnd);
    return curve;
}

double OverlapVolumeCurve::progressAt(double elapsedSeconds) const
{
    // With an overlap of 0, an elapsed time of 0 gives 0 / 0, which counts as finished.
    const double progress = elapsedSeconds / overlapSeconds;
    return std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
}

OverlapVolumeCurve::Levels OverlapVolumeCurve::levelsAt(double elapsedSeconds) const
{
    const float p = float(progressAt(elapsedSeconds));
    // A ramp from 1.0 to 0.2 at half progress gives 1.0 + (0.2 - 1.0) * 0.5 = 0.6.
    return {outgoingStart + (outgoingEnd - outgoingStart) * p, incomingStart + (incomingEnd - incomingStart) * p};
}

} // namespace kestovane
