/*
 * Builds the overlay segue for a recorded take, in which only the gain varies.
 */
#include "playout/RecordedVoiceTakeSegue.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

SegueSettings recordedVoiceTakeSegue(double recordedGain)
{
    SegueSettings segue;
    segue.mode = SegueSettings::Mode::overlay;
    // Finiteness is tested first because clamp would let NaN through; 12.5 becomes 10 and -1
    // becomes 0.
    segue.trackAGain = std::isfinite(recordedGain) ? std::clamp(recordedGain, 0.0, 10.0) : 1.0;
    segue.overlayDuckingEnabled = true;
    segue.overlayDuckingReduction = 0.45;
    segue.overlayDuckingFadeSeconds = 0.25;
    return segue;
}

} // namespace kestovane
