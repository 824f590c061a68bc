#pragma once

#include "platform/audio/AudioProcessingTap.h"
#include "platform/audio/SpscQueue.h"
#include "playout/ProgramCaptureState.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <vector>

namespace kestovane {

class ProgramAudioBuffer;
class SerialQueue;

// The program audio tap of one player item. On the audio thread it applies the item's playback
// gain in place, with the soft clip, so that the gain is heard; while any consumer is registered it
// also copies each block into a pooled buffer and hands it to a serial queue of its own
// ("Kestovane.ProgramAudioTap"), where the copy is ramped to the player's capture gain and given
// to every consumer of the capture state, in render order.
//
// Why it is split this way: the audio thread must not lock, allocate or wait. So every buffer is
// allocated off the audio thread (four when the box is made, more on the delivery queue when the
// pool ran dry, at most twelve in all), free buffers reach the audio thread through a lock-free
// queue and filled ones go back through another; the audio thread wakes the delivery queue with a
// semaphore post, which never blocks. When no free buffer is at hand the block is not captured
// (the heard audio still gets its gain) and blocksNotCaptured() counts it.
//
// Lifetime. The engine and the player's tap hold the box; both let go of it on the main thread
// (the player's graph frees a removed tap there), so the box is always destroyed on the main
// thread. Destroying it stops its delivery queue; blocks still waiting are dropped undelivered.
class ProgramAudioTapBox final : public AudioProcessingTap {
public:
    static constexpr int prewarmCapacity = 4096;
    static constexpr int prewarmBufferCount = 4;
    static constexpr int maximumReusableBuffers = 12;

    // How the audio thread gets a buffer when none is free. A real-time output drops the block
    // (and counts it); the offline output of tests renders faster than real time and waits for the
    // delivery queue to free one instead, as it waits for decoded data, so what the consumers get
    // never depends on thread timing.
    enum class Pacing { realTime, offline };

    // Main thread.
    ProgramAudioTapBox(QString deckLabel, ProgramCaptureState captureState, float playbackGain,
        Pacing pacing = Pacing::realTime);
    ~ProgramAudioTapBox() override;

    ProgramAudioTapBox(const ProgramAudioTapBox&) = delete;
    ProgramAudioTapBox& operator=(const ProgramAudioTapBox&) = delete;

    const QString& deckLabel() const { return m_deckLabel; }
    float playbackGain() const { return m_playbackGain; }
    const ProgramCaptureState& captureState() const { return m_captureState; }
    // Absent until the player has prepared the tap.
    std::optional<AudioFormat> format() const;
    QString deliveryQueueLabel() const;

    // Audio thread (AudioProcessingTap).
    void prepare(const AudioFormat& format) override;
    void process(float* interleaved, int frames) override;

    // From now on the captured audio takes this gain instead of its deck's: a player that leaves
    // its deck while still sounding (a deck reused for the next row) is faded out on its own.
    // Main thread.
    void setOwnCaptureGain(float gain) { m_ownCaptureGain.store(gain, std::memory_order_relaxed); }

    // Blocks that found no free buffer (or were larger than one), since the box was made.
    std::int64_t blocksNotCaptured() const { return m_blocksNotCaptured.load(std::memory_order_relaxed); }
    // Blocks handed to consumers so far.
    std::int64_t blocksDelivered() const;
    // Buffers the box owns, in the pool or out for delivery.
    int bufferCount() const { return m_bufferCount.load(std::memory_order_acquire); }
    // Blocks until every block handed over so far has been delivered. Not on the audio thread nor
    // on the delivery queue (tests, and callers that must know the consumers have everything).
    void waitUntilDelivered();

private:
    void deliveryLoop();
    void deliver(ProgramAudioBuffer& buffer);
    void addBuffers(int count);
    void topUpPoolIfItRanDry();
    void releaseSinksOnMainThread();

    const QString m_deckLabel;
    const ProgramCaptureState m_captureState;
    const float m_playbackGain;

    std::atomic<bool> m_prepared{false};
    std::atomic<int> m_sampleRate{0};
    std::atomic<int> m_channels{2};

    // Every buffer the box owns. Changed on the main thread before the delivery queue starts and
    // afterwards on the delivery queue only.
    std::vector<std::unique_ptr<ProgramAudioBuffer>> m_buffers;
    std::atomic<int> m_bufferCount{0};
    // Free buffers: filled by the delivery queue, taken by the audio thread.
    SpscQueue<ProgramAudioBuffer*> m_pool{maximumReusableBuffers};
    // Filled buffers: from the audio thread to the delivery queue.
    SpscQueue<ProgramAudioBuffer*> m_handOver{maximumReusableBuffers};
    std::counting_semaphore<> m_wake{0};
    const Pacing m_pacing;
    std::counting_semaphore<> m_bufferFreed{0}; // offline pacing only
    std::atomic<bool> m_poolRanDry{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_blocksNotCaptured{0};
    std::atomic<std::int64_t> m_blocksHandedOver{0};
    // Not a number while the deck's capture gain applies.
    std::atomic<float> m_ownCaptureGain{std::numeric_limits<float>::quiet_NaN()};

    // Delivery queue only. The capture gain the last delivered block ended on; none before the
    // first block, which gets the gain in force when it is delivered throughout: a new tap has no
    // earlier block to join, and starting from any other gain would let an item that starts under
    // a fade reach the consumers louder than the fade allows.
    std::optional<float> m_previousAppliedGain;
    ProgramCaptureState::SinkList m_sinkSnapshot;

    mutable std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    std::int64_t m_blocksDelivered = 0; // under m_deliveredLock; counts dropped blocks too

    // Last, so that it is made once everything above exists.
    std::unique_ptr<SerialQueue> m_deliveryQueue;
};

} // namespace kestovane
