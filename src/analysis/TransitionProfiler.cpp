/*
 * Describes how a stretch of audio opens, closes and pulses, so that a transition can be placed on
 * it. Samples become envelope frames, which are divided by the loudest one, smoothed and then cut
 * to the audible range; energies, cue points and beats are all read from those levels. Two such
 * profiles, one from the head of a file and one from its tail, can be merged, each supplying the
 * end it covers. Both ways out pass the same final check, so what is returned has finite levels
 * between 0 and 1 and no negative times.
 */
#include "analysis/TransitionProfiler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestovane {

namespace {

// Keeps the division defined when every frame is silent; the levels then come out as 0.
constexpr double kSmallestReferenceRms = 0.000001;
constexpr int kSmoothingRadius = 2;
constexpr double kHeadTailSeconds = 12.0;

// The two limits correspond to about 214 and 50 beats a minute.
constexpr double kShortestBeatInterval = 0.28;
constexpr double kLongestBeatInterval = 1.2;
// Shorter than the shortest beat interval, so peaks 0.25 s apart both count towards the density,
// but the gap between them is not used as a beat.
constexpr double kShortestPeakSpacing = 0.24;
constexpr double kPeaksPerSecondAtFullDensity = 2.2;
constexpr std::size_t kFewestFramesForBeats = 12;

// The checks every value of a profile passes before it is handed out.
double unitLevel(double value)
{
    // The finite test has to come first, as std::clamp would let NaN through.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double position(double value)
{
    return std::isfinite(value) && value >= 0.0 ? value : 0.0;
}

std::optional<double> optionalPosition(std::optional<double> value)
{
    if (value && std::isfinite(*value) && *value >= 0.0) {
        return value;
    }
    return std::nullopt;
}

// A value outside the limits is dropped, not moved to the nearest limit, because a clamped
// interval would pass for a measured beat.
std::optional<double> optionalBeatInterval(std::optional<double> value)
{
    if (value && std::isfinite(*value) && *value >= kShortestBeatInterval && *value <= kLongestBeatInterval) {
        return value;
    }
    return std::nullopt;
}

// Required fields fall back to a number when they are invalid, optional ones become empty, so a
// reader can tell an unknown position from one at 0.
AudioTransitionProfile checked(AudioTransitionProfile profile)
{
    profile.averageEnergy = unitLevel(profile.averageEnergy);
    profile.headEnergy = unitLevel(profile.headEnergy);
    profile.tailEnergy = unitLevel(profile.tailEnergy);
    profile.dynamicRange = unitLevel(profile.dynamicRange);
    profile.transientDensity = unitLevel(profile.transientDensity);
    profile.cueInSeconds = position(profile.cueInSeconds);
    profile.cueOutSeconds = position(profile.cueOutSeconds);
    profile.fadeInEndSeconds = optionalPosition(profile.fadeInEndSeconds);
    profile.fadeOutStartSeconds = optionalPosition(profile.fadeOutStartSeconds);
    profile.introEndSeconds = optionalPosition(profile.introEndSeconds);
    profile.outroStartSeconds = optionalPosition(profile.outroStartSeconds);
    profile.beatIntervalSeconds = optionalBeatInterval(profile.beatIntervalSeconds);
    profile.firstBeatSeconds = optionalPosition(profile.firstBeatSeconds);
    profile.lastBeatSeconds = optionalPosition(profile.lastBeatSeconds);
    profile.confidence = std::clamp(std::isnan(profile.confidence) ? 0.0 : profile.confidence, 0.0, 1.0);
    return profile;
}

double within(double value, double lower, double upper)
{
    // Unlike std::clamp this is defined for lower above upper, in which case upper wins.
    return std::min(std::max(value, lower), upper);
}

double mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0.0 : sum / double(values.size());
}

bool isBetween(double time, double lower, double upper)
{
    // Both ends are included, and a NaN time or bound gives false.
    return time >= lower && time <= upper;
}

// Envelope levels normalised by the loudest frame, selected or not.
std::vector<double> normalisedLevels(const std::vector<AudioEnvelopeFrame>& frames)
{
    // The levels are relative to the window they come from, so equal values from a head and a tail
    // window need not mean equal loudness.
    float loudest = 0.0f;
    for (const AudioEnvelopeFrame& frame : frames) {
        loudest = std::max(loudest, frame.rms);
    }
    const double reference = std::max(double(loudest), kSmallestReferenceRms);
    std::vector<double> levels;
    levels.reserve(frames.size());
    for (const AudioEnvelopeFrame& frame : frames) {
        levels.push_back(double(frame.rms) / reference);
    }
    return levels;
}

double mergedBeatInterval(double head, double tail)
{
    // Close estimates are averaged: 0.50 and 0.56 s differ by 0.06, within 16% of 0.56, and give
    // 0.53. With 0.50 and 0.62 s the gap is too wide and the tail's value is used alone.
    if (std::abs(head - tail) <= 0.16 * std::max(head, tail)) {
        return (head + tail) * 0.5;
    }
    return tail;
}

} // namespace

