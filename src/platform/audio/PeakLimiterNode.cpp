#include "platform/audio/PeakLimiterNode.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/BlockTap.h"
#include "platform/audio/VectorisedLoop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace kestovane {

namespace {

constexpr int kInterpolatorTaps = 12;
// The tap that reads the first frame of the interval the point lies in.
constexpr int kFirstFrameTap = kInterpolatorTaps / 2 - 1;
using Interpolator = std::array<std::array<float, kInterpolatorTaps>, 3>;

// The taps for the points a quarter, a half and three quarters of the way from frame x[0] to
// x[1], reading x[-5] ... x[6]: a sinc windowed by a Hann window six frames wide on each side.
const Interpolator& interpolator()
{
    static const Interpolator taps = [] {
        Interpolator result{};
        for (int phase = 0; phase < 3; ++phase) {
            const double fraction = 0.25 * (phase + 1);
            for (int tap = 0; tap < kInterpolatorTaps; ++tap) {
                const double distance = fraction - double(tap - kFirstFrameTap);
                const double sinc = std::sin(M_PI * distance) / (M_PI * distance);
                const double window = 0.5 * (1.0 + std::cos(M_PI * distance / (kInterpolatorTaps / 2)));
                result[std::size_t(phase)][std::size_t(tap)] = float(sinc * window);
            }
        }
        return result;
    }();
    return taps;
}

// The most any interpolated point can be for samples of at most 1: the largest sum of |taps|.
float interpolatorGain()
{
    static const float gain = [] {
        float most = 1.0f;
        for (const auto& phase : interpolator()) {
            float sum = 0.0f;
            for (float tap : phase) {
                sum += std::fabs(tap);
            }
            most = std::max(most, sum);
        }
        return most;
    }();
    return gain;
}

// Exact bounds on the interpolated points of an interval, far cheaper than the points themselves.
// Any point is at most `window` times the loudest of the twelve samples it reads. And writing each
// sample as the line through the interval's two frames plus an error, a point is the line's value
// there (at most `line` times the louder of the two frames) plus the error's share: a sample t
// frames from the interval's first frame is off the line by at most |t (t - 1)| / 2 times the
// largest |second difference| (the bend) between them, so that share is at most `bend` times the
// largest bend about the samples read. On smooth material this bound lies close to the samples.
struct PointBounds {
    float window = 1.0f;
    float line = 1.0f;
    float bend = 0.0f;
};

const PointBounds& pointBounds()
{
    static const PointBounds bounds = [] {
        // Worked in double from the float taps, and raised further than the float arithmetic of
        // the points can stray.
        constexpr double kRoundingAllowance = 1.0 + 1e-4;
        double window = 1.0;
        double line = 0.0;
        double bend = 0.0;
        for (const auto& phase : interpolator()) {
            double absoluteSum = 0.0, sum = 0.0, slope = 0.0, error = 0.0;
            for (int tap = 0; tap < kInterpolatorTaps; ++tap) {
                const double h = phase[std::size_t(tap)];
                const double t = tap - kFirstFrameTap;
                absoluteSum += std::fabs(h);
                sum += h;
                slope += h * t;
                error += std::fabs(h) * std::fabs(t * (t - 1.0)) / 2.0;
            }
            window = std::max(window, absoluteSum);
            line = std::max(line, std::fabs(sum - slope) + std::fabs(slope));
            bend = std::max(bend, error);
        }
        PointBounds result;
        result.window = float(window * kRoundingAllowance);
        result.line = float(line * kRoundingAllowance);
        result.bend = float(bend * kRoundingAllowance);
        return result;
    }();
    return bounds;
}

// The three phases folded on their symmetry: the half-way taps are symmetric, and the
// three-quarter taps are the quarter taps reversed. So with s = x[t] + x[11 - t] and
// d = x[t] - x[11 - t], six taps each give the half-way point, the sum of the quarter and
// three-quarter points and their difference; the larger of those two is (|sum| + |difference|) / 2.
constexpr int kFoldedTaps = kInterpolatorTaps / 2;
struct FoldedInterpolator {
    std::array<float, kFoldedTaps> outerSum{};
    std::array<float, kFoldedTaps> outerDifference{};
    std::array<float, kFoldedTaps> half{};
};

const FoldedInterpolator& foldedInterpolator()
{
    static const FoldedInterpolator folded = [] {
        const Interpolator& taps = interpolator();
        FoldedInterpolator result;
        for (std::size_t tap = 0; tap < kFoldedTaps; ++tap) {
            const std::size_t mirror = kInterpolatorTaps - 1 - tap;
            result.outerSum[tap] = taps[0][tap] + taps[0][mirror];
            result.outerDifference[tap] = taps[0][tap] - taps[0][mirror];
            result.half[tap] = taps[1][tap];
        }
        return result;
    }();
    return folded;
}

// The loudest interpolated point of one channel's interval; `samples` is interleaved stereo at
// the interval's first tap.
float interpolatedPeak(const float* samples, const FoldedInterpolator& taps) noexcept
{
    float sum = 0.0f, difference = 0.0f, half = 0.0f;
    for (int tap = 0; tap < kFoldedTaps; ++tap) {
        const float near = samples[2 * tap];
        const float far = samples[2 * (kInterpolatorTaps - 1 - tap)];
        sum += taps.outerSum[std::size_t(tap)] * (near + far);
        difference += taps.outerDifference[std::size_t(tap)] * (near - far);
        half += taps.half[std::size_t(tap)] * (near + far);
    }
    return std::max(0.5f * (std::fabs(sum) + std::fabs(difference)), std::fabs(half));
}

// Eight floats as one value: GCC and Clang build the arithmetic below as vector code (AVX2 where
// the processor has it, two SSE halves elsewhere) with the taps held in registers, which their
// auto-vectoriser does not do for a loop of taps inside a loop of frames.
using Float8 = float __attribute__((vector_size(32)));

// peaks[2 k + channel]: the loudest interpolated point of `intervals` intervals per channel, from
// interleaved `staged` starting at the first tap of the first interval. Four intervals of both
// channels at a time, the three phases in one pass.
KESTOVANE_WIDE_VECTORISED_LOOP
void intervalPeaks(const float* staged, int intervals, const FoldedInterpolator& taps, float* peaks) noexcept
{
    const int values = 2 * intervals;
    int at = 0;
    for (; at + 8 <= values; at += 8) {
        Float8 sum{}, difference{}, half{};
        for (int tap = 0; tap < kFoldedTaps; ++tap) {
            Float8 near;
            Float8 far;
            std::memcpy(&near, staged + at + 2 * tap, sizeof near);
            std::memcpy(&far, staged + at + 2 * (kInterpolatorTaps - 1 - tap), sizeof far);
            sum += taps.outerSum[std::size_t(tap)] * (near + far);
            difference += taps.outerDifference[std::size_t(tap)] * (near - far);
            half += taps.half[std::size_t(tap)] * (near + far);
        }
        sum = sum < 0.0f ? -sum : sum;
        difference = difference < 0.0f ? -difference : difference;
        half = half < 0.0f ? -half : half;
        const Float8 outer = 0.5f * (sum + difference);
        const Float8 peak = outer > half ? outer : half;
        std::memcpy(peaks + at, &peak, sizeof peak);
    }
    for (; at < values; ++at) {
        peaks[at] = interpolatedPeak(staged + at, taps);
    }
}

// The largest of `count` non-negative numbers: for those, the order of the bit patterns is the
// order of the values, and the integer maximum runs as vector code.
KESTOVANE_WIDE_VECTORISED_LOOP
float largestOf(const float* values, int count) noexcept
{
    std::int32_t largest = 0;
    for (int k = 0; k < count; ++k) {
        largest = std::max(largest, std::bit_cast<std::int32_t>(values[k]));
    }
    return std::bit_cast<float>(largest);
}

// Intervals taken together under one bound.
constexpr int kBoundedRun = PeakLimiterNode::kBoundedRun;

// For each run of kBoundedRun intervals of interleaved `staged` (interval k reads frames
// k ... k + 11), a bound on its points: bounds[r]. The interval's own two frames are k + 5 and
// k + 6 and the bends it depends on lie about k + 1 ... k + 10; one pass over the latter, rounded
// up to whole vectors (at most kBoundSpill frames further), finds both the loudest of the former
// (with a few neighbours, which only loosens the bound) and the largest bend. Magnitudes are
// compared as bit patterns, as in largestOf.
KESTOVANE_WIDE_VECTORISED_LOOP
void boundRuns(const float* staged, int intervals, const PointBounds& gains, float* bounds) noexcept
{
    constexpr std::int32_t kMagnitude = 0x7fffffff;
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        const int run = std::min(kBoundedRun, intervals - first);
        const float* centres = staged + 2 * (first + 1);
        const int count = (2 * (run + kInterpolatorTaps - 3) + 7) & ~7;
        std::int32_t near = 0;
        std::int32_t bend = 0;
        for (int i = 0; i < count; ++i) {
            const float second = centres[i - 2] - 2.0f * centres[i] + centres[i + 2];
            near = std::max(near, std::bit_cast<std::int32_t>(centres[i]) & kMagnitude);
            bend = std::max(bend, std::bit_cast<std::int32_t>(second) & kMagnitude);
        }
        bounds[r] = std::bit_cast<float>(near) * gains.line + std::bit_cast<float>(bend) * gains.bend;
    }
}

} // namespace

