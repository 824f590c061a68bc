/*
 * Couples a paced render thread to a graph, so that rendering and the graph's event polling start
 * and stop together; after releaseGraph() a further start() does nothing.
 */
#include "platform/audio/NullAudioOutput.h"

#include "platform/audio/AudioGraph.h"

namespace kestovane {

NullAudioOutput::NullAudioOutput(AudioGraph& graph, int blockFrames)
    : m_graph(&graph)
    , m_renderer(std::make_unique<PacedRenderThread>(graph, blockFrames))
{
    graph.setOutput(this);
}

NullAudioOutput::~NullAudioOutput()
{
    stop();
    // Another output may have registered with the graph since, and it must stay registered.
    if (m_graph && m_graph->output() == this) {
        m_graph->setOutput(nullptr);
    }
}

void NullAudioOutput::start()
{
    if (m_running || !m_graph) {
        return;
    }
    m_running = true;
    m_graph->startEventPolling();
    m_renderer->start();
}

void NullAudioOutput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_renderer->stop();
    if (m_graph) {
        m_graph->stopEventPolling();
    }
}

void NullAudioOutput::releaseGraph()
{
    stop();
    // The renderer holds a plain reference to the graph, so it goes first.
    m_renderer.reset();
    m_graph = nullptr;
}

} // namespace kestovane
