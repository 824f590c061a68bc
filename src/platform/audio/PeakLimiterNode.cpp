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
                const double distance = fraction - double(tap - (kInterpolatorTaps / 2 - 1));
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

} // namespace

PeakLimiterNode::PeakLimiterNode(AudioGraph& graph, std::uint32_t id, AudioNode* input)
    : AudioNode(graph, id)
    , m_input(input)
{
    // The taps and ceilings are made here, not on the audio thread.
    interpolatorGain();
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

// Whether every sample is a finite number within the ceiling. For a float without its sign, the
// order of the bit patterns is the order of the values, and infinities and NaNs lie above every
// finite number: one integer comparison answers both questions. Without the sign bit the pattern
// is also a non-negative signed integer, whose comparison every x86-64 vector unit has, so the
// loop runs as vector code without a branch.
KESTOVANE_WIDE_VECTORISED_LOOP
bool PeakLimiterNode::isQuietAndFinite(const float* interleaved, int frames, float limitLevel) noexcept
{
    const auto limit = std::bit_cast<std::int32_t>(limitLevel);
    std::int32_t above = 0;
    for (int i = 0; i < 2 * frames; ++i) {
        above |= -std::int32_t((std::bit_cast<std::int32_t>(interleaved[i]) & 0x7fffffff) > limit);
    }
    return above == 0;
}

void PeakLimiterNode::stage(float* interleaved, int frames) noexcept
{
    for (int channel = 0; channel < 2; ++channel) {
        float* staged = m_staged[channel];
        std::memcpy(staged, m_history[channel], sizeof(float) * kInterpolatorBefore);
        for (int frame = 0; frame < frames; ++frame) {
            float& sample = interleaved[2 * frame + channel];
            if (!std::isfinite(sample)) {
                sample = 0.0f;
            }
            staged[kInterpolatorBefore + frame] = sample;
        }
        const float last = staged[kInterpolatorBefore + frames - 1];
        for (int k = 0; k < kInterpolatorAfter; ++k) {
            staged[kInterpolatorBefore + frames + k] = last;
        }
    }
}

void PeakLimiterNode::keepHistory(const float* interleaved, int frames) noexcept
{
    for (int channel = 0; channel < 2; ++channel) {
        float* history = m_history[channel];
        const int kept = std::min(frames, kInterpolatorBefore);
        std::memmove(history, history + kept, sizeof(float) * std::size_t(kInterpolatorBefore - kept));
        for (int k = 0; k < kept; ++k) {
            history[kInterpolatorBefore - kept + k] = interleaved[2 * (frames - kept + k) + channel];
        }
    }
}

float PeakLimiterNode::peakAround(const float* staged, int frame) noexcept
{
    const float* at = staged + kInterpolatorBefore + frame;
    float peak = std::fabs(*at);
    // The three points between frame-1 and frame, then the three between frame and frame+1.
    for (const float* left : {at - 1, at}) {
        for (int phase = 0; phase < 3; ++phase) {
            const std::array<float, kInterpolatorTaps>& taps = interpolator()[std::size_t(phase)];
            float value = 0.0f;
            for (int tap = 0; tap < kInterpolatorTaps; ++tap) {
                value += taps[std::size_t(tap)] * left[tap - (kInterpolatorTaps / 2 - 1)];
            }
            peak = std::max(peak, std::fabs(value));
        }
    }
    return peak;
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
    const float quietLevel = truePeakCeiling() / interpolatorGain();
    const bool quiet = isQuietAndFinite(interleaved, frames, quietLevel);
    if (quiet && m_gain >= 1.0f && m_historyQuiet) {
        // The common case: nothing to limit and no release under way.
        keepHistory(interleaved, frames);
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
        return;
    }
    stage(interleaved, frames);
    keepHistory(interleaved, frames);
    m_historyQuiet = quiet;
    const float sampleCeiling = ceiling();
    const float peakCeiling = truePeakCeiling();
    float gain = m_gain;
    for (int frame = 0; frame < frames; ++frame) {
        float& left = interleaved[2 * frame];
        float& right = interleaved[2 * frame + 1];
        const float samplePeak = std::max(std::fabs(left), std::fabs(right));
        const float interPeak = std::max(peakAround(m_staged[0], frame), peakAround(m_staged[1], frame));
        float needed = 1.0f;
        if (samplePeak > sampleCeiling) {
            needed = sampleCeiling / samplePeak;
        }
        if (interPeak > peakCeiling) {
            needed = std::min(needed, peakCeiling / interPeak);
        }
        // Attack at once; release glides back towards what this frame allows.
        gain = needed < gain ? needed : needed + (gain - needed) * m_releaseCoefficient;
        left *= gain;
        right *= gain;
    }
    m_gain = gain;
    m_reportedGain.store(gain, std::memory_order_relaxed);
}

} // namespace kestovane
