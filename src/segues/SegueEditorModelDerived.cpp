// The values the segue editor derives from its state: lengths, limits, visible spans and the
// settings it saves. Each is recomputed on every read.

#include "segues/SegueEditorModel.h"

#include "playout/DurationText.h"
#include "segues/SegueEditorLimits.h"
#include "segues/SeguePreviewPlayhead.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using Mode = SegueSettings::Mode;

// The longer of the analysed lengths (scan and waveform), or the duration text when it reads as
// minutes and seconds and says more.
double itemLength(const PlayoutItem* item, const std::optional<AudioAnalysis>& analysis)
{
    const double measured = analysis ? std::max(analysis->scan.duration, analysis->waveform.duration) : 0.0;
    const std::optional<double> text = item && item->duration ? durationSeconds(*item->duration) : std::nullopt;
    return text ? std::max(measured, *text) : Limits::floorAtZero(measured);
}

// The visible span on each side of the transition point, and the head span of overlay mode:
// `base` at zoom 1, base / zoom when zoomed in, but never less than min(least, base), at most 120.
double zoomedSpan(double base, double least, double zoom)
{
    return std::min(std::max(std::min(least, base), base / zoom), 120.0);
}

} // namespace

double SegueEditorModel::trackADurationSeconds() const
{
    return itemLength(&trackA(), m_analysisA);
}

double SegueEditorModel::trackBDurationSeconds() const
{
    return itemLength(&trackB(), m_analysisB);
}

double SegueEditorModel::thirdTrackDurationSeconds() const
{
    return itemLength(thirdItem(), m_analysisThird);
}

bool SegueEditorModel::isTrackBOverlay() const
{
    const double b = trackBDurationSeconds();
    return m_mode == Mode::overlay && b > 0.0 && b < trackADurationSeconds();
}

SegueEditorModel::TimelineSide SegueEditorModel::aSide() const
{
    if (isTrackBOverlay()) {
        return {trackB(), m_analysisB, trackBDurationSeconds()};
    }
    return {trackA(), m_analysisA, trackADurationSeconds()};
}

SegueEditorModel::TimelineSide SegueEditorModel::bSide() const
{
    if (isTrackBOverlay()) {
        return {trackA(), m_analysisA, trackADurationSeconds()};
    }
    return {trackB(), m_analysisB, trackBDurationSeconds()};
}

double SegueEditorModel::overlayAudibleSeconds() const
{
    if (m_mode == Mode::transition) {
        return std::max(trackADurationSeconds(), 0.1);
    }
    const TimelineSide top = aSide();
    const double end = std::min(top.analysis ? top.analysis->scan.audioEndSeconds : top.length, top.length);
    const double start = std::min(top.analysis ? top.analysis->scan.audioStartSeconds : 0.0, top.length);
    return std::max(end - start, 0.1);
}

double SegueEditorModel::trackAPlayableSeconds() const
{
    const TimelineSide side = aSide();
    return std::max(side.length - Limits::floorAtZero(side.item.defaultTrimStartSeconds)
            - Limits::floorAtZero(side.item.defaultTrimEndSeconds) - m_trimTrackAEndSeconds,
        0.15);
}

double SegueEditorModel::trackBPlayableSeconds() const
{
    const TimelineSide side = bSide();
    return std::max(side.length - Limits::floorAtZero(side.item.defaultTrimStartSeconds)
            - Limits::floorAtZero(side.item.defaultTrimEndSeconds) - m_trimTrackBStartSeconds,
        0.15);
}

double SegueEditorModel::maxTrimTrackAEndSeconds() const
{
    const TimelineSide side = aSide();
    const double room = side.length - Limits::floorAtZero(side.item.defaultTrimStartSeconds)
        - Limits::floorAtZero(side.item.defaultTrimEndSeconds) - 0.15;
    return Limits::floorAtZero(std::min(room, 30.0));
}

double SegueEditorModel::maxTrimTrackBStartSeconds() const
{
    // The start limit counts B's leading silence; A's end limit does not count its trailing one.
    const TimelineSide side = bSide();
    const double leading = std::max(Limits::floorAtZero(side.item.defaultTrimStartSeconds),
        side.analysis ? side.analysis->scan.audioStartSeconds : 0.0);
    const double room = side.length - Limits::floorAtZero(side.item.defaultTrimEndSeconds) - leading - 0.15;
    return Limits::floorAtZero(std::min(room, 30.0));
}

