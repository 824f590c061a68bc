/*
 * Holds the values of one segue while it is edited, seeded from the request and then changed
 * through the setters. Edited values are brought into range and go through storeEdit, which leads
 * to a preview refresh; analyses, loading flags, gesture state and the voice take go through plain
 * store, which does not. Edits to the overlap, the mode and the overlay start also pull the
 * playhead back into the timeline. The mode decides how an overlap is stored, and switching to
 * overlay derives the overlay start from it.
 */
#include "segues/SegueEditorModel.h"

#include "segues/SegueEditorLimits.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;

// The ducking the editor edits: with an incoming overlay partner it is the partner's own (the
// ducking of track B under it), else the transition's.
const SegueSettings& duckingSource(const SegueEditorRequest& request)
{
    // The result refers into the given request and is valid only as long as that request lives.
    return request.incomingOverlayPartner ? request.incomingOverlayPartner->segueToNext : request.existingSettings;
}

} // namespace

// The initializers read m_request, because the parameter has been moved from; m_request must
// therefore stay declared ahead of the members that use it. Only fixed ranges are fully applied
// here, to the gains and the ducking values. Trims, fades and overlay starts are merely floored at
// 0 and the overlap merely loses a NaN, so an opening value may lie above the limit that a later
// edit would hold it to.
SegueEditorModel::SegueEditorModel(SegueEditorRequest request, QObject* parent)
    : KestovaneObservableModel(parent),
      m_request(std::move(request)),
      m_overlapSeconds(std::isnan(m_request.existingSettings.overlapSeconds) ? 0.0
                                                                             : m_request.existingSettings.overlapSeconds),
      m_mode(m_request.existingSettings.mode),
      m_overlayStartSeconds(Limits::floorAtZero(m_request.existingSettings.overlayStartSeconds)),
      m_overlayDuckingEnabled(duckingSource(m_request).overlayDuckingEnabled),
      m_overlayDuckingReduction(Limits::duckingReduction(duckingSource(m_request).overlayDuckingReduction)),
      m_overlayDuckingFadeSeconds(Limits::duckingFadeSeconds(duckingSource(m_request).overlayDuckingFadeSeconds)),
      m_incomingOverlayStartSeconds(Limits::floorAtZero(m_request.incomingOverlayOffsetSeconds.value_or(0.0))),
      m_trimTrackAEndSeconds(Limits::floorAtZero(m_request.existingSettings.trimTrackAEndSeconds)),
      m_trimTrackBStartSeconds(Limits::floorAtZero(m_request.existingSettings.trimTrackBStartSeconds)),
      m_trackAFadeOutSeconds(Limits::floorAtZero(m_request.existingSettings.trackAFadeOutSeconds)),
      m_trackBFadeInSeconds(Limits::floorAtZero(m_request.existingSettings.trackBFadeInSeconds)),
      m_trackAGain(Limits::gain(m_request.existingSettings.trackAGain)),
      m_trackBGain(Limits::gain(m_request.existingSettings.trackBGain)),
      m_loadingThird(m_request.incomingOverlayPartner.has_value()),
      m_voiceTrackStatusText(QStringLiteral("Ready to record a voice track"))
{
}

SegueEditorModel::~SegueEditorModel() = default;

// --- Edited values: each holds its value to its range before storing it ---

void SegueEditorModel::setOverlapSeconds(double seconds)
{
    // Replaced here although Limits::overlap does the same, because the overlay branch stores the
    // number without passing through it.
    const double number = std::isnan(seconds) ? 0.0 : seconds;
    if (m_mode == SegueSettings::Mode::overlay) {
        // The overlap is not in use: no clamp and no preview refresh.
        store(m_overlapSeconds, number, &SegueEditorModel::overlapSecondsChanged);
        return;
    }
    // The playhead is touched only if the bounded value differs from the stored one, so dragging
    // on past the limit has no further effect.
    if (storeEdit(m_overlapSeconds, Limits::overlap(number, maxOverlapSeconds()),
            &SegueEditorModel::overlapSecondsChanged)) {
        clampPlayheadToTimeline();
    }
}

