// Mappings between the editor's timeline and the positions in the items' files.

#include "segues/SegueTimelineModel.h"

#include "segues/SegueEditorLimits.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;

// A timeline second held to the visible timeline: at most its length, then at least 0 (NaN: 0).
double onTimeline(double t, double total)
{
    // The floor comes last, so NaN and a negative total both end at 0.
    const double limited = std::isnan(t) ? t : std::min(t, total);
    return Limits::floorAtZero(limited);
}

std::optional<double> soundingTime(const std::optional<double>& time)
{
    return time && std::isfinite(*time) ? time : std::nullopt;
}

} // namespace

SegueTimelineModel::TransitionSourcePositions SegueTimelineModel::transitionSourcePositions(double t) const
{
    const double t1 = onTimeline(t, totalVisibleSeconds);
    // With a visible tail of 20, timeline second 8 is rel -12, and rel 0 is A's audible end.
    const double rel = settings.mode == SegueSettings::Mode::transition ? t1 - visibleTailSeconds : t1;
    const double overlap = settings.overlapSeconds;
    TransitionSourcePositions positions;
    positions.sourceA = std::min(Limits::floorAtZero(audioEndA + rel), audioEndA);
    // With an audible start of 1.5 and an overlap of 4, B stands at 1.5 when rel is -4 and at 7.5
    // when rel is 2. Before B is due the result lies ahead of its audible start, so a caller that
    // starts B later has to use audioStartB instead.
    positions.sourceB = std::min(Limits::floorAtZero(audioStartB + overlap + rel), maxStartB);
    positions.rel = rel;
    positions.bStartRel = -overlap;
    return positions;
}

SegueTimelineModel::OverlaySourcePositions SegueTimelineModel::overlaySourcePositions(double t) const
{
    const double t1 = onTimeline(t, totalVisibleSeconds);
    const double rel = settings.mode == SegueSettings::Mode::overlay ? t1 : t1 - visibleTailSeconds;
    OverlaySourcePositions positions;
    positions.overlayStart = Limits::floorAtZero(settings.overlayStartSeconds);
    // Reaches audioStartA exactly when rel equals overlayStart; earlier values lie before the
    // audible start.
    positions.sourceA = std::min(Limits::floorAtZero(audioStartA + (rel - positions.overlayStart)), maxStartA);
    positions.sourceB = std::min(Limits::floorAtZero(rel + audioStartB), maxStartB);
    positions.rel = rel;
    return positions;
}

std::optional<double> SegueTimelineModel::playbackTimelinePosition(
    const SoundingTimes& sounding, const std::optional<TrackBAnchors>& trackBAnchors) const
{
    const std::optional<double> a = soundingTime(sounding.a);
    const std::optional<double> b = soundingTime(sounding.b);
    if (settings.mode == SegueSettings::Mode::overlay) {
        // B runs from timeline second 0 here, so its time alone gives the position.
        if (b) {
            return *b - audioStartB;
        }
        if (a) {
            return Limits::floorAtZero(settings.overlayStartSeconds) + (*a - audioStartA);
        }
        return std::nullopt;
    }
    if (b) {
        // Counts from where B was really started: anchors of file second 1.5 and timeline second
        // 16 put B's 4.5 at 19.
        if (trackBAnchors) {
            return *b - trackBAnchors->sourceSeconds + trackBAnchors->timelineSeconds;
        }
        // Undoes the sourceB mapping: tail 20, audible start 1.5 and overlap 4 put B's 4.5 at 20 +
        // (4.5 - 1.5 - 4) = 19.
        return visibleTailSeconds + (*b - audioStartB - settings.overlapSeconds);
    }
    if (a) {
        // With tail 20 and A's end at 200, file second 188 is timeline second 8.
        return visibleTailSeconds + (*a - audioEndA);
    }
    const std::optional<double> overlay = soundingTime(sounding.overlay);
    // Without a window for the third item its time cannot be placed on the timeline.
    if (overlay && trackOverlay) {
        return trackOverlay->offset + (*overlay - audioStartOverlay);
    }
    return std::nullopt;
}

} // namespace kestovane
