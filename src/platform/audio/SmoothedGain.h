#pragma once

#include <atomic>
#include <cstdint>

namespace kestovane {

// A gain the main thread sets and the audio thread applies. A change is spread as a straight
// ramp over the next block instead of jumping, so volume steps (fades, ducking) do not click.
// The first block applied starts at the target, and after a silent stretch the audio thread
// snap()s to it, so audio that starts at a new volume starts exactly at it.
class SmoothedGain {
public:
    explicit SmoothedGain(float initial = 1.0f) : m_target(initial), m_applied(initial) {}

    // Any thread.
    void setTarget(float gain) { m_target.store(gain, std::memory_order_relaxed); }
    float target() const { return m_target.load(std::memory_order_relaxed); }
    // Any thread: a straight ramp from the gain applied now to `gain` over `rampFrames`, beginning
    // `delayFrames` into the next block applied, timed by the frames themselves (a cross-fade
    // between two outputs that must line up). A setTarget() meanwhile ends it.
    void rampTo(float gain, std::int64_t rampFrames, std::int64_t delayFrames);

    // Audio thread only: multiplies `frames` interleaved stereo frames in place.
    void apply(float* interleaved, int frames) noexcept;
    // Audio thread only: adds `source` times the gain to `destination`.
    void applyAdding(const float* source, float* destination, int frames) noexcept;
    // Audio thread only: the next block starts at the target.
    void snap() noexcept
    {
        m_applied = target();
        m_ramping = false;
        m_rampSeen = m_rampSerial.load(std::memory_order_acquire);
    }
    // Audio thread only: whether the gain holds at `gain` with no ramp pending, so a block would
    // be scaled by exactly that.
    bool isSteadyAt(float gain) const noexcept
    {
        return m_started && !m_ramping && m_applied == gain && target() == gain
            && m_rampSerial.load(std::memory_order_relaxed) == m_rampSeen;
    }

private:
    // Audio thread: the gain the ramp of this block ends on.
    float begin() noexcept;
    // Audio thread: takes up a new rampTo(), or ends one that setTarget() replaced; true while one
    // runs.
    bool followRamp() noexcept;
    // Audio thread: the gain of the ramp's next frame.
    float nextRampGain() noexcept;

    // rampTo()'s request: its fields, then its serial (released).
    std::atomic<std::int64_t> m_rampFrames{0};
    std::atomic<std::int64_t> m_rampDelay{0};
    std::atomic<std::uint32_t> m_rampSerial{0};

    std::atomic<float> m_target;
    // Audio thread only.
    float m_applied;
    bool m_started = false;
    std::uint32_t m_rampSeen = 0;
    bool m_ramping = false;
    float m_rampFrom = 0.0f;
    float m_rampTo = 0.0f;
    std::int64_t m_rampPosition = 0; // negative while the ramp waits
    std::int64_t m_rampLength = 1;
};

} // namespace kestovane
