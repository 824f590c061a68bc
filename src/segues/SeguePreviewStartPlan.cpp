/*
 * Turns a requested timeline second into the values a preview start needs. For a transition,
 * audibleStart first moves the request into a track window, the timeline model maps the result to
 * file positions, and track B's delay, run and seek follow from those, so the snapped start has to
 * be settled first. An overlay skips the snapping and works out when and where the A side joins.
 */
#include "segues/SeguePreviewStartPlan.h"

#include "segues/SegueEditorLimits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using Plan = SeguePreviewStartPlan;
using TrackWindow = SegueTimelineModel::TrackWindow;

double windowEnd(const TrackWindow& window)
{
    return window.offset + window.width;
}

// Both ends count as inside, once the window is cut to 0 ... total.
bool covers(const TrackWindow& window, double s, double total)
{
    const double end = windowEnd(window);
    return std::max(window.offset, 0.0) <= s && s <= std::min(std::max({window.offset, end, 0.0}), total);
}

// How long B runs after its start: until 4 s past A's audible end, within 8 ... 45 s.
double trackBRunSeconds(double leftOfA)
{
    // Written as a negated test so that NaN takes this branch along with negative values.
    if (!(leftOfA >= 0)) {
        return Plan::shortestTrackBRunSeconds;
    }
    // 10 s left gives 14; 2 s gives 6, raised to 8; 50 s gives 54, cut to 45.
    const double run = leftOfA + Plan::trackBRunPastAEndSeconds;
    if (run >= Plan::longestTrackBRunSeconds) {
        return Plan::longestTrackBRunSeconds;
    }
    return std::max(run, Plan::shortestTrackBRunSeconds);
}

} // namespace

double SeguePreviewStartPlan::audibleStart(double requested, const SegueTimelineModel& timeline)
{
    const double total = Limits::floorAtZero(timeline.totalVisibleSeconds);
    const double s = std::min(Limits::floorAtZero(requested), total);

    std::array<TrackWindow, 2> windows{timeline.trackA, timeline.trackB};
    // The gap test below needs the earlier window first.
    std::stable_sort(windows.begin(), windows.end(),
        [](const TrackWindow& left, const TrackWindow& right) { return left.offset < right.offset; });

    for (const TrackWindow& window : windows) {
        if (covers(window, s, total)) {
            return s;
        }
    }
    if (windows[0].offset >= 0 && s < windows[0].offset) {
        return std::min(windows[0].offset, total);
    }
    const double gapStart = std::clamp(windowEnd(windows[0]), 0.0, total);
    const double gapEnd = std::clamp(windows[1].offset, 0.0, total);
    // With windows 0 ... 10 and 14 ... 30, a request for 12 starts at 14.
    if (gapStart < s && s < gapEnd) {
        return gapEnd;
    }
    const double lastEnd = std::min(std::max(windowEnd(windows[1]), 0.0), total);
    return Limits::floorAtZero(lastEnd - lateStartMarginSeconds);
}

SeguePreviewStartPlan::Transition SeguePreviewStartPlan::transition(const SegueTimelineModel& timeline, double requested)
{
    Transition plan;
    plan.start = audibleStart(requested, timeline);
    plan.positions = timeline.transitionSourcePositions(plan.start);
    const double rel = plan.positions.rel;
    const double bStartRel = plan.positions.bStartRel;

    plan.delayUntilB = bStartRel > rel ? bStartRel - rel : 0.0;
    // With A ending at 200, now at 180 and B due in 8 s, A will be at 188: 12 s are left and B
    // runs 16. From A's end on, nothing is left and B gets the shortest run.
    const double aPositionAtB = rel < 0 ? plan.positions.sourceA + plan.delayUntilB : timeline.audioEndA;
    plan.trackBRunSeconds = trackBRunSeconds(timeline.audioEndA - aPositionAtB);

    const bool trackBUnderWay = bStartRel <= rel;
    // Anchor and seek must describe the same instant of B: the preview's start if B is under way,
    // otherwise B's own beginning.
    plan.trackBTimelineAnchor = trackBUnderWay ? plan.start : timeline.trackB.offset;
    plan.trackBSeekSeconds = Limits::floorAtZero(trackBUnderWay ? plan.positions.sourceB : timeline.audioStartB);
    plan.startsBeforeAEnd = rel < 0;
    return plan;
}

SeguePreviewStartPlan::Overlay SeguePreviewStartPlan::overlay(const SegueTimelineModel& timeline, double requested)
{
    Overlay plan;
    plan.start = Limits::floorAtZero(requested);
    plan.positions = timeline.overlaySourcePositions(requested);
    const double rel = plan.positions.rel;
    const double overlayStart = plan.positions.overlayStart;

    plan.trackAUnderWay = overlayStart <= rel;
    // With the overlay due at 5 and rel at 2, A waits 3 s and begins at its audible start; at rel
    // 7 it joins at once, 2 s in.
    if (overlayStart > rel) {
        plan.trackADelay = overlayStart - rel;
        plan.trackAStartPosition = timeline.audioStartA;
    } else {
        plan.trackADelay = 0;
        plan.trackAStartPosition = plan.positions.sourceA;
    }
    plan.trackALength = std::max(timeline.audioEndA - plan.trackAStartPosition, shortestOverlayLengthSeconds);
    return plan;
}

float SeguePreviewStartPlan::trackGain(double gain)
{
    return float(Limits::gain(gain));
}

} // namespace kestovane
