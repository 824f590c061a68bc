#pragma once

#include "analysis/AudioAnalysis.h"
#include "studio/HotspotSlot.h"

#include <QString>

#include <optional>

namespace kestovane {

// The pad editor's working state and the trim arithmetic its sheet, waveform panel and audition
// share. The sheet is a thin view over it, so every limit is tested here without a screen.
// Main thread only.
class HotspotEditorState {
public:
    enum class DragMode { none, start, end };

    explicit HotspotEditorState(HotspotSlot pad);

    HotspotSlot draft;
    std::optional<WaveformData> waveform;
    bool isLoadingAnalysis = false;
    double leftTrimSeconds = 0;
    double rightTrimSeconds = 0;
    DragMode dragMode = DragMode::none;
    double initialDragTrim = 0;
    double previewTime = 0;

    // The loaded waveform's duration floored at 0; 0 while no waveform is known.
    double knownDuration() const;
    double clipStartSeconds() const;
    double clipEndSeconds() const;
    double trimmedDuration() const;
    double clipDuration() const;
    double previewElapsedSeconds(double playerTime) const;
    // Play and "Reset Trim" are enabled only over a known waveform longer than 0.1 s.
    bool canEditClip() const;

    // Seeds the trims from the pad and clamps; run when the sheet is shown.
    void appear();
    void clampDraftValues();
    // Stores a loading result (none when the file could not be analysed) and seeds the trims.
    void applyWaveformAnalysis(const std::optional<AudioAnalysis>& analysis);
    // translation: points moved since the drag began; width: the panel's width.
    void updateTrimDrag(double translation, bool isStart, double width);
    // Ends a handle drag; the caller then stops the audition with the playhead reset.
    void endTrimDrag();
    // A click released at x on a panel of `width`; false when no waveform can take it.
    bool movePlayhead(double x, double width);
    // Both trims to 0; the caller then stops the audition with the playhead reset.
    void resetTrim();

    // The copy "Done" stores. While no waveform is known the pad's stored trims and end fade are
    // kept: the limits would otherwise wipe them (a rename before the analysis arrives).
    HotspotSlot savedCopy();

    // Where an audition starts: the playhead inside the clip, else the clip start.
    double previewStartSeconds() const;
    // The audition's level at player time `current` while inside the end-fade window, or none
    // outside it (the player keeps its volume).
    std::optional<float> endFadeGain(double current) const;
    // The playhead after a stop.
    void settlePlayheadAfterStop(bool resetPlayhead);

    // Upper bound of the End Fade Duration slider; at 0.1 or less a static track shows instead.
    double endFadeSliderUpperBound() const;
    QString volumeText() const;
    static QString secondsText(double seconds);

private:
    const HotspotSlot storedPad_;
};

} // namespace kestovane