PeakLimiterNode::PeakLimiterNode(AudioGraph& graph, std::uint32_t id, AudioNode* input)
    : AudioNode(graph, id)
    , m_input(input)
{
    // The taps and ceilings are made here, not on the audio thread.
    interpolatorGain();
    foldedInterpolator();
    pointBounds();
    ceiling();
    truePeakCeiling();
}

PeakLimiterNode::~PeakLimiterNode() = default;

float PeakLimiterNode::ceiling()
{
    static const float value = std::pow(10.0f, kCeilingDBFS / 20.0f);
    return value;
}

float PeakLimiterNode::truePeakCeiling()
{
    static const float value = std::pow(10.0f, kTruePeakCeilingDBTP / 20.0f);
    return value;
}

void PeakLimiterNode::setOutputTap(std::shared_ptr<BlockTap> tap)
{
    std::shared_ptr<BlockTap> old = std::exchange(m_tap, std::move(tap));
    m_liveTap.store(m_tap.get(), std::memory_order_seq_cst);
    if (old) {
        graph().retire(std::move(old));
    }
}

void PeakLimiterNode::render(float* out, int frames, const RenderContext& context) noexcept
{
    if (m_input) {
        m_input->render(out, frames, context);
    } else {
        std::memset(out, 0, sizeof(float) * std::size_t(2 * frames));
    }
    limit(out, frames, context.sampleRate > 0 ? context.sampleRate : graph().sampleRate());
    if (BlockTap* tap = m_liveTap.load(std::memory_order_seq_cst)) {
        tap->push(out, frames);
    }
}

