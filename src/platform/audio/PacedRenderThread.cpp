#include "platform/audio/PacedRenderThread.h"

#include "platform/audio/AudioGraph.h"

#include <algorithm>
#include <chrono>

namespace kestovane {

namespace {
// Further behind than this, the thread starts afresh from the present instead of catching up.
constexpr int kLateBlocksBeforeRestart = 4;
} // namespace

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
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(m_blockFrames) / m_graph.sampleRate()));
    auto origin = Clock::now();
    std::int64_t blocks = 0;
    do {
        m_graph.render(m_block.data(), m_blockFrames);
        m_renderedFrames.fetch_add(m_blockFrames, std::memory_order_relaxed);
        ++blocks;
        if (Clock::now() - (origin + blocks * blockDuration) > kLateBlocksBeforeRestart * blockDuration) {
            origin = Clock::now();
            blocks = 0;
        }
    } while (m_thread.sleepUntil(origin + blocks * blockDuration));
}

} // namespace kestovane
