#pragma once

#include "microphone/CaptureBlockRing.h"
#include "microphone/MicrophoneCaptureSink.h"
#include "microphone/RealtimeState.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

namespace kestovane {

class CaptureSinkBox;
class MicProcessorState;
class PcmBuffer;
class SerialQueue;

// What happens to every captured block of either microphone, from the capture handler to the
// consumers and the main thread.
//
// Why it is split this way: the capture handler runs on the stream's real-time thread, which must
// not lock, allocate or wait, while the chain, the meters and the consumers do all three. So the
// handler (captured()) only copies the block into its microphone's lock-free ring and posts a
// semaphore, which never blocks; the serial worker "Kestovane.AudioInput.Capture" takes the blocks
// of both microphones in capture order, one at a time, and runs them through gain, the
// microphone's own chain, the level measurement, the consumers and the signal evaluation.
//
// Every processed buffer keeps its microphone on the way out, so two voices are never played one
// after the other. A muted microphone still feeds its meters (and the voice-track writer) but not
// the monitor or the sinks.
//
// Results leave the worker through the two reporters, on the worker: a talkover change and at
// most ten meter publications a second per microphone. The reporters hand them to the main
// thread themselves.
class MicrophoneCapturePath final {
public:
    struct Levels {
        double rmsDBFS = -80;
        double peakDBFS = -80;
    };
    struct Publication {
        CaptureMicrophone microphone = CaptureMicrophone::main;
        bool signalActive = false;
        bool talkoverActive = false;
        Levels levels;
        CallbackTimingSnapshot timing;
    };
    // A consumer of every processed buffer besides the sinks (the monitor output, the voice-track
    // writer): called on the worker with the buffer, its microphone and its capture time.
    using BufferConsumer = std::function<void(const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp)>;

    struct Reporters {
        std::function<void(CaptureMicrophone microphone, bool talkoverActive)> talkoverChanged;
        std::function<void(const Publication& publication)> published;
    };

    // The two chains belong to the service; the path borrows them for its whole life.
    // `handlerClock` times the handler (seconds, monotonic); the system's steady clock when empty.
    MicrophoneCapturePath(MicProcessorState& mainChain, MicProcessorState& secondChain, CaptureSinkBox& sinks,
        Reporters reporters, std::function<double()> handlerClock = {});
    // Stops the worker; blocks still in the rings are dropped.
    ~MicrophoneCapturePath();

    MicrophoneCapturePath(const MicrophoneCapturePath&) = delete;
    MicrophoneCapturePath& operator=(const MicrophoneCapturePath&) = delete;

    // Set before capture starts (main thread); each gets every processed buffer, muted or not
    // as said above.
    // `batchDone` runs on the worker each time it has handled every block waiting, so the writer
    // may hand on a batch of blocks at once.
    void setVoiceTrackWriter(BufferConsumer writer, std::function<void()> batchDone = {})
    {
        m_writer = std::move(writer);
        m_writerBatchDone = std::move(batchDone);
    }
    void setMonitor(BufferConsumer monitor) { m_monitor = std::move(monitor); }

    RealtimeState& state(CaptureMicrophone microphone) { return m_states[index(microphone)]; }

    // The capture handler's whole work (real-time thread): no lock, no allocation, no wait.
    // `timestamp` is the block's capture time in seconds on a monotonic time line.
    void captured(CaptureMicrophone microphone, const float* interleaved, int frames, int channels, int sampleRate,
        double timestamp) noexcept;

    // Blocks until every block handed over so far has gone through the path (tests, shutdown).
    // Not on the worker.
    void waitUntilIdle();
    std::int64_t droppedBlocks() const;

    // The worker's path for one block: gain, chain, levels, consumers, sinks, evaluation and
    // publication. Worker only (or a caller that owns the path alone, as the benchmark does).
    void process(CaptureMicrophone microphone, const CaptureBlockRing::Slot& slot);

    // Over all samples of the buffer's channels; (−80, −80) for a buffer without frames.
    static Levels measureLevels(const PcmBuffer& buffer);

private:
    static int index(CaptureMicrophone microphone) { return microphone == CaptureMicrophone::second ? 1 : 0; }
    void workerLoop();
    void drain();
    PcmBuffer& bufferFor(int mic, int sampleRate);
    void deliverToSinks(const PcmBuffer& buffer, CaptureMicrophone microphone);

    std::array<MicProcessorState*, 2> m_chains;
    CaptureSinkBox& m_sinks;
    const Reporters m_reporters;
    const std::function<double()> m_handlerClock;
    BufferConsumer m_writer;
    std::function<void()> m_writerBatchDone;
    BufferConsumer m_monitor;

    std::array<RealtimeState, 2> m_states;
    std::array<CaptureBlockRing, 2> m_rings;
    std::array<std::unique_ptr<PcmBuffer>, 2> m_buffers; // worker only
    std::vector<std::shared_ptr<MicrophoneCaptureSink>> m_sinkSnapshot; // worker only
    std::counting_semaphore<> m_wake{0};
    std::atomic<bool> m_stopping{false};

    std::atomic<std::int64_t> m_slotsQueued{0};
    std::mutex m_processedLock;
    std::condition_variable m_processedChanged;
    std::int64_t m_slotsProcessed = 0; // under m_processedLock

    // Last, so that it is made once everything above exists.
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace kestovane
