#pragma once

#include "analysis/AudioAnalysis.h"
#include "analysis/SegueSettings.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/PlayoutItem.h"
#include "playout/SegueEditorRequest.h"
#include "segues/SegueTimelineModel.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

class SeguePreviewPlayhead;

// The state of one segue editor: the hand-over from track A to track B (and an optional third
// item laid over track B) as the operator shapes it, the analyses that show the audio, and what
// Save hands back. The editor window, its widgets and the preview engine sit on top of it and
// observe its signals.
//
// Every edited value goes through its setter, which first holds the value to its legal range (and
// where the range depends on other values, clamps those too), then stores it and announces only a
// real change: the analysis loader, "Reset to Auto" and the operator's controls all take that path,
// and a write that changes nothing fires nothing. After an edited value changed,
// editedValueChanged says how soon a playing preview should pick it up.
//
// Derived values (lengths, limits, visible spans, the timeline layout and the settings to save)
// are recomputed from the state on every read; nothing derived is cached.
//
// Main thread only.
class SegueEditorModel final : public KestovaneObservableModel {
    Q_OBJECT

public:
    enum class TrimSelection { none, trackA, trackB };

    static constexpr double minTimelineZoom = 0.5;
    static constexpr double maxTimelineZoom = 4.0;
    // Waveform points asked of the analysis service for each lane.
    static constexpr int waveformResolution = 1200;
    // How soon a playing preview picks up an edit: a burst of edits restarts it once.
    static constexpr double valueRefreshDelaySeconds = 0.12;
    static constexpr double modeRefreshDelaySeconds = 0.0;

    // Takes the opening values from the request: every edited value of existingSettings held to
    // its range (the overlap is kept, a gap included), the ducking of the incoming overlay partner
    // when there is one, and the partner's start.
    explicit SegueEditorModel(SegueEditorRequest request, QObject* parent = nullptr);
    ~SegueEditorModel() override;

    // --- What the editor was opened with (never changes) ---
    const PlayoutItem& trackA() const { return m_request.trackA; }
    const PlayoutItem& trackB() const { return m_request.trackB; }
    const std::optional<PlayoutItem>& incomingOverlayPartner() const { return m_request.incomingOverlayPartner; }
    std::optional<double> incomingOverlayOffsetSeconds() const { return m_request.incomingOverlayOffsetSeconds; }
    const SegueSettings& existingSettings() const { return m_request.existingSettings; }
    const std::function<void(const PlayoutItem&)>& onVoiceTrackRecorded() const
    {
        return m_request.onVoiceTrackRecorded;
    }

    // --- Edited values ---
    // Transition mode: seconds by which track B starts before track A ends; negative is a gap.
    // Held to -120 ... maxOverlapSeconds in transition mode (not a number: 0); in overlay mode it
    // is stored as given and nothing else happens.
    double overlapSeconds() const { return m_overlapSeconds; }
    void setOverlapSeconds(double seconds);
    // Switching to overlay mode seeds the overlay start from the overlap.
    SegueSettings::Mode mode() const { return m_mode; }
    void setMode(SegueSettings::Mode mode);
    // Overlay mode: where the item on top starts, seconds after the start of the item beneath.
    double overlayStartSeconds() const { return m_overlayStartSeconds; }
    void setOverlayStartSeconds(double seconds);
    bool overlayDuckingEnabled() const { return m_overlayDuckingEnabled; }
    void setOverlayDuckingEnabled(bool enabled);
    double overlayDuckingReduction() const { return m_overlayDuckingReduction; }
    void setOverlayDuckingReduction(double reduction);
    double overlayDuckingFadeSeconds() const { return m_overlayDuckingFadeSeconds; }
    void setOverlayDuckingFadeSeconds(double seconds);
    // Where the third item starts, seconds after track B's start.
    double incomingOverlayStartSeconds() const { return m_incomingOverlayStartSeconds; }
    void setIncomingOverlayStartSeconds(double seconds);
    double trimTrackAEndSeconds() const { return m_trimTrackAEndSeconds; }
    void setTrimTrackAEndSeconds(double seconds);
    double trimTrackBStartSeconds() const { return m_trimTrackBStartSeconds; }
    void setTrimTrackBStartSeconds(double seconds);
    double trackAFadeOutSeconds() const { return m_trackAFadeOutSeconds; }
    void setTrackAFadeOutSeconds(double seconds);
    double trackBFadeInSeconds() const { return m_trackBFadeInSeconds; }
    void setTrackBFadeInSeconds(double seconds);
    // Linear gains; in overlay mode trackAGain belongs to the item on top.
    double trackAGain() const { return m_trackAGain; }
    void setTrackAGain(double gain);
    double trackBGain() const { return m_trackBGain; }
    void setTrackBGain(double gain);

