/*
 * Counts down the jobs still reading one shared buffer and hands the storage to the pool when none
 * is left. The count, the recycled flag and the owning pointer change under one lock; the pool is
 * called after it is let go.
 */
#include "platform/audio/BroadcastPooledPCMBuffer.h"

#include "platform/audio/BroadcastPCMBufferPool.h"

namespace kestovane {

BroadcastPooledPCMBuffer::BroadcastPooledPCMBuffer(
    std::unique_ptr<PcmBuffer> buffer, std::shared_ptr<BroadcastPCMBufferPool> pool, int retainCount)
    : m_buffer(buffer.get())
    , m_owned(std::move(buffer))
    , m_pool(std::move(pool))
    , m_retainCount(retainCount)
{
}

BroadcastPooledPCMBuffer::~BroadcastPooledPCMBuffer() = default;

void BroadcastPooledPCMBuffer::release()
{
    std::unique_ptr<PcmBuffer> returning;
    {
        std::lock_guard guard(m_lock);
        if (m_retainCount >= 1) {
            --m_retainCount;
        }
        // With a count of 2, the first call leaves 1 and returns, the second reaches 0 and goes
        // on, and a third stops at m_didRecycle.
        if (m_retainCount > 0 || m_didRecycle) {
            return;
        }
        m_didRecycle = true;
        returning = std::move(m_owned);
    }
    if (m_pool) {
        m_pool->recycle(std::move(returning));
    }
}

int BroadcastPooledPCMBuffer::retainCount() const
{
    std::lock_guard guard(m_lock);
    return m_retainCount;
}

bool BroadcastPooledPCMBuffer::didRecycle() const
{
    std::lock_guard guard(m_lock);
    return m_didRecycle;
}

} // namespace kestovane