void PeakLimiterNode::waitForData(const RenderContext& context, int frames)
{
    if (m_input) {
        m_input->waitForData(context, frames);
    }
}

// The largest |sample|, or an infinity or NaN if there is one. For a float without its sign, the
// order of the bit patterns is the order of the values, and infinities and NaNs lie above every
// finite number. Without the sign bit the pattern is also a non-negative signed integer, whose
// comparison every x86-64 vector unit has, so the loop runs as vector code without a branch.
KESTOVANE_WIDE_VECTORISED_LOOP
float PeakLimiterNode::largestMagnitude(const float* interleaved, int frames) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < 2 * frames; ++i) {
        largest = std::max(largest, std::bit_cast<std::int32_t>(interleaved[i]) & 0x7fffffff);
    }
    return std::bit_cast<float>(largest);
}

// Moves the block kLookAheadFrames later in place, its last frames to `after`, in the same pass
// that finds its largest |sample| (as largestMagnitude does). Backwards, so every sample is read
// before it is written over.
KESTOVANE_WIDE_VECTORISED_LOOP
float PeakLimiterNode::shiftMeasuring(float* interleaved, int frames, float* after) noexcept
{
    constexpr int kShift = 2 * kLookAheadFrames;
    const int moved = 2 * frames - kShift;
    std::int32_t largest = 0;
    for (int i = 0; i < kShift; ++i) {
        after[i] = interleaved[moved + i];
        largest = std::max(largest, std::bit_cast<std::int32_t>(after[i]) & 0x7fffffff);
    }
    for (int i = moved - 1; i >= 0; --i) {
        const float sample = interleaved[i];
        interleaved[i + kShift] = sample;
        largest = std::max(largest, std::bit_cast<std::int32_t>(sample) & 0x7fffffff);
    }
    return std::bit_cast<float>(largest);
}

