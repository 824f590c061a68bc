/*
 * Turns library songs into playout items and hands them to the engine singly, in turn or as a
 * batch, or packs one as drag data. Each route builds its items through makeLibraryPlayoutItem, so
 * a cached segue point travels with the song however it is added. Ids are resolved through
 * findSong against the published index, and the adding routes do nothing without an engine.
 */
#include "library/views/LibraryPaneModel.h"

#include "analysis/AutomaticSegue.h"
#include "playout/views/RuleCheckedAdding.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/PlayoutEngine.h"

#include <QMimeData>

namespace kestovane {
namespace {

const RuleCheckedAdding& songAdding()
{
    static const RuleCheckedAdding adding{QStringLiteral("Cannot add track"), QString(),
        QStringLiteral("Some tracks could not be added"), QStringLiteral("tracks"), QString()};
    return adding;
}

} // namespace

// The item gets a transition segue only when the song has a duration and the metadata cache holds
// a segue point under its local file path; otherwise it keeps what PlayoutItem(song) gave it.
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
    // Walking the visible list, not the unordered set, gives table order and drops filtered-out
    // songs: with A, B, C shown and C, A, D selected, the result is A, C.
    for (const QUuid& id : m_visibleSongIDs) {
        if (!selection.contains(id)) {
            continue;
        }
        if (const Song* found = findSong(id)) {
            songs.append(*found);
        }
    }
    return songs;
}

void LibraryPaneModel::addSongToLog(const Song& song)
{
    if (m_engine) {
        songAdding().addOne(*m_engine, makeLibraryPlayoutItem(song), m_hostWindow);
    }
}

void LibraryPaneModel::addSongsToLog(const QList<QUuid>& ids)
{
    if (!m_engine) {
        return;
    }
    QList<PlayoutItem> items;
    // Order and repeats are kept, so an id given twice yields two items; an id the index lacks is
    // skipped.
    for (const QUuid& id : ids) {
        if (const Song* found = findSong(id)) {
            items.append(makeLibraryPlayoutItem(*found));
        }
    }
    songAdding().addInTurn(*m_engine, items, m_hostWindow);
}

void LibraryPaneModel::addSelectedSongsToLog()
{
    if (!m_engine) {
        return;
    }
    const QList<Song> songs = selectedSongsForAction();
    if (songs.size() < 2) {
        // When no selected song is shown, selectedSong() decides, and nothing is added if it is
        // empty too.
        const std::optional<Song> song = songs.isEmpty() ? selectedSong() : std::optional<Song>(songs.first());
        if (song) {
            addSongToLog(*song);
        }
        return;
    }
    QList<PlayoutItem> items;
    for (const Song& song : songs) {
        items.append(makeLibraryPlayoutItem(song));
    }
    songAdding().addBatch(*m_engine, items, m_hostWindow);
}

std::unique_ptr<QMimeData> LibraryPaneModel::makeSongDragMimeData(const Song& song)
{
    selectSong(song.id, false);
    return makeDragMimeData(makeDragPayload(makeLibraryPlayoutItem(song)).toJson());
}

} // namespace kestovane