void SegueEditorModel::setMode(SegueSettings::Mode mode)
{
    // Setting the current mode again ends here; otherwise a repeated switch to overlay would
    // overwrite an overlay start edited since.
    if (!store(m_mode, mode, &SegueEditorModel::modeChanged)) {
        return;
    }
    // The overlap keeps its value for a later switch back; the overlay start takes it up.
    if (mode == SegueSettings::Mode::overlay) {
        // An overlap of 6 s becomes a start at 6 s, a gap of -3 s becomes 0, and 90 s under a 60 s
        // limit becomes 60.
        setOverlayStartSeconds(std::max(std::min(m_overlapSeconds, overlayStartLimitSeconds()), 0.0));
    }
    // Needed besides the call above, which moves the playhead only when the overlay start changes
    // and is not made at all for other modes.
    clampPlayheadToTimeline();
    // Announced after the overlay start's own edit, so the mode's immediate refresh is the one
    // that stays pending.
    emit editedValueChanged(modeRefreshDelaySeconds);
}

void SegueEditorModel::setOverlayStartSeconds(double seconds)
{
    // A NaN becomes 0, the lower bound.
    if (storeEdit(m_overlayStartSeconds, Limits::clampedInto(seconds, 0.0, overlayStartLimitSeconds()),
            &SegueEditorModel::overlayStartSecondsChanged)) {
        clampPlayheadToTimeline();
    }
}

void SegueEditorModel::setOverlayDuckingEnabled(bool enabled)
{
    storeEdit(m_overlayDuckingEnabled, enabled, &SegueEditorModel::overlayDuckingEnabledChanged);
}

void SegueEditorModel::setOverlayDuckingReduction(double reduction)
{
    storeEdit(m_overlayDuckingReduction, Limits::duckingReduction(reduction),
        &SegueEditorModel::overlayDuckingReductionChanged);
}

void SegueEditorModel::setOverlayDuckingFadeSeconds(double seconds)
{
    storeEdit(m_overlayDuckingFadeSeconds, Limits::duckingFadeSeconds(seconds),
        &SegueEditorModel::overlayDuckingFadeSecondsChanged);
}

void SegueEditorModel::setIncomingOverlayStartSeconds(double seconds)
{
    // Shares the limit of the overlay start, but leaves the playhead where it is.
    storeEdit(m_incomingOverlayStartSeconds, Limits::clampedInto(seconds, 0.0, overlayStartLimitSeconds()),
        &SegueEditorModel::incomingOverlayStartSecondsChanged);
}

void SegueEditorModel::setTrimTrackAEndSeconds(double seconds)
{
    // The maximum is asked for at each edit instead of being kept from the opening, and a NaN
    // means no trim.
    storeEdit(m_trimTrackAEndSeconds, Limits::clampedInto(seconds, 0.0, maxTrimTrackAEndSeconds()),
        &SegueEditorModel::trimTrackAEndSecondsChanged);
}

void SegueEditorModel::setTrimTrackBStartSeconds(double seconds)
{
    storeEdit(m_trimTrackBStartSeconds, Limits::clampedInto(seconds, 0.0, maxTrimTrackBStartSeconds()),
        &SegueEditorModel::trimTrackBStartSecondsChanged);
}

void SegueEditorModel::setTrackAFadeOutSeconds(double seconds)
{
    // Bounded by what track A has left to play at the time of the edit: with 3 s playable, the
    // longest fade is 2.95 s.
    storeEdit(m_trackAFadeOutSeconds, Limits::fadeSeconds(seconds, trackAPlayableSeconds()),
        &SegueEditorModel::trackAFadeOutSecondsChanged);
}

void SegueEditorModel::setTrackBFadeInSeconds(double seconds)
{
    // Uses track B's own playable length, so the two fades are limited independently of each
    // other.
    storeEdit(m_trackBFadeInSeconds, Limits::fadeSeconds(seconds, trackBPlayableSeconds()),
        &SegueEditorModel::trackBFadeInSecondsChanged);
}

