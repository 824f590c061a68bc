#pragma once

#include "platform/audio/AudioProcessingTap.h"
#include "platform/audio/PlayedTimeline.h"
#include "platform/audio/SpscQueue.h"
#include "playout/ProgramAudioBuffer.h"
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

class SerialQueue;

// The program audio tap of one player item. On the audio thread it applies the item's playback
// gain in place, with the soft clip, so that the gain is heard; while any consumer is registered it
// also copies each block, with the player's capture gain in force as it is rendered, into a ring of
// its own and hands it to a serial queue of its own ("Kestovane.ProgramAudioTap"), where the block
// is ramped to that gain and given to every consumer of the capture state, in render order, with
// its place on the timeline of what the device played.
//
// What the device played. A device output keeps rendered audio queued ahead of the device and may
// write a change over it (the graph's PlayedTimeline). So the delivery queue hands a block on only
// once the timeline's committed frame has passed its end, and leaves out the frames of the block the
// device skipped at a rewrite. The device crossfades over such a seam; the consumers get the frames
// either side of it as one run: a delivered block's timeline frame counts the frames the device
// played (PlayedTimeline::framesSkippedBefore), so the blocks after a skip follow on from those
// before it. The capture gain travels with the block, so the stream's ducks and fades line up with
// the device's. Without a timeline, or with an ungated one (outputs that never rewrite), every block
// is handed on at once, whole.
//
// Why it is split this way: the audio thread must not lock, allocate or wait. So the ring is
// allocated when the box is made, the audio thread copies a block into it and hands its place
// over through a lock-free queue, and wakes the delivery queue with a semaphore post, which never
// blocks. The ring is the cushion between the device's render thread and the delivery queue,
// which runs at normal priority: it holds kCushionFrames (2.7 s at 48 kHz), so a delivery queue
// held up for longer than any stall a busy machine was seen to give loses nothing. Only when the
// ring is full is a block not captured (the heard audio still gets its gain), counted in
// blocksNotCaptured(). It also bridges the device's latency (up to the deepest server queue and its
// horizon) for which a block waits before it is handed on.
//
// Lifetime. The engine and the player's tap hold the box; both let go of it on the main thread
// (the player's graph frees a removed tap there), so the box is always destroyed on the main
// thread. Destroying it stops its delivery queue; blocks still waiting are dropped undelivered.
class ProgramAudioTapBox final : public AudioProcessingTap {
public:
    static constexpr int kCushionFrames = 1 << 17;
    // The longest block the box takes; a longer one is not captured.
    static constexpr int kMaximumBlockFrames = 4096;

    // How the audio thread deals with a full ring. A real-time output drops the block (and counts
    // it); the offline output of tests renders faster than real time and waits for the delivery
    // queue to make room instead, as it waits for decoded data, so what the consumers get never
    // depends on thread timing.
    enum class Pacing { realTime, offline };

    // How long the delivery queue waits at most before it asks the timeline again, and at least.
    static constexpr double kLongestCommitWaitSeconds = 0.05;
    static constexpr double kShortestCommitWaitSeconds = 0.002;

    // Main thread. `playedTimeline`: the program graph's (AudioGraph::playedTimeline); none hands
    // every block on at once.
    ProgramAudioTapBox(QString deckLabel, ProgramCaptureState captureState, float playbackGain,
        Pacing pacing = Pacing::realTime, std::shared_ptr<PlayedTimeline> playedTimeline = nullptr);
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
    void processAt(float* interleaved, int frames, std::int64_t timelineFrame) override;

    // From now on the captured audio takes this gain instead of its deck's: a player that leaves
    // its deck while still sounding (a deck reused for the next row) is faded out on its own.
    // Main thread.
    void setOwnCaptureGain(float gain) { m_ownCaptureGain.store(gain, std::memory_order_relaxed); }

    // Blocks that found no room in the ring (or were longer than a block may be), since the box
    // was made.
    std::int64_t blocksNotCaptured() const { return m_blocksNotCaptured.load(std::memory_order_relaxed); }
    // Blocks handed to consumers so far.
    std::int64_t blocksDelivered() const;
    // Blocks until every block handed over so far has been delivered (on a device, once it has been
    // played). Not on the audio thread nor on the delivery queue (tests, and callers that must know
    // the consumers have everything).
    void waitUntilDelivered();

private:
    // Where a captured block lies: its first frame in the ring's running count of frames, its
    // length, its format's rate, its place on the graph's timeline and the capture gain in force
    // when it was rendered.
    struct BlockPlace {
        std::int64_t start = 0;
        int frames = 0;
        int sampleRate = 0;
        std::int64_t timelineFrame = 0;
        float captureGain = 1.0f;
    };

    // Audio thread: where a block of `frames` frames goes (a block never wraps round the ring's
    // end: it starts at the ring's beginning instead), or -1 when the ring has no room for it.
    std::int64_t placeFor(int frames) const noexcept;
    float captureGain() const noexcept;
    void deliveryLoop();
    // False when the box is being destroyed meanwhile.
    bool waitUntilPlayed(const BlockPlace& place);
    void deliver(const BlockPlace& place);
    // Leaves in m_delivered only the frames the device played; their place on the played timeline.
    std::int64_t keepPlayedFrames(const BlockPlace& place) noexcept;
    void releaseSinksOnMainThread();

    const QString m_deckLabel;
    const ProgramCaptureState m_captureState;
    const float m_playbackGain;

    std::atomic<bool> m_prepared{false};
    std::atomic<int> m_sampleRate{0};
    std::atomic<int> m_channels{2};

    // Interleaved stereo frames, kCushionFrames of them; a frame's slot is its running count
    // modulo the capacity.
    std::vector<float> m_ring;
    // Audio thread only: the running count of frames placed in the ring.
    std::int64_t m_placedFrames = 0;
    // Delivery queue: the running count of frames it is done with (the audio thread reads it).
    std::atomic<std::int64_t> m_releasedFrames{0};
    // Captured blocks, from the audio thread to the delivery queue.
    SpscQueue<BlockPlace> m_handOver{4096};
    std::counting_semaphore<> m_wake{0};
    const Pacing m_pacing;
    std::counting_semaphore<> m_roomMade{0}; // offline pacing only
    const std::shared_ptr<PlayedTimeline> m_playedTimeline;
    std::atomic<bool> m_stopping{false};
    // Wakes a delivery queue that waits for the device when the box is destroyed.
    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    std::atomic<std::int64_t> m_blocksNotCaptured{0};
    std::atomic<std::int64_t> m_blocksHandedOver{0};
    // Not a number while the deck's capture gain applies.
    std::atomic<float> m_ownCaptureGain{std::numeric_limits<float>::quiet_NaN()};

    // Delivery queue only. The block handed to the consumers; the capture gain the last delivered
    // block ended on, none before the first block, which gets the gain in force when it was
    // rendered throughout: a new tap has no earlier block to join, and starting from any other
    // gain would let an item that starts under a fade reach the consumers louder than the fade
    // allows.
    ProgramAudioBuffer m_delivered{kMaximumBlockFrames};
    std::optional<float> m_previousAppliedGain;
    ProgramCaptureState::SinkList m_sinkSnapshot;

    mutable std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    std::int64_t m_blocksDelivered = 0; // under m_deliveredLock

    // Last, so that it is made once everything above exists.
    std::unique_ptr<SerialQueue> m_deliveryQueue;
};

} // namespace kestovane
