#pragma once

namespace kestovane {

// The ranges every value of the segue editor is held to, shared by its opening values, its change
// handlers and the settings it hands back. Each rule gives a number inside its range for any
// input, NaN and infinities included. Pure; any thread.
struct SegueEditorLimits {
    static constexpr double overlapFloorSeconds = -120.0; // a negative overlap is a gap
    static constexpr double gainCeiling = 10.0;
    static constexpr double duckingReductionCeiling = 0.9;
    static constexpr double duckingFadeFloorSeconds = 0.01;
    static constexpr double fadeCeilingSeconds = 8.0;
    static constexpr double fadeMarginSeconds = 0.05;

    // The value itself when it is at least 0, else 0 (NaN included).
    static double floorAtZero(double value);
    // min(max(value, low), high), where a NaN gives `low` (std::max would keep the NaN).
    static double clampedInto(double value, double low, double high);

    // Not finite: 1.0 (unchanged level); then 0 ... 10.
    static double gain(double value);
    // 0 ... 0.9; NaN gives 0.
    static double duckingReduction(double value);
    // At least 0.01; NaN gives 0.01.
    static double duckingFadeSeconds(double value);
    // -120 ... maxOverlap. An overlap that is not a number counts as 0: held to the floor, it
    // would become two minutes of dead air.
    static double overlap(double value, double maxOverlapSeconds);
    // 0 ... the playable length less the margin, at most 8 s.
    static double fadeSeconds(double value, double playableSeconds);
};

} // namespace kestovane