void SegueEditorModel::setTrackAGain(double gain)
{
    // A NaN or an infinity gives 1.0, so a bad number neither mutes the track nor raises it to the
    // ceiling.
    storeEdit(m_trackAGain, Limits::gain(gain), &SegueEditorModel::trackAGainChanged);
}

void SegueEditorModel::setTrackBGain(double gain)
{
    storeEdit(m_trackBGain, Limits::gain(gain), &SegueEditorModel::trackBGainChanged);
}

double SegueEditorModel::overlayStartLimitSeconds() const
{
    // When track B is the overlay it starts somewhere within track A, so A's length counts;
    // otherwise B's does.
    double length = isTrackBOverlay() ? trackADurationSeconds() : trackBDurationSeconds();
    // The negated comparison also catches a NaN, which a plain "length <= 0" would let through. An
    // unusable length counts as 20 s.
    if (!(length > 0.0)) {
        length = 20.0;
    }
    // The limit stays within 4 to 60 s: a 2 s track still allows 4, a 45 s track allows 45 and a
    // 200 s track allows 60. It is thus always above the lower bound of 0 that the callers pair it
    // with.
    return std::min(std::max(length, 4.0), 60.0);
}

void SegueEditorModel::clampPlayheadToTimeline()
{
    // Both sides are floored at 0, so a negative or NaN total sends the playhead to 0. In a 30 s
    // timeline a playhead at 42 moves to 30, while one at 12 stays.
    setPlayheadSeconds(
        std::min(Limits::floorAtZero(totalVisibleSeconds()), Limits::floorAtZero(m_playheadSeconds)));
}

// --- Analyses and loading states ---

void SegueEditorModel::setAnalysisA(const std::optional<AudioAnalysis>& analysis)
{
    // Storing an analysis neither adjusts the edited values nor clears the loading flag; the
    // caller does each step itself.
    store(m_analysisA, analysis, &SegueEditorModel::analysisAChanged);
}

void SegueEditorModel::setAnalysisB(const std::optional<AudioAnalysis>& analysis)
{
    store(m_analysisB, analysis, &SegueEditorModel::analysisBChanged);
}

void SegueEditorModel::setAnalysisIncomingOverlayPartner(const std::optional<AudioAnalysis>& analysis)
{
    store(m_analysisThird, analysis, &SegueEditorModel::analysisIncomingOverlayPartnerChanged);
}

void SegueEditorModel::setLoadingA(bool loading)
{
    store(m_loadingA, loading, &SegueEditorModel::loadingAChanged);
}

void SegueEditorModel::setLoadingB(bool loading)
{
    store(m_loadingB, loading, &SegueEditorModel::loadingBChanged);
}

void SegueEditorModel::setLoadingIncomingOverlayPartner(bool loading)
{
    // Starts out true when the request has a partner, so it has to be cleared through this setter
    // once loading is over.
    store(m_loadingThird, loading, &SegueEditorModel::loadingIncomingOverlayPartnerChanged);
}

// --- Timeline gestures and view state ---

void SegueEditorModel::setIsDragging(bool dragging)
{
    // Gesture state uses store, not storeEdit, so a drag leads to a preview refresh only through
    // the edited value it moves.
    store(m_isDragging, dragging, &SegueEditorModel::isDraggingChanged);
}

void SegueEditorModel::setDragStartX(double x)
{
    store(m_dragStartX, x, &SegueEditorModel::dragStartXChanged);
}

void SegueEditorModel::setDragStartOverlap(double seconds)
{
    store(m_dragStartOverlap, seconds, &SegueEditorModel::dragStartOverlapChanged);
}

void SegueEditorModel::setDragStartOverlayStart(double seconds)
{
    store(m_dragStartOverlayStart, seconds, &SegueEditorModel::dragStartOverlayStartChanged);
}

void SegueEditorModel::setPlayheadSeconds(double seconds)
{
    // Stored as given; a caller that needs the timeline's range applied uses
    // clampPlayheadToTimeline.
    store(m_playheadSeconds, seconds, &SegueEditorModel::playheadSecondsChanged);
}

