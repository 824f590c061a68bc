#pragma once

#include <chrono>
#include <cstdint>

namespace kestovane {

// The arithmetic of a renderer that keeps time with a clock, one block at a time: block k is due
// at start + k block lengths, and every block that has come due is rendered, however late the
// renderer woke (a busy machine holds a thread up for tens of milliseconds), so the audio's time
// line keeps pace with the clock. Only when it is further behind than its consumers' buffers can
// bridge (a suspended machine) are the oldest due blocks skipped, whole and counted: rendering them
// in a burst would overflow what they feed.
//
// Not thread-safe: one renderer thread owns it.
class RenderPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // What is due at a moment: blocks to render now, and blocks skipped before them.
    struct Step {
        std::int64_t render = 0;
        std::int64_t skip = 0;
    };

    // `maximumBehind`: how many due blocks may wait to be rendered (at least 1).
    RenderPacer(Duration block, std::int64_t maximumBehind);

    // Block 0 is due at `now`.
    void start(TimePoint now);
    // The blocks due by `now` and not yet accounted for; they count as done once returned.
    Step due(TimePoint now);
    // The renderer's graph left a rest while the renderer slept through part of it. With
    // `keepTimeLine` the blocks due by `now` are returned: they are the rest's, to be rendered as
    // its silence, so the time line keeps pace with the clock. Without it the time line starts
    // again at `now` and the rest's blocks due meanwhile are left out.
    Step restEnded(TimePoint now, bool keepTimeLine);
    // When the next block comes due.
    TimePoint nextDeadline() const { return m_origin + m_block * m_done; }

    std::int64_t maximumBehind() const { return m_maximumBehind; }

private:
    const Duration m_block;
    const std::int64_t m_maximumBehind;
    TimePoint m_origin{};
    std::int64_t m_done = 0;
};

} // namespace kestovane
