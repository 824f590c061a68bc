/*
 * Plays a saved segue on the shared previewer and tracks what the scrubber shows. startPreview()
 * builds the timeline and hands over its clips; later seeks replay the clips the player still
 * holds. The state then follows the player in two ways, through its queued change signals and
 * through the tick while the tab is shown. Without a previewer nothing plays.
 */
#include "library/views/SavedSeguePreview.h"

#include "audio/AudioPreviewer.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

SavedSeguePreview::SavedSeguePreview(AudioPreviewer* previewer, SavedSegueTimeline::VoiceTrackLength voiceTrackLength,
    Clock& clock, QObject* parent)
    : QObject(parent), m_previewer(previewer), m_voiceTrackLength(std::move(voiceTrackLength)), m_clock(clock)
{
    if (!previewer) {
        return;
    }
    // Read the player once its change has settled, not inside the call that changes it.
    const auto queueSync = [this] { QMetaObject::invokeMethod(this, &SavedSeguePreview::syncPreviewState, Qt::QueuedConnection); };
    connect(previewer, &AudioPreviewer::isPlayingChanged, this, queueSync);
    connect(previewer, &AudioPreviewer::currentlyPlayingURLChanged, this, queueSync);
}

SavedSeguePreview::~SavedSeguePreview()
{
    // Uses the clock, which must therefore outlive this object.
    m_clock.cancel(m_tick);
    m_clock.cancel(m_pendingSeek);
}

bool SavedSeguePreview::previewerPlays() const
{
    return m_previewer && m_previewer->isPlaying();
}

void SavedSeguePreview::startPreview(const SavedSegueRecord& record, double position)
{
    if (!m_previewer) {
        return;
    }
    const SavedSegueTimeline timeline = SavedSegueTimeline::previewTimeline(record.items, m_voiceTrackLength);
    // Returns before any state is touched, so a preview already running carries on.
    if (timeline.clips.isEmpty() || !(timeline.duration > kShortestDuration)) {
        return;
    }
    m_previewDuration = timeline.duration;
    const double from = std::isfinite(position) ? std::max(position, 0.0) : 0.0;
    // Starting at the very end would leave nothing to hear: for a length of 10, a position of 12
    // becomes 9.98. Negative and non-finite positions become 0.
    m_previewTime = std::min(std::max(timeline.duration - kEndGuard, 0.0), from);
    m_previewer->playSavedSeguePreview(timeline.clips, timeline.duration, m_previewTime);
    m_isPreviewing = true;
    // Emitted even when already previewing, since the position and length may have changed.
    emit stateChanged();
}

void SavedSeguePreview::togglePreview(const std::optional<SavedSegueRecord>& segue)
{
    if (!segue) {
        return;
    }
    // The flag alone is not enough: its sync is queued, so the player may have stopped already,
    // and then the click should start the preview.
    if (m_isPreviewing && previewerPlays()) {
        m_previewer->stop();
        setPreviewing(false);
        return;
    }
    startPreview(*segue, 0);
}

void SavedSeguePreview::seekPreview(double position, bool immediate)
{
    if (!m_isPreviewing) {
        return;
    }
    // Each call replaces the waiting seek: three moves 0.05 apart lead to one replay, 0.08 after
    // the last.
    cancelPendingPreviewSeek();
    if (immediate) {
        replayRetained(position);
        return;
    }
    m_pendingSeek = m_clock.after(kSeekDebounce, [this, position] {
        // Cleared first, so hasPendingSeek() is already false while the replay runs.
        m_pendingSeek = kNoTimer;
        replayRetained(position);
    }, this);
}

void SavedSeguePreview::replayRetained(double position)
{
    if (m_previewer && !m_previewer->savedSeguePreviewClips().isEmpty() && m_previewer->savedSeguePreviewDuration() > 0) {
        m_previewer->playSavedSeguePreview(m_previewer->savedSeguePreviewClips(), m_previewer->savedSeguePreviewDuration(), position);
    }
}

void SavedSeguePreview::moveSlider(double seconds)
{
    // sliderMaximum() is at least 0.05, so the bounds given to std::clamp are in order.
    const double clamped = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, sliderMaximum());
    // The new position shows at once, ahead of the delayed seek.
    setPreviewTime(clamped);
    seekPreview(clamped, false);
}

void SavedSeguePreview::setScrubbingPreview(bool scrubbing)
{
    if (scrubbing == m_isScrubbing) {
        return;
    }
    m_isScrubbing = scrubbing;
    emit stateChanged();
    if (!scrubbing) {
        // This also cancels the delayed seek left by the last slider move, so the drag's end
        // replays once.
        seekPreview(m_previewTime, true);
    }
}

// Works one way: it can end the previewing state but never begins it.
void SavedSeguePreview::syncPreviewState()
{
    if (!previewerPlays()) {
        setPreviewing(false);
    }
}

void SavedSeguePreview::tickPreview()
{
    if (!m_isPreviewing) {
        return;
    }
    // During a drag the player's position is ignored, or the handle would jump back under the
    // user's hand.
    if (!m_isScrubbing && m_previewer) {
        setPreviewTime(std::min(std::max(m_previewer->currentPlaybackTime(), 0.0), m_previewDuration));
    }
    syncPreviewState();
}

void SavedSeguePreview::cancelPendingPreviewSeek()
{
    m_clock.cancel(std::exchange(m_pendingSeek, kNoTimer));
}

void SavedSeguePreview::setShown(bool shown)
{
    // Stopping the old tick first means that showing the tab twice leaves one tick running.
    m_clock.cancel(std::exchange(m_tick, kNoTimer));
    if (shown) {
        m_tick = m_clock.every(kTickInterval, [this] { tickPreview(); }, this);
    } else {
        cancelPendingPreviewSeek();
    }
}

void SavedSeguePreview::setPreviewing(bool previewing)
{
    if (previewing != m_isPreviewing) {
        m_isPreviewing = previewing;
        emit stateChanged();
    }
}

// Ticks that bring the same position emit nothing.
void SavedSeguePreview::setPreviewTime(double seconds)
{
    if (seconds != m_previewTime) {
        m_previewTime = seconds;
        emit stateChanged();
    }
}

} // namespace kestovane
