#pragma once

#include "analysis/AudioEnvelopeFrame.h"
#include "analysis/AudioTransitionProfile.h"

#include <optional>
#include <vector>

namespace kestovane {

// How a stretch of an audio file begins and ends, for planning segues: energies, cue points, fade
// and intro/outro points and a beat estimate, all from the envelope of its magnitude samples.
// Pure, synchronous functions of their arguments; they run on the caller's thread and decode
// nothing. Levels are normalised envelope levels from 0 to 1, times are seconds in the file.

// One envelope frame between the bounds with its smoothed level.
struct LevelFrame {
    double time = 0.0;
    double level = 0.0;
};

struct BeatEstimate {
    // Onset peaks per second of the bounded stretch divided by 2.2, at most 1.
    double transientDensity = 0.0;
    // Median spacing of the peaks that lie 0.28 to 1.2 s apart.
    std::optional<double> beatIntervalSeconds;
    std::vector<double> peakTimes;
};

// The profile of the samples (covering windowLength seconds from windowStart) between lower and
// upper. `fadeOutStart` is the closing fade found by the silence scan, when there is one. Nothing
// when there are no samples, a length or file duration that is not a positive finite number, or no
// envelope frame between the bounds.
std::optional<AudioTransitionProfile> makeTransitionProfile(const std::vector<float>& samples, double windowStart,
    double windowLength, double fileDuration, double lower, double upper, std::optional<double> fadeOutStart);

// Joins the profile of a file's head window with that of its tail window: cue-in, fade-in and intro
// from the head, cue-out, outro and last beat from the tail. Nothing when both are absent.
std::optional<AudioTransitionProfile> mergeTransitionProfiles(const std::optional<AudioTransitionProfile>& head,
    const std::optional<AudioTransitionProfile>& tail, std::optional<double> fadeOutStart, double audibleStart,
    double audibleEnd);

// Triangular smoothing: weights radius + 1 − |k| for offsets −radius...radius that exist.
std::vector<double> smoothLevels(const std::vector<double>& values, int radius);

// Linear interpolation between the neighbouring values of an ascending array; 0 when empty.
double percentile(const std::vector<double>& sorted, double fraction);

// Mean level of the frames with from ≤ time ≤ to; nothing when there are none.
std::optional<double> meanLevel(const std::vector<LevelFrame>& selected, double from, double to);

// Where the level first holds near the head energy for 3 frames in the first 18 s.
std::optional<double> detectFadeInEnd(const std::vector<LevelFrame>& selected, double lower, double upper, double headLevel);

// Where the level first holds near the mean for 8 frames, looked for from 2 s to 45 s in.
std::optional<double> detectIntroEnd(const std::vector<LevelFrame>& selected, double lower, double upper, double meanLevel);

// The start of the first quiet run of 7 frames or more in the last 45 s that begins at least 2 s
// before the upper bound.
std::optional<double> detectOutroStart(const std::vector<LevelFrame>& selected, double lower, double upper, double meanLevel);

// Onset peaks of the smoothed levels (one per frame) between the bounds and the beat they suggest.
BeatEstimate detectBeats(const std::vector<AudioEnvelopeFrame>& frames, const std::vector<double>& levels,
    double lower, double upper);

} // namespace kestovane
