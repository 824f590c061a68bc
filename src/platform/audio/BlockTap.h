#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace kestovane {

// Takes the blocks a node renders, whatever their length, off the audio thread and hands them on
// in blocks of one fixed length on a thread of its own (the tap thread).
//
// Why it is split this way: the audio thread must not lock, allocate or wait. push() copies the
// block into a lock-free ring (allocated at construction) and wakes the tap thread with a post,
// which never blocks. It posts only while the tap thread sleeps, and only once blocksPerWake()
// whole blocks are in: a post to a sleeping thread is a system call and a context switch, worth
// paying for a few blocks at once rather than for every one. The tap
// thread cuts every whole block of blockFrames() frames from the ring and calls the handler with
// each (with the ring's own memory where the block does not run round the ring's end; its room
// comes free when the handler returns), then sleeps; a remainder waits for the next push. When the
// ring has no room, a real-time tap drops the frames that do not fit and counts them; an offline
// tap (tests: the graph renders faster than real time on a test's thread) waits for the tap
// thread to make room, so what the handler gets never depends on thread timing.
//
// Interleaved float stereo throughout. The handler runs on the tap thread only, one block at a
// time, in render order; the block is valid during the call. The blocks of one wake are handed on
// in runs of at most blocksPerWake(), and after each run the tap thread calls `runEnded` (when
// given): a consumer that gathers the blocks of a run passes them on there in one go, and
// waitUntilDelivered() returns only after it.
class BlockTap {
public:
    using Handler = std::function<void(const float* interleaved, int frames)>;
    using RunEnded = std::function<void()>;
    enum class Pacing { realTime, offline };

    // Main thread: starts the tap thread. The ring holds `ringFrames` frames (rounded up to a
    // power of two, at least two blocks). The tap thread is woken once `blocksPerWake` whole
    // blocks wait (at most half the ring's blocks, at least 1).
    BlockTap(int blockFrames, int ringFrames, Handler handler, Pacing pacing = Pacing::realTime, int blocksPerWake = 1,
        RunEnded runEnded = {});
    // Stops the tap thread; frames still in the ring are not delivered.
    ~BlockTap();

    BlockTap(const BlockTap&) = delete;
    BlockTap& operator=(const BlockTap&) = delete;

    int blockFrames() const { return m_blockFrames; }
    std::int64_t ringFrames() const { return m_capacity; }
    int blocksPerWake() const { return m_blocksPerWake; }
    Pacing pacing() const { return m_pacing; }

    // Audio thread: copies `frames` interleaved stereo frames into the ring.
    void push(const float* interleaved, int frames) noexcept;

    // Frames dropped because the ring was full (real-time pacing), since the tap was made.
    std::int64_t droppedFrames() const { return m_droppedFrames.load(std::memory_order_relaxed); }
    // Whole blocks handed to the handler so far (counted once their run has ended).
    std::int64_t blocksDelivered() const;
    // Not on the audio thread nor the tap thread: returns once every whole block pushed so far has
    // been handed to the handler (fewer than blocksPerWake() included).
    void waitUntilDelivered();

private:
    void loop();
    // Tap thread: hands on the next run of whole blocks, then calls m_runEnded.
    void cutRun();
    std::int64_t readable() const;
    // Tap thread: whether it may sleep, with its sleeping flag already raised.
    bool nothingToCut() const;
    // Any thread: wakes the tap thread if it sleeps (or is about to).
    void wakeIfSleeping() noexcept;
    // Tap thread: the block of frames from `read` on, in the ring itself unless it runs round
    // the ring's end (then copied into m_block).
    const float* blockAt(std::int64_t read);

    const int m_blockFrames;
    const std::int64_t m_capacity;
    const std::int64_t m_mask;
    const int m_blocksPerWake;
    const Handler m_handler;
    const RunEnded m_runEnded;
    const Pacing m_pacing;
    std::unique_ptr<float[]> m_ring;
    std::unique_ptr<float[]> m_block;

    alignas(64) std::atomic<std::int64_t> m_written{0};
    alignas(64) std::atomic<std::int64_t> m_read{0};
    std::atomic<std::int64_t> m_droppedFrames{0};
    // 1 from just before the tap thread sleeps until someone lowers it to 0 and wakes the thread
    // (the thread sleeps on this word itself, with the kernel's futex).
    alignas(64) std::atomic<std::uint32_t> m_tapSleeping{0};
    // Frames written when waitUntilDelivered() was last called: the blocks up to there go out
    // even when fewer than blocksPerWake() wait.
    std::atomic<std::int64_t> m_deliverUpTo{0};
    std::counting_semaphore<> m_roomFreed{0}; // offline pacing only
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    std::int64_t m_blocksDelivered = 0;

    std::thread m_thread; // last: starts once everything above exists
};

} // namespace kestovane
