#include "streaming/ProgramMixFanOut.h"

#include "platform/audio/BroadcastPCMBufferPool.h"
#include "platform/audio/BroadcastPooledPCMBuffer.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/SerialQueue.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <algorithm>

namespace kestovane {

namespace {

constexpr int kLargestBlockFrames = 4096;

} // namespace

ProgramMixFanOut::ProgramMixFanOut()
    : m_pool(BroadcastPCMBufferPool::create(PcmFormat::mix()))
    , m_planar(PcmBuffer::make(PcmFormat::mix(), kLargestBlockFrames))
    , m_encodeQueue(std::make_unique<SerialQueue>(QStringLiteral("Kestovane.Broadcast.Encode")))
    , m_outputSinkQueue(std::make_unique<SerialQueue>(QStringLiteral("Kestovane.Broadcast.OutputSinks")))
{
}

ProgramMixFanOut::~ProgramMixFanOut() = default;

void ProgramMixFanOut::setEncodeJob(EncodeJob job)
{
    std::atomic_store(&m_encodeJob, job ? std::make_shared<const EncodeJob>(std::move(job)) : nullptr);
}

void ProgramMixFanOut::deliver(const float* interleaved, int frames)
{
    const bool toSinks = m_outputSinkBox.count() > 0;
    const bool toEncoder = m_streamLive.isActive() && m_encodeBackpressure.tryAcquire();
    const int consumers = (toSinks ? 1 : 0) + (toEncoder ? 1 : 0);
    if (consumers == 0 || frames <= 0) {
        if (toEncoder) {
            m_encodeBackpressure.release();
        }
        m_blocksDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int length = std::min(frames, m_planar->frameCapacity());
    float* const* planes = m_planar->floatChannelData();
    for (int frame = 0; frame < length; ++frame) {
        planes[0][frame] = interleaved[2 * frame];
        planes[1][frame] = interleaved[2 * frame + 1];
    }
    m_planar->setFrameLength(length);
    std::shared_ptr<BroadcastPooledPCMBuffer> copy = m_pool->makePooledCopy(*m_planar, consumers);
    if (!copy) {
        if (toEncoder) {
            m_encodeBackpressure.release();
        }
        m_blocksDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_blocksFannedOut.fetch_add(1, std::memory_order_relaxed);
    if (toSinks) {
        m_outputSinkQueue->async([this, copy] { deliverToSinks(copy); });
    }
    if (toEncoder) {
        m_encodeQueue->async([this, copy] { encode(copy); });
    }
}

// The sinks registered now, not when the block was tapped.
void ProgramMixFanOut::deliverToSinks(const std::shared_ptr<BroadcastPooledPCMBuffer>& copy)
{
    for (const auto& sink : m_outputSinkBox.snapshot()) {
        sink->receiveProgramOutputBuffer(copy->buffer());
    }
    copy->release();
}

void ProgramMixFanOut::encode(const std::shared_ptr<BroadcastPooledPCMBuffer>& copy)
{
    if (const std::shared_ptr<const EncodeJob> job = std::atomic_load(&m_encodeJob); job && *job) {
        (*job)(copy->buffer());
    }
    copy->release();
    m_encodeBackpressure.release();
}

void ProgramMixFanOut::waitUntilIdle()
{
    m_outputSinkQueue->waitUntilIdle();
    m_encodeQueue->waitUntilIdle();
}

} // namespace kestovane
