/*
 * Works out a ramp entirely from values fixed at construction: start levels, clamped targets, step
 * count and interval. Each step is computed from the start instead of the previous step, so
 * rounding does not build up and steps may be asked for in any order.
 */
#include "playout/DuckingRamp.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

double rampSeconds(double seconds)
{
    // No caller passes a duration that is not finite; such a request gets the shortest ramp.
    return std::isfinite(seconds) ? std::max(seconds, DuckingRamp::minimumSeconds) : DuckingRamp::minimumSeconds;
}

float eased(float start, float target, double progress)
{
    // Halfway through, the factor is already 0.75: from 1 to 0.2 the level is then 0.4.
    const double factor = 1.0 - (1.0 - progress) * (1.0 - progress);
    return start + (target - start) * float(factor);
}

bool near(float value, float target)
{
    return std::fabs(value - target) <= DuckingRamp::jumpTolerance;
}

} // namespace

DuckingRamp::DuckingRamp(Levels start, Levels target, double seconds)
    : m_start(start)
    , m_target{clampedTarget(target.program), clampedTarget(target.deckA), clampedTarget(target.deckB)}
    , m_steps(stepCount(seconds))
    , m_interval(rampSeconds(seconds) / m_steps)
{
}

float DuckingRamp::clampedTarget(float target)
{
    // Tested first because not-a-number would pass through the min and max below unchanged.
    if (std::isnan(target)) {
        return 1.0f;
    }
    return std::max(std::min(target, 1.0f), lowestLevel);
}

float DuckingRamp::gainForDepth(float depthPercent)
{
    // The negated comparison also catches not-a-number. A depth of 30 gives 0.7.
    if (!(depthPercent > 0.0f)) {
        return 1.0f;
    }
    return std::max(1.0f - std::min(depthPercent, 90.0f) / 100.0f, lowestLevel);
}

int DuckingRamp::stepCount(double seconds)
{
    return std::max(int(rampSeconds(seconds) / stepSeconds), minimumSteps);
}

bool DuckingRamp::isJump() const
{
    return near(m_start.program, m_target.program) && near(m_start.deckA, m_target.deckA)
        && near(m_start.deckB, m_target.deckB);
}

DuckingRamp::Levels DuckingRamp::levelsAtStep(int step) const
{
    if (step >= m_steps) {
        return m_target;
    }
    const double progress = double(step) / double(m_steps);
    return {eased(m_start.program, m_target.program, progress), eased(m_start.deckA, m_target.deckA, progress),
        eased(m_start.deckB, m_target.deckB, progress)};
}

} // namespace kestovane
