/*
 * Scales interleaved stereo blocks by a gain that another thread may change at any moment, without
 * a jump in the sound. Each block first asks followRamp() whether a timed ramp is running. If so,
 * nextRampGain() supplies one gain per frame; if not, begin() names the gain the block ends on and
 * the change is spread evenly over the block. m_applied carries the last gain from block to block,
 * so the next change starts where the previous one stopped.
 */
#include "platform/audio/SmoothedGain.h"

#include <algorithm>

namespace kestovane {

float SmoothedGain::begin() noexcept
{
    const float target = this->target();
    if (!m_started) {
        m_started = true;
        m_applied = target;
    }
    // A rampTo() that came after followRamp() looked has already moved the target: smoothing to
    // it now would run its fade early and skip its delay. This block holds; the ramp starts with
    // the next one.
    if (m_rampSerial.load(std::memory_order_acquire) != m_rampSeen) {
        return m_applied;
    }
    return target;
}

void SmoothedGain::rampTo(float gain, std::int64_t rampFrames, std::int64_t delayFrames)
{
    // At least one frame, because nextRampGain() divides by the length.
    m_rampFrames.store(std::max<std::int64_t>(rampFrames, 1), std::memory_order_relaxed);
    m_rampDelay.store(std::max<std::int64_t>(delayFrames, 0), std::memory_order_relaxed);
    m_target.store(gain, std::memory_order_relaxed);
    // The serial goes last, with release order: an audio thread that sees the new number also sees
    // the length, delay and target stored above.
    m_rampSerial.fetch_add(1, std::memory_order_release);
}

bool SmoothedGain::followRamp() noexcept
{
    const std::uint32_t serial = m_rampSerial.load(std::memory_order_acquire);
    if (serial != m_rampSeen) {
        m_rampSeen = serial;
        m_ramping = true;
        // A ramp that interrupts another starts from the gain last applied, so the level does not
        // jump.
        m_rampFrom = m_started ? m_applied : target();
        m_rampTo = target();
        m_rampLength = m_rampFrames.load(std::memory_order_relaxed);
        // The delay is counted as negative positions: with a delay of 480 the position starts at
        // -480, and 480 frames keep the old gain before the ramp moves.
        m_rampPosition = -m_rampDelay.load(std::memory_order_relaxed);
        m_started = true;
    } else if (m_ramping && target() != m_rampTo) {
        m_ramping = false; // a setTarget() took over
    }
    return m_ramping;
}

float SmoothedGain::nextRampGain() noexcept
{
    const std::int64_t position = m_rampPosition++;
    if (position < 0) {
        return m_rampFrom;
    }
    // Counting from position + 1 makes the first frame move and the last one land on the end: from
    // 0 to 1 over 4 frames gives 0.25, 0.5, 0.75, then exactly 1.
    if (position + 1 >= m_rampLength) {
        m_ramping = false;
        m_applied = m_rampTo;
        return m_rampTo;
    }
    m_applied = m_rampFrom + (m_rampTo - m_rampFrom) * float(position + 1) / float(m_rampLength);
    return m_applied;
}

void SmoothedGain::apply(float* interleaved, int frames) noexcept
{
    if (frames <= 0) {
        return;
    }
    if (followRamp()) {
        for (int frame = 0; frame < frames; ++frame) {
            // The ramp can end inside the block; the frames after it hold m_applied, which is the
            // ramp's end by then.
            const float gain = m_ramping ? nextRampGain() : m_applied;
            interleaved[2 * frame] *= gain;
            interleaved[2 * frame + 1] *= gain;
        }
        return;
    }
    const float target = begin();
    // Exact comparison works because m_applied is assigned the target itself, not a sum of steps
    // that rounding could leave slightly off.
    if (target == m_applied) {
        if (target != 1.0f) {
            for (int i = 0; i < 2 * frames; ++i) {
                interleaved[i] *= target;
            }
        }
        return;
    }
    const float step = (target - m_applied) / float(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const float gain = m_applied + step * float(frame + 1);
        interleaved[2 * frame] *= gain;
        interleaved[2 * frame + 1] *= gain;
    }
    m_applied = target;
}

void SmoothedGain::applyAdding(const float* source, float* destination, int frames) noexcept
{
    if (frames <= 0) {
        return;
    }
    if (followRamp()) {
        for (int frame = 0; frame < frames; ++frame) {
            const float gain = m_ramping ? nextRampGain() : m_applied;
            destination[2 * frame] += source[2 * frame] * gain;
            destination[2 * frame + 1] += source[2 * frame + 1] * gain;
        }
        return;
    }
    const float target = begin();
    if (target == m_applied) {
        if (target == 0.0f) {
            return; // a silenced input adds nothing
        }
        for (int i = 0; i < 2 * frames; ++i) {
            destination[i] += source[i] * target;
        }
        return;
    }
    const float step = (target - m_applied) / float(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const float gain = m_applied + step * float(frame + 1);
        destination[2 * frame] += source[2 * frame] * gain;
        destination[2 * frame + 1] += source[2 * frame + 1] * gain;
    }
    m_applied = target;
}

} // namespace kestovane
