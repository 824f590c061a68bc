#pragma once

#include "platform/audio/AudioNode.h"
#include "platform/audio/PlayerPlan.h"
#include "platform/audio/SmoothedGain.h"

#include <QString>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class PlayerFeed;

// Plays decoded file audio into the graph: the node behind every MediaPlayer, and on its own a
// segment player (scheduleSegment()) for previews.
//
// Split in two halves. The main thread describes what should play as an immutable PlayerPlan and
// swaps it in; the audio thread, in render(), follows the newest plan: it copies frames out of the
// plan's ring, runs the item's processing tap, applies the volume, starts at a scheduled graph
// frame to the sample, and raises events (a boundary crossed, the end reached) into the graph's
// lock-free queue. The main thread gets those events back through handleEvent().
//
// When the ring has not got the frames a block needs (decoding is late), the node plays silence
// for the missing frames and counts an underrun; playback goes on from the very next file frame
// once the data is there. A new ring that has not delivered its first frame yet is not counted:
// that is a start, not an underrun.
class PlayerNode : public AudioNode {
public:
    // Called on the main thread with whether the segment played to its end (false when it was
    // stopped, replaced or could not be read).
    using Completion = std::function<void(bool playedToEnd)>;
    using EventHandler = std::function<void(const GraphEvent& event)>;

    PlayerNode(AudioGraph& graph, std::uint32_t id);
    ~PlayerNode() override;

    // --- Segment playback (main thread) ---
    // Plays `path` from startSeconds up to endSeconds (or the end of the file), starting at graph
    // timeline frame `atFrame` (or as soon as the data is there), and calls `completion` once
    // that has been played out. Replaces (and completes) a segment still scheduled.
    void scheduleSegment(const QString& path, double startSeconds, std::optional<double> endSeconds,
        std::optional<std::int64_t> atFrame = std::nullopt, Completion completion = {});
    // Silences the node at once; a pending segment's completion is called with false before
    // stop() returns.
    void stop();
    // Ramps a sounding segment to silence over `seconds` on the audio thread (no cut, no click),
    // then lets go of it as stop() does and calls `stopped`. The segment completes with false at
    // once, so the node no longer counts as playing; a new segment scheduled meanwhile replaces
    // the fading one. Nothing sounding: stops at once.
    void fadeOutAndStop(double seconds, std::function<void()> stopped = {});
    // A segment is scheduled or sounding and has not completed.
    bool isPlaying() const { return m_segmentActive; }

    // --- Any thread ---
    void setVolume(float volume) { m_gain.setTarget(volume); }
    float volume() const { return m_gain.target(); }
    // Blocks that lacked decoded frames while playing, and the frames they lacked.
    std::int64_t underrunCount() const { return m_underruns.load(std::memory_order_relaxed); }
    std::int64_t underrunFrames() const { return m_underrunFrames.load(std::memory_order_relaxed); }
    // While the node plays on without a break, file frame f sounds on timeline frame
    // f + timelineOffset(); none while it is silent. Written by the audio thread once per block
    // as one value, so a reader never sees half of an update.
    std::optional<std::int64_t> timelineOffset() const
    {
        const std::int64_t offset = m_timelineOffset.load(std::memory_order_acquire);
        return offset == kNoTimelineOffset ? std::nullopt : std::optional<std::int64_t>(offset);
    }

    // --- Plan level (main thread), what MediaPlayer drives the node with ---
    void setPlan(std::shared_ptr<const PlayerPlan> plan);
    const std::shared_ptr<const PlayerPlan>& plan() const { return m_plan; }
    void setEventHandler(EventHandler handler) { m_eventHandler = std::move(handler); }

    // --- AudioNode ---
    void render(float* out, int frames, const RenderContext& context) noexcept override;
    void waitForData(const RenderContext& context, int frames) override;
    void handleEvent(const GraphEvent& event) override;

private:
    // Audio thread helpers.
    void adoptPlan(const PlayerPlan& plan) noexcept;
    int startOffset(const RenderContext& context, int frames) noexcept;
    void runTap(const PlayerPlan& plan, float* audio, int frames, int sampleRate, std::int64_t timelineFrame) noexcept;
    // Scales `got` frames along the fade and moves it on by `frames`; true once it is silent.
    bool applyFadeOut(float* audio, std::int64_t got, int frames) noexcept;
    void finishFadeOut(const PlayerPlan& plan, const RenderContext& context) noexcept;
    void raiseBoundaries(const PlayerPlan& plan, std::int64_t from, std::int64_t to, std::int64_t timelineAtFrom,
        const RenderContext& context) noexcept;
    void raise(GraphEvent::Kind kind, const PlayerPlan& plan, std::uint64_t tag, std::int64_t timelineFrame,
        const RenderContext& context) noexcept;

    void finishSegment(bool playedToEnd);

    // Main thread.
    std::shared_ptr<const PlayerPlan> m_plan;
    EventHandler m_eventHandler;
    std::unique_ptr<PlayerFeed> m_segmentFeed;
    Completion m_segmentCompletion;
    std::uint64_t m_segmentItem = 0;
    std::uint64_t m_segmentRequests = 0;
    bool m_segmentActive = false;
    // The fade of fadeOutAndStop() under way (its request number, 0: none) and what follows it.
    std::uint64_t m_stopFadeRequest = 0;
    std::uint64_t m_stopFadeRequests = 0;
    std::function<void()> m_afterStopFade;

    // Shared.
    std::atomic<const PlayerPlan*> m_live{nullptr};
    SmoothedGain m_gain;
    std::atomic<std::int64_t> m_underruns{0};
    std::atomic<std::int64_t> m_underrunFrames{0};

    // Audio thread only.
    std::uint64_t m_ringSerial = 0;
    bool m_deliveredFromRing = false;
    bool m_soundedLastBlock = false;
    static constexpr std::int64_t kNoTimelineOffset = INT64_MIN;
    std::atomic<std::int64_t> m_timelineOffset{kNoTimelineOffset};
    bool m_endRaised = false;
    std::uint64_t m_startRequest = 0;
    std::int64_t m_pendingStartAt = PlayerPlan::kNoFrame;
    std::int64_t m_pendingSkip = 0;
    std::uint64_t m_preparedTapSerial = 0;
    int m_preparedRate = 0;
    std::uint64_t m_fadeOutRequest = 0;
    std::int64_t m_fadeFramesLeft = 0;
    std::int64_t m_fadeFramesTotal = 0;
    bool m_fadedOut = false;
};

} // namespace kestovane
