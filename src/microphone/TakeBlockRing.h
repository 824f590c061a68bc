#pragma once

#include "microphone/MicrophoneCaptureSink.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/SpscQueue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

// The blocks of a voice take on their way from the capture worker to the take's writer: a fixed
// set of buffers in the take's format, reused block after block, that travel between the two
// through two lock-free queues, so that queuing a block neither allocates nor waits. A block
// longer than one buffer takes several, in order, each stamped with the capture time of its first
// frame. Each block keeps its `Owner` (the take it belongs to) alive until it is written.
//
// Should the writer fall so far behind that no buffer is free (the disk stalled for seconds),
// blocks wait in a list of their own, allocated then, until the writer has taken them; blocks
// queued meanwhile follow them there, so the writer still sees every block in the order queued.
//
// One producer (push) and one consumer (drain); the buffers are made with the ring.
template <typename Owner>
class TakeBlockRing final {
public:
    // A capture block of about 10 ms fills most of one buffer; the ring holds about 3 s of them,
    // so a writer held up that long by the disk or a busy machine still costs no allocation.
    static constexpr int kSlotFrames = 512;
    static constexpr int kSlotCount = 256;

    struct Block {
        std::unique_ptr<PcmBuffer> audio;
        std::shared_ptr<Owner> owner;
        CaptureMicrophone microphone = CaptureMicrophone::main;
        double timestamp = 0;
    };

    explicit TakeBlockRing(const PcmFormat& format)
        : m_format(format)
        , m_slots(std::make_unique<Block[]>(kSlotCount))
    {
        for (int i = 0; i < kSlotCount; ++i) {
            m_slots[i].audio = PcmBuffer::make(format, kSlotFrames);
            m_free.push(&m_slots[i]);
        }
    }
    TakeBlockRing(const TakeBlockRing&) = delete;
    TakeBlockRing& operator=(const TakeBlockRing&) = delete;

    // Producer: queues a copy of the buffer's frames in the ring's format (a source channel
    // stands in for each one it lacks). The buffer must be at the ring's rate, in float samples.
    void push(const PcmBuffer& buffer, const std::shared_ptr<Owner>& owner, CaptureMicrophone microphone, double timestamp)
    {
        const int frames = buffer.frameLength();
        for (int offset = 0; offset < frames; offset += kSlotFrames) {
            const int count = std::min(kSlotFrames, frames - offset);
            const double time = timestamp + double(offset) / m_format.sampleRate;
            Block* slot = nullptr;
            if (!m_spilling.load(std::memory_order_acquire) && m_free.pop(slot)) {
                copyFrames(buffer, offset, count, *slot->audio);
                slot->owner = owner;
                slot->microphone = microphone;
                slot->timestamp = time;
                m_filled.push(slot);
                continue;
            }
            spill(buffer, offset, count, owner, microphone, time);
        }
    }

    // Consumer: `write(block)` for every block queued, in order.
    template <typename Write>
    void drain(const Write& write)
    {
        Block* slot = nullptr;
        while (m_filled.pop(slot)) {
            write(static_cast<const Block&>(*slot));
            slot->owner.reset();
            m_free.push(slot);
        }
        std::vector<Block> spilled;
        {
            std::lock_guard guard(m_spillLock);
            spilled.swap(m_spilled);
            // Every block in the ring came before the first one spilled, and the ring is empty:
            // new blocks may take the ring again.
            m_spilling.store(false, std::memory_order_release);
        }
        for (const Block& block : spilled) {
            write(block);
        }
    }

private:
    static void copyFrames(const PcmBuffer& source, int offset, int count, PcmBuffer& destination)
    {
        const float* const* from = source.floatChannelData();
        float* const* to = destination.floatChannelData();
        const int stride = source.stride();
        const int sourceChannels = source.channelCount();
        for (int c = 0; c < destination.channelCount(); ++c) {
            const float* in = from[std::min(c, sourceChannels - 1)] + std::size_t(offset) * std::size_t(stride);
            if (stride == 1 && !destination.isInterleaved()) {
                std::memcpy(to[c], in, std::size_t(count) * sizeof(float));
                continue;
            }
            for (int f = 0; f < count; ++f) {
                to[c][std::size_t(f) * std::size_t(destination.stride())] = in[std::size_t(f) * std::size_t(stride)];
            }
        }
        destination.setFrameLength(count);
    }

    void spill(const PcmBuffer& buffer, int offset, int count, const std::shared_ptr<Owner>& owner,
        CaptureMicrophone microphone, double timestamp)
    {
        Block block{PcmBuffer::make(m_format, count), owner, microphone, timestamp};
        if (!block.audio) {
            return;
        }
        copyFrames(buffer, offset, count, *block.audio);
        std::lock_guard guard(m_spillLock);
        m_spilling.store(true, std::memory_order_release);
        m_spilled.push_back(std::move(block));
    }

    PcmFormat m_format;
    std::unique_ptr<Block[]> m_slots;
    SpscQueue<Block*> m_free{kSlotCount};
    SpscQueue<Block*> m_filled{kSlotCount};
    std::mutex m_spillLock;
    std::vector<Block> m_spilled;
    std::atomic<bool> m_spilling{false};
};

} // namespace kestovane
