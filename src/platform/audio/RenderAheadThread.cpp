/*
 * Keeps a ring of rendered audio filled on one thread while the server's callback empties it on
 * another. run() alternates top-ups and sleeps: topUp() renders into the ring until it holds the
 * wanted frames, and pull() copies them out. Ring positions are graph frame numbers, which is what
 * lets discardBefore() and lastPull() speak of graph frames. Outside the ring, the two sides share
 * their state through relaxed atomics.
 */
#include "platform/audio/RenderAheadThread.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/FrameRing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstring>

namespace kestovane {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t kMaximumTopUpBlock = 1024;

void raiseTo(std::atomic<std::int64_t>& value, std::int64_t candidate)
{
    std::int64_t current = value.load(std::memory_order_relaxed);
    while (candidate > current && !value.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
    }
}

// A negative value means nothing is recorded yet, so the first candidate is taken: -1 becomes 480,
// and a later 960 leaves it.
void lowerTo(std::atomic<std::int64_t>& value, std::int64_t candidate)
{
    std::int64_t current = value.load(std::memory_order_relaxed);
    while ((current < 0 || candidate < current) && !value.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
    }
}

} // namespace

// Each size is built from the one before, so the members must stay declared in this order. A depth
// of 2000 frames gives blocks of 500, if the graph allows that many, and with no reach a ring of
// 2500: one spare block above the depth. The ring made here gives the position queries something
// to read before the first start().
RenderAheadThread::RenderAheadThread(AudioGraph& graph, double depthSeconds, std::shared_ptr<RealTimePriority> priority,
    double reachSeconds)
    : m_graph(graph)
    , m_depthFrames(std::max<std::int64_t>(graph.framesFor(depthSeconds), 64))
    , m_blockFrames(std::clamp<std::int64_t>(m_depthFrames / 4, 16, std::min<std::int64_t>(kMaximumTopUpBlock, AudioGraph::kMaximumBlockFrames)))
    , m_capacityFrames(m_depthFrames + m_blockFrames + std::max<std::int64_t>(graph.framesFor(reachSeconds), 0))
    , m_pollSeconds(std::min(kPollSeconds, depthSeconds / 4))
    , m_priority(std::move(priority))
    , m_ring(std::make_shared<FrameRing>(0, m_capacityFrames, std::make_shared<DecodeSignal>()))
{
}

RenderAheadThread::~RenderAheadThread()
{
    stop();
}

void RenderAheadThread::start()
{
    if (m_thread.isRunning()) {
        return;
    }
    // Begins at the graph's present frame so that ring positions match graph frames. The figures
    // are not reset and run on across restarts.
    m_ring = std::make_shared<FrameRing>(m_graph.currentFrame(), m_capacityFrames, std::make_shared<DecodeSignal>());
    m_renderAheadFrames.store(0);
    m_dry = false;
    m_delivered.store(false);
    std::promise<pid_t> started;
    m_restWatch = m_graph.watchRest([this](bool atRest) {
        if (!atRest) {
            m_thread.wake();
        }
    });
    m_thread.start([this, &started] { run(started); });
    // Waits until run() has published its thread id, which promote() needs.
    m_threadId.store(started.get_future().get());
    m_grant = m_priority ? m_priority->promote(m_threadId.load()) : RealTimePriority::Grant::normal;
}

void RenderAheadThread::renderAheadNow(std::int64_t frames)
{
    renderAhead(frames);
    m_thread.wake();
}

void RenderAheadThread::stop()
{
    if (m_restWatch != 0) {
        m_graph.unwatchRest(std::exchange(m_restWatch, 0));
    }
    m_thread.stop();
    m_threadId.store(0);
}

void RenderAheadThread::run(std::promise<pid_t>& started)
{
    started.set_value(gettid());
    const auto poll = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(m_pollSeconds));
    const auto restingPoll = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(
        std::max(m_pollSeconds, m_graph.secondsFor(m_depthFrames) * kRestingDepthShare)));
    SteadyClock::time_point due{};
    do {
        const bool resting = m_graph.isAtRest();
        topUp(resting);
        const SteadyClock::time_point done = SteadyClock::now();
        // Lateness includes the rendering: due at 100 ms, awake at 103 and finished at 105 counts
        // as 5 ms. The first top-up has no due time and is left out.
        if (due != SteadyClock::time_point{} && m_delivered.load(std::memory_order_relaxed)) {
            raiseTo(m_worstLatenessNanos, std::chrono::duration_cast<std::chrono::nanoseconds>(done - due).count());
        }
        // A resting graph renders silence: the ring may run down further between top-ups. The
        // graph's leaving its rest wakes the thread at once.
        due = done + (resting ? restingPoll : poll);
    } while (m_thread.sleepUntil(due));
}

