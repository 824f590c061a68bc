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

// The same as eight int32 lanes: the bit patterns of magnitudes, whose order as integers is the
// order of the magnitudes, with infinities and NaNs above every finite number. The helpers below
// take and give vectors by reference: a vector passed by value would be passed one way with AVX and
// another without.
using Int8 = std::int32_t __attribute__((vector_size(32)));

constexpr Int8 kLanes = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr Int8 kEveryLane = kLanes >= 0;

// The largest |sample| and |second difference| of sixteen interleaved samples from `at`, lane by
// lane over its two halves: the samples the `keep` masks of either half keep, the second
// differences (each sample against its neighbours in time, two values away) the `keepBend` masks
// keep. Reads from at - 2 to at + 17; copies the sixteen samples to `copy` unless it is null.
[[gnu::always_inline]] inline void measureSixteen(const float* at, float* copy, const Int8& keep0, const Int8& keep1,
    const Int8& keepBend0, const Int8& keepBend1, Int8& near, Int8& bend) noexcept
{
    Float8 before0, centre0, after0, before1, centre1, after1;
    std::memcpy(&before0, at - 2, sizeof before0);
    std::memcpy(&centre0, at, sizeof centre0);
    std::memcpy(&after0, at + 2, sizeof after0);
    std::memcpy(&before1, at + 6, sizeof before1);
    std::memcpy(&centre1, at + 8, sizeof centre1);
    std::memcpy(&after1, at + 10, sizeof after1);
    if (copy) {
        std::memcpy(copy, &centre0, sizeof centre0);
        std::memcpy(copy + 8, &centre1, sizeof centre1);
    }
    const Int8 near0 = (Int8)centre0 & 0x7fffffff & keep0;
    const Int8 near1 = (Int8)centre1 & 0x7fffffff & keep1;
    // Each neighbour less the centre first: for samples near the largest float a sum of two of them
    // could overflow, and one infinity less another is a NaN, which no comparison finds too large.
    const Int8 bend0 = (Int8)((before0 - centre0) + (after0 - centre0)) & 0x7fffffff & keepBend0;
    const Int8 bend1 = (Int8)((before1 - centre1) + (after1 - centre1)) & 0x7fffffff & keepBend1;
    near = near0 > near1 ? near0 : near1;
    bend = bend0 > bend1 ? bend0 : bend1;
}

[[gnu::always_inline]] inline void takeLarger(Int8& into, const Int8& other) noexcept
{
    into = into > other ? into : other;
}

// Takes the magnitudes of the eight samples from `at` that `keep` keeps into `largest`.
[[gnu::always_inline]] inline void takeLargerSamples(Int8& largest, const float* at, const Int8& keep = kEveryLane) noexcept
{
    Float8 samples;
    std::memcpy(&samples, at, sizeof samples);
    takeLarger(largest, (Int8)samples & 0x7fffffff & keep);
}

[[gnu::always_inline]] inline float largestLane(const Int8& bits) noexcept
{
    Int8 largest = bits;
    takeLarger(largest, __builtin_shuffle(largest, Int8{4, 5, 6, 7, 0, 1, 2, 3}));
    takeLarger(largest, __builtin_shuffle(largest, Int8{2, 3, 0, 1, 6, 7, 4, 5}));
    takeLarger(largest, __builtin_shuffle(largest, Int8{1, 0, 3, 2, 5, 4, 7, 6}));
    return std::bit_cast<float>(largest[0]);
}

