#pragma once

#include "segues/SegueTimelineModel.h"

namespace kestovane {

// Where a segue preview begins: the requested timeline second snapped to audible material, the
// file position of each player, and the values the start hands to the preview's schedule. Plain
// arithmetic on a timeline model; every input that is negative or not a number is folded to a
// usable value, so no start is refused. Pure; any thread.
struct SeguePreviewStartPlan {
    static constexpr double shortestTrackBRunSeconds = 8.0;
    static constexpr double longestTrackBRunSeconds = 45.0;
    // How long track B plays on after A's audible end, within the two limits above.
    static constexpr double trackBRunPastAEndSeconds = 4.0;
    // A start beyond every window moves this far before the end of the later one.
    static constexpr double lateStartMarginSeconds = 0.05;
    static constexpr double shortestOverlayLengthSeconds = 0.1;

    // A transition preview.
    struct Transition {
        double start = 0; // the snapped timeline start
        SegueTimelineModel::TransitionSourcePositions positions;
        double delayUntilB = 0;          // after the start; 0 when B is under way at the start
        double trackBRunSeconds = 8.0;   // how long B plays before the preview ends by itself
        double trackBTimelineAnchor = 0; // the timeline second B's start stands for
        double trackBSeekSeconds = 0;    // B's file position when it begins
        bool startsBeforeAEnd = false;   // A has audio left to play
    };

    // An overlay preview: the B side (beneath) plays from the start, the A side (on top) after
    // trackADelay.
    struct Overlay {
        double start = 0; // the requested start, at least 0, neither snapped nor limited
        SegueTimelineModel::OverlaySourcePositions positions;
        double trackADelay = 0;
        double trackAStartPosition = 0; // A's file position when it begins
        double trackALength = 0.1;      // how long A sounds, at least 0.1
        bool trackAUnderWay = false;    // A has begun at the start
    };

    // A start inside either track's window stays; one in silence before or between the windows
    // moves on to the next window; one beyond them moves to just before the later window's end.
    static double audibleStart(double requested, const SegueTimelineModel& timeline);
    static Transition transition(const SegueTimelineModel& timeline, double requested);
    static Overlay overlay(const SegueTimelineModel& timeline, double requested);
    // A segue's track gain as the preview plays it: not finite gives 1, negative 0, at most 10.
    static float trackGain(double gain);
};

} // namespace kestovane
