#include "platform/audio/PacedRenderThread.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/RenderPacer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestovane {

PacedRenderThread::PacedRenderThread(AudioGraph& graph, int blockFrames)
    : m_graph(graph)
    , m_blockFrames(std::clamp(blockFrames, 16, AudioGraph::kMaximumBlockFrames))
    , m_block(std::size_t(2 * m_blockFrames), 0.0f)
{
}

PacedRenderThread::~PacedRenderThread()
{
    stop();
}

void PacedRenderThread::start()
{
    m_thread.start([this] { run(); });
}

void PacedRenderThread::stop()
{
    m_thread.stop();
}

void PacedRenderThread::run()
{
    using SteadyClock = std::chrono::steady_clock;
    const double blockSeconds = double(m_blockFrames) / m_graph.sampleRate();
    RenderPacer pacer(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(blockSeconds)),
        std::int64_t(std::ceil(kCatchUpSeconds / blockSeconds)));
    pacer.start(SteadyClock::now());
    do {
        const RenderPacer::Step step = pacer.due(SteadyClock::now());
        if (step.skip > 0) {
            const std::int64_t frames = step.skip * m_blockFrames;
            m_skippedFrames.fetch_add(frames, std::memory_order_relaxed);
            m_graph.countSkippedFrames(frames);
        }
        for (std::int64_t block = 0; block < step.render; ++block) {
            m_graph.render(m_block.data(), m_blockFrames);
            m_renderedFrames.fetch_add(m_blockFrames, std::memory_order_relaxed);
        }
    } while (m_thread.sleepUntil(pacer.nextDeadline()));
}

} // namespace kestovane