// A non-finite sample (its exponent all ones) becomes silence, without a branch.
KESTOVANE_WIDE_VECTORISED_LOOP
void silenceNonFinite(float* interleaved, int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        const float sample = interleaved[i];
        interleaved[i] = (std::bit_cast<std::int32_t>(sample) & 0x7f800000) != 0x7f800000 ? sample : 0.0f;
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
    const int sampleRate = context.sampleRate > 0 ? context.sampleRate : graph().sampleRate();
    // The input renders into the staging buffer, which holds one render's most.
    for (int done = 0; done < frames;) {
        const int block = std::min(frames - done, kMaximumRenderBlockFrames);
        float* rendered = staged() + 2 * kHeldFrames;
        if (m_input) {
            RenderContext blockContext = context;
            blockContext.timelineFrame += done;
            m_input->render(rendered, block, blockContext);
        } else {
            std::memset(rendered, 0, sizeof(float) * std::size_t(2 * block));
        }
        limit(out + 2 * done, block, sampleRate);
        done += block;
    }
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

// Copies the frames let out to `out` in the pass that finds their largest |sample|. Whole vectors
// are read throughout, the lanes past the last frame masked off.
KESTOVANE_WIDE_VECTORISED_LOOP
PeakLimiterNode::Samples PeakLimiterNode::copyMeasuring(float* out, int frames) noexcept
{
    const float* letOut = staged() + 2 * kInterpolatorBefore;
    const int values = 2 * frames;
    Int8 largestOut{};
    int at = 0;
    #pragma GCC unroll 2
    for (; at + 8 <= values; at += 8) {
        Float8 samples;
        std::memcpy(&samples, letOut + at, sizeof samples);
        std::memcpy(out + at, &samples, sizeof samples);
        takeLarger(largestOut, (Int8)samples & 0x7fffffff);
    }
    if (at < values) {
        std::memcpy(out + at, letOut + at, sizeof(float) * std::size_t(values - at));
        takeLargerSamples(largestOut, letOut + at, kLanes < values - at);
    }
    // The six frames of history and the six after.
    Int8 largest = largestOut;
    takeLargerSamples(largest, staged());
    takeLargerSamples(largest, staged() + 4);
    takeLargerSamples(largest, letOut + values);
    takeLargerSamples(largest, letOut + values + 4);
    return Samples{largestLane(largestOut), largestLane(largest)};
}

// Keeps, per chunk of kMeasuredChunk frames let out, the largest |sample| and |second difference|
// lane by lane, and the same of the history before them and the frames after them, copying the
// frames let out to `out` unless it is null. Whole vectors are read throughout, the lanes past the
// last frame of a partial chunk masked off.
KESTOVANE_WIDE_VECTORISED_LOOP
PeakLimiterNode::BlockMeasure PeakLimiterNode::measure(float* out, int frames) noexcept
{
    constexpr int kChunkValues = 2 * kMeasuredChunk;
    static_assert(kChunkValues == 16, "a chunk is sixteen samples");
    const float* letOut = staged() + 2 * kInterpolatorBefore;
    Int8 largestOut{};
    Int8 largestBend{};
    const auto measureChunk = [&](int chunk, float* copy) __attribute__((always_inline)) {
        Measure& measure = m_measures[1 + chunk];
        measureSixteen(letOut + kChunkValues * chunk, copy, kEveryLane, kEveryLane, kEveryLane, kEveryLane,
            measure.near, measure.bend);
        takeLarger(largestOut, measure.near);
        takeLarger(largestBend, measure.bend);
    };
    // Two loops, so that the one that only measures has no test for the copy.
    const int whole = frames / kMeasuredChunk;
    if (out) {
        #pragma GCC unroll 2
        for (int chunk = 0; chunk < whole; ++chunk) {
            measureChunk(chunk, out + kChunkValues * chunk);
        }
    } else {
        #pragma GCC unroll 2
        for (int chunk = 0; chunk < whole; ++chunk) {
            measureChunk(chunk, nullptr);
        }
    }
    const int chunks = (frames + kMeasuredChunk - 1) / kMeasuredChunk;
    if (const int values = 2 * frames - kChunkValues * whole; values > 0) {
        const float* at = letOut + kChunkValues * whole;
        if (out) {
            std::memcpy(out + kChunkValues * whole, at, sizeof(float) * std::size_t(values));
        }
        const Int8 keep0 = kLanes < values;
        const Int8 keep1 = kLanes + 8 < values;
        Measure& measure = m_measures[chunks];
        measureSixteen(at, nullptr, keep0, keep1, keep0, keep1, measure.near, measure.bend);
        takeLarger(largestOut, measure.near);
        takeLarger(largestBend, measure.bend);
    }
    // The history: six frames, the bends about the last five. The frames after: six frames, the
    // bends about the first five.
    Measure& history = m_measures[0];
    measureSixteen(staged(), nullptr, kEveryLane, kLanes < 4, kLanes >= 2, kLanes < 4, history.near, history.bend);
    Measure& following = m_measures[chunks + 1];
    measureSixteen(
        letOut + 2 * frames, nullptr, kEveryLane, kLanes < 4, kEveryLane, kLanes < 2, following.near, following.bend);
    Int8 largest = largestOut;
    takeLarger(largest, history.near);
    takeLarger(largest, following.near);
    takeLarger(largestBend, history.bend);
    takeLarger(largestBend, following.bend);
    return BlockMeasure{largestLane(largestOut), largestLane(largest), largestLane(largestBend)};
}

// For each run of kBoundedRun intervals, a bound on its points from the measures of the chunks
// that hold the frames they depend on: interval k lies between staged frames k + 5 and k + 6, and
// the bends it depends on about k + 1 ... k + 10. Whole chunks only loosen the bound.
KESTOVANE_WIDE_VECTORISED_LOOP
void PeakLimiterNode::boundRuns(int frames, float* bounds) const noexcept
{
    const int chunks = (frames + kMeasuredChunk - 1) / kMeasuredChunk;
    const auto measureOf = [&](int stagedFrame) {
        if (stagedFrame < kInterpolatorBefore) {
            return 0;
        }
        return stagedFrame < kInterpolatorBefore + frames ? 1 + (stagedFrame - kInterpolatorBefore) / kMeasuredChunk
                                                          : chunks + 1;
    };
    const PointBounds& gains = pointBounds();
    const int intervals = frames + 1;
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        const int last = std::min(first + kBoundedRun, intervals) - 1;
        Int8 near{};
        Int8 bend{};
        for (int m = measureOf(first + 1), to = measureOf(last + kInterpolatorTaps - 2); m <= to; ++m) {
            takeLarger(near, m_measures[m].near);
            takeLarger(bend, m_measures[m].bend);
        }
        bounds[r] = largestLane(near) * gains.line + largestLane(bend) * gains.bend;
    }
}

