/*
 * Holds the editable state of one song's trims, intro point and texts, and plays a preview of the
 * trimmed part through the Previewer's callbacks. Trims are lengths cut from each end, whereas the
 * intro point and playhead are positions from the start of the song. Trim and intro edits pass
 * through editTrims, which calls normalizeTrimAndIntro to bring the values back into range and
 * then emits changed. A preview runs from startPreview through repeated previewTick calls to
 * stopPreview, and needs the waveform from finishLoadingAnalysis first.
 */
#include "library/views/TrackLibraryEditorModel.h"

#include "platform/views/ClipTimeText.h"

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

// A stored time as the editor starts from it: absent, negative or non-finite counts as 0.
double storedSeconds(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? std::max(*value, 0.0) : 0.0;
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// The text fields read the song before m_song takes it over by move, so they must be declared
// ahead of m_song. Stored times are only kept from being negative here; upper limits are applied
// by normalizeTrimAndIntro.
TrackLibraryEditorModel::TrackLibraryEditorModel(Song song, Previewer previewer, QObject* parent)
    : QObject(parent)
    , title(song.title)
    , artist(song.artist)
    , albumName(song.albumName.value_or(QString()))
    , genre(song.genre.value_or(QString()))
    , m_song(std::move(song))
    , m_previewer(std::move(previewer))
    , m_clock(Clock::shared())
{
    m_trimStart = storedSeconds(m_song.defaultTrimStartSeconds);
    m_trimEnd = storedSeconds(m_song.defaultTrimEndSeconds);
    m_introPoint = m_song.introPointSeconds ? storedSeconds(m_song.introPointSeconds) : m_trimStart;
    m_introEnabled = m_song.introPointSeconds.has_value();
    m_playheadTime = m_trimStart;
}

// Both timer callbacks capture this object, so neither may outlive it. Sound is not stopped here;
// sheetDidDisappear does that.
TrackLibraryEditorModel::~TrackLibraryEditorModel()
{
    cancelPendingRestart();
    cancelPreviewTimer();
}

bool TrackLibraryEditorModel::canSave() const
{
    return !title.trimmed().isEmpty();
}

void TrackLibraryEditorModel::beginLoadingAnalysis()
{
    m_isLoadingAnalysis = true;
    emit changed();
}

// The waveform may change the effective duration, so the trims are checked against it before
// listeners hear of the change. An empty waveform is accepted and leaves previews unavailable.
void TrackLibraryEditorModel::finishLoadingAnalysis(std::optional<WaveformData> waveform)
{
    m_waveform = std::move(waveform);
    normalizeTrimAndIntro();
    m_isLoadingAnalysis = false;
    emit changed();
}

// Runs a change and normalizes only if a trim or the intro point really moved, but emits changed
// either way. Setters pass non-finite input as the old value, so it counts as no change.
template <typename Change>
void TrackLibraryEditorModel::editTrims(Change change)
{
    const double start = m_trimStart;
    const double end = m_trimEnd;
    const double intro = m_introPoint;
    change();
    if (m_trimStart != start || m_trimEnd != end || m_introPoint != intro) {
        normalizeTrimAndIntro();
    }
    emit changed();
}

void TrackLibraryEditorModel::setTrimStart(double seconds)
{
    editTrims([&] { m_trimStart = finiteOr(seconds, m_trimStart); });
}

void TrackLibraryEditorModel::setTrimEnd(double seconds)
{
    editTrims([&] { m_trimEnd = finiteOr(seconds, m_trimEnd); });
}

void TrackLibraryEditorModel::setIntroPoint(double seconds)
{
    editTrims([&] { m_introPoint = finiteOr(seconds, m_introPoint); });
}

// The intro point itself is left alone, so switching off and on again restores it unless a
// normalization in between has set it to the trim start.
void TrackLibraryEditorModel::setIntroEnabled(bool enabled)
{
    m_introEnabled = enabled;
    emit changed();
}

void TrackLibraryEditorModel::setPlayheadTime(double seconds)
{
    m_playheadTime = finiteOr(seconds, m_playheadTime);
    emit changed();
}

// Prefers the analysed duration to the song's own. A non-finite one falls to kLeastDuration, not
// to the other source, so callers can count on a finite value of at least that size.
double TrackLibraryEditorModel::effectiveDuration() const
{
    double duration = kLeastDuration;
    if (m_waveform) {
        duration = m_waveform->duration;
    } else if (m_song.durationSeconds) {
        duration = *m_song.durationSeconds;
    }
    return std::max(finiteOr(duration, kLeastDuration), kLeastDuration);
}

// The position where playback ends: with 200 seconds, a start trim of 10 and an end trim of 20 it
// is 180. The minimum span keeps it past the start even when the trims overlap.
double TrackLibraryEditorModel::effectiveEnd() const
{
    return std::max(m_trimStart + kMinimumPlayableSpan, effectiveDuration() - m_trimEnd);
}

// Shows the intro relative to the trimmed start: a point at 15 with a start trim of 10 reads as 5
// seconds.
QString TrackLibraryEditorModel::introReadout() const
{
    if (!m_introEnabled || m_introPoint <= m_trimStart) {
        return QStringLiteral("--:--");
    }
    return formatClipTime(m_introPoint - m_trimStart);
}

TrackLibraryEditorModel::Range TrackLibraryEditorModel::trimStartRange() const
{
    return {0, std::max(0.0, effectiveDuration() - m_trimEnd - kMinimumPlayableSpan)};
}

TrackLibraryEditorModel::Range TrackLibraryEditorModel::trimEndRange() const
{
    return {0, std::max(0.0, effectiveDuration() - m_trimStart - kMinimumPlayableSpan)};
}

TrackLibraryEditorModel::Range TrackLibraryEditorModel::introPointRange() const
{
    return {m_trimStart, effectiveEnd()};
}

// Order matters: the start is limited by the duration alone, the end trim by what the start
// leaves, and the playhead and intro by both. With a duration of 10 and, say, a minimum span of 1,
// trims of 12 and 5 become 9 and 0, so the start wins.
void TrackLibraryEditorModel::normalizeTrimAndIntro()
{
    const double duration = effectiveDuration();
    m_trimStart = std::min(std::max(duration - kMinimumPlayableSpan, 0.0), std::max(m_trimStart, 0.0));
    m_trimEnd = std::min(std::max(duration - m_trimStart - kMinimumPlayableSpan, 0.0), std::max(m_trimEnd, 0.0));
    m_playheadTime = std::min(effectiveEnd(), std::max(m_trimStart, m_playheadTime));
    if (m_introEnabled) {
        m_introPoint = std::min(effectiveEnd(), std::max(m_trimStart, m_introPoint));
        // An enabled intro must stand clear of the start by kIntroGap, unless the trimmed part is
        // too short for that, in which case it sits at the end.
        if (m_introPoint <= m_trimStart + kIntroGap) {
            m_introPoint = std::min(m_trimStart + kIntroGap, effectiveEnd());
        }
    } else {
        m_introPoint = m_trimStart;
    }
}

void TrackLibraryEditorModel::resetToFullLength()
{
    editTrims([&] {
        m_trimStart = 0;
        m_trimEnd = 0;
    });
}

void TrackLibraryEditorModel::clearIntro()
{
    editTrims([&] {
        m_introPoint = m_trimStart;
        m_introEnabled = false;
    });
}

// Each handle is held back by the opposite trim, so dragging one does not push the other. An
// enabled intro is carried along when a trim handle passes it.
void TrackLibraryEditorModel::dragTrimHandle(TrimHandle handle, double time)
{
    if (!std::isfinite(time)) {
        return;
    }
    const double duration = effectiveDuration();
    editTrims([&] {
        switch (handle) {
        case TrimHandle::start:
            m_trimStart = std::min(std::max(duration - m_trimEnd - kMinimumPlayableSpan, 0.0), std::max(time, 0.0));
            if (m_introEnabled) {
                m_introPoint = std::max(m_introPoint, m_trimStart + kIntroGap);
            }
            break;
        case TrimHandle::end: {
            // The pointer gives a position but the trim is a length: with a duration of 10,
            // dragging to 8 stores 2, and dragging to 12 stores 0.
            const double endPoint = std::min(duration, std::max(m_trimStart + kMinimumPlayableSpan, time));
            m_trimEnd = std::max(duration - endPoint, 0.0);
            if (m_introEnabled) {
                m_introPoint = std::min(m_introPoint, endPoint);
            }
            break;
        }
        case TrimHandle::intro: {
            const double earliest = m_trimStart + kIntroGap;
            m_introPoint = std::min(std::max(earliest, duration - m_trimEnd), std::max(earliest, time));
            break;
        }
        }
    });
}

// Moves the playhead at once but limits how often the sound restarts. A final seek skips the
// limit, so releasing the pointer always asks for a restart at the released position.
void TrackLibraryEditorModel::seekPreview(double time, bool isFinal)
{
    const double latest = std::max(m_trimStart, effectiveEnd() - kEndGuard);
    const double target = std::min(std::max(m_trimStart, finiteOr(time, m_trimStart)), latest);
    m_playheadTime = target;
    const double now = m_clock.monotonicSeconds();
    if (!isFinal && now - m_lastInteractivePreviewStart <= kRestartInterval) {
        // Restarting reloads the previewer's player, so a drag restarts at most every 0.08 s and
        // the last position of a burst is picked up once, shortly after it. The restart keeps the
        // position it was made for: the ticker of the audition still sounding would otherwise have
        // moved the playhead back to where that audition stands.
        cancelPendingRestart();
        m_pendingRestart = m_clock.after(
            kRestartDelay,
            [this, target] {
                // Cleared first because the timer has already fired; startPreview would otherwise
                // try to cancel it.
                m_pendingRestart = kNoTimer;
                m_lastInteractivePreviewStart = m_clock.monotonicSeconds();
                startPreview(target);
            },
            this);
        emit changed();
        return;
    }
    m_lastInteractivePreviewStart = now;
    startPreview(target);
    emit changed();
}

void TrackLibraryEditorModel::togglePreview()
{
    if (m_isPreviewPlaying) {
        stopPreview(false);
    } else {
        startPreview(m_playheadTime);
    }
}

// Does nothing without a waveform or when the trimmed part is no longer than kIntroGap. The start
// is kept kEndGuard short of the end where possible, since previewTick would otherwise stop at
// once.
void TrackLibraryEditorModel::startPreview(std::optional<double> from)
{
    if (!m_waveform) {
        return;
    }
    const double end = effectiveEnd();
    if (!(m_trimStart + kIntroGap < end)) {
        return;
    }
    double start = std::max(finiteOr(from.value_or(m_playheadTime), m_playheadTime), m_trimStart);
    start = std::min(start, std::max(m_trimStart, end - kEndGuard));
    cancelPendingRestart();
    // Ends the earlier audition before the new state is set, because stopPreview clears the
    // playing flag and may move the playhead.
    stopPreview(false);
    m_playheadTime = start;
    m_isPreviewPlaying = true;
    if (m_previewer.play) {
        m_previewer.play(m_song.url, start, end);
    }
    cancelPreviewTimer();
    m_previewTimer = m_clock.every(kTickInterval, [this] { previewTick(); }, this);
    emit changed();
}

void TrackLibraryEditorModel::stopPreview(bool resetPlayhead)
{
    cancelPendingRestart();
    cancelPreviewTimer();
    // The previewer may be playing some other song, which must not be silenced from here.
    if (playsThisSong() && m_previewer.stop) {
        m_previewer.stop();
    }
    m_isPreviewPlaying = false;
    // Leaves the playhead where playback stopped, so togglePreview can resume there, unless it has
    // fallen outside the trimmed part.
    if (resetPlayhead || m_playheadTime < m_trimStart || m_playheadTime > effectiveEnd()) {
        m_playheadTime = m_trimStart;
    }
    emit changed();
}

// Follows the previewer's position and notices both ways a preview ends: sound that stopped
// elsewhere leaves the playhead in place, while reaching the end rewinds it to the trim start.
void TrackLibraryEditorModel::previewTick()
{
    const bool sounding = playsThisSong() && m_previewer.isPlaying && m_previewer.isPlaying();
    if (!sounding) {
        stopPreview(false);
        return;
    }
    const double current = m_previewer.currentPlaybackTime ? m_previewer.currentPlaybackTime() : m_playheadTime;
    const double end = effectiveEnd();
    // While a seek waits for its restart the pointer owns the playhead.
    if (!hasPendingRestart()) {
        m_playheadTime = std::min(std::max(finiteOr(current, m_playheadTime), m_trimStart), end);
    }
    if (current >= end - kEndGuard) {
        stopPreview(true);
        return;
    }
    emit changed();
}

// Silences the song and cancels both timers, but unlike stopPreview emits no change and leaves the
// playhead alone.
void TrackLibraryEditorModel::sheetDidDisappear()
{
    cancelPendingRestart();
    if (playsThisSong() && m_previewer.stop) {
        m_previewer.stop();
    }
    cancelPreviewTimer();
}

// Normalizes first, so an intro enabled but not yet moved is saved at kIntroGap past the start. A
// disabled intro stays unset, whereas zero trims are written as 0. Texts go out as typed; canSave
// trims only for its check.
TrackLibraryEdits TrackLibraryEditorModel::makeEdits()
{
    normalizeTrimAndIntro();
    emit changed();
    TrackLibraryEdits edits;
    edits.title = title;
    edits.artist = artist;
    edits.albumName = albumName;
    edits.genre = genre;
    edits.defaultTrimStartSeconds = m_trimStart;
    edits.defaultTrimEndSeconds = m_trimEnd;
    if (m_introEnabled) {
        edits.introPointSeconds = m_introPoint;
    }
    return edits;
}

// Unlike effectiveDuration it has no fallback, so callers can tell a measured duration from a
// substitute.
std::optional<double> TrackLibraryEditorModel::analysedDuration() const
{
    if (!m_waveform || !std::isfinite(m_waveform->duration) || m_waveform->duration <= 0) {
        return std::nullopt;
    }
    return m_waveform->duration;
}

// Without a currentlyPlayingURL callback this is false, so stop is not called and the first tick
// ends the preview.
bool TrackLibraryEditorModel::playsThisSong() const
{
    return m_previewer.currentlyPlayingURL && m_previewer.currentlyPlayingURL() == m_song.url;
}

void TrackLibraryEditorModel::cancelPendingRestart()
{
    if (m_pendingRestart != kNoTimer) {
        m_clock.cancel(m_pendingRestart);
        m_pendingRestart = kNoTimer;
    }
}

void TrackLibraryEditorModel::cancelPreviewTimer()
{
    if (m_previewTimer != kNoTimer) {
        m_clock.cancel(m_previewTimer);
        m_previewTimer = kNoTimer;
    }
}

} // namespace kestovane
