#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace kestovane {

// A fixed-capacity single-producer single-consumer queue. push() and pop() take no lock and never
// allocate (the slots are allocated once, by the constructor), so the real-time audio thread can
// hand values to the main thread through it. One thread may push, one (possibly other) thread
// may pop.
template <typename T>
class SpscQueue {
public:
    // The capacity is rounded up to a power of two.
    explicit SpscQueue(std::size_t capacity)
        : m_slots(roundedCapacity(capacity)), m_mask(m_slots.size() - 1)
    {
    }

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const { return m_slots.size(); }

    // Producer thread only. False (and nothing queued) when the queue is full.
    bool push(const T& value) noexcept
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) >= m_slots.size()) {
            return false;
        }
        m_slots[tail & m_mask] = value;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the queue is empty.
    bool pop(T& value) noexcept
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire)) {
            return false;
        }
        value = m_slots[head & m_mask];
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept
    {
        return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_acquire);
    }

private:
    static std::size_t roundedCapacity(std::size_t capacity)
    {
        std::size_t rounded = 1;
        while (rounded < capacity) {
            rounded <<= 1;
        }
        return rounded;
    }

    std::vector<T> m_slots;
    std::size_t m_mask;
    // Apart, so the two threads do not write to one cache line.
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};

} // namespace kestovane
