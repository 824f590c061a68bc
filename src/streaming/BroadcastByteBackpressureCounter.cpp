/*
 * Counts reserved bytes under one mutex and ties each reservation to the generation it was made
 * in. The caller keeps that number and passes it back with the same byte count when the send
 * completes.
 */
#include "streaming/BroadcastByteBackpressureCounter.h"

#include <algorithm>

namespace kestovane {

void BroadcastByteBackpressureCounter::reset()
{
    std::lock_guard guard(m_lock);
    m_pendingBytes = 0;
    m_refusedBytes = 0;
    ++m_generation;
}

std::optional<std::uint64_t> BroadcastByteBackpressureCounter::tryReserve(std::int64_t byteCount)
{
    std::lock_guard guard(m_lock);
    const std::int64_t bytes = std::max<std::int64_t>(byteCount, 0);
    // The limit itself is still allowed: with 524,000 bytes pending, 288 more fit and 289 are
    // refused whole.
    if (m_pendingBytes + bytes > kMaxPendingBytes) {
        m_refusedBytes += bytes;
        return std::nullopt;
    }
    m_pendingBytes += bytes;
    return m_generation;
}

void BroadcastByteBackpressureCounter::release(std::int64_t byteCount, std::uint64_t generation)
{
    std::lock_guard guard(m_lock);
    // A reset has already cleared these bytes; subtracting them again would free room that newer
    // reservations hold.
    if (generation != m_generation) {
        return;
    }
    m_pendingBytes = std::max<std::int64_t>(m_pendingBytes - std::max<std::int64_t>(byteCount, 0), 0);
}

std::int64_t BroadcastByteBackpressureCounter::pendingBytes() const
{
    std::lock_guard guard(m_lock);
    return m_pendingBytes;
}

std::int64_t BroadcastByteBackpressureCounter::refusedBytes() const
{
    std::lock_guard guard(m_lock);
    return m_refusedBytes;
}

std::uint64_t BroadcastByteBackpressureCounter::generation() const
{
    std::lock_guard guard(m_lock);
    return m_generation;
}

} // namespace kestovane
