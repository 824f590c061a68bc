#pragma once

#include "platform/audio/SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kestovane {

// Captured blocks on their way from the capture handler (the stream's real-time thread) to the
// capture worker: a fixed set of slots, each holding up to kSlotFrames stereo frames in two
// planes with their rate and capture time. Free and filled slots travel through two lock-free
// queues, so neither side takes a lock, and nothing is allocated after construction. A block
// longer than one slot takes several; a block that finds no free slot is dropped and counted.
class CaptureBlockRing final {
public:
    static constexpr int kSlotFrames = 1024;
    static constexpr int kSlotCount = 256;

    struct Slot {
        float left[kSlotFrames];
        float right[kSlotFrames];
        int frames = 0;
        int sampleRate = 0;
        double timestamp = 0;
    };

    CaptureBlockRing();
    CaptureBlockRing(const CaptureBlockRing&) = delete;
    CaptureBlockRing& operator=(const CaptureBlockRing&) = delete;

    // Producer (the capture handler): copies an interleaved block of one or two channels (a mono
    // block goes to both planes). Returns the slots filled; 0 when the block was dropped.
    int push(const float* interleaved, int frames, int channels, int sampleRate, double timestamp) noexcept;

    // Consumer (the capture worker): the oldest filled slot, or null; hand it back with release().
    Slot* peek() noexcept;
    void release(Slot* slot) noexcept;

    std::int64_t droppedBlocks() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<Slot[]> m_slots;
    SpscQueue<Slot*> m_free{kSlotCount};
    SpscQueue<Slot*> m_filled{kSlotCount};
    Slot* m_peeked = nullptr; // consumer only
    std::atomic<std::int64_t> m_dropped{0};
};

} // namespace kestovane
