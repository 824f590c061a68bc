#include "platform/audio/SmoothedGain.h"

namespace kestovane {

float SmoothedGain::begin() noexcept
{
    const float target = this->target();
    if (!m_started) {
        m_started = true;
        m_applied = target;
    }
    return target;
}

void SmoothedGain::apply(float* interleaved, int frames) noexcept
{
    if (frames <= 0) {
        return;
    }
    const float target = begin();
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
