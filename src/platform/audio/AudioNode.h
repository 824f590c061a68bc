#pragma once

#include "platform/audio/SpscQueue.h"

#include <cstdint>

namespace kestovane {

class AudioGraph;

// The most frames a node is asked for at once; AudioGraph::render() splits longer requests.
inline constexpr int kMaximumRenderBlockFrames = 2048;

// Something a node raised while rendering, carried from the audio thread to the main thread.
struct GraphEvent {
    enum class Kind : std::uint8_t {
        // Playback crossed an observed time; `tag` names the observer.
        boundaryCrossed,
        // Playback reached the end of its file or of its segment.
        reachedEnd,
        // Playback reached a point where the data failed (an unreadable file or a damaged part).
        failed,
        // A fade-out reached silence; `tag` names the fade.
        fadedOut,
    };

    std::uint32_t nodeId = 0;
    Kind kind = Kind::reachedEnd;
    // Which item the node was playing (its owner's counter).
    std::uint64_t item = 0;
    std::uint64_t tag = 0;
    // Frame of the graph's timeline at which it happened.
    std::int64_t timelineFrame = 0;
};

using GraphEventQueue = SpscQueue<GraphEvent>;

// What a node knows about the block it renders.
struct RenderContext {
    // Graph timeline frame of the block's first frame.
    std::int64_t timelineFrame = 0;
    int sampleRate = 0;
    GraphEventQueue* events = nullptr;
    // The block belongs to a rest that is already over (AudioGraph::renderRest): source nodes
    // render silence and leave their callbacks' audio for the blocks after it.
    bool restSilence = false;
};

// One node of an AudioGraph: it produces interleaved 32-bit float stereo at the graph's rate.
// Nodes are made and owned by their graph (AudioGraph::addPlayerNode() and friends) and are
// deleted by it, only once the audio thread can no longer reach them.
class AudioNode {
public:
    virtual ~AudioNode() = default;
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    AudioGraph& graph() const { return m_graph; }
    std::uint32_t id() const { return m_id; }

    // Audio thread only: writes exactly `frames` frames (at most kMaximumRenderBlockFrames)
    // to `out`, overwriting it. Must not block, allocate, log, read files or touch Qt objects.
    virtual void render(float* out, int frames, const RenderContext& context) noexcept = 0;

    // Offline rendering only, on the thread that renders, before render(): blocks until the node
    // has the decoded data it needs for the next `frames` frames, so offline output never depends
    // on how fast a worker thread runs. Real-time outputs never call it.
    virtual void waitForData(const RenderContext& context, int frames) { (void)context, (void)frames; }

    // Main thread: an event this node raised while rendering.
    virtual void handleEvent(const GraphEvent& event) { (void)event; }

protected:
    AudioNode(AudioGraph& graph, std::uint32_t id) : m_graph(graph), m_id(id) {}

private:
    AudioGraph& m_graph;
    const std::uint32_t m_id;
};

} // namespace kestovane
