/*
 * Applies the playback gain and soft clip to a player's audio on the audio thread and passes a
 * copy of the result to capture consumers on a separate queue. processAt() copies a block into a
 * ring and pushes a small record of its place; the delivery loop pops the record, waits until the
 * device has played the block where a timeline is given, and calls the sinks. Two growing frame
 * counters share the ring: the audio thread advances the placed one, the delivery queue the
 * released one. prepare() must have accepted a format before audio is changed or captured.
 */
#include "playout/ProgramAudioTapBox.h"

#include "analysis/SoftClip.h"
#include "platform/audio/AudioNode.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutProgramCaptureSink.h"
#include "playout/ProgramAudioBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>

namespace kestovane {

// A block above the box's limit would still be heard, but processAt() would not capture it.
static_assert(ProgramAudioTapBox::kMaximumBlockFrames >= kMaximumRenderBlockFrames,
    "the box must take any block the graph renders");

ProgramAudioTapBox::ProgramAudioTapBox(QString deckLabel, ProgramCaptureState captureState, float playbackGain,
    Pacing pacing, std::shared_ptr<PlayedTimeline> playedTimeline)
    : m_deckLabel(std::move(deckLabel))
    , m_captureState(std::move(captureState))
    , m_playbackGain(playbackGain)
    , m_ring(std::size_t(2) * kCushionFrames, 0.0f)
    , m_pacing(pacing)
    , m_playedTimeline(std::move(playedTimeline))
{
    m_deliveryQueue = std::make_unique<SerialQueue>(QStringLiteral("Kestovane.ProgramAudioTap"));
    // The loop is one job that occupies the queue until the box stops, so it starts last, when the
    // members it uses are ready.
    m_deliveryQueue->async([this] { deliveryLoop(); });
}

ProgramAudioTapBox::~ProgramAudioTapBox()
{
    {
        // The flag is set under the lock waitUntilPlayed() holds between its test and its wait;
        // without it the notification could fall in that gap and be missed. The wake below ends a
        // loop that is idle instead.
        std::lock_guard guard(m_stopLock);
        m_stopping.store(true, std::memory_order_release);
    }
    m_stopChanged.notify_all();
    m_wake.release();
    m_deliveryQueue.reset(); // waits for a delivery under way, then the loop ends
}

std::optional<AudioFormat> ProgramAudioTapBox::format() const
{
    if (!m_prepared.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return AudioFormat{m_sampleRate.load(std::memory_order_relaxed), m_channels.load(std::memory_order_relaxed)};
}

QString ProgramAudioTapBox::deliveryQueueLabel() const
{
    return m_deliveryQueue->label();
}

// --- Audio thread -------------------------------------------------------------------------------

void ProgramAudioTapBox::prepare(const AudioFormat& format)
{
    if (format.sampleRate <= 0 || format.channels <= 0) {
        return; // keeps the format it had; a box never prepared passes the audio untouched
    }
    m_sampleRate.store(format.sampleRate, std::memory_order_relaxed);
    m_channels.store(format.channels, std::memory_order_relaxed);
    // Stored last with release order: a thread that sees the flag also sees the rate and channel
    // count written before it.
    m_prepared.store(true, std::memory_order_release);
}

void ProgramAudioTapBox::process(float* interleaved, int frames)
{
    processAt(interleaved, frames, ProgramAudioBuffer::kNoTimelineFrame);
}

// Finds where a block goes in the ring, or gives -1 when there is no room. Positions are running
// frame counts, reduced modulo the ring size only for access. A block is never split over the
// ring's end: with a ring of 1000 frames, 900 placed and a block of 200, it starts at 1000 and the
// 100 skipped frames count as used. It then fits only once at least 200 frames have been released.
std::int64_t ProgramAudioTapBox::placeFor(int frames) const noexcept
{
    const std::int64_t offset = m_placedFrames % kCushionFrames;
    const std::int64_t start = offset + frames > kCushionFrames ? m_placedFrames + (kCushionFrames - offset) : m_placedFrames;
    const std::int64_t released = m_releasedFrames.load(std::memory_order_acquire);
    return start + frames - released <= kCushionFrames ? start : -1;
}

void ProgramAudioTapBox::processAt(float* interleaved, int frames, std::int64_t timelineFrame)
{
    if (frames < 1 || !interleaved || !m_prepared.load(std::memory_order_acquire)) {
        return;
    }
    const AudioFormat format{m_sampleRate.load(std::memory_order_relaxed), m_channels.load(std::memory_order_relaxed)};
    // This comes before the capture checks, so what is heard does not depend on whether a block
    // can be captured.
    applyGainWithSoftClip(std::span<float>(interleaved, std::size_t(frames) * std::size_t(format.channels)), frames,
        m_playbackGain);
    if (!m_captureState.hasConsumers()) {
        return;
    }
    if (frames > kMaximumBlockFrames || format.channels != 2) {
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::int64_t start = placeFor(frames);
    // Tested again after each wake, because one delivered block may free less room than this one
    // needs. In real-time pacing the block is dropped from capture and counted instead, so the
    // audio thread never waits here.
    while (start < 0 && m_pacing == Pacing::offline) {
        m_roomMade.acquire(); // offline rendering may wait; the delivery queue frees the ring
        start = placeFor(frames);
    }
    if (start < 0) {
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::copy_n(interleaved, 2 * std::size_t(frames), m_ring.data() + 2 * std::size_t(start % kCushionFrames));
    // Counted before the push, so that the delivery queue cannot report a block as delivered
    // before it counts as handed over. A refused push takes the count back.
    m_blocksHandedOver.fetch_add(1, std::memory_order_acq_rel);
    // The capture gain is read now and travels with the block, so a later change does not affect
    // audio already waiting in the ring.
    if (!m_handOver.push(BlockPlace{start, frames, format.sampleRate, timelineFrame, captureGain()})) {
        m_blocksHandedOver.fetch_sub(1, std::memory_order_acq_rel);
        m_blocksNotCaptured.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Moved on only after a successful push; the room of a refused block is used again by the next
    // one.
    m_placedFrames = start + frames;
    m_wake.release();
}

float ProgramAudioTapBox::captureGain() const noexcept
{
    // NaN means that the box has no gain of its own, and the shared capture state then gives the
    // one for its deck label.
    const float own = m_ownCaptureGain.load(std::memory_order_relaxed);
    return std::isnan(own) ? m_captureState.gain(m_deckLabel) : own;
}

// --- Delivery queue -----------------------------------------------------------------------------

void ProgramAudioTapBox::deliveryLoop()
{
    for (;;) {
        m_wake.acquire();
        if (m_stopping.load(std::memory_order_acquire)) {
            return;
        }
        BlockPlace place;
        // Takes all blocks waiting, so a later wake may find nothing to pop and simply goes round
        // again. Blocks still waiting when the box stops are not delivered.
        while (m_handOver.pop(place)) {
            if (!waitUntilPlayed(place)) {
                return;
            }
            deliver(place);
            {
                std::lock_guard guard(m_deliveredLock);
                // A block the device skipped entirely is counted too; otherwise
                // waitUntilDelivered() would wait for it in vain.
                ++m_blocksDelivered;
            }
            m_deliveredChanged.notify_all();
            if (m_stopping.load(std::memory_order_acquire)) {
                return;
            }
        }
    }
}

// The device plays the block's last frame for good once the committed frame has passed it; until
// then the queue sleeps for about as long as the device takes to get there (its pace is the real
// one), asking again at least every kLongestCommitWaitSeconds in case the device stalled or the
// timeline was ungated meanwhile.
bool ProgramAudioTapBox::waitUntilPlayed(const BlockPlace& place)
{
    // With no timeline, or a block without a timeline frame, there is nothing to wait for and
    // delivery goes ahead at once.
    if (!m_playedTimeline || place.timelineFrame == ProgramAudioBuffer::kNoTimelineFrame) {
        return true;
    }
    const std::int64_t end = place.timelineFrame + place.frames;
    std::unique_lock lock(m_stopLock);
    for (;;) {
        if (m_stopping.load(std::memory_order_acquire)) {
            return false;
        }
        const std::int64_t committed = m_playedTimeline->committedFrame();
        if (committed >= end) {
            return true;
        }
        // With 4800 frames to go at 48000 Hz this is 0.1 s, before the clamp to the shortest and
        // longest wait.
        const double due = double(end - committed) / m_playedTimeline->sampleRate();
        m_stopChanged.wait_for(lock, std::chrono::duration<double>(
            std::clamp(due, kShortestCommitWaitSeconds, kLongestCommitWaitSeconds)));
    }
}

void ProgramAudioTapBox::deliver(const BlockPlace& place)
{
    // The samples must be copied out before the released count moves, since the audio thread may
    // overwrite that part of the ring from then on. Releasing it before the sinks run keeps a slow
    // consumer from holding ring space.
    m_delivered.fill(m_ring.data() + 2 * std::size_t(place.start % kCushionFrames), place.frames,
        AudioFormat{place.sampleRate, 2});
    m_releasedFrames.store(place.start + place.frames, std::memory_order_release);
    if (m_pacing == Pacing::offline) {
        m_roomMade.release();
    }
    m_delivered.setTimelineFrame(keepPlayedFrames(place));
    // Leaving before the ramp keeps the previous gain at that of the last block handed to the
    // sinks.
    if (m_delivered.frameLength() == 0) {
        return; // the device skipped the whole block
    }
    // The ramp starts where the last block ended, so a changed capture gain causes no step. The
    // first block has no predecessor and gets its own gain throughout.
    applyGainRamp(m_delivered, m_previousAppliedGain.value_or(place.captureGain), place.captureGain);
    m_previousAppliedGain = place.captureGain;
    m_captureState.snapshotSinks(m_sinkSnapshot);
    for (const std::shared_ptr<PlayoutProgramCaptureSink>& sink : m_sinkSnapshot) {
        sink->receiveProgramBuffer(m_delivered, m_deckLabel);
    }
    releaseSinksOnMainThread();
}

// Closes the gaps of frames the device skipped and returns the timeline frame for what is left.
// For a block of 100 frames at 1000 and a skip from 1020 to 1050, the first 20 frames stay, the
// last 50 move down to index 20, and 70 are kept.
std::int64_t ProgramAudioTapBox::keepPlayedFrames(const BlockPlace& place) noexcept
{
    if (!m_playedTimeline || place.timelineFrame == ProgramAudioBuffer::kNoTimelineFrame) {
        return place.timelineFrame;
    }
    const std::int64_t end = place.timelineFrame + place.frames;
    float* samples = m_delivered.samples().data();
    int kept = 0;
    std::int64_t firstKept = ProgramAudioBuffer::kNoTimelineFrame;
    for (std::int64_t frame = place.timelineFrame; frame < end;) {
        const std::optional<PlayedTimeline::Skip> skip = m_playedTimeline->nextSkipAfter(frame);
        const std::int64_t playedEnd = skip ? std::clamp(skip->from, frame, end) : end;
        if (playedEnd > frame) {
            firstKept = kept == 0 ? frame : firstKept;
            // The source and target may overlap when the gap is shorter than the part being moved,
            // which memcpy does not allow.
            std::memmove(samples + 2 * kept, samples + 2 * (frame - place.timelineFrame),
                std::size_t(playedEnd - frame) * 2 * sizeof(float));
            kept += int(playedEnd - frame);
        }
        frame = skip ? std::max(playedEnd, skip->to) : end;
    }
    m_delivered.setFrameLength(kept);
    m_playedTimeline->noteHandedOn(end);
    // Taking off the frames skipped earlier makes the numbers follow on across a gap. If the 30
    // frames above are the only ones skipped, that block is numbered 1000 and the next, at 1100,
    // becomes 1070, which is 1000 plus the 70 kept.
    return kept > 0 ? firstKept - m_playedTimeline->framesSkippedBefore(firstKept) : ProgramAudioBuffer::kNoTimelineFrame;
}

// A consumer whose owner let go of it during the delivery would otherwise be destroyed here, on the
// delivery queue; consumers are main-thread objects.
void ProgramAudioTapBox::releaseSinksOnMainThread()
{
    for (std::shared_ptr<PlayoutProgramCaptureSink>& sink : m_sinkSnapshot) {
        if (sink.use_count() == 1) {
            runOnMainThread([last = std::move(sink)] {});
        }
    }
    m_sinkSnapshot.clear();
}

// --- Any thread -----------------------------------------------------------------------------------

std::int64_t ProgramAudioTapBox::blocksDelivered() const
{
    std::lock_guard guard(m_deliveredLock);
    return m_blocksDelivered;
}

// Waits for the blocks handed over up to this call, not for later ones. A sink must not call it
// while receiving a buffer: that block is counted as delivered only after the sink returns.
void ProgramAudioTapBox::waitUntilDelivered()
{
    const std::int64_t handedOver = m_blocksHandedOver.load(std::memory_order_acquire);
    std::unique_lock lock(m_deliveredLock);
    m_deliveredChanged.wait(lock, [&] { return m_blocksDelivered >= handedOver || m_stopping.load(); });
}

} // namespace kestovane
