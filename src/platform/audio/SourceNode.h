#pragma once

#include "platform/audio/AudioNode.h"
#include "platform/audio/RateConverter.h"

#include <functional>
#include <memory>

namespace kestovane {

// A node whose audio comes from a callback that fills a block, at a sample rate of its own; when
// that rate differs from the graph's, the node converts it.
class SourceNode : public AudioNode {
public:
    // Called on the audio thread, with the same rules as AudioNode::render(): fill `frames`
    // interleaved float stereo frames at the source's rate. When the node converts rates, the
    // frame count of a call follows the conversion and need not match the graph's block.
    using Callback = std::function<void(float* interleaved, int frames)>;

    SourceNode(AudioGraph& graph, std::uint32_t id, Callback callback, int sampleRate);
    ~SourceNode() override;

    int sampleRate() const { return m_sampleRate; }

    void render(float* out, int frames, const RenderContext& context) noexcept override;

private:
    Callback m_callback;
    int m_sampleRate;
    std::unique_ptr<RateConverter> m_converter; // only when the rates differ
};

} // namespace kestovane
