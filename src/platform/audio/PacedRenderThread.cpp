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
    if (m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

void PacedRenderThread::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PacedRenderThread::run()
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(m_blockFrames) / m_graph.sampleRate()));
    auto origin = Clock::now();
    std::int64_t blocks = 0;

    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        m_graph.render(m_block.data(), m_blockFrames);
        m_renderedFrames.fetch_add(m_blockFrames, std::memory_order_relaxed);
        ++blocks;
        lock.lock();

        auto due = origin + blocks * blockDuration;
        if (Clock::now() - due > kLateBlocksBeforeRestart * blockDuration) {
            origin = Clock::now();
            blocks = 0;
            due = origin;
        }
        m_wake.wait_until(lock, due, [this] { return m_stopping; });
    }
}

} // namespace kestovane
