#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace kestovane {

// Bounds the encoded bytes handed to the network whose send has not completed (512 KiB): a packet
// that does not fit is dropped rather than queued. Every reset starts a new generation, and a
// completion of a send made before it no longer counts.
//
// Any thread: the encode queue reserves, send completions release.
class BroadcastByteBackpressureCounter {
public:
    static constexpr std::int64_t kMaxPendingBytes = 524288;

    // Nothing pending or refused, and a new generation (wrapping).
    void reset();
    // The current generation, with the bytes counted, when they fit; none (and nothing counted)
    // otherwise.
    std::optional<std::uint64_t> tryReserve(std::int64_t byteCount);
    // Gives the bytes back (a negative count as 0, never below 0), only for the current generation.
    void release(std::int64_t byteCount, std::uint64_t generation);

    std::int64_t pendingBytes() const;
    // Bytes that did not fit since the last reset (a server that no longer takes the stream).
    std::int64_t refusedBytes() const;
    std::uint64_t generation() const;

private:
    mutable std::mutex m_lock;
    std::int64_t m_pendingBytes = 0;
    std::int64_t m_refusedBytes = 0;
    std::uint64_t m_generation = 0;
};

} // namespace kestovane
