#pragma once

#include "platform/audio/AudioNode.h"
#include "platform/audio/SmoothedGain.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kestovane {

// Sums its inputs, each at a volume of its own, and scales the sum by an output volume. Inputs are
// connected with AudioGraph::connect(). Volumes are main-thread settings the audio thread picks up
// at the next block, ramped across that block.
//
// The input list is an immutable snapshot behind an atomic pointer: a connection change builds a
// new list on the main thread, swaps it in and retires the old one through the graph, so the
// audio thread walks a list nobody changes under it.
class MixerNode : public AudioNode {
public:
    MixerNode(AudioGraph& graph, std::uint32_t id);
    ~MixerNode() override;

    // Main thread.
    void setOutputVolume(float volume);
    // A straight ramp of the output volume to `volume` over `rampFrames`, beginning `delayFrames`
    // into the next block rendered (SmoothedGain::rampTo).
    void rampOutputVolume(float volume, std::int64_t rampFrames, std::int64_t delayFrames);
    // The volume set, or the one a ramp ends on.
    float outputVolume() const;
    // Does nothing for a node that is not an input of this mixer.
    void setInputVolume(const AudioNode* input, float volume);
    // 0 for a node that is not an input of this mixer.
    float inputVolume(const AudioNode* input) const;
    std::vector<AudioNode*> inputs() const;
    bool hasInput(const AudioNode* input) const;

    void render(float* out, int frames, const RenderContext& context) noexcept override;
    void waitForData(const RenderContext& context, int frames) override;

private:
    friend class AudioGraph;

    struct Input {
        AudioNode* node;
        std::shared_ptr<SmoothedGain> gain;
    };
    struct InputList {
        std::vector<Input> inputs;
    };

    // AudioGraph keeps the connections: these are its tools.
    void addInput(AudioNode* input, float volume);
    void removeInput(const AudioNode* input);
    void publish(std::shared_ptr<const InputList> list);
    const Input* findInput(const AudioNode* input) const;

    std::shared_ptr<const InputList> m_list; // main thread's owning copy
    std::atomic<const InputList*> m_live{nullptr};
    SmoothedGain m_outputGain;
    std::vector<float> m_scratch;
};

} // namespace kestovane