std::vector<double> smoothLevels(const std::vector<double>& values, int radius)
{
    if (values.empty() || radius < 1) {
        return values;
    }
    const auto count = std::ptrdiff_t(values.size());
    std::vector<double> smoothed(values.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        double sum = 0.0;
        double weights = 0.0;
        for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
            const std::ptrdiff_t j = i + k;
            if (j >= 0 && j < count) {
                // Weights fall off linearly from the centre, 1 2 3 2 1 for a radius of 2, so a
                // lone level of 1 among zeros becomes 3/9. At the edges only the weights that land
                // on a value are summed, which keeps the first and last levels from sinking.
                const double weight = double(radius + 1 - std::abs(k));
                sum += weight * values[std::size_t(j)];
                weights += weight;
            }
        }
        smoothed[std::size_t(i)] = weights > 0.0 ? sum / weights : values[std::size_t(i)];
    }
    return smoothed;
}

// Expects ascending values and interpolates between neighbours: a fraction of 0.5 over four values
// points at 1.5, halfway between the second and the third.
double percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) {
        return 0.0;
    }
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double at = fraction * double(sorted.size() - 1);
    const auto lowerIndex = std::size_t(std::floor(at));
    // Limited to the last index, because a fraction of 1 already puts the lower index there.
    const std::size_t upperIndex = std::min(lowerIndex + 1, sorted.size() - 1);
    const double share = at - double(lowerIndex);
    return (1.0 - share) * sorted[lowerIndex] + share * sorted[upperIndex];
}

std::optional<double> meanLevel(const std::vector<LevelFrame>& selected, double from, double to)
{
    double sum = 0.0;
    int count = 0;
    for (const LevelFrame& frame : selected) {
        if (isBetween(frame.time, from, to)) {
            sum += frame.level;
            ++count;
        }
    }
    // Empty when no frame lies in the range, which lets the caller choose a fallback instead of
    // taking 0 for silence.
    return count > 0 ? std::optional<double>(sum / count) : std::nullopt;
}

std::optional<double> detectFadeInEnd(const std::vector<LevelFrame>& selected, double lower, double upper, double headLevel)
{
    if (!(upper - lower >= 1.0)) {
        return std::nullopt;
    }
    // A head level of 0.6 asks for 0.492. The limits keep a very quiet head from being passed by
    // almost nothing, and a loud one from asking for more than 0.72.
    const double threshold = std::clamp(headLevel * 0.82, 0.18, 0.72);
    const double searchEnd = std::min(lower + 18.0, upper);
    int run = 0;
    for (const LevelFrame& frame : selected) {
        if (!isBetween(frame.time, lower, searchEnd)) {
            continue;
        }
        // The three frames must follow each other; one quieter frame starts the count again. The
        // time returned is taken from the third, moved back slightly but not before `lower`.
        run = frame.level >= threshold ? run + 1 : 0;
        if (run == 3) {
            return std::max(frame.time - 0.08, lower);
        }
    }
    return std::nullopt;
}

