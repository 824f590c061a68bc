#include "platform/audio/FrameRing.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kestovane {

namespace {
std::int64_t roundedCapacity(std::int64_t frames)
{
    std::int64_t rounded = 1;
    while (rounded < frames) {
        rounded <<= 1;
    }
    return rounded;
}

std::atomic<std::uint64_t> nextSerial{1};
} // namespace

FrameRing::FrameRing(std::int64_t startFrame, std::int64_t capacityFrames, std::shared_ptr<DecodeSignal> signal)
    : m_serial(nextSerial.fetch_add(1, std::memory_order_relaxed))
    , m_startFrame(std::max<std::int64_t>(startFrame, 0))
    , m_capacity(roundedCapacity(std::max<std::int64_t>(capacityFrames, 1)))
    , m_mask(m_capacity - 1)
    // Left uninitialised on purpose: only pages the worker writes get touched.
    , m_samples(new float[static_cast<std::size_t>(2 * m_capacity)])
    , m_signal(std::move(signal))
{
}

std::int64_t FrameRing::writableFrames() const
{
    return m_capacity - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

float* FrameRing::writeRegion(std::int64_t& contiguousFrames)
{
    const std::int64_t written = m_written.load(std::memory_order_relaxed);
    const std::int64_t offset = written & m_mask;
    contiguousFrames = std::min(writableFrames(), m_capacity - offset);
    return m_samples.get() + 2 * offset;
}

void FrameRing::commit(std::int64_t frames)
{
    if (frames > 0) {
        m_written.fetch_add(frames, std::memory_order_release);
    }
}

void FrameRing::finish(End reason)
{
    m_endReason.store(reason, std::memory_order_relaxed);
    m_endFrame.store(m_startFrame + m_written.load(std::memory_order_relaxed), std::memory_order_release);
}

// The worker raises the flag and then looks at the read position; the consumer moves the read
// position and then looks at the flag. With a full fence between each store and load, one of the
// two sees the other's store: either the worker sees the room and stays awake, or the consumer
// sees the flag and wakes it.
bool FrameRing::askForRoom(std::int64_t frames)
{
    m_roomWantedFrames.store(frames, std::memory_order_relaxed);
    m_roomWanted.store(true, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return writableFrames() >= frames;
}

void FrameRing::wakeWorkerWhenRoom() noexcept
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!m_roomWanted.load(std::memory_order_acquire)
        || writableFrames() < m_roomWantedFrames.load(std::memory_order_relaxed)) {
        return;
    }
    if (m_roomWanted.exchange(false, std::memory_order_acq_rel)) {
        m_signal->worker.wake();
    }
}

std::int64_t FrameRing::readableFrames() const
{
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

void FrameRing::copyOut(float* interleaved, std::int64_t from, std::int64_t frames) const
{
    const std::int64_t offset = from & m_mask;
    const std::int64_t first = std::min(frames, m_capacity - offset);
    std::memcpy(interleaved, m_samples.get() + 2 * offset, sizeof(float) * static_cast<std::size_t>(2 * first));
    if (frames > first) {
        std::memcpy(interleaved + 2 * first, m_samples.get(), sizeof(float) * static_cast<std::size_t>(2 * (frames - first)));
    }
}

std::int64_t FrameRing::read(float* interleaved, std::int64_t frames)
{
    const std::int64_t count = std::min(std::max<std::int64_t>(frames, 0), readableFrames());
    if (count > 0) {
        const std::int64_t read = m_read.load(std::memory_order_relaxed);
        copyOut(interleaved, read, count);
        m_read.store(read + count, std::memory_order_release);
        wakeWorkerWhenRoom();
    }
    return count;
}

std::int64_t FrameRing::skip(std::int64_t frames)
{
    const std::int64_t count = std::min(std::max<std::int64_t>(frames, 0), readableFrames());
    m_read.fetch_add(count, std::memory_order_release);
    if (count > 0) {
        wakeWorkerWhenRoom();
    }
    return count;
}

std::int64_t FrameRing::position() const
{
    return m_startFrame + m_read.load(std::memory_order_acquire);
}

std::int64_t FrameRing::writtenFrames() const
{
    return m_written.load(std::memory_order_acquire);
}

std::int64_t FrameRing::endFrame() const
{
    return m_endFrame.load(std::memory_order_acquire);
}

FrameRing::End FrameRing::endReason() const
{
    // The reason is stored before the end frame, so a known end frame makes it visible.
    return endFrame() >= 0 ? m_endReason.load(std::memory_order_relaxed) : End::none;
}

bool FrameRing::waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const
{
    // No need to wake the worker here: the reads that made room have woken it.
    std::unique_lock lock(m_signal->mutex);
    m_signal->changed.wait_for(lock, timeout, [&] {
        return ready() || endFrame() >= 0 || m_signal->stalled.load();
    });
    return ready() || endFrame() >= 0;
}

bool FrameRing::waitForReadable(std::int64_t frames, std::chrono::milliseconds timeout) const
{
    const std::int64_t wanted = std::min(frames, m_capacity);
    return waitUntil([&] { return readableFrames() >= wanted; }, timeout);
}

bool FrameRing::waitForWritten(std::int64_t frames, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return writtenFrames() >= frames; }, timeout);
}

} // namespace kestovane
