#pragma once

#include "streaming/BroadcastBackpressureCounter.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/ProgramOutputSinkBox.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestovane {

class BroadcastPCMBufferPool;
class PcmBuffer;
class SerialQueue;

// Hands each tapped block of the limited mix to its consumers: the stream encoder while a stream
// is live, and every registered program-output sink (the recorder, the dead-air watch).
//
// The tap writes each block straight into a buffer of this fan-out's pool (emptyBlock()), so a
// block reaches deliver() already in its one pooled copy, which the consumers share. On the tap
// thread, per block: a job on "Kestovane.Broadcast.Encode" while a stream is live. At most
// BroadcastBackpressureCounter::kMaxPending encode jobs wait (as long as the tap's ring bridges):
// beyond that the stream loses the block rather than falling behind, counted
// (encoderSkippedFrames()), while the sinks still get it. The sinks' blocks are held until the tap's run of blocks ends (flush()), then
// go to "Kestovane.Broadcast.OutputSinks" as one job that hands them, in order and one block per
// call, to the sinks registered when the job runs: one wake of that queue's thread per run rather
// than per block. A block with no consumer goes straight back to the pool. Each job releases its
// blocks once; the last release gives the storage back to the pool.
//
// Threads: deliver() and flush() on the tap thread only, emptyBlock() on the tap thread and on the
// main thread while the tap is made; the sink box, flag and counter on any thread; setEncodeJob()
// on the main thread before blocks flow.
class ProgramMixFanOut {
public:
    using EncodeJob = std::function<void(const PcmBuffer&)>;

    ProgramMixFanOut();
    // Runs the jobs still queued, then stops the two queues.
    ~ProgramMixFanOut();

    ProgramOutputSinkBox& outputSinkBox() { return m_outputSinkBox; }
    // Set while a stream connection takes encoded audio.
    BroadcastRealtimeFlag& streamLive() { return m_streamLive; }
    BroadcastBackpressureCounter& encodeBackpressure() { return m_encodeBackpressure; }
    BroadcastPCMBufferPool& bufferPool() { return *m_pool; }
    SerialQueue& outputSinkQueue() { return *m_outputSinkQueue; }
    SerialQueue& encodeQueue() { return *m_encodeQueue; }

    // What an encode job does with the block (the stream encoder).
    void setEncodeJob(EncodeJob job);

    // A buffer of the pool for the tap to write a block into (null when none can be had).
    std::unique_ptr<PcmBuffer> emptyBlock(int frames);
    // Tap thread: one block of the limited mix, in a buffer from emptyBlock().
    void deliver(std::unique_ptr<PcmBuffer> block);
    // Tap thread, at the end of a run of blocks: the sinks' held copies go out as one job.
    void flush();

    // Blocks delivered to at least one consumer, and blocks dropped (no consumer, or no copy).
    std::int64_t blocksFannedOut() const { return m_blocksFannedOut.load(std::memory_order_relaxed); }
    std::int64_t blocksDropped() const { return m_blocksDropped.load(std::memory_order_relaxed); }
    // Frames of blocks the encoder missed while a stream was live (its line of jobs was full).
    std::int64_t encoderSkippedFrames() const { return m_encoderSkippedFrames.load(std::memory_order_relaxed); }
    // Not on either queue: returns once every job queued so far has run.
    void waitUntilIdle();

private:
    using Copies = std::vector<std::shared_ptr<class BroadcastPooledPCMBuffer>>;
    void deliverToSinks(const Copies& copies);
    void encode(const std::shared_ptr<class BroadcastPooledPCMBuffer>& copy);

    ProgramOutputSinkBox m_outputSinkBox;
    BroadcastRealtimeFlag m_streamLive;
    BroadcastBackpressureCounter m_encodeBackpressure;
    std::shared_ptr<BroadcastPCMBufferPool> m_pool;
    std::shared_ptr<const EncodeJob> m_encodeJob;
    std::atomic<std::int64_t> m_blocksFannedOut{0};
    std::atomic<std::int64_t> m_blocksDropped{0};
    std::atomic<std::int64_t> m_encoderSkippedFrames{0};
    Copies m_heldForSinks; // tap thread only
    // Last: their threads stop first.
    std::unique_ptr<SerialQueue> m_encodeQueue;
    std::unique_ptr<SerialQueue> m_outputSinkQueue;
};

} // namespace kestovane
