// The saved-segue half of the previewer: clips on one timeline, each on a node of its own started
// against one common graph frame, shaped by a ticker that sets every node's volume.

#include "audio/AudioPreviewer.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MixerNode.h"
#include "platform/audio/PlayerNode.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kSavedSegueTickSeconds = 0.03;
// The clips start this long after the call, so that every node is scheduled before the first
// of them sounds.
constexpr double kSavedSegueStartLead = 0.08;
// The preview ends this long before the timeline's end.
constexpr double kSavedSegueEndMargin = 0.02;

QList<SavedSeguePreviewClip> playableClips(const QList<SavedSeguePreviewClip>& clips)
{
    QList<SavedSeguePreviewClip> playable;
    for (const SavedSeguePreviewClip& clip : clips) {
        if (QFileInfo::exists(clip.url.toLocalFile()) && clip.timelineEnd > 0 && clip.sourceEnd > clip.sourceStart) {
            playable.append(clip);
        }
    }
    std::stable_sort(playable.begin(), playable.end(), [](const SavedSeguePreviewClip& a, const SavedSeguePreviewClip& b) {
        return a.timelineStart < b.timelineStart;
    });
    return playable;
}

} // namespace

void AudioPreviewer::playSavedSeguePreview(const QList<SavedSeguePreviewClip>& clips, double duration, double startPosition)
{
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    const QList<SavedSeguePreviewClip> sorted = playableClips(clips);
    if (sorted.isEmpty() || !(duration > 0) || !std::isfinite(duration)) {
        stop();
        return;
    }
    stop();
    routeToPreviewDeviceIfUnrouted();
    QString error;
    if (!engineRunning(error)) {
        printLine(QStringLiteral("Failed to start saved segue preview: ") + error);
        return;
    }

    m_savedSeguePreviewClips = sorted;
    m_savedSeguePreviewDuration = duration;
    const double start = std::isfinite(startPosition)
        ? std::clamp(startPosition, 0.0, std::max(duration - kSavedSegueEndMargin, 0.0))
        : 0.0;
    m_savedSeguePreviewStartTime = start;
    m_savedSeguePreviewStartedAt = Clock::shared().monotonicSeconds();
    setCurrentPlaybackTime(start);

    const std::int64_t anchor = m_graph->currentFrame() + m_graph->framesFor(kSavedSegueStartLead);
    for (const SavedSeguePreviewClip& clip : sorted) {
        if (clip.timelineEnd > start) {
            scheduleSavedSegueClip(clip, start, anchor);
        }
    }
    if (savedSeguePreviewRunning()) {
        startSavedSeguePreviewTicker();
    } else {
        stop();
    }
}

void AudioPreviewer::scheduleSavedSegueClip(const SavedSeguePreviewClip& clip, double start, std::int64_t anchor)
{
    const OpenedFile file = openFile(clip.url);
    if (!file.error.isEmpty()) {
        printLine(QStringLiteral("Saved segue preview clip failed: ") + file.error);
        return;
    }
    // A clip that began before the start position starts with the anchor, in the middle of its
    // source; a later clip starts at its own offset.
    const double offset = std::max(start - clip.timelineStart, 0.0);
    const double segmentStart = std::min(clip.sourceStart + offset, clip.sourceEnd);
    const double remaining = std::max(clip.timelineEnd - std::max(clip.timelineStart, start), 0.0);
    const double segmentEnd = std::min(segmentStart + remaining, clip.sourceEnd);
    const FrameSpan span = framesOf(file, segmentStart, segmentEnd);
    if (span.count() < 1) {
        return;
    }
    PlayerNode* node = m_graph->addPlayerNode();
    m_graph->connectNode(node, m_mixerNode);
    node->setVolume(clip.gainAt(start));
    const double rate = file.sampleRate;
    const std::int64_t startFrame = anchor + m_graph->framesFor(std::max(clip.timelineStart - start, 0.0));
    node->scheduleSegment(
        clip.url.toLocalFile(), double(span.startFrame) / rate, double(span.endFrame) / rate, startFrame);
    m_savedSeguePreviewNodes.append({clip, node});
}

void AudioPreviewer::startSavedSeguePreviewTicker()
{
    Clock::shared().cancel(m_savedSeguePreviewTicker);
    m_savedSeguePreviewTicker = Clock::shared().every(kSavedSegueTickSeconds, [this] { tickSavedSeguePreview(); }, this);
}

void AudioPreviewer::tickSavedSeguePreview()
{
    if (!m_savedSeguePreviewStartedAt) {
        Clock::shared().cancel(std::exchange(m_savedSeguePreviewTicker, kNoTimer));
        return;
    }
    const double elapsed = Clock::shared().monotonicSeconds() - *m_savedSeguePreviewStartedAt;
    const double position = std::min(m_savedSeguePreviewStartTime + elapsed, m_savedSeguePreviewDuration);
    setCurrentPlaybackTime(position);
    for (const SavedSegueNode& entry : m_savedSeguePreviewNodes) {
        entry.node->setVolume(entry.clip.gainAt(position));
    }
    if (position >= m_savedSeguePreviewDuration - kSavedSegueEndMargin) {
        stop();
    }
    updateIsPlaying();
}

void AudioPreviewer::stopSavedSeguePreview()
{
    Clock::shared().cancel(std::exchange(m_savedSeguePreviewTicker, kNoTimer));
    for (const SavedSegueNode& entry : m_savedSeguePreviewNodes) {
        // The node leaves the graph once it has ramped out, never from inside its own event.
        PlayerNode* node = entry.node;
        node->fadeOutAndStop(kStopDeclickSeconds, [this, node] {
            QMetaObject::invokeMethod(this, [this, node] { m_graph->removeNode(node); }, Qt::QueuedConnection);
        });
    }
    m_savedSeguePreviewNodes.clear();
    m_savedSeguePreviewStartedAt.reset();
    m_savedSeguePreviewStartTime = 0;
    if (m_savedSeguePreviewClips.isEmpty()) {
        m_savedSeguePreviewDuration = 0;
    }
}

} // namespace kestovane
