/*
 * Links the take library with the playout log: one function passes an edited take on to the
 * engine, the other collects the rows that still wait to play a take. Both find the take's audio
 * through the manager's stored path, given to the engine as a local file URL.
 */
#include "recording/VoiceTrackLogRefresh.h"

#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackManager.h"
#include "platform/foundation/JsonConventions.h"

#include <QDir>
#include <QFileInfo>

namespace kestovane {

void refreshLogAfterTrackEdit(VoiceTrackManager& manager, PlayoutEngine& engine, const VoiceTrackItem& track)
{
    const auto playable = manager.playableClipURL(track);
    std::optional<QUrl> playableURL;
    if (playable.ok()) {
        playableURL = QUrl::fromLocalFile(*playable.value);
    }
    engine.refreshVoiceTrackItems(track, QUrl::fromLocalFile(manager.storedFilePath(track)), playableURL);
}

QSet<int> queuedLogRows(const PlayoutEngine& engine, const VoiceTrackManager& manager, const VoiceTrackItem& track)
{
    const QUrl storedFile = QUrl::fromLocalFile(manager.storedFilePath(track));
    QSet<int> rows;
    for (int row : engine.voiceTrackRows(track, storedFile)) {
        rows.insert(row);
    }
    // A take dragged into the log arrives as a plain imaging row (the drag leaves the voice-track
    // flag behind), still playing the take's file or one of its rendered clips.
    const QString storedPath = QDir::cleanPath(storedFile.toLocalFile());
    // Clip names go on with the start and end of their window, so matching the id alone also finds
    // clips cut for earlier trims.
    const QString clipPrefix = QStringLiteral("vt-") + uuidText(track.id);
    const QString clipsFolder = QDir::cleanPath(manager.clipsDirectory());
    const QList<PlayoutItem>& items = engine.items();
    for (int row = 0; row < items.size(); ++row) {
        const QFileInfo file(items[row].url.toLocalFile());
        if (items[row].url.isLocalFile()
            && (QDir::cleanPath(file.filePath()) == storedPath
                || (QDir::cleanPath(file.path()) == clipsFolder && file.fileName().startsWith(clipPrefix, Qt::CaseInsensitive)))) {
            rows.insert(row);
        }
    }
    // Filtering last covers the rows of both searches. The set holds positions in the engine's
    // list, so it is good only until that list changes.
    rows.removeIf([&items](int row) { return items[row].status != PlayoutItem::PlayoutStatus::queued; });
    return rows;
}

} // namespace kestovane