float PeakLimiterNode::delay(float* interleaved, int frames, float* after) noexcept
{
    const float* pending = m_history + 2 * kInterpolatorBefore;
    if (frames > kLookAheadFrames) {
        const float largest = shiftMeasuring(interleaved, frames, after);
        std::memcpy(interleaved, pending, sizeof(float) * std::size_t(2 * kLookAheadFrames));
        return largest;
    }
    const float largest = largestMagnitude(interleaved, frames);
    float sequence[2 * (2 * kLookAheadFrames)];
    std::memcpy(sequence, pending, sizeof(float) * std::size_t(2 * kLookAheadFrames));
    std::memcpy(sequence + 2 * kLookAheadFrames, interleaved, sizeof(float) * std::size_t(2 * frames));
    std::memcpy(interleaved, sequence, sizeof(float) * std::size_t(2 * frames));
    std::memcpy(after, sequence + 2 * frames, sizeof(float) * std::size_t(2 * kLookAheadFrames));
    return largest;
}

void PeakLimiterNode::keepHistory(const float* out, int frames, const float* after) noexcept
{
    const int fromOut = std::min(frames, kInterpolatorBefore);
    std::memmove(m_history, m_history + 2 * fromOut, sizeof(float) * std::size_t(2 * (kInterpolatorBefore - fromOut)));
    std::memcpy(m_history + 2 * (kInterpolatorBefore - fromOut), out + 2 * (frames - fromOut),
        sizeof(float) * std::size_t(2 * fromOut));
    std::memcpy(m_history + 2 * kInterpolatorBefore, after, sizeof(float) * std::size_t(2 * kLookAheadFrames));
}

// A non-finite sample (its exponent all ones) becomes silence, without a branch.
KESTOVANE_WIDE_VECTORISED_LOOP
void PeakLimiterNode::stage(const float* out, int frames, const float* after, bool finite) noexcept
{
    std::memcpy(m_staged, m_history, sizeof(float) * std::size_t(2 * kInterpolatorBefore));
    float* block = m_staged + 2 * kInterpolatorBefore;
    std::memcpy(block, out, sizeof(float) * std::size_t(2 * frames));
    std::memcpy(block + 2 * frames, after, sizeof(float) * std::size_t(2 * kLookAheadFrames));
    const int staged = 2 * (kInterpolatorBefore + frames + kLookAheadFrames);
    if (!finite) {
        for (int i = 0; i < staged; ++i) {
            const float sample = m_staged[i];
            m_staged[i] = (std::bit_cast<std::int32_t>(sample) & 0x7f800000) != 0x7f800000 ? sample : 0.0f;
        }
    }
    for (int i = staged; i < staged + 2 * kBoundSpill; ++i) {
        m_staged[i] = m_staged[i - 2];
    }
    std::memcpy(m_history, m_staged + 2 * frames, sizeof m_history);
}

