/*
 * Passes each mix block to an encode job and a sink job that share one counted buffer. deliver()
 * numbers the block, picks its consumers and queues the encode job at once, while the sinks'
 * reference waits for flush(). Both jobs compare the block's start with their consumer's start
 * when they run, and give back their share whether or not the block was used.
 */
#include "streaming/ProgramMixFanOut.h"

#include "platform/audio/BroadcastPCMBufferPool.h"
#include "platform/audio/BroadcastPooledPCMBuffer.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/SerialQueue.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <algorithm>
#include <limits>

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
    // Swapped atomically because encode() loads it on another thread; a running job keeps the old
    // function alive through its own shared_ptr.
    std::atomic_store(&m_encodeJob, job ? std::make_shared<const EncodeJob>(std::move(job)) : nullptr);
}

std::unique_ptr<PcmBuffer> ProgramMixFanOut::emptyBlock(int frames)
{
    return m_pool->acquire(frames);
}

void ProgramMixFanOut::setSinkStart(const ProgramOutputCaptureSink* sink, std::int64_t frame)
{
    std::lock_guard guard(m_sinkStartsLock);
    const auto known = std::find_if(m_sinkStarts.begin(), m_sinkStarts.end(), [sink](const auto& entry) { return entry.first == sink; });
    if (known != m_sinkStarts.end()) {
        known->second = frame;
    } else {
        m_sinkStarts.emplace_back(sink, frame);
    }
}

void ProgramMixFanOut::forgetSinkStart(const ProgramOutputCaptureSink* sink)
{
    std::lock_guard guard(m_sinkStartsLock);
    // Entries are keyed by bare address, so one left behind would apply to a later sink created at
    // the same address.
    std::erase_if(m_sinkStarts, [sink](const auto& entry) { return entry.first == sink; });
}

std::int64_t ProgramMixFanOut::sinkStart(const ProgramOutputCaptureSink* sink) const
{
    std::lock_guard guard(m_sinkStartsLock);
    const auto known = std::find_if(m_sinkStarts.begin(), m_sinkStarts.end(), [sink](const auto& entry) { return entry.first == sink; });
    // The lowest value lets every block pass the start test in deliverToSinks().
    return known != m_sinkStarts.end() ? known->second : std::numeric_limits<std::int64_t>::min();
}

void ProgramMixFanOut::deliver(std::unique_ptr<PcmBuffer> block)
{
    const std::int64_t start = m_deliveredFrames.load(std::memory_order_relaxed);
    // Dropped blocks count too, so starts stay in step with the tap: 480-frame blocks begin at 0,
    // 480, 960.
    m_deliveredFrames.store(start + (block ? block->frameLength() : 0), std::memory_order_release);
    const bool toSinks = m_outputSinkBox.count() > 0;
    const bool streamLive = m_streamLive.isActive() && start >= m_streamStart.load(std::memory_order_acquire);
    // A slot is taken only for a block the stream may have, and must be returned exactly once:
    // below if the block is dropped, otherwise by encode().
    const bool toEncoder = streamLive && m_encodeBackpressure.tryAcquire();
    if (streamLive && !toEncoder && block) {
        m_encoderSkippedFrames.fetch_add(block->frameLength(), std::memory_order_relaxed);
    }
    const int consumers = (toSinks ? 1 : 0) + (toEncoder ? 1 : 0);
    if (consumers == 0 || !block || block->frameLength() <= 0) {
        // Only a null or empty block gets here holding a slot, and no encode job will run to
        // return it.
        if (toEncoder) {
            m_encodeBackpressure.release();
        }
        m_blocksDropped.fetch_add(1, std::memory_order_relaxed);
        m_pool->recycle(std::move(block));
        return;
    }
    // The share count is fixed before any job is queued, since the encode job may release its
    // share before the sinks' reference is even stored.
    auto shared = std::make_shared<BroadcastPooledPCMBuffer>(std::move(block), m_pool, consumers);
    m_blocksFannedOut.fetch_add(1, std::memory_order_relaxed);
    if (toEncoder) {
        m_encodeQueue->async([this, held = HeldBlock{shared, start}] { encode(held); });
    }
    if (toSinks) {
        m_heldForSinks.push_back({std::move(shared), start});
    }
}

void ProgramMixFanOut::flush()
{
    if (!m_heldForSinks.empty()) {
        // Room for a run as long as this one, so holding the next grows the list at most once.
        const std::size_t run = m_heldForSinks.size();
        // The exchange leaves an empty list, so the job alone owns this run while the tap thread
        // holds new blocks.
        m_outputSinkQueue->async([this, copies = std::exchange(m_heldForSinks, {})] { deliverToSinks(copies); });
        m_heldForSinks.reserve(run);
    }
}

// Each block to the sinks registered as it is delivered, not when it was tapped.
void ProgramMixFanOut::deliverToSinks(const Copies& copies)
{
    ProgramOutputSinkBox::SinkList sinks; // one list, reused for every block of the job
    for (const HeldBlock& held : copies) {
        m_outputSinkBox.snapshot(sinks);
        for (const auto& sink : sinks) {
            if (held.start >= sinkStart(sink.get())) {
                sink->receiveProgramOutputBuffer(held.copy->buffer());
            }
        }
        // One release stands for all sinks together, as deliver() counted them as one consumer.
        held.copy->release();
    }
}

void ProgramMixFanOut::encode(const HeldBlock& block)
{
    const std::shared_ptr<const EncodeJob> job = std::atomic_load(&m_encodeJob);
    if (job && *job && block.start >= m_streamStart.load(std::memory_order_acquire)) {
        (*job)(block.copy->buffer());
    }
    block.copy->release();
    m_encodeBackpressure.release();
}

void ProgramMixFanOut::waitUntilIdle()
{
    // Blocks held since the last flush() are not yet a job, so they are not waited for.
    m_outputSinkQueue->waitUntilIdle();
    m_encodeQueue->waitUntilIdle();
}

} // namespace kestovane
