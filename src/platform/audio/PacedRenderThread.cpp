#include "platform/audio/PacedRenderThread.h"

#include "platform/audio/AudioGraph.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cmath>

namespace kestovane {

PacedRenderThread::PacedRenderThread(AudioGraph& graph, int blockFrames, std::shared_ptr<RealTimePriority> priority)
    : m_graph(graph)
    , m_blockFrames(std::clamp(blockFrames, 16, AudioGraph::kMaximumBlockFrames))
    , m_block(std::size_t(2 * m_blockFrames), 0.0f)
    , m_priority(std::move(priority))
{
}

PacedRenderThread::~PacedRenderThread()
{
    stop();
}

void PacedRenderThread::start(double aheadSeconds)
{
    if (m_thread.isRunning()) {
        return;
    }
    m_restWatch = m_graph.watchRest([this](bool atRest) {
        if (!atRest) {
            m_thread.wake();
        }
    });
    std::promise<pid_t> started;
    m_thread.start([this, &started, aheadSeconds] { run(started, aheadSeconds); });
    const pid_t thread = started.get_future().get();
    if (m_priority) {
        m_priority->promote(thread);
    }
}

void PacedRenderThread::stop()
{
    if (m_restWatch != 0) {
        m_graph.unwatchRest(std::exchange(m_restWatch, 0));
    }
    m_thread.stop();
}

void PacedRenderThread::run(std::promise<pid_t>& started, double aheadSeconds)
{
    started.set_value(gettid());
    using SteadyClock = std::chrono::steady_clock;
    const double blockSeconds = double(m_blockFrames) / m_graph.sampleRate();
    RenderPacer pacer(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(blockSeconds)),
        std::int64_t(std::ceil(kCatchUpSeconds / blockSeconds)));
    const auto restingSleep = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(kRestingSleepSeconds));
    pacer.start(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::max(aheadSeconds, 0.0))));
    bool sleptResting = false;
    do {
        if (sleptResting && !m_graph.isAtRest()) {
            // The rest ended while the thread slept: the blocks that came due meanwhile were the
            // rest's silence. Rendered as usual, they would be the audio that ended the rest,
            // played ahead of the clock by up to a resting sleep.
            renderDue(pacer.restEnded(SteadyClock::now(), m_graph.keepsTimeLineAtRest()), true);
        }
        renderDue(pacer.due(SteadyClock::now()), false);
        // A resting graph renders silence: its blocks may come in a burst a few times a second
        // instead of one by one, the time line still keeping pace. Its leaving the rest wakes the
        // thread at once.
        sleptResting = m_graph.isAtRest();
    } while (m_thread.sleepUntil(sleptResting ? std::max(pacer.nextDeadline(), SteadyClock::now() + restingSleep)
                                              : pacer.nextDeadline()));
}

void PacedRenderThread::renderDue(const RenderPacer::Step& step, bool restSilence)
{
    if (step.skip > 0) {
        const std::int64_t frames = step.skip * m_blockFrames;
        m_skippedFrames.fetch_add(frames, std::memory_order_relaxed);
        m_graph.countSkippedFrames(frames);
    }
    for (std::int64_t block = 0; block < step.render; ++block) {
        if (restSilence) {
            m_graph.renderRest(m_block.data(), m_blockFrames);
        } else {
            m_graph.render(m_block.data(), m_blockFrames);
        }
        m_renderedFrames.fetch_add(m_blockFrames, std::memory_order_relaxed);
    }
}

} // namespace kestovane
