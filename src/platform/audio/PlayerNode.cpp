#include "platform/audio/PlayerNode.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PlayerFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestovane {

namespace {
// Offline rendering waits this long for a worker at most, so a broken decoder cannot hang a test.
constexpr auto kOfflineDataTimeout = std::chrono::seconds(30);

void silence(float* out, std::int64_t from, std::int64_t to)
{
    if (to > from) {
        std::memset(out + 2 * from, 0, sizeof(float) * std::size_t(2 * (to - from)));
    }
}

std::int64_t nodeFramesAt(double seconds, int sampleRate)
{
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * sampleRate) : 0;
}
} // namespace

PlayerNode::PlayerNode(AudioGraph& graph, std::uint32_t id)
    : AudioNode(graph, id)
{
}

PlayerNode::~PlayerNode() = default;

// ---- Main thread ----------------------------------------------------------------------------

void PlayerNode::setPlan(std::shared_ptr<const PlayerPlan> plan)
{
    // The graph leaves its rest first: what renders it at rest (and may throw the audio away) has
    // made way before the audio thread can see a plan that plays.
    if (plan && plan->playing) {
        graph().noteActive();
    }
    std::shared_ptr<const PlayerPlan> old = std::exchange(m_plan, std::move(plan));
    m_live.store(m_plan.get(), std::memory_order_seq_cst);
    graph().retire(std::move(old));
}

void PlayerNode::scheduleSegment(const QString& path, double startSeconds, std::optional<double> endSeconds,
    std::optional<std::int64_t> atFrame, Completion completion)
{
    finishSegment(false);
    m_stopFadeRequest = 0;
    m_afterStopFade = {};
    if (!m_segmentFeed) {
        m_segmentFeed = std::make_unique<PlayerFeed>();
    }
    const int rate = graph().sampleRate();
    const std::int64_t start = nodeFramesAt(startSeconds, rate);
    auto plan = std::make_shared<PlayerPlan>();
    plan->item = ++m_segmentItem;
    plan->ring = m_segmentFeed->load(path, rate, start);
    plan->playing = true;
    plan->startRequest = ++m_segmentRequests;
    plan->startAtFrame = atFrame.value_or(PlayerPlan::kNoFrame);
    if (endSeconds && std::isfinite(*endSeconds)) {
        plan->endFrame = std::max(start, nodeFramesAt(*endSeconds, rate));
    }
    m_segmentCompletion = std::move(completion);
    m_segmentActive = true;
    setPlan(std::move(plan));
}

void PlayerNode::stop()
{
    m_stopFadeRequest = 0;
    m_afterStopFade = {};
    setPlan(nullptr);
    if (m_segmentFeed) {
        m_segmentFeed->unload();
    }
    finishSegment(false);
}

void PlayerNode::fadeOutAndStop(double seconds, std::function<void()> stopped)
{
    if (!m_plan || !m_plan->playing || !m_plan->ring) {
        stop();
        if (stopped) {
            stopped();
        }
        return;
    }
    auto plan = std::make_shared<PlayerPlan>(*m_plan);
    plan->fadeOutRequest = ++m_stopFadeRequests;
    plan->fadeOutFrames = std::max<std::int64_t>(nodeFramesAt(seconds, graph().sampleRate()), 1);
    m_stopFadeRequest = plan->fadeOutRequest;
    m_afterStopFade = std::move(stopped);
    setPlan(std::move(plan));
    finishSegment(false);
}

void PlayerNode::finishSegment(bool playedToEnd)
{
    if (!m_segmentActive) {
        return;
    }
    m_segmentActive = false;
    Completion completion = std::exchange(m_segmentCompletion, {});
    if (completion) {
        completion(playedToEnd);
    }
}

void PlayerNode::handleEvent(const GraphEvent& event)
{
    if (event.kind == GraphEvent::Kind::fadedOut && m_stopFadeRequest != 0 && event.tag == m_stopFadeRequest) {
        std::function<void()> stopped = std::move(m_afterStopFade);
        stop();
        if (stopped) {
            stopped();
        }
        return;
    }
    if (m_segmentActive && event.item == m_segmentItem && event.kind != GraphEvent::Kind::boundaryCrossed) {
        finishSegment(event.kind == GraphEvent::Kind::reachedEnd);
    }
    if (m_eventHandler) {
        m_eventHandler(event);
    }
}

