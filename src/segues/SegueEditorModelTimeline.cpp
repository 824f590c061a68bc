// The layout of the editor's timeline: where each item lies and which stretch of its file shows.

#include "segues/SegueEditorModel.h"

#include "segues/SegueEditorLimits.h"

#include <algorithm>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using TrackWindow = SegueTimelineModel::TrackWindow;

constexpr double kLeastAudible = 0.15; // the shortest stretch of a file that still plays
constexpr double kLeastWidth = 0.1;    // the narrowest window on the timeline

// An item's length for the layout: its length, or its waveform's when that says more.
double layoutLength(double length, const std::optional<AudioAnalysis>& analysis)
{
    return std::max({length, analysis ? analysis->waveform.duration : 0.0, 0.0});
}

double scanStart(const std::optional<AudioAnalysis>& analysis)
{
    return analysis ? analysis->scan.audioStartSeconds : 0.0;
}

double scanEnd(const std::optional<AudioAnalysis>& analysis, double length)
{
    return analysis ? analysis->scan.audioEndSeconds : length;
}

TrackWindow windowFrom(double fileStart, double fileEnd, double offset, double duration)
{
    return {fileStart, fileEnd, offset, std::max(fileEnd - fileStart, kLeastWidth), duration};
}

} // namespace

SegueTimelineModel SegueEditorModel::timelineModel() const
{
    const bool overlay = m_mode == SegueSettings::Mode::overlay;
    const TimelineSide a = aSide();
    const TimelineSide b = bSide();
    const PlayoutItem* third = thirdItem();

    SegueTimelineModel model;
    model.settings = currentSettings();
    const SegueSettings& settings = model.settings;
    const double lengthA = layoutLength(a.length, a.analysis);
    const double lengthB = layoutLength(b.length, b.analysis);
    const double lengthThird = layoutLength(thirdTrackDurationSeconds(), m_analysisThird);

    const double trimStartA = Limits::floorAtZero(a.item.defaultTrimStartSeconds);
    const double trimEndA = Limits::floorAtZero(a.item.defaultTrimEndSeconds);
    const double trimStartB = Limits::floorAtZero(b.item.defaultTrimStartSeconds);
    const double trimEndB = Limits::floorAtZero(b.item.defaultTrimEndSeconds);
    const double trimStartThird = third ? Limits::floorAtZero(third->defaultTrimStartSeconds) : 0.0;
    const double trimEndThird = third ? Limits::floorAtZero(third->defaultTrimEndSeconds) : 0.0;

    const double tail = visibleTailSeconds();
    const double head = visibleHeadSeconds();
    const double overlap = effectiveOverlapSeconds();
    model.visibleTailSeconds = tail;
    model.visibleHeadSeconds = head;
    model.effectiveOverlapSeconds = overlap;
    model.totalVisibleSeconds = std::max(overlay ? head : tail + head - overlap, kLeastWidth);
    const double total = model.totalVisibleSeconds;

    // Where each item starts sounding before the editor's trims, and where it stops.
    const double soundStartA = std::max(trimStartA, scanStart(a.analysis));
    const double soundStartB = std::max(trimStartB, scanStart(b.analysis));
    const double soundStartThird = std::max(trimStartThird, scanStart(m_analysisThird));
    const double soundEndA = std::min(scanEnd(a.analysis, lengthA), std::max(lengthA - trimEndA, kLeastAudible));
    const double endThird = std::max(lengthThird - trimEndThird, kLeastAudible);
    const double soundEndThird = std::min(scanEnd(m_analysisThird, lengthThird), endThird);

    model.maxStartA = Limits::floorAtZero(lengthA - kLeastAudible);
    model.maxStartB = Limits::floorAtZero(lengthB - kLeastAudible);
    model.maxStartOverlay = Limits::floorAtZero(lengthThird - kLeastAudible);
    model.audioStartA = std::min(Limits::floorAtZero(soundStartA), model.maxStartA);
    // In transition mode A's end follows the file length and the trims, not the silence scan.
    const double endA = overlay ? soundEndA : lengthA - trimEndA;
    model.audioEndA = std::min(
        std::max(endA - settings.trimTrackAEndSeconds, kLeastAudible), std::max(lengthA, kLeastAudible));
    model.audioStartB =
        std::min(Limits::floorAtZero(soundStartB + settings.trimTrackBStartSeconds), model.maxStartB);
    model.audioStartOverlay = std::min(Limits::floorAtZero(soundStartThird), model.maxStartOverlay);

    const double fileEndB = std::min(model.audioStartB + head, std::max(lengthB - trimEndB, kLeastAudible));
    model.trackB = windowFrom(model.audioStartB, fileEndB, overlay ? 0.0 : tail - overlap, lengthB);

    if (overlay) {
        // The item on top, from its overlay start to the end of the timeline or of its sound.
        const double span = total - settings.overlayStartSeconds >= kLeastWidth
            ? total - settings.overlayStartSeconds
            : kLeastWidth;
        double fileEnd = std::min(model.audioStartA + span, lengthA);
        fileEnd = std::min(std::max(fileEnd, model.audioStartA + kLeastWidth), model.audioEndA);
        model.trackA = windowFrom(
            model.audioStartA, fileEnd, Limits::floorAtZero(settings.overlayStartSeconds), lengthA);
        return model;
    }

    // A's end lies at the transition point (timeline second `tail`), also when A is shorter than
    // the tail; B begins `overlap` seconds before it.
    const double fileStartA = std::max(model.audioEndA - tail, soundStartA);
    const double widthA = std::max(model.audioEndA - fileStartA, kLeastWidth);
    model.trackA = {fileStartA, model.audioEndA, Limits::floorAtZero(tail - widthA), widthA, lengthA};

    if (m_analysisThird) {
        const double offset = tail - overlap + Limits::floorAtZero(m_incomingOverlayStartSeconds);
        const double remaining = total - offset;
        double fileEnd = std::min(
            model.audioStartOverlay + (remaining >= kLeastWidth ? remaining : kLeastWidth), soundEndThird);
        fileEnd = std::min(std::max(fileEnd, model.audioStartOverlay + kLeastWidth), endThird);
        model.trackOverlay =
            windowFrom(model.audioStartOverlay, fileEnd, Limits::floorAtZero(offset), lengthThird);
    }
    return model;
}

} // namespace kestovane