std::optional<double> detectIntroEnd(const std::vector<LevelFrame>& selected, double lower, double upper, double meanLevel)
{
    if (!(upper - lower >= 12.0)) {
        return std::nullopt;
    }
    const double threshold = std::max(meanLevel * 0.92, 0.22);
    const double searchEnd = std::min(lower + 45.0, upper);
    int run = 0;
    for (const LevelFrame& frame : selected) {
        // The first 2 s are left out, so a loud opening hit cannot end the intro by itself.
        if (!isBetween(frame.time, lower + 2.0, searchEnd)) {
            continue;
        }
        run = frame.level >= threshold ? run + 1 : 0;
        // Needs eight frames in a row, more than the fade-in does, because it looks for a level
        // that lasts. With a mean of 0.5 they have to reach 0.46.
        if (run == 8) {
            return std::max(frame.time - 0.4, lower);
        }
    }
    return std::nullopt;
}

std::optional<double> detectOutroStart(const std::vector<LevelFrame>& selected, double lower, double upper, double meanLevel)
{
    if (!(upper - lower >= 18.0)) {
        return std::nullopt;
    }
    const double searchStart = std::max(lower, upper - 45.0);
    // A mean of 0.5 gives 0.29: the outro has to sit clearly below the average, not merely dip
    // under it.
    const double threshold = std::max(meanLevel * 0.58, 0.14);
    std::optional<double> runStart;
    int run = 0;
    for (const LevelFrame& frame : selected) {
        if (!isBetween(frame.time, searchStart, upper)) {
            continue;
        }
        if (frame.level > threshold) {
            // A louder frame ends the quiet run, and its start has to be forgotten along with the
            // count, or a later run would be reported from too early.
            runStart.reset();
            run = 0;
            continue;
        }
        if (!runStart) {
            runStart = frame.time;
        }
        ++run;
        // Returns at the first run that is long enough, even if the level rises again later. A run
        // that starts within the last 2 s does not qualify however many frames it has.
        if (run >= 7 && upper - *runStart >= 2.0) {
            return runStart;
        }
    }
    return std::nullopt;
}

BeatEstimate detectBeats(const std::vector<AudioEnvelopeFrame>& frames, const std::vector<double>& levels,
    double lower, double upper)
{
    const std::size_t count = frames.size();
    // Frames and levels are read with the same index, so their sizes must match.
    if (count < kFewestFramesForBeats || levels.size() != count) {
        return {};
    }
    // Looks at the frame before, so k has to be at least 1.
    const auto rise = [&](std::size_t k) { return levels[k] - levels[k - 1]; };
    std::vector<double> onsets;
    for (std::size_t k = 1; k < count; ++k) {
        if (isBetween(frames[k].time, lower, upper)) {
            // Falling levels count as 0 and are kept, so they pull the median down and the
            // threshold is measured against the whole range.
            onsets.push_back(std::max(rise(k), 0.0));
        }
    }
    if (onsets.empty()) {
        return {};
    }
    std::sort(onsets.begin(), onsets.end());
    const double median = percentile(onsets, 0.5);
    const double high = percentile(onsets, 0.84);
    // Adapts to how uneven the rises are: a median of 0.01 and a high value of 0.06 give 0.041.
    // The floor keeps tiny ripples in steady sound from counting as onsets.
    const double threshold = std::max(median + (high - median) * 0.62, 0.018);

    BeatEstimate estimate;
    // Stops one frame early because each candidate is compared with the next level.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        const double time = frames[k].time;
        // The earlier of two close peaks is kept, even if the later one is stronger.
        const bool spaced = estimate.peakTimes.empty() || time - estimate.peakTimes.back() >= kShortestPeakSpacing;
        if (isBetween(time, lower, upper) && rise(k) >= threshold && levels[k] >= levels[k + 1] && spaced) {
            estimate.peakTimes.push_back(time);
        }
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < estimate.peakTimes.size(); ++i) {
        const double interval = estimate.peakTimes[i] - estimate.peakTimes[i - 1];
        if (interval >= kShortestBeatInterval && interval <= kLongestBeatInterval) {
            intervals.push_back(interval);
        }
    }
    if (!intervals.empty()) {
        std::sort(intervals.begin(), intervals.end());
        // The median is little moved by a missed beat: gaps of 0.5, 0.5 and 1.0 s still give 0.5.
        estimate.beatIntervalSeconds = percentile(intervals, 0.5);
    }
    const double span = kPeaksPerSecondAtFullDensity * std::max(upper - lower, 0.1);
    // A 24 s range reaches full density at 52.8 peaks, so 26 peaks give about 0.49. The lower
    // limit of 1 keeps a single peak in a very short range from giving more than full density
    // before the cap.
    estimate.transientDensity = std::min(double(estimate.peakTimes.size()) / std::max(span, 1.0), 1.0);
    return estimate;
}

