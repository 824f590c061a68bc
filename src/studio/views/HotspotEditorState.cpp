/*
 * Holds the values being edited for one hotspot and does the arithmetic for trims, playhead and
 * end fade, without any widgets. Trims are seconds cut from each end, so the clip runs from the
 * left trim to the length minus the right trim. The length comes from the waveform and counts as 0
 * until there is one. Changes to the trims pass through clampDraftValues, and savedCopy turns the
 * result into the slot to store.
 */
#include "studio/views/HotspotEditorState.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
constexpr double minimumClip = 0.1;
constexpr double maximumVolume = 125;
} // namespace

// Members are initialised in the order of their declaration, so draft must stay declared before
// storedPad_: its copy has to be taken before pad is moved from.
HotspotEditorState::HotspotEditorState(HotspotSlot pad)
    : draft(pad), storedPad_(std::move(pad))
{
}

double HotspotEditorState::knownDuration() const
{
    return waveform ? std::max(waveform->duration, 0.0) : 0.0;
}

double HotspotEditorState::clipStartSeconds() const
{
    return std::min(std::max(leftTrimSeconds, 0.0), knownDuration());
}

double HotspotEditorState::clipEndSeconds() const
{
    const double length = knownDuration();
    // Never lies before the start: with length 10, left trim 8 and right trim 5 it gives 8, not 5.
    return std::max(std::min(length, std::max(leftTrimSeconds, 0.0)), length - rightTrimSeconds);
}

double HotspotEditorState::trimmedDuration() const
{
    return std::max(knownDuration() - leftTrimSeconds - rightTrimSeconds, 0.0);
}

double HotspotEditorState::clipDuration() const
{
    // The floor keeps the length above zero, unlike trimmedDuration, which may be 0.
    return std::max(clipEndSeconds() - clipStartSeconds(), minimumClip);
}

double HotspotEditorState::previewElapsedSeconds(double playhead) const
{
    return std::min(clipDuration(), std::max(playhead - clipStartSeconds(), 0.0));
}

bool HotspotEditorState::canEditClip() const
{
    return waveform && knownDuration() > minimumClip;
}

void HotspotEditorState::appear()
{
    leftTrimSeconds = std::max(std::min(knownDuration(), draft.trimStart), 0.0);
    rightTrimSeconds = std::max(std::min(knownDuration(), draft.trimEnd), 0.0);
    clampDraftValues();
}

// Trims are settled first, because the playhead and the end fade are limited by them.
void HotspotEditorState::clampDraftValues()
{
    // NaN is caught separately, as std::clamp would let it through.
    draft.volume = std::isnan(draft.volume) ? 100.0 : std::clamp(draft.volume, 0.0, maximumVolume);
    const double length = knownDuration();
    leftTrimSeconds = std::max(std::min(leftTrimSeconds, length), 0.0);
    rightTrimSeconds = std::max(std::min(rightTrimSeconds, length), 0.0);
    // The right trim gives way: with length 10, left 6 and right 5 it becomes 3.9, leaving 0.1 s.
    if (leftTrimSeconds + rightTrimSeconds > std::max(length - minimumClip, 0.0))
        rightTrimSeconds = std::max(length - leftTrimSeconds - minimumClip, 0.0);
    if (previewTime < clipStartSeconds() || previewTime > clipEndSeconds())
        previewTime = clipStartSeconds();
    // Without a waveform the length is 0 and would cut the fade to 0.1 s.
    if (waveform)
        draft.endFadeSeconds = std::max(std::min(std::max(trimmedDuration(), minimumClip), draft.endFadeSeconds), minimumClip);
}

void HotspotEditorState::applyWaveformAnalysis(const std::optional<AudioAnalysis>& analysis)
{
    isLoadingAnalysis = false;
    if (!analysis) {
        waveform.reset();
        return;
    }
    waveform = analysis->waveform;
    const double divisor = std::max(waveform->duration, minimumClip);
    // Read from the draft again, since appear had no length and set the working trims to 0.
    leftTrimSeconds = std::min(divisor, std::max(draft.trimStart, 0.0));
    rightTrimSeconds = std::min(divisor, std::max(draft.trimEnd, 0.0));
    clampDraftValues();
    previewTime = clipStartSeconds();
}

