#pragma once

#include "platform/audio/RealTimePriority.h"
#include "platform/audio/StoppableThread.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

namespace kestovane {

class AudioGraph;
class FrameRing;

// Renders a graph ahead of a sound server into a lock-free ring, on a thread of its own at
// real-time priority where the system grants it, so that the server's write callback only copies
// (pull()). The ring is kept at `depthSeconds` of audio: a render thread held up for less than
// that (a busy machine, a slow block) is bridged by what it rendered before, and a server thread
// that runs late finds the audio waiting.
//
// A dry ring (the render thread held up for longer than the ring's depth) plays silence for the
// missing frames, and playback goes on from the next rendered frame as soon as the thread
// catches up: rendered audio is never dropped. Every dry stretch is counted.
//
// Threads. start() and stop() are main-thread calls, and the caller makes sure that nothing else
// renders the graph while the thread runs. pull() is for the one consumer thread (the server's
// write callback): it takes no lock, allocates nothing and never waits. The figures may be read
// on any thread.
class RenderAheadThread {
public:
    // Between top-ups the thread sleeps this long, or less for a short ring.
    static constexpr double kPollSeconds = 0.005;
    // While the graph rests (AudioGraph::isAtRest) the thread sleeps until this share of the ring
    // has played, instead of kPollSeconds.
    static constexpr double kRestingDepthShare = 0.5;

    struct Figures {
        // Times the ring ran dry while audio was wanted, and the silent frames played for it.
        std::int64_t dryRuns = 0;
        std::int64_t dryFrames = 0;
        // The longest the thread came late to a top-up: how far past its due time a top-up ended.
        double worstLatenessSeconds = 0.0;
        // The least audio found waiting in the ring at a top-up, once playback was under way.
        double lowestFillSeconds = 0.0;
    };

    // `reachSeconds`: how much further than its depth the ring can be asked to render ahead
    // (renderAhead()).
    RenderAheadThread(AudioGraph& graph, double depthSeconds,
        std::shared_ptr<RealTimePriority> priority = RealTimePriority::shared(), double reachSeconds = 0.0);
    ~RenderAheadThread();

    RenderAheadThread(const RenderAheadThread&) = delete;
    RenderAheadThread& operator=(const RenderAheadThread&) = delete;

    // Main thread. start() renders a fresh ring from the graph's present frame; the consumer must
    // not pull while the ring is renewed (nothing pulls before the first start and between a
    // stop and the next start). stop() returns once the thread has finished its last block.
    void start();
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }
    // What the last start() obtained for the thread.
    RealTimePriority::Grant grant() const { return m_grant; }
    // The thread's kernel id while it runs; 0 otherwise.
    pid_t threadId() const { return m_threadId.load(); }

    // Consumer thread: copies `frames` frames into `interleaved`, silence for what is missing.
    void pull(float* interleaved, int frames) noexcept;
    // Consumer thread: which graph frames the last pull() handed out (the first `frames` of what it
    // wrote; silence after them). `serial` tells one pull from the next.
    struct Pull {
        std::uint64_t serial = 0;
        std::int64_t firstFrame = 0;
        std::int64_t frames = 0;
    };
    const Pull& lastPull() const { return m_lastPull; }
    // Consumer thread: drops the rendered frames before graph frame `frame`; true once the next
    // frame pull() hands out is that frame or a later one.
    bool discardBefore(std::int64_t frame) noexcept;
    // Consumer thread: until asked again with 0, the thread keeps `frames` frames in the ring
    // rather than its depth (at most what the ring holds); for writing a stretch of new audio over
    // what the server holds in one go.
    void renderAhead(std::int64_t frames) noexcept { m_renderAheadFrames.store(frames, std::memory_order_relaxed); }
    // Main thread: as renderAhead(), and the thread renders them now rather than at its next top-up.
    void renderAheadNow(std::int64_t frames);

    // Any thread.
    // Graph frame of the next frame pull() hands out.
    std::int64_t pulledPosition() const;
    std::int64_t depthFrames() const { return m_depthFrames; }
    // The most renderAhead() keeps in the ring.
    std::int64_t mostAheadFrames() const { return m_capacityFrames - m_blockFrames; }
    // The most the thread renders at once: a change made on the main thread reaches the ring at
    // the latest this many frames after the graph's present frame.
    std::int64_t blockFrames() const { return m_blockFrames; }
    // Rendered frames waiting in the ring.
    std::int64_t bufferedFrames() const;
    Figures figures() const;

private:
    void run(std::promise<pid_t>& started);
    void topUp(bool resting);

    AudioGraph& m_graph;
    const std::int64_t m_depthFrames;
    const std::int64_t m_blockFrames;
    const std::int64_t m_capacityFrames;
    std::atomic<std::int64_t> m_renderAheadFrames{0};
    const double m_pollSeconds;
    std::shared_ptr<RealTimePriority> m_priority;
    std::shared_ptr<FrameRing> m_ring;
    RealTimePriority::Grant m_grant = RealTimePriority::Grant::normal;

    std::atomic<pid_t> m_threadId{0};
    std::uint64_t m_restWatch = 0;
    StoppableThread m_thread;

    // Consumer side.
    bool m_dry = false;
    Pull m_lastPull;
    std::atomic<bool> m_delivered{false};
    std::atomic<std::int64_t> m_dryRuns{0};
    std::atomic<std::int64_t> m_dryFrames{0};
    // Render side.
    std::atomic<std::int64_t> m_worstLatenessNanos{0};
    std::atomic<std::int64_t> m_lowestFillFrames{-1};
};

} // namespace kestovane
