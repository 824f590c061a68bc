#pragma once

#include "platform/audio/PcmBuffer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kestovane {

class BroadcastPooledPCMBuffer;

// Keeps the storage of mixed program buffers for reuse: a mixed buffer is copied once into a
// pooled buffer that several consumer jobs (the encoder, the program-output sinks) share, and the
// storage comes back here when the last of them is done. Steady streaming therefore makes no new
// PCM storage once the pool holds buffers large enough (eight of 4,096 frames are made up front;
// at most 48 idle ones are kept).
//
// Made with create(), since every pooled copy keeps its pool alive. Any thread; a short mutex
// guards the idle list (never held while anything is made or copied).
class BroadcastPCMBufferPool : public std::enable_shared_from_this<BroadcastPCMBufferPool> {
public:
    static constexpr int kPrewarmCapacity = 4096;
    static constexpr int kPrewarmCount = 8;
    static constexpr int kMaxRetainedBuffers = 48;

    static std::shared_ptr<BroadcastPCMBufferPool> create(const PcmFormat& format = PcmFormat::mix());

    const PcmFormat& format() const { return m_format; }

    // A buffer of at least max(frameCount, 1) frames with that frame length: the most recently
    // returned idle buffer that fits, else a new one of that many frames (at least 4,096). None
    // when no buffer can be made.
    std::unique_ptr<PcmBuffer> acquire(int frameCount);
    // Keeps the buffer for reuse when it is in the pool's format and fewer than 48 are idle;
    // otherwise lets it go.
    void recycle(std::unique_ptr<PcmBuffer> buffer);
    // One shared copy of `buffer` for `retainCount` consumer jobs; none when retainCount < 1, when
    // no buffer can be had, or when `buffer` is not in the pool's sample type and layout.
    std::shared_ptr<BroadcastPooledPCMBuffer> makePooledCopy(const PcmBuffer& buffer, int retainCount);

    int idleCount() const;

private:
    struct Key {};

public:
    BroadcastPCMBufferPool(Key, const PcmFormat& format);

private:
    const PcmFormat m_format;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<PcmBuffer>> m_buffers; // idle, newest at the end
};

} // namespace kestovane