void PeakLimiterNode::limit(float* interleaved, int frames, int sampleRate) noexcept
{
    if (m_coefficientRate != sampleRate) {
        m_coefficientRate = sampleRate;
        m_releaseCoefficient = float(std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    }
    frames = std::clamp(frames, 0, kMaximumRenderBlockFrames);
    if (frames == 0) {
        return;
    }
    // Below this, no sample and no interpolated point can reach the true-peak ceiling.
    const float quietLevel = truePeakCeiling() / pointBounds().window;
    float after[2 * kLookAheadFrames];
    const float largestSample = delay(interleaved, frames, after);
    const bool quiet = largestSample <= quietLevel; // false for an infinity or NaN too
    const bool heldQuiet = m_quietFrames >= kHeldFrames;
    m_quietFrames = quiet ? std::min(m_quietFrames + frames, kHeldFrames) : 0;
    if (quiet && heldQuiet && m_gain >= 1.0f) {
        // The common case: nothing to limit and no release under way; the frames are only delayed.
        keepHistory(interleaved, frames, after);
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
        return;
    }
    stage(interleaved, frames, after, std::isfinite(largestSample));
    // The frames let out now, with the interpolator's reach before and after them.
    const float* out = m_staged + 2 * kInterpolatorBefore;
    const float largestOut = largestMagnitude(out, frames);
    // Runs of intervals whose points are bounded under the true-peak ceiling need no more; only
    // the others are worked out point by point. m_intervalPeaks[2 k + channel]: the loudest
    // interpolated point between frames k - 1 and k.
    const int intervals = frames + 1;
    const float peakCeiling = truePeakCeiling();
    const float sampleCeiling = ceiling();
    boundRuns(m_staged, intervals, pointBounds(), m_runBounds);
    float largestPoint = 0.0f;
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        if (m_runBounds[r] > peakCeiling) {
            const int run = std::min(kBoundedRun, intervals - first);
            intervalPeaks(m_staged + 2 * first, run, foldedInterpolator(), m_intervalPeaks + 2 * first);
            largestPoint = std::max(largestPoint, largestOf(m_intervalPeaks + 2 * first, 2 * run));
        }
    }
    if (m_gain >= 1.0f && largestPoint <= peakCeiling && largestOut <= sampleCeiling) {
        std::memcpy(interleaved, out, sizeof(float) * std::size_t(2 * frames));
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
        return; // under both ceilings: nothing to limit
    }
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        if (m_runBounds[r] <= peakCeiling) {
            std::fill_n(m_intervalPeaks + 2 * first, 2 * std::min(kBoundedRun, intervals - first), m_runBounds[r]);
        }
    }
    float gain = m_gain;
    for (int frame = 0; frame < frames; ++frame) {
        const float left = out[2 * frame];
        const float right = out[2 * frame + 1];
        const float samplePeak = std::max(std::fabs(left), std::fabs(right));
        const float* points = m_intervalPeaks + 2 * frame; // the intervals before and after the frame
        const float interPeak = std::max({samplePeak, points[0], points[1], points[2], points[3]});
        float needed = 1.0f;
        if (samplePeak > sampleCeiling) {
            needed = sampleCeiling / samplePeak;
        }
        if (interPeak > peakCeiling) {
            needed = std::min(needed, peakCeiling / interPeak);
        }
        // Attack at once; release glides back towards what this frame allows.
        gain = needed < gain ? needed : needed + (gain - needed) * m_releaseCoefficient;
        interleaved[2 * frame] = left * gain;
        interleaved[2 * frame + 1] = right * gain;
    }
    m_gain = gain;
    m_reportedGain.store(gain, std::memory_order_relaxed);
}

} // namespace kestovane