// Offline rendering runs on the thread that renders, so reading the audio-thread state is safe.
void PlayerNode::waitForData(const RenderContext& context, int frames)
{
    const PlayerPlan* plan = m_plan.get();
    if (!plan || !plan->ring || !plan->playing) {
        return;
    }
    const bool newRequest = plan->startRequest != m_startRequest;
    const std::int64_t startAt = newRequest ? plan->startAtFrame : m_pendingStartAt;
    if (startAt != PlayerPlan::kNoFrame && startAt >= context.timelineFrame + frames) {
        return;
    }
    // A start already past skips the frames that should have sounded: they must be there too.
    std::int64_t late = newRequest ? 0 : m_pendingSkip;
    if (startAt != PlayerPlan::kNoFrame && startAt < context.timelineFrame) {
        late = context.timelineFrame - startAt;
    }
    const std::int64_t needed = std::min<std::int64_t>(late + frames, plan->endFrame - plan->ring->position());
    if (needed > 0) {
        plan->ring->waitForReadable(needed, kOfflineDataTimeout);
    }
}

// ---- Audio thread ---------------------------------------------------------------------------

void PlayerNode::adoptPlan(const PlayerPlan& plan) noexcept
{
    if (plan.ring->serial() != m_ringSerial) {
        m_ringSerial = plan.ring->serial();
        m_deliveredFromRing = false;
        m_endRaised = false;
        m_pendingSkip = 0;
    }
    if (plan.fadeOutRequest != m_fadeOutRequest) {
        m_fadeOutRequest = plan.fadeOutRequest;
        m_fadeFramesTotal = std::max<std::int64_t>(plan.fadeOutFrames, 1);
        m_fadeFramesLeft = plan.fadeOutRequest != 0 ? m_fadeFramesTotal : 0;
        m_fadedOut = false;
    }
    if (plan.startRequest != m_startRequest) {
        m_startRequest = plan.startRequest;
        m_pendingStartAt = plan.startAtFrame;
        m_pendingSkip = 0;
        m_endRaised = false;
        m_soundedLastBlock = false; // a new start (a restart included) starts at its own volume
    }
}

// Frames of the block before the scheduled start (all of them when it lies beyond the block). A
// start already past is made up by skipping the frames that should have sounded, so that nodes
// started on one anchor stay together.
int PlayerNode::startOffset(const RenderContext& context, int frames) noexcept
{
    if (m_pendingStartAt == PlayerPlan::kNoFrame) {
        return 0;
    }
    if (m_pendingStartAt >= context.timelineFrame + frames) {
        return frames;
    }
    int offset = 0;
    if (m_pendingStartAt >= context.timelineFrame) {
        offset = int(m_pendingStartAt - context.timelineFrame);
    } else {
        m_pendingSkip = context.timelineFrame - m_pendingStartAt;
    }
    m_pendingStartAt = PlayerPlan::kNoFrame;
    return offset;
}

void PlayerNode::render(float* out, int frames, const RenderContext& context) noexcept
{
    const PlayerPlan* plan = m_live.load(std::memory_order_seq_cst);
    if (!plan || !plan->ring) {
        silence(out, 0, frames);
        m_soundedLastBlock = false;
        m_timelineOffset.store(kNoTimelineOffset, std::memory_order_release);
        return;
    }
    adoptPlan(*plan);
    if (m_fadeOutRequest != 0 && (m_fadedOut || !plan->playing || m_fadeFramesLeft == 0)) {
        // Faded out (or nothing was sounding to fade): silent until the owner plays again.
        finishFadeOut(*plan, context);
        silence(out, 0, frames);
        m_soundedLastBlock = false;
        m_timelineOffset.store(kNoTimelineOffset, std::memory_order_release);
        return;
    }
    const int offset = plan->playing ? startOffset(context, frames) : frames;
    FrameRing& ring = *plan->ring;
    const auto endFrame = [&] {
        const std::int64_t ringEnd = ring.endFrame();
        return std::min(plan->endFrame, ringEnd >= 0 ? ringEnd : PlayerPlan::kOpenEnd);
    };
    if (offset < frames && m_pendingSkip > 0) {
        m_pendingSkip -= ring.skip(std::min(m_pendingSkip, endFrame() - ring.position()));
        if (m_pendingSkip > 0 && ring.position() < endFrame()) {
            m_pendingSkip += frames - offset; // still behind: the lateness grows
            silence(out, 0, frames);
            m_soundedLastBlock = false;
            m_timelineOffset.store(kNoTimelineOffset, std::memory_order_release);
            return;
        }
        m_pendingSkip = 0;
    }
    if (offset >= frames) {
        if (m_fadeOutRequest != 0) {
            finishFadeOut(*plan, context); // not sounding yet: nothing to fade
        }
        silence(out, 0, frames);
        m_soundedLastBlock = false;
        m_timelineOffset.store(kNoTimelineOffset, std::memory_order_release);
        return;
    }

    const std::int64_t position = ring.position();
    const std::int64_t wanted = std::clamp<std::int64_t>(endFrame() - position, 0, frames - offset);
    const std::int64_t got = ring.read(out + 2 * offset, wanted);
    silence(out, 0, offset);
    silence(out, offset + got, frames);

    if (got < wanted && position + got < endFrame() && m_deliveredFromRing) {
        m_underruns.fetch_add(1, std::memory_order_relaxed);
        m_underrunFrames.fetch_add(wanted - got, std::memory_order_relaxed);
    }
    const bool fadedOut = m_fadeOutRequest != 0 && applyFadeOut(out + 2 * offset, got, frames - offset);
    if (got > 0) {
        m_deliveredFromRing = true;
        runTap(*plan, out + 2 * offset, int(got), context.sampleRate, context.timelineFrame + offset);
        if (!m_soundedLastBlock) {
            m_gain.snap(); // sound that starts, starts at the volume set for it
        }
        m_gain.apply(out + 2 * offset, int(got));
        raiseBoundaries(*plan, position, position + got, context.timelineFrame + offset, context);
    }
    m_soundedLastBlock = got > 0;
    // The next file frame sounds at the start of the next block, also after a short read.
    const std::int64_t nextTimelineFrame = context.timelineFrame + frames;
    m_timelineOffset.store(got > 0 ? nextTimelineFrame - (position + got) : kNoTimelineOffset, std::memory_order_release);

    if (fadedOut) {
        finishFadeOut(*plan, context);
    }
    const std::int64_t end = endFrame();
    if (!m_endRaised && position + got >= end) {
        m_endRaised = true;
        const bool failedHere = end == ring.endFrame() && ring.endReason() == FrameRing::End::failed;
        raise(failedHere ? GraphEvent::Kind::failed : GraphEvent::Kind::reachedEnd, *plan, 0,
            context.timelineFrame + offset + got, context);
    }
}

