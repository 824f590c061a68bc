#pragma once

#include <atomic>

namespace kestovane {

// Bounds the encode jobs waiting in line: the mixing tap acquires before it queues a job and skips
// the encoder for that buffer when it cannot; the job releases when it has encoded. Any thread,
// without a lock (the tap may run on a real-time thread).
class BroadcastBackpressureCounter {
public:
    // 5.9 s of the mix's 2,048-frame blocks, as long as the mix tap's ring bridges: an encoder
    // held up that long by a busy machine catches up afterwards and the stream loses nothing.
    static constexpr int kMaxPending = 128;

    // True, and one more job counted, while fewer than kMaxPending are pending.
    bool tryAcquire();
    // One job fewer, never below 0.
    void release();
    int pending() const { return m_pending.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_pending{0};
};

} // namespace kestovane
