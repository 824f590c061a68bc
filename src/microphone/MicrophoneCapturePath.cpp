/*
 * Carries captured microphone blocks from the real-time handler to a worker that processes them
 * and hands them out. captured only pushes into a microphone's ring, counts the slots and wakes
 * the worker. The worker drains both rings, and process runs that microphone's chain, measures the
 * result and passes it to the writer, monitor and sinks before reporting signal state. The chains
 * and the sink box are held by pointer or reference, so they must outlive the path.
 */
#include "microphone/MicrophoneCapturePath.h"

#include "microphone/CaptureSinkBox.h"
#include "microphone/MicProcessorState.h"
#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

MicrophoneCapturePath::MicrophoneCapturePath(MicProcessorState& mainChain, MicProcessorState& secondChain,
    CaptureSinkBox& sinks, Reporters reporters, std::function<double()> handlerClock)
    : m_chains{&mainChain, &secondChain}
    , m_sinks(sinks)
    , m_reporters(std::move(reporters))
    , m_handlerClock(handlerClock ? std::move(handlerClock) : std::function<double()>(&AudioCaptureStream::monotonicSeconds))
{
    // Started in the constructor body, when the members the loop reads have been initialised.
    m_worker = std::make_unique<SerialQueue>(QStringLiteral("Kestovane.AudioInput.Capture"));
    m_worker->async([this] { workerLoop(); });
}

MicrophoneCapturePath::~MicrophoneCapturePath()
{
    // The flag goes up before the wake: in the other order the worker could wake, find the flag
    // down and go back to sleep for good.
    m_stopping.store(true, std::memory_order_release);
    m_wake.release();
    m_worker.reset();
}

// --- Capture handler (real-time thread) ---------------------------------------------------------

void MicrophoneCapturePath::captured(CaptureMicrophone microphone, const float* interleaved, int frames, int channels,
    int sampleRate, double timestamp) noexcept
{
    const int filled = m_rings[index(microphone)].push(interleaved, frames, channels, sampleRate, timestamp);
    // A push can fill no slot or several. One wake covers them all, as drain goes on until both
    // rings are empty.
    if (filled > 0) {
        m_slotsQueued.fetch_add(filled, std::memory_order_acq_rel);
        m_wake.release();
    }
}

// --- Worker -------------------------------------------------------------------------------------

void MicrophoneCapturePath::workerLoop()
{
    for (;;) {
        m_wake.acquire();
        if (m_stopping.load(std::memory_order_acquire)) {
            return;
        }
        drain();
    }
}

// Both microphones in capture order, so that consumers summing them see their blocks in time.
void MicrophoneCapturePath::drain()
{
    for (;;) {
        CaptureBlockRing::Slot* main = m_rings[0].peek();
        CaptureBlockRing::Slot* second = m_rings[1].peek();
        if (!main && !second) {
            return;
        }
        // The older block goes first, and the main microphone wins a tie: with main at 2.00 and
        // second at 1.99, second is taken.
        const bool takeSecond = !main || (second && second->timestamp < main->timestamp);
        CaptureBlockRing::Slot* slot = takeSecond ? second : main;
        process(takeSecond ? CaptureMicrophone::second : CaptureMicrophone::main, *slot);
        // process reads the samples straight from the slot, so it is given back only afterwards.
        m_rings[takeSecond ? 1 : 0].release(slot);
        // The batch ends with the last block waiting; it is handed on before the block counts as
        // processed, so a wait for the worker also covers the hand-over.
        if (m_writerBatchDone && !m_rings[0].peek() && !m_rings[1].peek()) {
            m_writerBatchDone();
        }
        {
            // Counted under the waiter's lock, so that a wait cannot miss the change between its
            // check and its sleep.
            std::lock_guard guard(m_processedLock);
            ++m_slotsProcessed;
        }
        m_processedChanged.notify_all();
        if (m_stopping.load(std::memory_order_acquire)) {
            return;
        }
    }
}

// Keeps one buffer per microphone and makes a new one only when the rate changes, so allocation is
// rare and stays off the capture thread. A rate of 0 or less counts as 44,100.
PcmBuffer& MicrophoneCapturePath::bufferFor(int mic, int sampleRate)
{
    std::unique_ptr<PcmBuffer>& buffer = m_buffers[std::size_t(mic)];
    const double rate = sampleRate > 0 ? sampleRate : 44100.0;
    if (!buffer || buffer->format().sampleRate != rate) {
        PcmFormat format = PcmFormat::mix();
        format.sampleRate = rate;
        buffer = PcmBuffer::make(format, CaptureBlockRing::kSlotFrames);
    }
    return *buffer;
}

