#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace kestovane {

class PcmBuffer;
class RealTimePriority;

// Takes the blocks a node renders, whatever their length, off the audio thread and hands them on
// in blocks of one fixed length, each in a buffer of its own, on a thread of its own (the tap
// thread).
//
// Why it is split this way: the audio thread must not lock, allocate or wait, and a block should
// be copied once on its way to its consumers. The tap keeps a lock-free ring of empty buffers
// (planar stereo float, room for at least one block each) that the tap thread gets from
// `supply` ahead of time. push() writes the rendered frames straight into the buffer being filled;
// a full one is handed over to the tap thread, which gives it, whole and owned, to the handler and
// puts a fresh empty buffer in its place. The audio thread wakes the tap thread with a post, which
// never blocks, only while the tap thread sleeps and only once blocksPerWake() full buffers wait:
// a post to a sleeping thread is a system call and a context switch, worth paying for a few blocks
// at once rather than for every one. When no empty buffer is ready (the tap thread fell behind, or
// `supply` could not give one), a real-time tap drops the frames and counts them; an offline tap
// (tests: the graph renders faster than real time on a test's thread) waits for the tap thread to
// supply one, so what the handler gets never depends on thread timing. A real-time tap's ring is
// therefore sized for the longest late turn of its thread, and that thread may be raised to the
// priority of the thread that renders (`readerPriority`), so that it is rarely late at all.
//
// The handler runs on the tap thread only, one block at a time, in render order. The blocks of one
// wake are handed on in runs of at most blocksPerWake(), and after each run the tap thread calls
// `runEnded` (when given): a consumer that gathers the blocks of a run passes them on there in one
// go, and waitUntilDelivered() returns only after it.
class BlockTap {
public:
    // Tap thread: an empty buffer for `frames` frames (null when none can be had).
    using Supply = std::function<std::unique_ptr<PcmBuffer>(int frames)>;
    // Tap thread: a full block, `blockFrames` frames long; the handler owns it.
    using Handler = std::function<void(std::unique_ptr<PcmBuffer> block)>;
    using RunEnded = std::function<void()>;
    enum class Pacing { realTime, offline };

    // Main thread: fills the ring of `ringBlocks` empty buffers (at least 2) and starts the tap
    // thread, at real-time priority through `readerPriority` when given. The tap thread is woken
    // once `blocksPerWake` full blocks wait (at most half the ring, at least 1).
    BlockTap(int blockFrames, int ringBlocks, Supply supply, Handler handler, Pacing pacing = Pacing::realTime,
        int blocksPerWake = 1, RunEnded runEnded = {}, const std::shared_ptr<RealTimePriority>& readerPriority = {});
    // Stops the tap thread; blocks not yet handed on are let go.
    ~BlockTap();

    BlockTap(const BlockTap&) = delete;
    BlockTap& operator=(const BlockTap&) = delete;

    int blocksPerWake() const { return m_blocksPerWake.load(std::memory_order_relaxed); }
    int ringBlocks() const { return m_ringBlocks; }
    // The kernel's id of the tap thread.
    pid_t readerThread() const { return m_readerThread; }
    // Any thread but the audio thread: how many full blocks wake the tap thread from now on (and
    // how long its runs are), clamped as in the constructor.
    void setBlocksPerWake(int blocks);

    // Audio thread: writes `frames` interleaved stereo frames into the ring's buffers.
    void push(const float* interleaved, int frames) noexcept;

    // Frames dropped because no empty buffer was ready (real-time pacing), since the tap was made.
    std::int64_t droppedFrames() const { return m_droppedFrames.load(std::memory_order_relaxed); }
    // Whole blocks handed to the handler so far (counted once their run has ended).
    std::int64_t blocksDelivered() const;
    // Not on the audio thread nor the tap thread: returns once every whole block pushed so far has
    // been handed to the handler (fewer than blocksPerWake() included).
    void waitUntilDelivered();

private:
    void loop();
    // Tap thread: hands on the next run of full blocks, then calls m_runEnded.
    void cutRun();
    // Tap thread (the constructor before it starts): an empty buffer in every free slot.
    void refill();
    bool fitsBlock(const PcmBuffer* buffer) const;
    int clampedBlocksPerWake(int blocks) const;
    std::int64_t fullBlocks() const;
    // Tap thread: whether it may sleep, with its sleeping flag already raised.
    bool nothingToCut() const;
    // Any thread: wakes the tap thread if it sleeps (or is about to).
    void wakeIfSleeping() noexcept;
    std::unique_ptr<PcmBuffer>& slot(std::int64_t block) { return m_slots[std::size_t(block % m_ringBlocks)]; }

    const int m_blockFrames;
    const int m_ringBlocks;
    const Supply m_supply;
    const Handler m_handler;
    const RunEnded m_runEnded;
    const Pacing m_pacing;
    // Slot k % ringBlocks holds block k: empty from its supply until the audio thread has filled
    // it, then full until the tap thread takes it. Blocks [m_taken, m_filled) are full, blocks
    // [m_filled, m_supplied) have an empty buffer.
    std::unique_ptr<std::unique_ptr<PcmBuffer>[]> m_slots;

    std::atomic<int> m_blocksPerWake;
    alignas(64) std::atomic<std::int64_t> m_filled{0}; // written by the audio thread
    int m_fillOffset = 0;                              // audio thread: frames in block m_filled
    alignas(64) std::atomic<std::int64_t> m_taken{0};  // written by the tap thread
    std::atomic<std::int64_t> m_supplied{0};           // written by the tap thread
    // Raised when `supply` gave nothing: a push then drops rather than waits, whatever its pacing.
    std::atomic<bool> m_supplyFailed{false};
    std::atomic<std::int64_t> m_droppedFrames{0};
    // 1 from just before the tap thread sleeps until someone lowers it to 0 and wakes the thread
    // (the thread sleeps on this word itself, with the kernel's futex).
    alignas(64) std::atomic<std::uint32_t> m_tapSleeping{0};
    // Blocks filled when waitUntilDelivered() was last called: those go out even when fewer than
    // blocksPerWake() wait.
    std::atomic<std::int64_t> m_deliverUpTo{0};
    std::counting_semaphore<> m_roomFreed{0}; // offline pacing only
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    std::int64_t m_blocksDelivered = 0;

    pid_t m_readerThread = 0;
    std::thread m_thread; // last: starts once everything above exists
};

} // namespace kestovane
