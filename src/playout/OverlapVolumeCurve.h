#pragma once

#include "analysis/SegueSettings.h"

#include <optional>

namespace kestovane {

// The volume curve of a segue while two decks overlap: the outgoing deck moves from the segue's
// track A start volume to its end volume, the incoming deck from track B start to end, linearly in
// time over the overlap. Volumes are held within 0...1 (not a number counts as 0).
struct OverlapVolumeCurve {
    // Overlaps this short play without a curve.
    static constexpr double minimumOverlapSeconds = 0.05;
    static constexpr double stepSeconds = 0.03;

    struct Levels {
        float outgoing = 1.0f;
        float incoming = 1.0f;
    };

    double overlapSeconds = 0;
    float outgoingStart = 1.0f;
    float outgoingEnd = 1.0f;
    float incomingStart = 1.0f;
    float incomingEnd = 1.0f;

    // None when the overlap is 0.05 s or shorter (or not a number).
    static std::optional<OverlapVolumeCurve> forSegue(const SegueSettings& segue);

    // Progress 0...1 after `elapsedSeconds` of the overlap.
    double progressAt(double elapsedSeconds) const;
    Levels levelsAt(double elapsedSeconds) const;
};

} // namespace kestovane
