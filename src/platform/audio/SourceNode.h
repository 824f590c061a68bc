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

    // Main thread. A source keeps its graph from resting (see AudioGraph::isAtRest) unless it is
    // given this test and the test says it has nothing to play now: then it renders silence like
    // an idle player, and the graph leaves its rest at the first poll that finds it has audio.
    using RestTest = std::function<bool()>;
    void setRestsWhen(RestTest test) { m_restsWhen = std::move(test); }
    bool restsNow() const { return m_restsWhen && m_restsWhen(); }

    void render(float* out, int frames, const RenderContext& context) noexcept override;

private:
    Callback m_callback;
    RestTest m_restsWhen;
    int m_sampleRate;
    std::unique_ptr<RateConverter> m_converter; // only when the rates differ
};

} // namespace kestovane
