#include "platform/audio/PeakLimiterNode.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/BlockTap.h"
#include "platform/audio/VectorisedLoop.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace kestovane {

PeakLimiterNode::PeakLimiterNode(AudioGraph& graph, std::uint32_t id, AudioNode* input)
    : AudioNode(graph, id)
    , m_input(input)
{
}

PeakLimiterNode::~PeakLimiterNode() = default;

float PeakLimiterNode::ceiling()
{
    static const float value = std::pow(10.0f, kCeilingDBFS / 20.0f);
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

void PeakLimiterNode::limit(float* interleaved, int frames, int sampleRate) noexcept
{
    if (m_coefficientRate != sampleRate) {
        m_coefficientRate = sampleRate;
        m_releaseCoefficient = float(std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    }
    const float limitLevel = ceiling();
    if (m_gain >= 1.0f && isQuietAndFinite(interleaved, frames, limitLevel)) {
        m_reportedGain.store(1.0f, std::memory_order_relaxed);
        return; // the common case: nothing to limit and no release under way
    }
    float gain = m_gain;
    for (int frame = 0; frame < frames; ++frame) {
        float& left = interleaved[2 * frame];
        float& right = interleaved[2 * frame + 1];
        if (!std::isfinite(left)) {
            left = 0.0f;
        }
        if (!std::isfinite(right)) {
            right = 0.0f;
        }
        const float peak = std::max(std::fabs(left), std::fabs(right));
        const float needed = peak > limitLevel ? limitLevel / peak : 1.0f;
        // Attack at once; release glides back towards what this frame allows.
        gain = needed < gain ? needed : needed + (gain - needed) * m_releaseCoefficient;
        left *= gain;
        right *= gain;
    }
    m_gain = gain;
    m_reportedGain.store(gain, std::memory_order_relaxed);
}

} // namespace kestovane