void HotspotEditorState::updateTrimDrag(double translation, bool isStart, double width)
{
    if (!waveform || !(waveform->duration > 0))
        return;
    // The first call fixes the handle and its starting trim; translation is then the whole
    // distance since the drag began.
    if (dragMode == DragMode::none) {
        dragMode = isStart ? DragMode::start : DragMode::end;
        initialDragTrim = isStart ? leftTrimSeconds : rightTrimSeconds;
    }
    const double length = knownDuration();
    // At width 500 and length 10, a translation of 50 is 1 s. Moving right lengthens the left trim
    // but shortens the right one.
    const double delta = translation / std::max(width, 1.0) * length;
    if (dragMode == DragMode::start)
        leftTrimSeconds = std::max(std::min(initialDragTrim + delta, length - minimumClip - rightTrimSeconds), 0.0);
    else
        rightTrimSeconds = std::max(std::min(initialDragTrim - delta, length - minimumClip - leftTrimSeconds), 0.0);
    clampDraftValues();
}

void HotspotEditorState::endTrimDrag()
{
    dragMode = DragMode::none;
    clampDraftValues();
}

bool HotspotEditorState::movePlayhead(double x, double width)
{
    if (!waveform || !(waveform->duration > 0))
        return false;
    const double fraction = std::clamp(x / std::max(width, 1.0), 0.0, 1.0);
    previewTime = std::min(clipEndSeconds(), std::max(fraction * knownDuration(), clipStartSeconds()));
    return true;
}

void HotspotEditorState::resetTrim()
{
    leftTrimSeconds = 0;
    rightTrimSeconds = 0;
    clampDraftValues();
}

HotspotSlot HotspotEditorState::savedCopy()
{
    clampDraftValues();
    HotspotSlot copy = draft;
    // The working trims mean nothing without a length, so the stored ones are kept; other edits
    // still count.
    if (!waveform) {
        copy.trimStart = storedPad_.trimStart;
        copy.trimEnd = storedPad_.trimEnd;
        copy.endFadeSeconds = storedPad_.endFadeSeconds;
        return copy;
    }
    copy.trimStart = leftTrimSeconds;
    copy.trimEnd = rightTrimSeconds;
    copy.endFadeSeconds = std::max(std::min(trimmedDuration(), copy.endFadeSeconds), minimumClip);
    return copy;
}

double HotspotEditorState::previewStartSeconds() const
{
    const double start = clipStartSeconds();
    // A playhead exactly at the end starts over.
    return (previewTime >= start && previewTime < clipEndSeconds()) ? previewTime : start;
}

std::optional<float> HotspotEditorState::endFadeGain(double current) const
{
    if (!draft.endFadeEnabled)
        return std::nullopt;
    const double remaining = std::max(clipEndSeconds() - current, 0.0);
    double fade = std::min(clipDuration(), draft.endFadeSeconds);
    if (fade < minimumClip)
        fade = minimumClip;
    if (remaining > fade)
        return std::nullopt;
    // Falls linearly to silence: with 1 s remaining of a 2 s fade, half the gain.
    return static_cast<float>(std::max(remaining / fade, 0.0)) * draft.gain();
}

void HotspotEditorState::settlePlayheadAfterStop(bool resetPlayhead)
{
    if (resetPlayhead || previewTime < clipStartSeconds() || previewTime > clipEndSeconds())
        previewTime = clipStartSeconds();
}

double HotspotEditorState::endFadeSliderUpperBound() const
{
    return std::max(std::min(trimmedDuration(), 10.0), minimumClip);
}

QString HotspotEditorState::volumeText() const
{
    return QString::number(static_cast<long long>(std::trunc(draft.volume))) + QStringLiteral("%");
}

QString HotspotEditorState::secondsText(double seconds)
{
    return QString::asprintf("%.1fs", seconds);
}

} // namespace kestovane