double SegueEditorModel::maxOverlapSeconds() const
{
    const double a = trackADurationSeconds();
    const double b = trackBDurationSeconds();
    // An outgoing imaging element may reach further into the next item.
    const double reach = trackA().isImaging() ? b + std::clamp(b, 2.0, 20.0) : b;
    return std::max(reach >= 60.0 ? a + reach : a + 60.0, 10.0);
}

double SegueEditorModel::effectiveOverlapSeconds() const
{
    return m_mode == Mode::overlay ? 0.0 : m_overlapSeconds;
}

double SegueEditorModel::visibleTailSeconds() const
{
    const double zoom = std::max(std::min(m_timelineZoom, maxTimelineZoom), minTimelineZoom);
    if (m_mode == Mode::overlay) {
        return std::min(std::max(4.0 / zoom, 2.0), 20.0);
    }
    const double overlap = std::abs(effectiveOverlapSeconds());
    const double base = std::min(std::max(overlap + 12.0, 15.0), 120.0);
    return zoomedSpan(base, std::max(overlap + 3.0, 4.0), zoom);
}

double SegueEditorModel::visibleHeadSeconds() const
{
    if (m_mode == Mode::transition) {
        return visibleTailSeconds();
    }
    const double zoom = std::max(std::min(m_timelineZoom, maxTimelineZoom), minTimelineZoom);
    const double start = m_overlayStartSeconds;
    const double base = std::max(start + std::min(overlayAudibleSeconds(), 60.0) + 6.0, 20.0);
    return zoomedSpan(base, std::max(start + 4.0, 8.0), zoom);
}

double SegueEditorModel::totalVisibleSeconds() const
{
    if (m_mode == Mode::overlay) {
        return visibleHeadSeconds();
    }
    return visibleTailSeconds() + visibleHeadSeconds() - effectiveOverlapSeconds();
}

const PlayoutItem* SegueEditorModel::thirdItem() const
{
    if (m_recordedVoiceTrackItem) {
        return &*m_recordedVoiceTrackItem;
    }
    return m_request.incomingOverlayPartner ? &*m_request.incomingOverlayPartner : nullptr;
}

bool SegueEditorModel::canPreview() const
{
    return !m_loadingA && !m_loadingB && !m_loadingThird && m_analysisA && m_analysisB
        && (!hasThirdTrack() || m_analysisThird);
}

bool SegueEditorModel::isTrimAHighlighted() const
{
    return m_trimSelection == TrimSelection::trackA || m_isHoveringTrimAEdge || m_isDraggingTrimAHandle;
}

bool SegueEditorModel::isTrimBHighlighted() const
{
    return m_trimSelection == TrimSelection::trackB || m_isHoveringTrimBEdge || m_isDraggingTrimBHandle;
}

double SegueEditorModel::displayedPlayheadSeconds() const
{
    const bool playing = m_previewPlayhead && m_previewPlayhead->isPlaying();
    const double position = playing ? m_previewPlayhead->timelinePositionSeconds() : m_playheadSeconds;
    return std::min(Limits::floorAtZero(position), Limits::floorAtZero(totalVisibleSeconds()));
}

SegueSettings SegueEditorModel::currentSettings() const
{
    // The editor has no control for the four volumes: they go back as they came.
    SegueSettings settings = existingSettings();
    settings.mode = m_mode;
    // A gap goes back negative; the overlap is not in use in overlay mode.
    settings.overlapSeconds = effectiveOverlapSeconds();
    settings.trackAGain = m_trackAGain;
    settings.trackBGain = m_trackBGain;
    settings.overlayStartSeconds = m_overlayStartSeconds;
    settings.overlayDuckingEnabled = m_overlayDuckingEnabled;
    settings.overlayDuckingReduction = m_overlayDuckingReduction;
    settings.overlayDuckingFadeSeconds = m_overlayDuckingFadeSeconds;
    settings.trimTrackAEndSeconds = m_trimTrackAEndSeconds;
    settings.trimTrackBStartSeconds = m_trimTrackBStartSeconds;
    settings.trackAFadeOutSeconds = m_trackAFadeOutSeconds;
    settings.trackBFadeInSeconds = m_trackBFadeInSeconds;
    // Gains 0...10 (not finite: 1), the ducking within its range, starts, trims and fades not
    // negative, nothing that is not finite: what a stored log can keep.
    return settings.sanitized();
}

} // namespace kestovane