std::optional<AudioTransitionProfile> makeTransitionProfile(const std::vector<float>& samples, double windowStart,
    double windowLength, double fileDuration, double lower, double upper, std::optional<double> fadeOutStart)
{
    const auto positiveFinite = [](double value) { return value > 0.0 && std::isfinite(value); };
    if (samples.empty() || !positiveFinite(windowLength) || !positiveFinite(fileDuration)) {
        return std::nullopt;
    }
    const std::vector<AudioEnvelopeFrame> frames = makeEnvelopeFrames(samples, windowStart, windowLength);
    if (frames.empty()) {
        return std::nullopt;
    }
    // Smoothing runs over the whole window before the range is cut out, so the levels at the edges
    // of the range still draw on neighbours outside it.
    const std::vector<double> smoothed = smoothLevels(normalisedLevels(frames), kSmoothingRadius);
    std::vector<LevelFrame> selected;
    std::vector<double> sortedLevels;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (isBetween(frames[i].time, lower, upper)) {
            selected.push_back({frames[i].time, smoothed[i]});
            sortedLevels.push_back(smoothed[i]);
        }
    }
    if (selected.empty()) {
        return std::nullopt;
    }
    const double average = mean(sortedLevels);
    std::sort(sortedLevels.begin(), sortedLevels.end());
    // Measured between two percentiles, so a few extreme frames have little effect on it.
    const double range = percentile(sortedLevels, 0.88) - percentile(sortedLevels, 0.18);

    // In a range of 12 s or less the head and the tail both cover all of it and are equal.
    const double head = meanLevel(selected, lower, std::min(lower + kHeadTailSeconds, upper)).value_or(average);
    const double tail = meanLevel(selected, std::max(upper - kHeadTailSeconds, lower), upper).value_or(average);
    const std::optional<double> fadeInEnd = detectFadeInEnd(selected, lower, upper, head);
    // A known fade takes precedence over the search for a quiet run, and the upper bound stands in
    // when neither exists, so the outro start is set in every profile made here.
    const double outro = fadeOutStart ? *fadeOutStart : detectOutroStart(selected, lower, upper, average).value_or(upper);
    // Gets all frames, not just the selected ones, so that the first frame in the range can be
    // compared with the one before it.
    const BeatEstimate beats = detectBeats(frames, smoothed, lower, upper);

    AudioTransitionProfile profile;
    profile.averageEnergy = average;
    profile.headEnergy = head;
    profile.tailEnergy = tail;
    profile.dynamicRange = range;
    profile.transientDensity = beats.transientDensity;
    profile.cueInSeconds = within(fadeInEnd.value_or(lower), lower, upper);
    profile.cueOutSeconds = within(outro, lower, upper);
    profile.fadeInEndSeconds = fadeInEnd;
    profile.fadeOutStartSeconds = fadeOutStart;
    profile.introEndSeconds = detectIntroEnd(selected, lower, upper, average);
    profile.outroStartSeconds = outro;
    profile.beatIntervalSeconds = beats.beatIntervalSeconds;
    if (!beats.peakTimes.empty()) {
        profile.firstBeatSeconds = beats.peakTimes.front();
        profile.lastBeatSeconds = beats.peakTimes.back();
    }
    // Reaches its limit at eight peaks. With ten peaks and a range of 0.4 the confidence is 0.58 +
    // 0.08 + 0.18 = 0.84.
    const double peakShare = std::min(double(beats.peakTimes.size()) / 42.0, 0.18);
    profile.confidence = std::clamp(0.58 + std::min(0.2 * range, 0.22) + peakShare, 0.38, 0.98);
    return checked(profile);
}

