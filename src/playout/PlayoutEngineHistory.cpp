/*
 * Keeps the engine's list of played items and its copy on disk. Recording a play appends an entry,
 * trims the oldest ones, announces the change and saves; a song without artwork then starts a
 * background read, whose result goes into that entry and is saved again. Saves here all pass
 * through savePlayHistory, which drops, holds or skips them according to the engine's state.
 * Applying a stored history sets the flag that decides whether later saves may reach the file.
 */
#include "playout/PlayoutEngine.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kestovane {

namespace {

PlayHistoryEntry entryFor(const PlayoutItem& item, const QDateTime& date)
{
    PlayHistoryEntry entry;
    entry.date = date;
    // A URL that could not be stored would keep every later history save from being written.
    if (item.url.isValid() && !item.url.isEmpty()) {
        entry.url = item.url;
    }
    entry.title = item.title;
    entry.artist = item.artist;
    entry.albumName = item.albumName;
    entry.albumArt = item.albumArt;
    entry.albumArtPath = item.albumArtPath;
    // Kept as text; automationRuleHistory finds songs by comparing this field with "song".
    entry.itemType = playoutItemTypeText(item.itemType);
    return entry;
}

} // namespace

void PlayoutEngine::recordPlayHistory(const PlayoutItem& item)
{
    m_playHistory.append(entryFor(item, m_clock.now()));
    if (m_playHistory.size() > playHistoryLimit) {
        // A loaded list may be longer than the limit, so several entries can go at once: five over
        // after loading makes six over after the append, and the six oldest are removed.
        m_playHistory.remove(0, m_playHistory.size() - playHistoryLimit);
    }
    emit playHistoryChanged();
    savePlayHistory();
    NotificationCenter::defaultCenter().post(QString(NotificationName::playbackHistoryDidChange), this);

    if (item.isSong() && !item.albumArt && !item.albumArtPath && !m_playHistory.isEmpty()) {
        // The index is taken after the trim, so it points at the entry just appended.
        startHistoryArtworkBackfill(item.url, int(m_playHistory.size()) - 1, item.title, item.artist);
    }
}

void PlayoutEngine::startHistoryArtworkBackfill(const QUrl& url, int index, const QString& title,
    const std::optional<QString>& artist)
{
    // Owned by the engine: when the engine goes first, the artwork is dropped.
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    // Connected before setFuture, so a read that finishes quickly is not missed. The handler runs
    // in the engine's thread, and the worker gets only a copy of the URL, so the history list is
    // never touched from the worker.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, index, title, artist] {
        const std::optional<QByteArray> artwork = watcher->future().result();
        watcher->deleteLater();
        if (artwork) {
            applyHistoryArtwork(*artwork, index, title, artist);
        }
    });
    watcher->setFuture(QtConcurrent::run([url] { return loadEmbeddedArtwork(url); }));
}

// The position is not adjusted when older entries were trimmed meanwhile: the title and artist
// are the guard.
void PlayoutEngine::applyHistoryArtwork(const QByteArray& data, int index, const QString& title,
    const std::optional<QString>& artist)
{
    if (index < 0 || index >= m_playHistory.size()) {
        return;
    }
    PlayHistoryEntry& entry = m_playHistory[index];
    if (entry.title != title || entry.artist != artist || entry.albumArt || entry.albumArtPath) {
        return;
    }
    entry.albumArt = data;
    emit playHistoryChanged();
    savePlayHistory();
}

void PlayoutEngine::savePlayHistory()
{
    if (m_savesDropped) {
        return;
    }
    // While stored files are loading, the request is only noted in m_historySaveHeld and nothing
    // is written here.
    if (m_isLoadingStoredFiles) {
        m_historySaveHeld = true;
        return;
    }
    if (m_historyFileWritable) {
        m_fileStore.writeHistory(m_playHistory, m_historyURL.toLocalFile());
    }
}

void PlayoutEngine::loadPlayHistory()
{
    const QString path = m_historyURL.toLocalFile();
    removeStaleTemporaryFiles(path);
    applyStoredHistory(PlayoutFileStore::readHistory(path));
}

void PlayoutEngine::applyStoredHistory(const PlayoutFileStore::Contents<PlayHistoryEntry>& history)
{
    // Set before anything else because the save after a partial read, further down, already
    // depends on it.
    m_historyFileWritable = history.mayWrite;
    if (history.outcome == LoadOutcome::Unreadable) {
        printDiagnosticLine(QStringLiteral("Failed to load play history: ") + history.error);
    } else if (history.outcome == LoadOutcome::Read) {
        // As stored: the limit applies from the next recording on.
        setPlayHistory(history.records);
        if (history.isPartial()) {
            printDiagnosticLine(QStringLiteral("Failed to load play history: %1; the %2 entries that could be read were loaded")
                          .arg(history.error, QString::number(history.records.size())));
            // The copy aside keeps what could not be read; the file itself is replaced.
            savePlayHistory();
        }
    }
    if (!m_historyFileWritable) {
        printDiagnosticLine(QStringLiteral("The play history will not be saved in this session, so that %1 is not written over")
                      .arg(m_historyURL.toLocalFile()));
    }
}

QList<PlayoutEngine::AutomationRuleHistoryEntry> PlayoutEngine::automationRuleHistory(int minutes) const
{
    // Zero or negative minutes count as 1. Widening to 64 bits before the multiplication keeps
    // large values from overflowing: 90 minutes gives -5400 seconds.
    const QDateTime cutoff = m_clock.now().addSecs(-qint64(std::max(minutes, 1)) * 60);
    QList<AutomationRuleHistoryEntry> entries;
    for (const PlayHistoryEntry& entry : m_playHistory) {
        // An entry dated exactly at the cutoff is included, and the result keeps the order of the
        // history list.
        if (entry.itemType == QLatin1String("song") && entry.date >= cutoff) {
            entries.append({entry.date, entry.title, entry.artist});
        }
    }
    return entries;
}

} // namespace kestovane
