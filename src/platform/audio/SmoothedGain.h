#pragma once

#include <atomic>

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

    // Audio thread only: multiplies `frames` interleaved stereo frames in place.
    void apply(float* interleaved, int frames) noexcept;
    // Audio thread only: adds `source` times the gain to `destination`.
    void applyAdding(const float* source, float* destination, int frames) noexcept;
    // Audio thread only: the next block starts at the target.
    void snap() noexcept { m_applied = target(); }
    // Audio thread only: whether the gain holds at `gain` with no ramp pending, so a block would
    // be scaled by exactly that.
    bool isSteadyAt(float gain) const noexcept { return m_started && m_applied == gain && target() == gain; }

private:
    // Audio thread: the gain the ramp of this block ends on.
    float begin() noexcept;

    std::atomic<float> m_target;
    // Audio thread only.
    float m_applied;
    bool m_started = false;
};

} // namespace kestovane
