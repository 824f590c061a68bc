#pragma once

#include "platform/audio/StoppableThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kestovane {

class AudioGraph;

// Renders a graph on a thread of its own at the pace of the real clock, one block at a time, and
// throws the audio away: the null device. It stands in for a sound card where there is none (a
// headless machine, a sound server without outputs, a lost server), so that players, boundary
// observers and everything that follows the audio's time line go on as they would on a device.
//
// Pacing follows std::chrono::steady_clock, not the application's Clock: it stands in for
// hardware, which does not wait for anyone's timers. A thread that was held up (the machine
// suspended, the scheduler starved it) does not race to catch up; it carries on from the present,
// as a sound card would after a dropout.
//
// The thread is the graph's audio thread while it runs: start() and stop() are main thread only,
// and the caller makes sure that nothing else renders the graph in between.
class PacedRenderThread {
public:
    static constexpr int kDefaultBlockFrames = 480; // 10 ms at 48 kHz

    explicit PacedRenderThread(AudioGraph& graph, int blockFrames = kDefaultBlockFrames);
    // Stops the thread.
    ~PacedRenderThread();

    PacedRenderThread(const PacedRenderThread&) = delete;
    PacedRenderThread& operator=(const PacedRenderThread&) = delete;

    void start();
    // Returns once the thread has finished its last block.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

    // Any thread: frames rendered since this object was made.
    std::int64_t renderedFrames() const { return m_renderedFrames.load(std::memory_order_relaxed); }
    int blockFrames() const { return m_blockFrames; }

private:
    void run();

    AudioGraph& m_graph;
    const int m_blockFrames;
    std::vector<float> m_block;
    std::atomic<std::int64_t> m_renderedFrames{0};
    StoppableThread m_thread;
};

} // namespace kestovane
