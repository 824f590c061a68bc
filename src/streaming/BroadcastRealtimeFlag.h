#pragma once

#include <atomic>

namespace kestovane {

// Whether a stream is live and its encoder takes audio: set by the encoder's start and the
// connection's attach and detach, read by the mixing tap for every mixed buffer. Any thread,
// without a lock.
class BroadcastRealtimeFlag {
public:
    void setActive(bool active) { m_active.store(active, std::memory_order_release); }
    bool isActive() const { return m_active.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_active{false};
};

} // namespace kestovane
