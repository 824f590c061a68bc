#pragma once

#include "streaming/BroadcastBackpressureCounter.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/ProgramOutputSinkBox.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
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
// A consumer that starts takes the mix from its start on, nothing older: the blocks that waited in
// the tap's ring or on a queue when a stream went live or a sink registered (the end of an earlier
// stream, a recording's last blocks) are not its. The fan-out numbers the blocks' frames in the
// order the tap hands them on (its frames: the mix's timeline less what the tap dropped), and a
// stream or a sink given a start (setStreamStart(), setSinkStart()) takes only the blocks that
// begin there or later; an encode job checks again when it runs, so a job left from an earlier
// stream encodes nothing into the next.
//
// Threads: deliver() and flush() on the tap thread only, emptyBlock() on the tap thread and on the
// main thread while the tap is made; the sink box, flag, starts and counter on any thread;
// setEncodeJob() on the main thread before blocks flow.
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
    // Frames of the blocks handed on so far, by the tap's count (see above).
    std::int64_t deliveredFrames() const { return m_deliveredFrames.load(std::memory_order_acquire); }
    // The stream from now on, and `sink` whenever it is registered, take the blocks that begin at
    // tap frame `frame` or later. A sink without a start takes every block.
    void setStreamStart(std::int64_t frame) { m_streamStart.store(frame, std::memory_order_release); }
    void setSinkStart(const ProgramOutputCaptureSink* sink, std::int64_t frame);
    void forgetSinkStart(const ProgramOutputCaptureSink* sink);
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
    struct HeldBlock {
        std::shared_ptr<class BroadcastPooledPCMBuffer> copy;
        std::int64_t start = 0;
    };
    using Copies = std::vector<HeldBlock>;
    void deliverToSinks(const Copies& copies);
    void encode(const HeldBlock& block);
    std::int64_t sinkStart(const ProgramOutputCaptureSink* sink) const;

    ProgramOutputSinkBox m_outputSinkBox;
    BroadcastRealtimeFlag m_streamLive;
    BroadcastBackpressureCounter m_encodeBackpressure;
    std::shared_ptr<BroadcastPCMBufferPool> m_pool;
    std::shared_ptr<const EncodeJob> m_encodeJob;
    std::atomic<std::int64_t> m_blocksFannedOut{0};
    std::atomic<std::int64_t> m_blocksDropped{0};
    std::atomic<std::int64_t> m_encoderSkippedFrames{0};
    Copies m_heldForSinks; // tap thread only
    std::atomic<std::int64_t> m_deliveredFrames{0}; // written by the tap thread
    std::atomic<std::int64_t> m_streamStart{0};
    mutable std::mutex m_sinkStartsLock;
    std::vector<std::pair<const ProgramOutputCaptureSink*, std::int64_t>> m_sinkStarts;
    // Last: their threads stop first.
    std::unique_ptr<SerialQueue> m_encodeQueue;
    std::unique_ptr<SerialQueue> m_outputSinkQueue;
};

} // namespace kestovane
