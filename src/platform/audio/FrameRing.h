#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/WakeWord.h"

namespace kestovane {

// What a decode worker and the parties that wait for it or give it work share: one lock and one
// condition for "there is new data", and the word the worker sleeps on until there is new work or
// room in its ring. The audio thread only ever wakes the worker (lock-free, see FrameRing).
struct DecodeSignal {
    std::mutex mutex;
    std::condition_variable changed;
    WakeWord worker;
    // While set, the worker decodes nothing (a test hook that makes data late on purpose), and
    // nobody waits for it.
    std::atomic<bool> stalled{false};

    // Tells the waiters and the worker that something changed under the lock.
    void notify()
    {
        { std::lock_guard lock(mutex); }
        changed.notify_all();
        worker.wake();
    }
};

// Decoded frames of one playback run: the frames of one file from `startFrame` on, in order,
// written by one decode worker and read by the audio thread. Every seek or new item gets a ring
// of its own, so the audio thread can never read frames that belong to an earlier position.
//
// Producer (the decode worker) and consumer (the audio thread) share only atomics: read() and
// skip() take no lock, never allocate and never wait. Interleaved float stereo throughout.
class FrameRing {
public:
    enum class End { none, endOfFile, failed };

    // The capacity is rounded up to a power of two.
    FrameRing(std::int64_t startFrame, std::int64_t capacityFrames, std::shared_ptr<DecodeSignal> signal);
    FrameRing(const FrameRing&) = delete;
    FrameRing& operator=(const FrameRing&) = delete;

    // Unique among all rings of the process: tells one playback run from the next.
    std::uint64_t serial() const { return m_serial; }
    std::int64_t startFrame() const { return m_startFrame; }
    std::int64_t capacity() const { return m_capacity; }

    // --- Producer (decode worker) ---
    std::int64_t writableFrames() const;
    // Where the next frames go, and how many fit there without wrapping (0 when full).
    float* writeRegion(std::int64_t& contiguousFrames);
    void commit(std::int64_t frames);
    // No frames follow; call after the last commit.
    void finish(End reason);
    // Asks the consumer to wake the worker once `frames` frames of room are free, so a worker
    // facing a full ring can sleep until then. True when the room is there already: the worker
    // must not sleep then, as no read may come to wake it.
    bool askForRoom(std::int64_t frames);

    // --- Consumer (audio thread): lock-free, no allocation ---
    std::int64_t readableFrames() const;
    // Copies up to `frames` frames to `interleaved`; returns how many it copied.
    std::int64_t read(float* interleaved, std::int64_t frames);
    // Drops up to `frames` frames; returns how many it dropped.
    std::int64_t skip(std::int64_t frames);

    // --- Any thread ---
    // File frame of the next frame the consumer takes.
    std::int64_t position() const;
    // Frames the producer has written since the start.
    std::int64_t writtenFrames() const;
    // File frame at which the data ends, or -1 while more may come.
    std::int64_t endFrame() const;
    End endReason() const;

    // --- Non-real-time threads only (offline rendering, the main thread) ---
    // Blocks until `frames` frames are readable, the data has ended, decoding is stalled or the
    // timeout passes; true when the frames are there or the data has ended.
    bool waitForReadable(std::int64_t frames, std::chrono::milliseconds timeout) const;
    // Blocks until `frames` frames have been written since the start (or as above).
    bool waitForWritten(std::int64_t frames, std::chrono::milliseconds timeout) const;

private:
    bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const;
    void copyOut(float* interleaved, std::int64_t from, std::int64_t frames) const;
    // Consumer side of askForRoom(): one wake once the asked room is free.
    void wakeWorkerWhenRoom() noexcept;

    const std::uint64_t m_serial;
    const std::int64_t m_startFrame;
    const std::int64_t m_capacity;
    const std::int64_t m_mask;
    std::unique_ptr<float[]> m_samples;
    std::shared_ptr<DecodeSignal> m_signal;

    alignas(64) std::atomic<std::int64_t> m_written{0};
    alignas(64) std::atomic<std::int64_t> m_read{0};
    std::atomic<std::int64_t> m_endFrame{-1};
    std::atomic<End> m_endReason{End::none};
    std::atomic<bool> m_roomWanted{false};
    std::atomic<std::int64_t> m_roomWantedFrames{0};
};

} // namespace kestovane