void SegueEditorModel::setIsDraggingTrimAHandle(bool dragging)
{
    store(m_isDraggingTrimAHandle, dragging, &SegueEditorModel::isDraggingTrimAHandleChanged);
}

void SegueEditorModel::setIsDraggingTrimBHandle(bool dragging)
{
    store(m_isDraggingTrimBHandle, dragging, &SegueEditorModel::isDraggingTrimBHandleChanged);
}

void SegueEditorModel::setTrimAHandleStartValue(double seconds)
{
    store(m_trimAHandleStartValue, seconds, &SegueEditorModel::trimAHandleStartValueChanged);
}

void SegueEditorModel::setTrimBHandleStartValue(double seconds)
{
    store(m_trimBHandleStartValue, seconds, &SegueEditorModel::trimBHandleStartValueChanged);
}

void SegueEditorModel::setIsHoveringTrimAEdge(bool hovering)
{
    store(m_isHoveringTrimAEdge, hovering, &SegueEditorModel::isHoveringTrimAEdgeChanged);
}

void SegueEditorModel::setIsHoveringTrimBEdge(bool hovering)
{
    store(m_isHoveringTrimBEdge, hovering, &SegueEditorModel::isHoveringTrimBEdgeChanged);
}

void SegueEditorModel::setIsDraggingIncomingOverlay(bool dragging)
{
    store(m_isDraggingIncomingOverlay, dragging, &SegueEditorModel::isDraggingIncomingOverlayChanged);
}

void SegueEditorModel::setIsHoveringIncomingOverlay(bool hovering)
{
    store(m_isHoveringIncomingOverlay, hovering, &SegueEditorModel::isHoveringIncomingOverlayChanged);
}

void SegueEditorModel::setTrimSelection(TrimSelection selection)
{
    store(m_trimSelection, selection, &SegueEditorModel::trimSelectionChanged);
}

void SegueEditorModel::setTimelineZoom(double zoom)
{
    // Held to its range like an edited value, with a NaN giving the minimum, but it only affects
    // the view and so asks for no refresh.
    store(m_timelineZoom, Limits::clampedInto(zoom, minTimelineZoom, maxTimelineZoom),
        &SegueEditorModel::timelineZoomChanged);
}

// --- Voice take ---

void SegueEditorModel::setRecordedVoiceTrackItem(const std::optional<PlayoutItem>& item)
{
    // The setters of the voice take do not influence one another, so the caller must keep the
    // item, flags, texts and times consistent.
    store(m_recordedVoiceTrackItem, item, &SegueEditorModel::recordedVoiceTrackItemChanged);
}

void SegueEditorModel::setIsRecordingVoiceTrack(bool recording)
{
    store(m_isRecordingVoiceTrack, recording, &SegueEditorModel::isRecordingVoiceTrackChanged);
}

void SegueEditorModel::setIsFinalizingVoiceTrack(bool finalizing)
{
    store(m_isFinalizingVoiceTrack, finalizing, &SegueEditorModel::isFinalizingVoiceTrackChanged);
}

void SegueEditorModel::setVoiceTrackRecordingDuration(double seconds)
{
    store(m_voiceTrackRecordingDuration, seconds, &SegueEditorModel::voiceTrackRecordingDurationChanged);
}

void SegueEditorModel::setVoiceTrackStatusText(const QString& text)
{
    store(m_voiceTrackStatusText, text, &SegueEditorModel::voiceTrackStatusTextChanged);
}

void SegueEditorModel::setVoiceTrackTempURL(const std::optional<QUrl>& url)
{
    // Only the location is kept: replacing or clearing it leaves the file itself alone.
    store(m_voiceTrackTempURL, url, &SegueEditorModel::voiceTrackTempURLChanged);
}

void SegueEditorModel::setVoiceTrackStartedAt(const std::optional<QDateTime>& startedAt)
{
    // The recording duration is not derived from this time; it is set separately.
    store(m_voiceTrackStartedAt, startedAt, &SegueEditorModel::voiceTrackStartedAtChanged);
}

} // namespace kestovane
