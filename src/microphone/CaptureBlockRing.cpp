/*
 * Carries captured audio between two threads by circulating a fixed set of slots: push() fills
 * free ones and queues them, peek() shows the oldest filled one and release() makes it free again.
 * The constructor puts every slot into the free queue before either side starts.
 */
#include "microphone/CaptureBlockRing.h"

#include <algorithm>

namespace kestovane {

CaptureBlockRing::CaptureBlockRing()
    : m_slots(std::make_unique<Slot[]>(kSlotCount))
{
    for (int i = 0; i < kSlotCount; ++i) {
        m_free.push(&m_slots[i]);
    }
}

int CaptureBlockRing::push(const float* interleaved, int frames, int channels, int sampleRate, double timestamp) noexcept
{
    if (!interleaved || frames <= 0 || channels <= 0) {
        return 0;
    }
    int filled = 0;
    for (int offset = 0; offset < frames; offset += kSlotFrames) {
        Slot* slot = nullptr;
        // Parts of the block already queued stay queued; only the rest is lost, and it counts as
        // one drop whatever its length.
        if (!m_free.pop(slot)) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return filled;
        }
        const int count = std::min(kSlotFrames, frames - offset);
        const float* source = interleaved + std::size_t(offset) * std::size_t(channels);
        const int rightChannel = channels > 1 ? 1 : 0;
        for (int f = 0; f < count; ++f) {
            slot->left[f] = source[std::size_t(f) * std::size_t(channels)];
            slot->right[f] = source[std::size_t(f) * std::size_t(channels) + std::size_t(rightChannel)];
        }
        slot->frames = count;
        slot->sampleRate = sampleRate;
        // A block of 2500 frames fills slots of 1024, 1024 and 452; at 48000 Hz the second is
        // stamped about 21.3 ms after the first. The floor of 1 avoids a division by a zero rate.
        slot->timestamp = timestamp + double(offset) / std::max(sampleRate, 1);
        m_filled.push(slot); // never full: it has room for every slot
        ++filled;
    }
    return filled;
}

CaptureBlockRing::Slot* CaptureBlockRing::peek() noexcept
{
    // Calling again before release() gives the same slot and takes no further one from the queue.
    if (!m_peeked) {
        m_filled.pop(m_peeked);
    }
    return m_peeked;
}

void CaptureBlockRing::release(Slot* slot) noexcept
{
    if (slot == m_peeked) {
        m_peeked = nullptr;
    }
    m_free.push(slot);
}

} // namespace kestovane