    // --- Analyses and their loading ---
    const std::optional<AudioAnalysis>& analysisA() const { return m_analysisA; }
    void setAnalysisA(const std::optional<AudioAnalysis>& analysis);
    const std::optional<AudioAnalysis>& analysisB() const { return m_analysisB; }
    void setAnalysisB(const std::optional<AudioAnalysis>& analysis);
    // The third item's analysis, whether partner or voice take.
    const std::optional<AudioAnalysis>& analysisIncomingOverlayPartner() const { return m_analysisThird; }
    void setAnalysisIncomingOverlayPartner(const std::optional<AudioAnalysis>& analysis);
    bool loadingA() const { return m_loadingA; }
    void setLoadingA(bool loading);
    bool loadingB() const { return m_loadingB; }
    void setLoadingB(bool loading);
    bool loadingIncomingOverlayPartner() const { return m_loadingThird; }
    void setLoadingIncomingOverlayPartner(bool loading);

    // Loads the three analyses once (a second call does nothing) through the shared analysis
    // service: first what the caches hold, applied at once in the order A, B, third; then the
    // files not cached are decoded and all three are applied together with applyLoadedAnalyses.
    // The third item is taken when loading starts. Answers that arrive after the model is gone are
    // dropped.
    void loadTrackAnalyses();
    // Stores the three results, ends the three loading states, holds the overlap, trims and fades
    // to the real lengths, and proposes the automatic overlap when the overlap is 0 and both
    // tracks were analysed.
    void applyLoadedAnalyses(std::optional<AudioAnalysis> a, std::optional<AudioAnalysis> b,
        std::optional<AudioAnalysis> third);

    // --- Timeline gestures and view state ---
    bool isDragging() const { return m_isDragging; }
    void setIsDragging(bool dragging);
    double dragStartX() const { return m_dragStartX; }
    void setDragStartX(double x);
    double dragStartOverlap() const { return m_dragStartOverlap; }
    void setDragStartOverlap(double seconds);
    double dragStartOverlayStart() const { return m_dragStartOverlayStart; }
    void setDragStartOverlayStart(double seconds);
    // Timeline seconds; where a preview starts while none plays.
    double playheadSeconds() const { return m_playheadSeconds; }
    void setPlayheadSeconds(double seconds);
    bool isDraggingTrimAHandle() const { return m_isDraggingTrimAHandle; }
    void setIsDraggingTrimAHandle(bool dragging);
    bool isDraggingTrimBHandle() const { return m_isDraggingTrimBHandle; }
    void setIsDraggingTrimBHandle(bool dragging);
    double trimAHandleStartValue() const { return m_trimAHandleStartValue; }
    void setTrimAHandleStartValue(double seconds);
    double trimBHandleStartValue() const { return m_trimBHandleStartValue; }
    void setTrimBHandleStartValue(double seconds);
    bool isHoveringTrimAEdge() const { return m_isHoveringTrimAEdge; }
    void setIsHoveringTrimAEdge(bool hovering);
    bool isHoveringTrimBEdge() const { return m_isHoveringTrimBEdge; }
    void setIsHoveringTrimBEdge(bool hovering);
    bool isDraggingIncomingOverlay() const { return m_isDraggingIncomingOverlay; }
    void setIsDraggingIncomingOverlay(bool dragging);
    bool isHoveringIncomingOverlay() const { return m_isHoveringIncomingOverlay; }
    void setIsHoveringIncomingOverlay(bool hovering);
    TrimSelection trimSelection() const { return m_trimSelection; }
    void setTrimSelection(TrimSelection selection);
    // Held to minTimelineZoom ... maxTimelineZoom.
    double timelineZoom() const { return m_timelineZoom; }
    void setTimelineZoom(double zoom);
    // Where the displayed playhead comes from while a preview plays; null while there is none.
    // The source must outlive the model or be unset first.
    void setPreviewPlayhead(const SeguePreviewPlayhead* source) { m_previewPlayhead = source; }