void PeakLimiterNode::limit(float* out, int frames, int sampleRate) noexcept
{
    if (m_coefficientRate != sampleRate) {
        m_coefficientRate = sampleRate;
        m_releaseCoefficient = float(std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    }
    if (frames <= 0) {
        return;
    }
    // After a loud block the next is most likely loud too, and measured whole in one pass;
    // otherwise the copy finds the largest |sample| first, and the bends are measured only if the
    // block is not quiet.
    BlockMeasure block;
    bool bendsMeasured = m_loud;
    if (m_loud) {
        block = measure(out, frames);
    } else {
        const Samples samples = copyMeasuring(out, frames);
        block.largestOut = samples.largestOut;
        block.largest = samples.largest;
    }
    if (!std::isfinite(block.largest)) {
        // Only the frames just rendered can hold one: those before were silenced as they came.
        silenceNonFinite(staged() + 2 * kHeldFrames, 2 * frames);
        block = measure(out, frames);
        bendsMeasured = true;
    }
    // Nothing to limit and no release under way: the frames are only delayed. The common case,
    // checked with the cheapest bound first: below quietLevel, no sample and no interpolated point
    // can reach the true-peak ceiling. Then the runs' bound over the whole block.
    const bool settled = m_gain >= 1.0f && block.largestOut <= ceiling();
    const PointBounds& gains = pointBounds();
    m_loud = !(block.largest <= truePeakCeiling() / gains.window);
    if (settled && !m_loud) {
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
    } else {
        if (!bendsMeasured) {
            block.largestBend = measure(nullptr, frames).largestBend;
        }
        if (settled && block.largest * gains.line + block.largestBend * gains.bend <= truePeakCeiling()) {
            m_reportedGain.store(1.0f, std::memory_order_relaxed);
        } else {
            limitPeaks(out, frames, block.largestOut);
        }
    }
    std::memmove(staged(), staged() + 2 * frames, sizeof(float) * std::size_t(2 * kHeldFrames));
}

void PeakLimiterNode::limitPeaks(float* out, int frames, float largestOut) noexcept
{
    const float* letOut = staged() + 2 * kInterpolatorBefore;
    // Runs of intervals whose points are bounded under the true-peak ceiling need no more; only
    // the others are worked out point by point. m_intervalPeaks[2 k + channel]: the loudest
    // interpolated point between frames k - 1 and k.
    const int intervals = frames + 1;
    const float peakCeiling = truePeakCeiling();
    const float sampleCeiling = ceiling();
    float runBounds[(kMaximumRenderBlockFrames + kBoundedRun) / kBoundedRun];
    boundRuns(frames, runBounds);
    float largestPoint = 0.0f;
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        if (!(runBounds[r] <= peakCeiling)) { // a NaN bound is no bound
            const int run = std::min(kBoundedRun, intervals - first);
            intervalPeaks(staged() + 2 * first, run, foldedInterpolator(), m_intervalPeaks + 2 * first);
            largestPoint = std::max(largestPoint, largestOf(m_intervalPeaks + 2 * first, 2 * run));
        }
    }
    if (m_gain >= 1.0f && largestPoint <= peakCeiling && largestOut <= sampleCeiling) {
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
        return; // under both ceilings: `out` already holds the frames
    }
    for (int first = 0, r = 0; first < intervals; first += kBoundedRun, ++r) {
        if (runBounds[r] <= peakCeiling) {
            std::fill_n(m_intervalPeaks + 2 * first, 2 * std::min(kBoundedRun, intervals - first), runBounds[r]);
        }
    }
    float gain = m_gain;
    for (int frame = 0; frame < frames; ++frame) {
        const float left = letOut[2 * frame];
        const float right = letOut[2 * frame + 1];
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
        out[2 * frame] = left * gain;
        out[2 * frame + 1] = right * gain;
    }
    m_gain = gain;
    m_reportedGain.store(gain, std::memory_order_relaxed);
}

} // namespace kestovane
