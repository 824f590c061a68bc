#include "streaming/ProgramMixFanOut.h"

#include "platform/audio/BroadcastPCMBufferPool.h"
#include "platform/audio/BroadcastPooledPCMBuffer.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/StereoInterleave.h"
#include "platform/foundation/SerialQueue.h"
#include "streaming/ProgramOutputCaptureSink.h"

namespace kestovane {

ProgramMixFanOut::ProgramMixFanOut()
    : m_pool(BroadcastPCMBufferPool::create(PcmFormat::mix()))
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
    // The block goes straight from the tap's interleaved frames into the pooled buffer the jobs share.
    std::shared_ptr<BroadcastPooledPCMBuffer> copy = pooledPlanarCopy(interleaved, frames, consumers);
    if (!copy) {
        if (toEncoder) {
            m_encodeBackpressure.release();
        }
        m_blocksDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_blocksFannedOut.fetch_add(1, std::memory_order_relaxed);
    if (toEncoder) {
        m_encodeQueue->async([this, copy] { encode(copy); });
    }
    if (toSinks) {
        m_heldForSinks.push_back(std::move(copy));
    }
}

void ProgramMixFanOut::flush()
{
    if (!m_heldForSinks.empty()) {
        // Room for a run as long as this one, so holding the next grows the list at most once.
        const std::size_t run = m_heldForSinks.size();
        m_outputSinkQueue->async([this, copies = std::exchange(m_heldForSinks, {})] { deliverToSinks(copies); });
        m_heldForSinks.reserve(run);
    }
}

std::shared_ptr<BroadcastPooledPCMBuffer> ProgramMixFanOut::pooledPlanarCopy(const float* interleaved, int frames, int consumers)
{
    std::unique_ptr<PcmBuffer> planar = m_pool->acquire(frames);
    if (!planar) {
        return nullptr;
    }
    float* const* planes = planar->floatChannelData();
    deinterleaveStereo(interleaved, frames, planes[0], planes[1]);
    return std::make_shared<BroadcastPooledPCMBuffer>(std::move(planar), m_pool, consumers);
}

// Each block to the sinks registered as it is delivered, not when it was tapped.
void ProgramMixFanOut::deliverToSinks(const Copies& copies)
{
    ProgramOutputSinkBox::SinkList sinks; // one list, reused for every block of the job
    for (const auto& copy : copies) {
        m_outputSinkBox.snapshot(sinks);
        for (const auto& sink : sinks) {
            sink->receiveProgramOutputBuffer(copy->buffer());
        }
        copy->release();
    }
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