    // --- Voice take ---
    // The last take added to this transition; when present it is the third item.
    const std::optional<PlayoutItem>& recordedVoiceTrackItem() const { return m_recordedVoiceTrackItem; }
    void setRecordedVoiceTrackItem(const std::optional<PlayoutItem>& item);
    bool isRecordingVoiceTrack() const { return m_isRecordingVoiceTrack; }
    void setIsRecordingVoiceTrack(bool recording);
    bool isFinalizingVoiceTrack() const { return m_isFinalizingVoiceTrack; }
    void setIsFinalizingVoiceTrack(bool finalizing);
    double voiceTrackRecordingDuration() const { return m_voiceTrackRecordingDuration; }
    void setVoiceTrackRecordingDuration(double seconds);
    QString voiceTrackStatusText() const { return m_voiceTrackStatusText; }
    void setVoiceTrackStatusText(const QString& text);
    std::optional<QUrl> voiceTrackTempURL() const { return m_voiceTrackTempURL; }
    void setVoiceTrackTempURL(const std::optional<QUrl>& url);
    std::optional<QDateTime> voiceTrackStartedAt() const { return m_voiceTrackStartedAt; }
    void setVoiceTrackStartedAt(const std::optional<QDateTime>& startedAt);

    // --- Derived values, recomputed on every read ---
    // Lengths: the longer of the analysed lengths, or the duration text when it says more.
    double trackADurationSeconds() const;
    double trackBDurationSeconds() const;
    double thirdTrackDurationSeconds() const;
    // Overlay mode with a track B that is known and shorter than track A: track B lies on top.
    bool isTrackBOverlay() const;
    double overlayAudibleSeconds() const;
    double trackAPlayableSeconds() const;
    double trackBPlayableSeconds() const;
    double maxTrimTrackAEndSeconds() const;
    double maxTrimTrackBStartSeconds() const;
    double maxOverlapSeconds() const;
    // How late the overlay start and the third item's start may lie: the length of the item
    // beneath held to 4 ... 60 seconds, 20 while that length is unknown.
    double overlayStartLimitSeconds() const;
    double effectiveOverlapSeconds() const;
    double visibleTailSeconds() const;
    double visibleHeadSeconds() const;
    // May be negative when the overlap is longer than both visible spans; the timeline model's
    // own total is at least 0.1.
    double totalVisibleSeconds() const;
    // The recorded voice take, else the incoming overlay partner; null when there is neither.
    const PlayoutItem* thirdItem() const;
    bool hasThirdTrack() const { return thirdItem() != nullptr; }
    bool canPreview() const;
    bool isTrimAHighlighted() const;
    bool isTrimBHighlighted() const;
    double displayedPlayheadSeconds() const;
    SegueTimelineModel timelineModel() const;
    // The one SegueSettings the editor saves and plays, each value held to its range.
    SegueSettings currentSettings() const;

    // --- Footer ---
    // Back to a plain cross-fade: transition mode, the automatic overlap (0 unless both tracks are
    // analysed), no trims or fades, both gains at 1. The overlay start, the ducking, the third
    // item's start, the playhead and the zoom keep their values.
    void resetToAutomatic();
    // The third item's start as Save hands it back: present exactly when there is a third item,
    // never negative.
    std::optional<double> savedOverlayOffsetSeconds() const;
    // Hands currentSettings and the saved overlay offset to the opener's onSave, whatever is still
    // loading. Stopping the preview and closing the window are the window's.
    void saveSegue();

signals:
    // After any announced change below: the one signal a view that draws everything observes.
    void stateChanged();
    // After an edited value changed: a playing preview should restart with the new values after
    // this delay (0.12 s after a value, at once after a mode change).
    void editedValueChanged(double previewRefreshDelaySeconds);

