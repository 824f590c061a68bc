/*
 * Fills a graph block from the source's callback, directly when both rates match and through a
 * RateConverter when they differ.
 */
#include "platform/audio/SourceNode.h"

#include "platform/audio/AudioGraph.h"

#include <cstring>

namespace kestovane {

// A sampleRate of zero or less means the graph's own rate, so no converter is made.
SourceNode::SourceNode(AudioGraph& graph, std::uint32_t id, Callback callback, int sampleRate)
    : AudioNode(graph, id)
    , m_callback(std::move(callback))
    , m_sampleRate(sampleRate > 0 ? sampleRate : graph.sampleRate())
{
    if (m_sampleRate != graph.sampleRate()) {
        m_converter = std::make_unique<RateConverter>(m_sampleRate, graph.sampleRate(), kMaximumRenderBlockFrames);
    }
}

SourceNode::~SourceNode() = default;

void SourceNode::render(float* out, int frames, const RenderContext& context) noexcept
{
    // The block is still zeroed, and the callback is not called, so nothing is taken from the
    // source.
    if (!m_callback || context.restSilence) {
        std::memset(out, 0, sizeof(float) * std::size_t(2 * frames));
        return;
    }
    if (m_converter) {
        m_converter->process(out, frames, m_callback);
    } else {
        m_callback(out, frames);
    }
}

} // namespace kestovane
