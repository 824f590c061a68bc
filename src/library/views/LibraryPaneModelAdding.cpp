#include "library/views/LibraryPaneModel.h"

#include "analysis/AutomaticSegue.h"
#include "platform/views/AlertService.h"
#include "playout/AddToLogRules.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"

#include <QMimeData>

namespace kestovane {
namespace {

const QString kAddAnyway = QStringLiteral("Add Anyway");
const QString kCancel = QStringLiteral("Cancel");

} // namespace

PlayoutItem LibraryPaneModel::makeLibraryPlayoutItem(const Song& song) const
{
    PlayoutItem item(song);
    if (!m_library || !song.durationSeconds) {
        return item;
    }
    const auto entry = m_library->metadataCache().constFind(song.url.toLocalFile());
    if (entry == m_library->metadataCache().constEnd() || !entry->seguePointSeconds) {
        return item;
    }
    SegueSettings segue;
    segue.mode = SegueSettings::Mode::transition;
    segue.overlapSeconds = timeAfterLeadingTrim(*song.durationSeconds, *entry->seguePointSeconds);
    item.segueToNext = segue;
    return item;
}

QList<Song> LibraryPaneModel::selectedSongsForAction() const
{
    QSet<QUuid> selection = m_selectedSongIDs;
    if (selection.isEmpty() && m_selectedSongID) {
        selection.insert(*m_selectedSongID);
    }
    QList<Song> songs;
    if (selection.isEmpty()) {
        return songs;
    }
    for (const QUuid& id : m_visibleSongIDs) {
        if (!selection.contains(id)) {
            continue;
        }
        const auto found = m_songLookup.constFind(id);
        if (found != m_songLookup.constEnd()) {
            songs.append(*found);
        }
    }
    return songs;
}

void LibraryPaneModel::addSongToLog(const Song& song)
{
    if (!m_engine) {
        return;
    }
    const PlayoutItem item = makeLibraryPlayoutItem(song);
    const PlayoutEngine::RuleCheckedInsertion result = m_engine->appendItemCheckingRules(item, false);
    if (result.added) {
        return;
    }
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.title = QStringLiteral("Cannot add track");
    request.text = result.message.value_or(QString()) + QStringLiteral("\nAdd anyway?");
    request.buttons = {kAddAnyway, kCancel};
    QPointer<PlayoutEngine> engine(m_engine);
    AlertService::shared().present(request, m_hostWindow, [engine, item](int button) {
        if (button == 0 && engine) {
            engine->insertItem(item, static_cast<int>(engine->items().size()));
        }
    });
}

void LibraryPaneModel::addSongsToLog(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        const auto found = m_songLookup.constFind(id);
        if (found != m_songLookup.constEnd()) {
            addSongToLog(*found);
        }
    }
}

void LibraryPaneModel::addSelectedSongsToLog()
{
    if (!m_engine) {
        return;
    }
    const QList<Song> songs = selectedSongsForAction();
    if (songs.size() < 2) {
        const std::optional<Song> song = songs.isEmpty() ? selectedSong() : std::optional<Song>(songs.first());
        if (song) {
            addSongToLog(*song);
        }
        return;
    }
    QList<PlayoutItem> refused;
    QString firstMessage;
    for (const Song& song : songs) {
        const PlayoutItem item = makeLibraryPlayoutItem(song);
        const std::optional<QString> message = validatePlayoutRules(item, m_engine->items(), m_engine->playHistory());
        if (!message) {
            m_engine->insertItem(item, static_cast<int>(m_engine->items().size()));
            continue;
        }
        if (refused.isEmpty()) {
            firstMessage = *message;
        }
        refused.append(item);
    }
    if (refused.isEmpty()) {
        return;
    }
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.title = QStringLiteral("Some tracks could not be added");
    request.text = QStringLiteral("%1 of %2 tracks were blocked. %3\nAdd the blocked tracks anyway?")
                       .arg(QString::number(refused.size()), QString::number(songs.size()), firstMessage);
    request.buttons = {kAddAnyway, kCancel};
    QPointer<PlayoutEngine> engine(m_engine);
    AlertService::shared().present(request, m_hostWindow, [engine, refused](int button) {
        if (button != 0 || !engine) {
            return;
        }
        for (const PlayoutItem& item : refused) {
            engine->insertItem(item, static_cast<int>(engine->items().size()));
        }
    });
}

std::unique_ptr<QMimeData> LibraryPaneModel::makeSongDragMimeData(const Song& song)
{
    selectSong(song.id, false);
    return makeDragMimeData(makeDragPayload(makeLibraryPlayoutItem(song)).toJson());
}

} // namespace kestovane