std::optional<AudioTransitionProfile> mergeTransitionProfiles(const std::optional<AudioTransitionProfile>& head,
    const std::optional<AudioTransitionProfile>& tail, std::optional<double> fadeOutStart, double audibleStart,
    double audibleEnd)
{
    if (!head && !tail) {
        return std::nullopt;
    }
    // At least one profile exists at this point, so the reference is valid.
    const AudioTransitionProfile& either = head ? *head : *tail;
    // Reads 0 for a missing profile, so the maxima below fall to the one that exists.
    const auto valueOf = [](const std::optional<AudioTransitionProfile>& profile, double AudioTransitionProfile::*field) {
        return profile ? (*profile).*field : 0.0;
    };

    AudioTransitionProfile merged;
    merged.averageEnergy = head && tail ? (head->averageEnergy + tail->averageEnergy) * 0.5 : either.averageEnergy;
    merged.headEnergy = head ? head->headEnergy : tail->headEnergy;
    merged.tailEnergy = tail ? tail->tailEnergy : head->tailEnergy;
    merged.dynamicRange = std::max(valueOf(head, &AudioTransitionProfile::dynamicRange),
        valueOf(tail, &AudioTransitionProfile::dynamicRange));
    merged.transientDensity = std::max(valueOf(head, &AudioTransitionProfile::transientDensity),
        valueOf(tail, &AudioTransitionProfile::transientDensity));
    merged.cueInSeconds = head ? head->cueInSeconds : audibleStart;
    merged.cueOutSeconds = tail ? tail->cueOutSeconds : fadeOutStart.value_or(audibleEnd);
    if (head) {
        merged.fadeInEndSeconds = head->fadeInEndSeconds;
        merged.introEndSeconds = head->introEndSeconds;
        merged.firstBeatSeconds = head->firstBeatSeconds;
    }
    merged.fadeOutStartSeconds = fadeOutStart ? fadeOutStart : (tail ? tail->fadeOutStartSeconds : std::nullopt);
    // The tail's own outro comes first here, while for the fade above the value passed in takes
    // precedence.
    merged.outroStartSeconds = tail && tail->outroStartSeconds ? tail->outroStartSeconds : fadeOutStart;

    const std::optional<double> headBeat = head ? head->beatIntervalSeconds : std::nullopt;
    const std::optional<double> tailBeat = tail ? tail->beatIntervalSeconds : std::nullopt;
    if (headBeat && tailBeat) {
        merged.beatIntervalSeconds = mergedBeatInterval(*headBeat, *tailBeat);
    } else {
        merged.beatIntervalSeconds = headBeat ? headBeat : tailBeat;
    }
    const std::optional<double> tailLastBeat = tail ? tail->lastBeatSeconds : std::nullopt;
    // The last beat may come from the head when the tail has none, but the first beat is not
    // borrowed from the tail, where it would lie near the end of the file.
    merged.lastBeatSeconds = tailLastBeat ? tailLastBeat : (head ? head->lastBeatSeconds : std::nullopt);
    // Takes the more confident half but caps it below what a single profile can reach.
    merged.confidence = std::min(std::max(valueOf(head, &AudioTransitionProfile::confidence),
                                     valueOf(tail, &AudioTransitionProfile::confidence)),
        0.92);
    // Checked again because the audible start, the audible end and the fade come straight from the
    // caller.
    return checked(merged);
}

} // namespace kestovane
