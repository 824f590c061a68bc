#pragma once

#include "platform/audio/PcmBuffer.h"

#include <memory>
#include <mutex>

namespace kestovane {

class BroadcastPCMBufferPool;

// One mixed buffer shared by the consumer jobs it was copied for. Each job reads buffer() and
// calls release() once when done; the last release returns the storage to the pool, on that
// job's thread, exactly once.
class BroadcastPooledPCMBuffer {
public:
    BroadcastPooledPCMBuffer(std::unique_ptr<PcmBuffer> buffer, std::shared_ptr<BroadcastPCMBufferPool> pool, int retainCount);
    ~BroadcastPooledPCMBuffer();
    BroadcastPooledPCMBuffer(const BroadcastPooledPCMBuffer&) = delete;
    BroadcastPooledPCMBuffer& operator=(const BroadcastPooledPCMBuffer&) = delete;

    // Read only, and only by a job that has not released yet.
    const PcmBuffer& buffer() const { return *m_buffer; }
    // Any thread. Releases beyond the retain count do nothing.
    void release();

    int retainCount() const;
    bool didRecycle() const;

private:
    PcmBuffer* const m_buffer;
    std::unique_ptr<PcmBuffer> m_owned; // until it goes back to the pool
    const std::shared_ptr<BroadcastPCMBufferPool> m_pool;
    mutable std::mutex m_lock;
    int m_retainCount;
    bool m_didRecycle = false;
};

} // namespace kestovane
