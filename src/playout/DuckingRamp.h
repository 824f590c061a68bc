#pragma once

namespace kestovane {

// One ramp of the engine's ducking gains towards new targets, eased out: it moves fast at first
// and settles gently. Three levels move together, step by step: the program ducking (what a deck
// without a voice track gets) and the ducking of each deck. Every target is held within 0.1...1,
// so ducking never silences a deck.
//
// A ramp of d seconds (at least 0.05) takes n = d / 0.03 steps, truncated, and at least 6, one
// every d / n seconds; step k sets start + (target - start) * (1 - (1 - k/n)^2), and the last step
// sets the targets exactly.
class DuckingRamp {
public:
    static constexpr double stepSeconds = 0.03;
    static constexpr int minimumSteps = 6;
    static constexpr double minimumSeconds = 0.05;
    static constexpr float lowestLevel = 0.1f;
    // Levels this close to their targets jump there instead of ramping.
    static constexpr float jumpTolerance = 0.001f;

    struct Levels {
        float program = 1.0f;
        float deckA = 1.0f;
        float deckB = 1.0f;
    };

    DuckingRamp() = default;
    DuckingRamp(Levels start, Levels target, double seconds);

    // A ducking multiplier as a ramp target: within 0.1...1; not a number ducks nothing.
    static float clampedTarget(float target);
    static int stepCount(double seconds);
    // The gain of a ducking depth in percent: the depth is cut to 90, the gain is 1 - depth/100
    // and never below 0.1; a depth of 0 or less (or not a number) ducks nothing.
    static float gainForDepth(float depthPercent);

    const Levels& start() const { return m_start; }
    const Levels& target() const { return m_target; }
    int steps() const { return m_steps; }
    double interval() const { return m_interval; }
    // Every level is within jumpTolerance of its target: set the targets at once, no steps.
    bool isJump() const;
    // The levels after step `step` (1...steps()); the targets from steps() on.
    Levels levelsAtStep(int step) const;

private:
    Levels m_start;
    Levels m_target;
    int m_steps = minimumSteps;
    double m_interval = minimumSeconds / minimumSteps;
};

} // namespace kestovane