    void overlapSecondsChanged();
    void modeChanged();
    void overlayStartSecondsChanged();
    void overlayDuckingEnabledChanged();
    void overlayDuckingReductionChanged();
    void overlayDuckingFadeSecondsChanged();
    void incomingOverlayStartSecondsChanged();
    void trimTrackAEndSecondsChanged();
    void trimTrackBStartSecondsChanged();
    void trackAFadeOutSecondsChanged();
    void trackBFadeInSecondsChanged();
    void trackAGainChanged();
    void trackBGainChanged();
    void analysisAChanged();
    void analysisBChanged();
    void analysisIncomingOverlayPartnerChanged();
    void loadingAChanged();
    void loadingBChanged();
    void loadingIncomingOverlayPartnerChanged();
    void isDraggingChanged();
    void dragStartXChanged();
    void dragStartOverlapChanged();
    void dragStartOverlayStartChanged();
    void playheadSecondsChanged();
    void isDraggingTrimAHandleChanged();
    void isDraggingTrimBHandleChanged();
    void trimAHandleStartValueChanged();
    void trimBHandleStartValueChanged();
    void isHoveringTrimAEdgeChanged();
    void isHoveringTrimBEdgeChanged();
    void isDraggingIncomingOverlayChanged();
    void isHoveringIncomingOverlayChanged();
    void trimSelectionChanged();
    void timelineZoomChanged();
    void recordedVoiceTrackItemChanged();
    void isRecordingVoiceTrackChanged();
    void isFinalizingVoiceTrackChanged();
    void voiceTrackRecordingDurationChanged();
    void voiceTrackStatusTextChanged();
    void voiceTrackTempURLChanged();
    void voiceTrackStartedAtChanged();

private:
    // One item in its timeline role (see SegueTimelineModel).
    struct TimelineSide {
        const PlayoutItem& item;
        const std::optional<AudioAnalysis>& analysis;
        double length;
    };

    template <class T, class Signal>
    bool store(T& field, const std::type_identity_t<T>& value, Signal signal)
    {
        if (!assignIfChanged(field, value, signal)) {
            return false;
        }
        emit stateChanged();
        return true;
    }
    // Stores an edited value and asks a playing preview to follow.
    template <class T, class Signal>
    bool storeEdit(T& field, const std::type_identity_t<T>& value, Signal signal,
        double refreshDelaySeconds = valueRefreshDelaySeconds)
    {
        if (!store(field, value, signal)) {
            return false;
        }
        emit editedValueChanged(refreshDelaySeconds);
        return true;
    }

    TimelineSide aSide() const;
    TimelineSide bSide() const;
    void clampPlayheadToTimeline();

    const SegueEditorRequest m_request;
    const SeguePreviewPlayhead* m_previewPlayhead = nullptr;
    bool m_analysisLoadStarted = false;

    double m_overlapSeconds;
    SegueSettings::Mode m_mode;
    double m_overlayStartSeconds;
    bool m_overlayDuckingEnabled;
    double m_overlayDuckingReduction;
    double m_overlayDuckingFadeSeconds;
    double m_incomingOverlayStartSeconds;
    double m_trimTrackAEndSeconds;
    double m_trimTrackBStartSeconds;
    double m_trackAFadeOutSeconds;
    double m_trackBFadeInSeconds;
    double m_trackAGain;
    double m_trackBGain;

    std::optional<AudioAnalysis> m_analysisA;
    std::optional<AudioAnalysis> m_analysisB;
    std::optional<AudioAnalysis> m_analysisThird;
    bool m_loadingA = true;
    bool m_loadingB = true;
    bool m_loadingThird;

    bool m_isDragging = false;
    double m_dragStartX = 0;
    double m_dragStartOverlap = 0;
    double m_dragStartOverlayStart = 0;
    double m_playheadSeconds = 0;
    bool m_isDraggingTrimAHandle = false;
    bool m_isDraggingTrimBHandle = false;
    double m_trimAHandleStartValue = 0;
    double m_trimBHandleStartValue = 0;
    bool m_isHoveringTrimAEdge = false;
    bool m_isHoveringTrimBEdge = false;
    bool m_isDraggingIncomingOverlay = false;
    bool m_isHoveringIncomingOverlay = false;
    TrimSelection m_trimSelection = TrimSelection::none;
    double m_timelineZoom = 1.0;

    std::optional<PlayoutItem> m_recordedVoiceTrackItem;
    bool m_isRecordingVoiceTrack = false;
    bool m_isFinalizingVoiceTrack = false;
    double m_voiceTrackRecordingDuration = 0;
    QString m_voiceTrackStatusText;
    std::optional<QUrl> m_voiceTrackTempURL;
    std::optional<QDateTime> m_voiceTrackStartedAt;
};

} // namespace kestovane