void MicrophoneCapturePath::process(CaptureMicrophone microphone, const CaptureBlockRing::Slot& slot)
{
    const double t0 = m_handlerClock();
    const int mic = index(microphone);
    PcmBuffer& buffer = bufferFor(mic, slot.sampleRate);
    float* const* channels = buffer.floatChannelData();
    RealtimeState& state = m_states[std::size_t(mic)];
    // The copy out of the ring applies the microphone's gain on the way.
    const float gain = std::max(state.gain(), 0.0f);
    for (int f = 0; f < slot.frames; ++f) {
        channels[0][f] = slot.left[f] * gain;
        channels[1][f] = slot.right[f] * gain;
    }
    buffer.setFrameLength(slot.frames);

    m_chains[std::size_t(mic)]->process(channels, 2, slot.frames);
    const Levels levels = measureLevels(buffer);
    const bool muted = state.isMuted();

    // The writer gets the block even when the microphone is muted; the monitor and sinks do not.
    // Mute is read once, so those two agree for the whole block.
    if (m_writer) {
        m_writer(buffer, microphone, slot.timestamp);
    }
    if (!muted) {
        if (m_monitor) {
            m_monitor(buffer, microphone, slot.timestamp);
        }
        deliverToSinks(buffer, microphone);
    }

    const double now = std::max(slot.timestamp, 1e-9);
    const SignalEvaluation evaluation = state.evaluateSignal(levels.rmsDBFS, levels.peakDBFS, now);
    if (evaluation.talkoverChanged && m_reporters.talkoverChanged) {
        m_reporters.talkoverChanged(microphone, evaluation.talkoverActive);
    }
    if (evaluation.publishDue && m_reporters.published) {
        const double elapsedMS = (m_handlerClock() - t0) * 1000.0;
        // 441 frames at 44,100 Hz allow 10 ms. The elapsed time set against it includes the
        // writer, monitor and sinks.
        const double budgetMS = double(slot.frames) / buffer.format().sampleRate * 1000.0;
        const CallbackTimingSnapshot timing = state.recordCallbackTiming(elapsedMS, budgetMS,
            RealtimeState::formatLabelFor(buffer.format().sampleRate, buffer.channelCount(), buffer.isInterleaved()));
        m_reporters.published({microphone, evaluation.signalActive, evaluation.talkoverActive, levels, timing});
    }
}

void MicrophoneCapturePath::deliverToSinks(const PcmBuffer& buffer, CaptureMicrophone microphone)
{
    m_sinks.snapshot(m_sinkSnapshot);
    for (const auto& sink : m_sinkSnapshot) {
        sink->receiveMicrophoneBuffer(buffer, microphone);
    }
    // A sink whose owner let go of it meanwhile is destroyed where it lives, on the main thread.
    for (auto& sink : m_sinkSnapshot) {
        if (sink.use_count() == 1) {
            runOnMainThread([last = std::move(sink)] {});
        }
    }
    m_sinkSnapshot.clear();
}

// --- Any thread -----------------------------------------------------------------------------------

void MicrophoneCapturePath::waitUntilIdle()
{
    // The target is fixed at the call, so blocks counted later are not waited for. The worker can
    // finish a block before captured has counted it, which is why the test below is "at least" and
    // not "equal".
    const std::int64_t queued = m_slotsQueued.load(std::memory_order_acquire);
    std::unique_lock lock(m_processedLock);
    m_processedChanged.wait(lock, [&] { return m_slotsProcessed >= queued || m_stopping.load(); });
}

std::int64_t MicrophoneCapturePath::droppedBlocks() const
{
    return m_rings[0].droppedBlocks() + m_rings[1].droppedBlocks();
}

// RMS is taken over all channels together: a steady 0.5 on one and silence on the other gives
// about −9 dB, with a peak of −6 dB. The floor keeps log10 away from zero and reads as −120 dB.
MicrophoneCapturePath::Levels MicrophoneCapturePath::measureLevels(const PcmBuffer& buffer)
{
    const float* const* channels = buffer.floatChannelData();
    const int frames = buffer.frameLength();
    const int channelCount = buffer.channelCount();
    if (!channels || frames <= 0 || channelCount <= 0) {
        return {};
    }
    double sum = 0;
    float peak = 0;
    const int stride = buffer.stride();
    for (int c = 0; c < channelCount; ++c) {
        for (int f = 0; f < frames; ++f) {
            const float sample = channels[c][std::size_t(f) * std::size_t(stride)];
            sum += double(sample * sample);
            peak = std::max(peak, std::abs(sample));
        }
    }
    const double rms = std::sqrt(sum / (double(frames) * channelCount));
    return {20.0 * std::log10(std::max(rms, 0.000001)), 20.0 * std::log10(std::max(double(peak), 0.000001))};
}

} // namespace kestovane
