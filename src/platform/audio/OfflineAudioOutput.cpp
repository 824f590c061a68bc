/*
 * Renders blocks whenever the clock asks it, through runUntil(), to reach a given time. Frames and
 * clock times are converted through the pair of values that start() records. After each block,
 * deliverEvents() turns the graph's events into clock callbacks, and a block that raised some ends
 * the run early.
 */
#include "platform/audio/OfflineAudioOutput.h"

#include "platform/audio/AudioGraph.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

OfflineAudioOutput::OfflineAudioOutput(AudioGraph& graph, ManualClock& clock, int blockFrames)
    : m_graph(&graph)
    , m_clock(clock)
    , m_blockFrames(std::clamp(blockFrames, 1, AudioGraph::kMaximumBlockFrames))
    , m_block(std::size_t(2 * m_blockFrames), 0.0f)
{
    graph.setOutput(this);
}

OfflineAudioOutput::~OfflineAudioOutput()
{
    stop();
    if (m_graph && m_graph->output() == this) {
        m_graph->setOutput(nullptr);
    }
}

void OfflineAudioOutput::start()
{
    if (m_running || !m_graph) {
        return;
    }
    // Taking both anew at each start leaves a pause out of the timeline. If rendering starts at
    // 2.0 s on frame 4800 at 48000 Hz, frame 9600 falls at 2.1 s.
    m_startTime = m_clock.monotonicSeconds();
    m_startFrame = m_graph->currentFrame();
    m_running = true;
    m_clock.addSource(this);
}

void OfflineAudioOutput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_clock.removeSource(this);
}

void OfflineAudioOutput::releaseGraph()
{
    stop();
    m_graph = nullptr;
}

double OfflineAudioOutput::timeOfFrame(std::int64_t frame) const
{
    const int rate = m_graph ? m_graph->sampleRate() : 1;
    return m_startTime + double(frame - m_startFrame) / rate;
}

std::int64_t OfflineAudioOutput::frameAtTime(double time) const
{
    // The small allowance keeps times that stand for a whole frame (0.1 s is 4800 frames) from
    // losing a frame to rounding.
    return m_startFrame + std::int64_t(std::floor((time - m_startTime) * m_graph->sampleRate() + 1e-6));
}

double OfflineAudioOutput::runUntil(double limit)
{
    if (!m_running || !m_graph) {
        return limit;
    }
    const std::int64_t target = frameAtTime(limit);
    while (m_graph->currentFrame() < target) {
        // The last block is cut to fit: 4800 frames in blocks of 512 make nine full blocks and one
        // of 192.
        const int frames = int(std::min<std::int64_t>(m_blockFrames, target - m_graph->currentFrame()));
        m_graph->waitForDecodedData(frames);
        m_graph->render(m_block.data(), frames);
        m_renderedFrames += frames;
        if (m_recording) {
            // Two samples per frame; after a short block the rest of m_block still holds older
            // audio.
            m_recorded.insert(m_recorded.end(), m_block.begin(), m_block.begin() + 2 * frames);
        }
        if (deliverEvents()) {
            // Stop here so the events run before anything that comes later.
            const std::int64_t reached = m_graph->currentFrame();
            // The target was rounded down to a whole frame, so its own time can lie just before
            // the limit; returning the limit reports the full span as done.
            return reached >= target ? limit : timeOfFrame(reached);
        }
    }
    m_graph->collectRetired();
    return limit;
}

bool OfflineAudioOutput::deliverEvents()
{
    bool delivered = false;
    GraphEvent event;
    while (m_graph->takeEvent(event)) {
        delivered = true;
        const double due = timeOfFrame(event.timelineFrame);
        AudioGraph* graph = m_graph;
        // The callback captures the graph and a copy of the event, not this output.
        m_clock.after(due - m_clock.monotonicSeconds(), [graph, event] { graph->dispatchEvent(event); }, graph);
    }
    return delivered;
}

} // namespace kestovane
