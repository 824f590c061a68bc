/*
 * Lends out PCM buffers and takes them back, so that steady use needs no new storage. acquire()
 * moves a buffer out of the idle list and leaves the caller as its owner, and recycle() puts it
 * back. makePooledCopy() fills one and wraps it with a pointer to the pool, so the pool must
 * itself be held by a shared_ptr.
 */
#include "platform/audio/BroadcastPCMBufferPool.h"

#include "platform/audio/BroadcastPooledPCMBuffer.h"

#include <algorithm>

namespace kestovane {

std::shared_ptr<BroadcastPCMBufferPool> BroadcastPCMBufferPool::create(const PcmFormat& format)
{
    return std::make_shared<BroadcastPCMBufferPool>(Key{}, format);
}

BroadcastPCMBufferPool::BroadcastPCMBufferPool(Key, const PcmFormat& format)
    : m_format(format)
{
    // Room for every buffer the pool may keep, so returning one never grows the list.
    m_buffers.reserve(kMaxRetainedBuffers);
    for (int i = 0; i < kPrewarmCount; ++i) {
        if (auto buffer = PcmBuffer::make(m_format, kPrewarmCapacity)) {
            m_buffers.push_back(std::move(buffer));
        }
    }
}

std::unique_ptr<PcmBuffer> BroadcastPCMBufferPool::acquire(int frameCount)
{
    const int frames = std::max(frameCount, 1);
    std::unique_ptr<PcmBuffer> found;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_buffers.rbegin(); it != m_buffers.rend(); ++it) {
            if ((*it)->frameCapacity() >= frames) {
                found = std::move(*it);
                // A reverse iterator's base() lies one element past the one it refers to, hence
                // the step before the erase. The erase invalidates the iterators in use, so the
                // loop must end here.
                m_buffers.erase(std::next(it).base());
                break;
            }
        }
    }
    if (!found) {
        // A request for 1,000 frames makes a buffer of 4,096, which later requests up to that size
        // can reuse; one for 5,000 makes exactly 5,000.
        found = PcmBuffer::make(m_format, frameCount > kPrewarmCapacity ? frames : kPrewarmCapacity);
        if (!found) {
            return nullptr;
        }
    }
    found->setFrameLength(frames);
    return found;
}

void BroadcastPCMBufferPool::recycle(std::unique_ptr<PcmBuffer> buffer)
{
    if (!buffer || !audioFormatsMatch(buffer->format(), m_format)) {
        return;
    }
    buffer->setFrameLength(0);
    {
        std::lock_guard guard(m_lock);
        if (int(m_buffers.size()) < kMaxRetainedBuffers) {
            m_buffers.push_back(std::move(buffer));
        }
    }
    // Outside the lock: a buffer that found the pool full is freed here.
}

std::shared_ptr<BroadcastPooledPCMBuffer> BroadcastPCMBufferPool::makePooledCopy(const PcmBuffer& buffer, int retainCount)
{
    if (retainCount < 1) {
        return nullptr;
    }
    auto copy = acquire(buffer.frameLength());
    if (!copy) {
        return nullptr;
    }
    if (!copyPCMData(buffer, *copy)) {
        // A failed copy still returns its storage to the idle list.
        recycle(std::move(copy));
        return nullptr;
    }
    return std::make_shared<BroadcastPooledPCMBuffer>(std::move(copy), shared_from_this(), retainCount);
}

int BroadcastPCMBufferPool::idleCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_buffers.size());
}

} // namespace kestovane