// Renders until the ring holds its depth again, in blocks written straight into the ring.
void RenderAheadThread::topUp(bool resting)
{
    FrameRing& ring = *m_ring;
    std::int64_t buffered = ring.readableFrames();
    // How low the ring runs while it plays silence between the longer rests is no figure of the
    // renderer's keeping up.
    if (m_delivered.load(std::memory_order_relaxed) && !resting) {
        lowerTo(m_lowestFillFrames, buffered);
    }
    // A request of 0 yields the plain depth. With a depth of 2000, blocks of 500 and a capacity of
    // 5500, a request for 6000 is held to 5000.
    const std::int64_t wanted = std::clamp(m_renderAheadFrames.load(std::memory_order_relaxed), m_depthFrames, m_capacityFrames - m_blockFrames);
    while (buffered < wanted) {
        std::int64_t contiguous = 0;
        float* region = ring.writeRegion(contiguous);
        const std::int64_t frames = std::min({contiguous, wanted - buffered, m_blockFrames});
        if (!region || frames <= 0) {
            return;
        }
        m_graph.render(region, int(frames));
        ring.commit(frames);
        buffered += frames;
    }
}

void RenderAheadThread::pull(float* interleaved, int frames) noexcept
{
    const std::int64_t firstFrame = m_ring->position();
    const std::int64_t got = m_ring->read(interleaved, frames);
    m_lastPull = {m_lastPull.serial + 1, firstFrame, got};
    if (got > 0) {
        m_delivered.store(true, std::memory_order_relaxed);
    }
    if (got == frames) {
        m_dry = false;
        return;
    }
    // Two samples per frame: with 300 of 480 frames read, silence starts at sample 600 and covers
    // 180 frames.
    std::memset(interleaved + 2 * got, 0, sizeof(float) * 2 * std::size_t(frames - got));
    // Before the first rendered frame arrives the output is starting, not running dry.
    if (!m_delivered.load(std::memory_order_relaxed)) {
        return;
    }
    // m_dry stays set until a full pull, so three short pulls in a row count as one dry run, while
    // their missing frames all add up.
    if (!m_dry) {
        m_dryRuns.fetch_add(1, std::memory_order_relaxed);
        m_dry = true;
    }
    m_dryFrames.fetch_add(frames - got, std::memory_order_relaxed);
}

bool RenderAheadThread::discardBefore(std::int64_t frame) noexcept
{
    FrameRing& ring = *m_ring;
    const std::int64_t behind = frame - ring.position();
    // With position 1000, 300 frames readable and 1500 asked for, this skips to 1300 and the
    // result is false; the caller has to ask again once more is rendered.
    if (behind > 0) {
        ring.skip(std::min(behind, ring.readableFrames()));
    }
    return ring.position() >= frame;
}

std::int64_t RenderAheadThread::pulledPosition() const
{
    return m_ring->position();
}

std::int64_t RenderAheadThread::bufferedFrames() const
{
    return m_ring->readableFrames();
}

RenderAheadThread::Figures RenderAheadThread::figures() const
{
    Figures figures;
    figures.dryRuns = m_dryRuns.load(std::memory_order_relaxed);
    figures.dryFrames = m_dryFrames.load(std::memory_order_relaxed);
    figures.worstLatenessSeconds = double(m_worstLatenessNanos.load(std::memory_order_relaxed)) * 1e-9;
    const std::int64_t lowest = m_lowestFillFrames.load(std::memory_order_relaxed);
    // Negative means no top-up has measured the fill yet, so the full depth is reported.
    figures.lowestFillSeconds = lowest < 0 ? double(m_depthFrames) / m_graph.sampleRate() : m_graph.secondsFor(lowest);
    return figures;
}

} // namespace kestovane
