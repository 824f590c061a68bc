#pragma once

#include "analysis/SegueSettings.h"

#include <optional>

namespace kestovane {

// Where the items of one segue lie on the editor's timeline and which stretch of each file shows.
// Timeline seconds count from the timeline's left edge, file seconds from the start of an item's
// file. The "A side" is the item that ends (transition mode) or lies on top (overlay mode), the
// "B side" the item that begins or lies beneath; in overlay mode these may be tracks B and A.
//
// A plain value, built anew from the editor's state whenever it is needed
// (SegueEditorModel::timelineModel); a running preview keeps the one it started with.
struct SegueTimelineModel {
    // One item's visible stretch.
    struct TrackWindow {
        double fileStart = 0; // file second at the window's left edge
        double fileEnd = 0;   // file second at the window's right edge
        double offset = 0;    // timeline second of the window's left edge
        double width = 0.1;   // timeline seconds the window spans, at least 0.1
        double duration = 0;  // length of the item's file

        friend bool operator==(const TrackWindow&, const TrackWindow&) = default;
    };

    SegueSettings settings;            // the editor's settings when the model was built
    double visibleTailSeconds = 0;     // before the transition point
    double visibleHeadSeconds = 0;     // after the transition point
    double effectiveOverlapSeconds = 0; // 0 in overlay mode
    double totalVisibleSeconds = 0.1;  // at least 0.1
    TrackWindow trackA;                // the A side
    TrackWindow trackB;                // the B side
    double audioEndA = 0;              // file second at which the A side stops sounding
    double audioStartA = 0;            // file second at which the A side starts sounding
    double audioStartB = 0;            // file second at which the B side starts sounding, after its trim
    double audioStartOverlay = 0;      // file second at which the third item starts sounding
    double maxStartOverlay = 0;        // latest file second at which the third item may start
    // The third item's window: transition mode only, once its analysis is loaded.
    std::optional<TrackWindow> trackOverlay;
    double maxStartA = 0;              // latest file second at which the A side may start
    double maxStartB = 0;              // latest file second at which the B side may start

    // Where each file stands at timeline second t of a transition: rel is the time relative to
    // the A side's audible end (negative before it), and B is due at rel = bStartRel, the
    // overlap before that end.
    struct TransitionSourcePositions {
        double sourceA = 0;
        double sourceB = 0;
        double rel = 0;
        double bStartRel = 0;
    };
    // Where each file stands at timeline second t of an overlay: the B side runs from the
    // timeline's start and the A side begins overlayStart seconds later.
    struct OverlaySourcePositions {
        double sourceA = 0;
        double sourceB = 0;
        double rel = 0;
        double overlayStart = 0;
    };
    // The items' times the listener hears now, for those players that are sounding (a time that
    // is not finite counts as not sounding), and where track B was started when it was.
    struct SoundingTimes {
        std::optional<double> a;
        std::optional<double> b;
        std::optional<double> overlay;
    };
    struct TrackBAnchors {
        double timelineSeconds = 0;
        double sourceSeconds = 0;
    };

    TransitionSourcePositions transitionSourcePositions(double t) const;
    OverlaySourcePositions overlaySourcePositions(double t) const;
    // The timeline second that the sounding players stand at, the inverse of the two mappings
    // above: B is followed first (also while A and B overlap), then A, then the third item; none
    // when no player is sounding.
    std::optional<double> playbackTimelinePosition(const SoundingTimes& sounding,
        const std::optional<TrackBAnchors>& trackBAnchors) const;
};

} // namespace kestovane
