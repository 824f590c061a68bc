// What the footer's buttons do to the editor's state and what Save hands back.

#include "segues/SegueEditorModel.h"

#include "analysis/AutomaticSegue.h"
#include "segues/SegueEditorLimits.h"

namespace kestovane {

void SegueEditorModel::resetToAutomatic()
{
    // Always the analyses of track A and track B as received, also in overlay mode.
    const double overlap =
        m_analysisA && m_analysisB ? automaticOverlapSeconds(m_analysisA->scan, m_analysisB->scan) : 0.0;
    setMode(SegueSettings::Mode::transition);
    setOverlapSeconds(overlap);
    setTrimTrackAEndSeconds(0.0);
    setTrimTrackBStartSeconds(0.0);
    setTrackAFadeOutSeconds(0.0);
    setTrackBFadeInSeconds(0.0);
    setTrackAGain(1.0);
    setTrackBGain(1.0);
}

std::optional<double> SegueEditorModel::savedOverlayOffsetSeconds() const
{
    if (!hasThirdTrack()) {
        return std::nullopt;
    }
    return SegueEditorLimits::floorAtZero(m_incomingOverlayStartSeconds);
}

void SegueEditorModel::saveSegue()
{
    if (m_request.onSave) {
        m_request.onSave(currentSettings(), savedOverlayOffsetSeconds());
    }
}

} // namespace kestovane
