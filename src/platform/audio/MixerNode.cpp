/*
 * Mixes stereo blocks on the audio thread while the main thread edits connections and volumes.
 * Adding or removing an input copies the current list, changes the copy and hands it to publish(),
 * which makes it live for render(). Volume changes skip that path: they set a target on a gain
 * object that render() applies in its next block. The main thread's methods read m_list, whereas
 * render() reads only m_live.
 */
#include "platform/audio/MixerNode.h"

#include "platform/audio/AudioGraph.h"

#include <algorithm>
#include <cstring>

namespace kestovane {

// m_live takes its pointer from m_list, so m_list has to stay declared before it. The scratch
// buffer is allocated here at two samples per frame for the largest block, which keeps render()
// free of allocation; `frames` must not exceed kMaximumRenderBlockFrames.
MixerNode::MixerNode(AudioGraph& graph, std::uint32_t id)
    : AudioNode(graph, id)
    , m_list(std::make_shared<InputList>())
    , m_live(m_list.get())
    , m_scratch(std::size_t(2 * kMaximumRenderBlockFrames), 0.0f)
{
}

MixerNode::~MixerNode() = default;

void MixerNode::setOutputVolume(float volume)
{
    m_outputGain.setTarget(volume);
}

void MixerNode::rampOutputVolume(float volume, std::int64_t rampFrames, std::int64_t delayFrames)
{
    m_outputGain.rampTo(volume, rampFrames, delayFrames);
}

float MixerNode::outputVolume() const
{
    return m_outputGain.target();
}

// The result points into the current list, so use it before the next publish().
const MixerNode::Input* MixerNode::findInput(const AudioNode* input) const
{
    const auto& inputs = m_list->inputs;
    const auto it = std::find_if(inputs.begin(), inputs.end(), [input](const Input& i) { return i.node == input; });
    return it == inputs.end() ? nullptr : &*it;
}

void MixerNode::setInputVolume(const AudioNode* input, float volume)
{
    if (const Input* found = findInput(input)) {
        found->gain->setTarget(volume);
    }
}

float MixerNode::inputVolume(const AudioNode* input) const
{
    const Input* found = findInput(input);
    return found ? found->gain->target() : 0.0f;
}

std::vector<AudioNode*> MixerNode::inputs() const
{
    std::vector<AudioNode*> nodes;
    for (const Input& input : m_list->inputs) {
        nodes.push_back(input.node);
    }
    return nodes;
}

bool MixerNode::hasInput(const AudioNode* input) const
{
    return findInput(input) != nullptr;
}

void MixerNode::addInput(AudioNode* input, float volume)
{
    // Connecting a node twice only changes its volume; a second entry would render and sum it
    // twice per block.
    if (hasInput(input)) {
        setInputVolume(input, volume);
        return;
    }
    // The copy shares the gain objects with the old list, so the other inputs keep their volumes
    // and any ramp under way.
    auto list = std::make_shared<InputList>(*m_list);
    list->inputs.push_back(Input{input, std::make_shared<SmoothedGain>(volume)});
    publish(std::move(list));
}

void MixerNode::removeInput(const AudioNode* input)
{
    if (!hasInput(input)) {
        return;
    }
    auto list = std::make_shared<InputList>(*m_list);
    std::erase_if(list->inputs, [input](const Input& i) { return i.node == input; });
    publish(std::move(list));
}

void MixerNode::publish(std::shared_ptr<const InputList> list)
{
    // `old` keeps the previous list alive past the swap. The new pointer is stored before the old
    // list is retired, because a render() in progress may still be walking it.
    std::shared_ptr<const InputList> old = std::exchange(m_list, std::move(list));
    m_live.store(m_list.get(), std::memory_order_seq_cst);
    graph().retire(std::move(old));
}

void MixerNode::render(float* out, int frames, const RenderContext& context) noexcept
{
    // Two samples per frame: a block of 512 frames clears 1024 floats. Inputs are added onto this,
    // so with none connected the block is silence.
    std::memset(out, 0, sizeof(float) * std::size_t(2 * frames));
    const InputList* list = m_live.load(std::memory_order_seq_cst);
    // Held at an output volume of 0 the sum is silence: the inputs still render, so whatever they
    // feed on the way (a tap) keeps its pace, but nothing is summed or scaled. Their gains still
    // take up their targets, as summing would have left them.
    const bool silenced = m_outputGain.isSteadyAt(0.0f);
    for (const Input& input : list->inputs) {
        // One scratch buffer serves the inputs in turn, so each is summed before the next renders
        // into it.
        input.node->render(m_scratch.data(), frames, context);
        if (silenced) {
            input.gain->snap();
        } else {
            input.gain->applyAdding(m_scratch.data(), out, frames);
        }
    }
    if (!silenced) {
        m_outputGain.apply(out, frames);
    }
}

void MixerNode::waitForData(const RenderContext& context, int frames)
{
    for (const Input& input : m_list->inputs) {
        input.node->waitForData(context, frames);
    }
}

} // namespace kestovane
