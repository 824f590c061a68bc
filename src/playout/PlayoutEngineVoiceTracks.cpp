/*
 * Carries an edit of a voice track over to the log rows that play it. Rows are found by one shared
 * test on their file, and each match is rewritten as a whole from the track's current title and
 * trim window. Once a row has changed, the schedule is recalculated, the hand-over re-planned and
 * a save of the log requested, in that order.
 */
#include "playout/PlayoutEngine.h"

#include "platform/foundation/JsonConventions.h"
#include "playout/DurationText.h"
#include "playout/VoiceTrackItem.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// A URL that is not a local file gives an empty path. The caller must rule out an empty recorded
// path before comparing, or two remote URLs would count as the same file.
QString standardizedPath(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

// A voice-track row plays the take when its file is the stored recording or carries the track's
// id in its name (a rendered clip of it).
bool rowPlaysTrack(const PlayoutItem& row, const QString& recordedPath, const QString& idText)
{
    return row.isVoiceTrack
        && ((!recordedPath.isEmpty() && standardizedPath(row.url) == recordedPath) || row.url.fileName().contains(idText));
}

// A scan that matches the edited trim window without reading audio: the whole clip when the
// rows play a rendered clip, else the window inside the recorded file.
std::optional<SilenceScanResult> voiceTrackScan(const VoiceTrackItem& voiceTrack, bool playsClip)
{
    const double start = voiceTrack.effectiveTrimStartSeconds();
    const double end = voiceTrack.trimmedEndSeconds();
    if (playsClip) {
        // A rendered clip has its own zero: a window from 2.0 to 9.5 s becomes 0 to 7.5 of 7.5,
        // while in a 12 s recording it stays 2.0 to 9.5 of 12.
        const double length = std::max(end - start, 0.0);
        return SilenceScanResult::certain(0, length, length);
    }
    if (voiceTrack.durationSeconds > 0 && start < end) {
        return SilenceScanResult::certain(start, end, voiceTrack.durationSeconds);
    }
    // With no known length or an empty window there is no scan, and the refresh then clears the
    // one the row had.
    return std::nullopt;
}

} // namespace

QList<int> PlayoutEngine::voiceTrackRows(const VoiceTrackItem& voiceTrack, const QUrl& fileURL) const
{
    const QString recordedPath = standardizedPath(fileURL);
    const QString idText = uuidText(voiceTrack.id);
    QList<int> rows;
    for (int index = 0; index < m_items.size(); ++index) {
        if (rowPlaysTrack(m_items[index], recordedPath, idText)) {
            rows.append(index);
        }
    }
    return rows;
}

void PlayoutEngine::refreshVoiceTrackItems(const VoiceTrackItem& voiceTrack, const QUrl& fileURL,
    const std::optional<QUrl>& playableClipURL)
{
    const QString recordedPath = standardizedPath(fileURL);
    const QString idText = uuidText(voiceTrack.id);
    const double clipLength = std::max(voiceTrack.trimmedEndSeconds() - voiceTrack.effectiveTrimStartSeconds(), 0.0);
    const std::optional<SilenceScanResult> scan = voiceTrackScan(voiceTrack, playableClipURL.has_value());

    bool changed = false;
    for (int index = 0; index < m_items.size(); ++index) {
        const PlayoutItem& row = m_items[index];
        if (!rowPlaysTrack(row, recordedPath, idText)) {
            continue;
        }
        PlayoutItem refreshed = row;
        refreshed.url = playableClipURL.value_or(row.url);
        refreshed.title = voiceTrack.title;
        refreshed.duration = formatPlaybackTime(clipLength);
        // The window reaches the row through its scan and duration, so trims set on the row
        // earlier are dropped.
        refreshed.segueToNext.trimTrackAEndSeconds = 0;
        refreshed.segueToNext.trimTrackBStartSeconds = 0;
        refreshed.silenceScan = scan;
        refreshed.isVoiceTrack = true;
        refreshed.makeNumbersSafe();
        setItem(index, refreshed);
        changed = true;
    }
    if (!changed) {
        return;
    }

    m_schedule->recalculateScheduledTimes();
    // A current voice-track row is re-planned whatever its status, any other current row only
    // while it is playing.
    if (m_currentIndex && isValidIndex(*m_currentIndex) && m_items[*m_currentIndex].isVoiceTrack) {
        m_handOver->rescheduleTransition(*m_currentIndex);
    } else {
        rescheduleTransitionIfPlaying();
    }
    m_persistence->scheduleLogSave(0.2);
}

} // namespace kestovane