// A straight ramp from where the fade stands down to silence, frame by frame, so the last frame
// that sounds is already at the ramp's last step; frames after it are zeroed. Applied before the
// tap, so what the tap captures fades with what is heard.
bool PlayerNode::applyFadeOut(float* audio, std::int64_t got, int frames) noexcept
{
    const float total = float(m_fadeFramesTotal);
    for (std::int64_t frame = 0; frame < got; ++frame) {
        const float gain = m_fadeFramesLeft > frame ? float(m_fadeFramesLeft - frame - 1) / total : 0.0f;
        audio[2 * frame] *= gain;
        audio[2 * frame + 1] *= gain;
    }
    m_fadeFramesLeft = std::max<std::int64_t>(m_fadeFramesLeft - frames, 0);
    return m_fadeFramesLeft == 0;
}

void PlayerNode::finishFadeOut(const PlayerPlan& plan, const RenderContext& context) noexcept
{
    if (!m_fadedOut) {
        m_fadedOut = true;
        m_fadeFramesLeft = 0;
        raise(GraphEvent::Kind::fadedOut, plan, m_fadeOutRequest, context.timelineFrame, context);
    }
}

void PlayerNode::runTap(const PlayerPlan& plan, float* audio, int frames, int sampleRate, std::int64_t timelineFrame) noexcept
{
    if (!plan.tap) {
        return;
    }
    if (plan.tapSerial != m_preparedTapSerial || sampleRate != m_preparedRate) {
        plan.tap->prepare(AudioFormat{sampleRate, 2});
        m_preparedTapSerial = plan.tapSerial;
        m_preparedRate = sampleRate;
    }
    plan.tap->processAt(audio, frames, timelineFrame);
}

// A boundary fires when the playhead moves from before it to on or past it: from < frame <= to.
void PlayerNode::raiseBoundaries(const PlayerPlan& plan, std::int64_t from, std::int64_t to,
    std::int64_t timelineAtFrom, const RenderContext& context) noexcept
{
    auto it = std::upper_bound(plan.boundaries.begin(), plan.boundaries.end(), from,
        [](std::int64_t frame, const PlaybackBoundary& boundary) { return frame < boundary.frame; });
    for (; it != plan.boundaries.end() && it->frame <= to; ++it) {
        raise(GraphEvent::Kind::boundaryCrossed, plan, it->tag, timelineAtFrom + (it->frame - from), context);
    }
}

void PlayerNode::raise(GraphEvent::Kind kind, const PlayerPlan& plan, std::uint64_t tag, std::int64_t timelineFrame,
    const RenderContext& context) noexcept
{
    if (context.events) {
        context.events->push(GraphEvent{id(), kind, plan.item, tag, timelineFrame});
    }
}

} // namespace kestovane
