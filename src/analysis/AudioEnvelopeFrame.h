#pragma once

#include <vector>

namespace kestovane {

// About 45 ms of magnitude samples summarised: the unit the transition profile works on.
struct AudioEnvelopeFrame {
    // Centre of the frame, seconds from the start of the file.
    double time = 0.0;
    // Root mean square and largest value of the frame's magnitude samples.
    float rms = 0.0f;
    float peak = 0.0f;
};

// The frames of magnitude samples that cover `duration` seconds from `start` seconds of the file:
// 45 ms each, but never fewer than 16 samples (whole-file samples at about 240 per second give
// frames of about 67 ms); the last frame ends at the last sample and may be shorter. Negative or
// NaN samples count as 0. Nothing for no samples or a duration that is not positive.
std::vector<AudioEnvelopeFrame> makeEnvelopeFrames(const std::vector<float>& samples, double start, double duration);

} // namespace kestovane
