#pragma once

#include "platform/audio/RealTimePriority.h"
#include "platform/audio/RenderPacer.h"
#include "platform/audio/StoppableThread.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

namespace kestovane {

class AudioGraph;

// Renders a graph on a thread of its own at the pace of the real clock, one block at a time, and
// throws the audio away: the null device. It stands in for a sound card where there is none (a
// headless machine, a sound server without outputs, a lost server), so that players, boundary
// observers and everything that follows the audio's time line go on as they would on a device.
//
// Pacing follows std::chrono::steady_clock, not the application's Clock: it stands in for
// hardware, which does not wait for anyone's timers. A thread that was held up (a busy machine
// starved it) renders every block that came due meanwhile as soon as it runs again, so the time
// line keeps pace with the clock and what the graph feeds (a recording, a stream) loses nothing.
// Only when it is further behind than kCatchUpSeconds (a suspended machine) does it skip the
// oldest due blocks, whole: they are counted (skippedFrames()) and reported to the graph, whose
// main-thread poll logs them. Like a device's render thread it asks for real-time scheduling, so a
// machine busy with other work holds it up as little as it can.
//
// The thread is the graph's audio thread while it runs: start() and stop() are main thread only,
// and the caller makes sure that nothing else renders the graph in between.
class PacedRenderThread {
public:
    static constexpr int kDefaultBlockFrames = 480; // 10 ms at 48 kHz
    // How far behind the thread still renders every block: what the buffers fed by a paced graph
    // bridge (the program mix's deck queues hold 2 s beyond their target, its tap ring 1.5 s), so
    // a burst of catch-up blocks overflows none of them.
    static constexpr double kCatchUpSeconds = 1.0;
    // How long the thread sleeps while the graph rests (AudioGraph::isAtRest): then it renders the
    // blocks that came due meanwhile at once. Well below kCatchUpSeconds, so nothing is skipped.
    // When the rest ends during a sleep, the silence due meanwhile is never rendered as the audio
    // that ended the rest: a graph that keeps its time line at rest (AudioGraph::
    // setKeepsTimeLineAtRest: a recording takes what it renders) gets it as the rest's silence
    // (AudioGraph::renderRest), any other goes on from that moment and leaves it out.
    static constexpr double kRestingSleepSeconds = 0.1;

    explicit PacedRenderThread(AudioGraph& graph, int blockFrames = kDefaultBlockFrames,
        std::shared_ptr<RealTimePriority> priority = RealTimePriority::shared());
    // Stops the thread.
    ~PacedRenderThread();

    PacedRenderThread(const PacedRenderThread&) = delete;
    PacedRenderThread& operator=(const PacedRenderThread&) = delete;

    // `aheadSeconds`: how far the graph's time line already runs ahead of the real clock (audio
    // rendered for a device that will not play it); the first block is due that much later, so the
    // time line keeps its pace across the hand-over.
    void start(double aheadSeconds = 0.0);
    // Returns once the thread has finished its last block.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

    // Any thread: frames rendered since this object was made.
    std::int64_t renderedFrames() const { return m_renderedFrames.load(std::memory_order_relaxed); }
    // Any thread: frames skipped because the thread was further behind than kCatchUpSeconds.
    std::int64_t skippedFrames() const { return m_skippedFrames.load(std::memory_order_relaxed); }
    int blockFrames() const { return m_blockFrames; }

private:
    void run(std::promise<pid_t>& started, double aheadSeconds);
    // Renders (or, for a skip, counts) what the pacer says is due; `restSilence`: as the silence
    // of a rest that has already ended.
    void renderDue(const RenderPacer::Step& step, bool restSilence);

    AudioGraph& m_graph;
    const int m_blockFrames;
    std::vector<float> m_block;
    std::atomic<std::int64_t> m_renderedFrames{0};
    std::atomic<std::int64_t> m_skippedFrames{0};
    std::shared_ptr<RealTimePriority> m_priority;
    std::uint64_t m_restWatch = 0;
    StoppableThread m_thread;
};

} // namespace kestovane
