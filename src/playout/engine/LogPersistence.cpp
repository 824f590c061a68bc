#include "playout/engine/LogPersistence.h"

#include "platform/audio/EmbeddedArtwork.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/LocalFileUrl.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/Transport.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace kestovane {

namespace {

QList<PlayoutItem> itemsFrom(const QList<PersistedItem>& records)
{
    QList<PlayoutItem> items;
    items.reserve(records.size());
    for (const PersistedItem& record : records) {
        items.append(record.toPlayoutItem());
    }
    return items;
}

struct ArtworkRequest {
    int index = 0;
    QUuid id;
    QUrl url;
};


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
    entry.itemType = playoutItemTypeText(item.itemType);
    if (item.isVoiceTrack) {
        entry.isVoiceTrack = true;
    }
    return entry;
}

QUrl kestovaneFileURL(const QString& name)
{
    return QUrl::fromLocalFile(QDir(AppPaths::kestovaneFolder()).filePath(name));
}

} // namespace

LogPersistence::LogPersistence(PlayoutEngine& engine)
    : m_engine(engine)
    , m_persistenceURL(kestovaneFileURL(QStringLiteral("playoutLog.json")))
    , m_historyURL(kestovaneFileURL(QStringLiteral("playHistory.json")))
    , m_safetySnapshotURL(kestovaneFileURL(QStringLiteral("playoutLog.safetySnapshot.json")))
{
}

LogPersistence::~LogPersistence()
{
    shutDown();
}

void LogPersistence::shutDown()
{
    // The reading works on the files only, never on the engine; what it reads is dropped.
    m_storedFilesLoad.waitForFinished();
    flushPendingSaves();
}

void LogPersistence::loadStoredFiles()
{
    loadLog();
    loadPlayHistory();
}

// --- Saving ------------------------------------------------------------------------------------

void LogPersistence::setLogWriter(LogWriter writer)
{
    m_logWriter = std::move(writer);
}

// The rows are handed to the persistence queue as they are (shared, not copied); turning them into
// records, encoding and writing all run there.
void LogPersistence::writeLog(const QList<PlayoutItem>& items)
{
    if (m_savesDropped) {
        return;
    }
    if (m_isLoadingStoredFiles) {
        m_logSaveHeld = true;
        return;
    }
    if (m_logWriter) {
        m_logWriter(items);
        return;
    }
    if (m_logFilesWritable) {
        m_fileStore.writeLog(items, m_persistenceURL.toLocalFile(), m_safetySnapshotURL.toLocalFile());
    }
}

// The saves asked for in one turn of the main thread (a Next marks one row played and starts the
// next, each asking for a save) are written once, as soon as the turn ends, with the log as it
// stands then. A delayed save still waiting would only write this log again, so it goes.
void LogPersistence::saveLogNow()
{
    if (m_saveDueAtTurnEnd) {
        return;
    }
    m_engine.cancelTimer(m_deferredSaveTimer);
    m_saveDueAtTurnEnd = true;
    m_deferredSaveTimer = m_engine.m_clock.after(0.0, [this] { writeDueSave(); }, &m_engine);
}

void LogPersistence::scheduleLogSave(double delay)
{
    if (m_saveDueAtTurnEnd) {
        return; // the save at the end of this turn takes the edit with it
    }
    m_engine.cancelTimer(m_deferredSaveTimer);
    // The log is taken when the delay ends, so the file gets the log as it stands then, even
    // when an edit in between asked for no save of its own.
    m_deferredSaveTimer = m_engine.m_clock.after(delay, [this] { writeDueSave(); }, &m_engine);
}

void LogPersistence::saveWithNextSave()
{
    m_changeAwaitsSave = true;
}

void LogPersistence::writeDueSave()
{
    m_deferredSaveTimer = kNoTimer;
    m_saveDueAtTurnEnd = false;
    m_changeAwaitsSave = false;
    writeLog(m_engine.items());
}

void LogPersistence::flushPendingSaves()
{
    if (m_deferredSaveTimer != kNoTimer || m_changeAwaitsSave) {
        m_engine.cancelTimer(m_deferredSaveTimer);
        writeDueSave();
    }
    m_fileStore.waitUntilWritten();
}

void LogPersistence::dropPendingSaves()
{
    // Also the saves held while the stored files load, and every later one: the files a load
    // finishing afterwards would make writable again are about to be deleted.
    m_savesDropped = true;
    m_logSaveHeld = false;
    m_historySaveHeld = false;
    m_saveDueAtTurnEnd = false;
    m_changeAwaitsSave = false;
    m_engine.cancelTimer(m_deferredSaveTimer);
    m_logFilesWritable = false;
    m_historyFileWritable = false;
    m_fileStore.waitUntilWritten();
}

// --- Loading -----------------------------------------------------------------------------------

LogPersistence::StoredLog LogPersistence::readStoredLog(const QString& logPath, const QString& snapshotPath)
{
    StoredLog stored;
    stored.log = PlayoutFileStore::readLog(logPath);
    if (stored.log.outcome != LoadOutcome::Read || stored.log.isPartial()) {
        stored.snapshot = PlayoutFileStore::readLog(snapshotPath);
    }
    return stored;
}

void LogPersistence::loadLog()
{
    const QString logPath = m_persistenceURL.toLocalFile();
    const QString snapshotPath = m_safetySnapshotURL.toLocalFile();
    removeStaleTemporaryFiles(logPath);
    removeStaleTemporaryFiles(snapshotPath);
    applyStoredLog(readStoredLog(logPath, snapshotPath));
}

void LogPersistence::applyStoredLog(const StoredLog& stored)
{
    const auto& log = stored.log;
    m_logFilesWritable = log.mayWrite;

    if (log.outcome == LoadOutcome::Read && !log.isPartial()) {
        m_engine.setItems(itemsFrom(log.records));
        normalizeLoadedLog();
    } else {
        repairLog(log, stored.snapshot);
    }

    if (!m_logFilesWritable) {
        printDiagnosticLine(QStringLiteral("The playout log will not be saved in this session, so that %1 is not written over")
                      .arg(m_persistenceURL.toLocalFile()));
    }
}

qint64 LogPersistence::storedBytes() const
{
    qint64 bytes = 0;
    for (const QUrl& url : {m_persistenceURL, m_safetySnapshotURL, m_historyURL}) {
        bytes += QFileInfo(url.toLocalFile()).size();
    }
    return bytes;
}

// The files are read and decoded on a worker; the rows go in on the main thread, as a load in the
// constructor would put them.
void LogPersistence::loadStoredFilesOnWorker()
{
    const QString logPath = m_persistenceURL.toLocalFile();
    const QString snapshotPath = m_safetySnapshotURL.toLocalFile();
    const QString historyPath = m_historyURL.toLocalFile();
    for (const QString& path : {logPath, snapshotPath, historyPath}) {
        removeStaleTemporaryFiles(path);
    }
    m_isLoadingStoredFiles = true;
    m_storedFilesLoad = QtConcurrent::run(&workerThreadPool(), [logPath, snapshotPath, historyPath] {
        return std::make_shared<const StoredFiles>(
            StoredFiles{readStoredLog(logPath, snapshotPath), PlayoutFileStore::readHistory(historyPath)});
    });
    // Dropped when the engine goes first.
    m_storedFilesLoad.then(&m_engine, [this](const std::shared_ptr<const StoredFiles>& stored) {
        finishLoadingStoredFiles(*stored);
    });
}

void LogPersistence::finishLoadingStoredFiles(const StoredFiles& stored)
{
    m_isLoadingStoredFiles = false;
    applyStoredLog(stored.log);
    applyStoredHistory(stored.history);
    if (std::exchange(m_logSaveHeld, false)) {
        saveLogNow();
    }
    if (std::exchange(m_historySaveHeld, false)) {
        savePlayHistory();
    }
    emit m_engine.storedFilesLoaded();
}

void LogPersistence::whenStoredFilesLoaded(QObject* context, std::function<void()> done)
{
    if (!m_isLoadingStoredFiles) {
        done();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&m_engine, &PlayoutEngine::storedFilesLoaded, context, [connection, done = std::move(done)] {
        QObject::disconnect(*connection);
        done();
    });
}

// The log file is partly read, unreadable, empty or missing: the snapshot holds the last save
// (or the one before, when the last save could not write it). A missing log counts too, because a
// start killed during an earlier repair, after the damaged log was moved aside and before its
// repair was written, leaves none.
//
// The repaired log is saved at once. The write replaces the log file before it touches the
// snapshot, so the snapshot stays whole until a whole log stands beside it.
void LogPersistence::repairLog(const PlayoutFileStore::Contents<PersistedItem>& log,
    const PlayoutFileStore::Contents<PersistedItem>& snapshot)
{
    m_logFilesWritable = m_logFilesWritable && snapshot.mayWrite;
    const bool snapshotRead = snapshot.outcome == LoadOutcome::Read;
    if (log.isPartial()) {
        const RecoveredLog recovered = snapshotRead ? recoverLostRows(log, snapshot) : RecoveredLog{log.records, 0};
        const int unrecovered = log.skipped - recovered.restored;
        if (unrecovered > 0 && snapshotRead && keepCopyAside(m_safetySnapshotURL.toLocalFile(),
                                   QStringLiteral("it may hold rows that the damaged log lost")).isEmpty()) {
            m_logFilesWritable = false;
        }
        printDiagnosticLine(QStringLiteral("Failed to load playout log: %1; loaded %2 rows, %3 of them from the safety snapshot")
                      .arg(log.error, QString::number(recovered.records.size()), QString::number(recovered.restored)));
        m_engine.setItems(itemsFrom(recovered.records));
        normalizeLoadedLog();
        saveLogNow();
        return;
    }

    const QString problem = log.outcome == LoadOutcome::Unreadable ? log.error
        : QFileInfo::exists(m_persistenceURL.toLocalFile())   ? QStringLiteral("the file is empty")
                                                               : QStringLiteral("the file is missing");
    if (snapshotRead) {
        printDiagnosticLine(QStringLiteral("Failed to load playout log: %1; loaded %2 rows from the safety snapshot")
                      .arg(problem, QString::number(snapshot.records.size())));
        m_engine.setItems(itemsFrom(snapshot.records));
        normalizeLoadedLog();
        saveLogNow();
    } else if (log.outcome != LoadOutcome::NothingStored || snapshot.outcome != LoadOutcome::NothingStored) {
        printDiagnosticLine(QStringLiteral("Failed to load playout log: %1; the safety snapshot could not be used either, "
                                 "so the log starts empty")
                      .arg(problem));
    }
}

// The log's rows with every lost record taken from the snapshot where the snapshot holds a row of
// its id, in the log's order. Only rows the log lost are taken: a row the snapshot holds but the
// log never had (the snapshot lags one save behind when its last write failed) stays out.
LogPersistence::RecoveredLog LogPersistence::recoverLostRows(const PlayoutFileStore::Contents<PersistedItem>& log,
    const PlayoutFileStore::Contents<PersistedItem>& snapshot)
{
    QSet<QUuid> readIDs;
    for (const PersistedItem& record : log.records) {
        readIDs.insert(record.id);
    }
    QHash<QUuid, const PersistedItem*> snapshotRows;
    for (const PersistedItem& record : snapshot.records) {
        snapshotRows.insert(record.id, &record);
    }

    RecoveredLog recovered;
    recovered.records.reserve(log.records.size() + log.lost.size());
    qsizetype nextRead = 0;
    qsizetype nextLost = 0;
    for (qsizetype position = 0; position < log.stored; ++position) {
        if (nextLost < log.lost.size() && log.lost[nextLost].position == position) {
            const std::optional<QUuid>& id = log.lost[nextLost++].id;
            if (id && !readIDs.contains(*id) && snapshotRows.contains(*id)) {
                recovered.records.append(*snapshotRows.value(*id));
                readIDs.insert(*id);
                ++recovered.restored;
            }
        } else if (nextRead < log.records.size()) {
            recovered.records.append(log.records[nextRead++]);
        }
    }
    return recovered;
}

bool LogPersistence::restoreFromSafetySnapshot()
{
    const auto snapshot = PlayoutFileStore::readLog(m_safetySnapshotURL.toLocalFile());
    if (snapshot.outcome != LoadOutcome::Read) {
        return false;
    }
    m_engine.stop();
    m_engine.setItems(itemsFrom(snapshot.records));
    m_engine.transport().markRowsWithoutLocalFile();
    m_engine.setCurrentIndex(std::nullopt);
    m_engine.setIsPlaying(false);
    m_engine.setAwaitingManualAdvanceAtStopPoint(false);
    m_engine.schedule().recalculateScheduledTimes();
    saveLogNow();
    return true;
}

// --- Artwork -----------------------------------------------------------------------------------

std::optional<QByteArray> LogPersistence::loadEmbeddedArtwork(const QUrl& url)
{
    if (!isLocalFileUrl(url)) {
        return std::nullopt;
    }
    return readEmbeddedArtwork(url.toLocalFile());
}

void LogPersistence::normalizeLoadedLog()
{
    m_engine.transport().markRowsWithoutLocalFile();
    QList<ArtworkRequest> requests;
    for (int index = 0; index < m_engine.items().size(); ++index) {
        const PlayoutItem& item = m_engine.items()[index];
        if (item.isSong() && !item.albumArt && !item.albumArtPath) {
            requests.append({index, item.id, item.url});
        }
    }
    if (requests.isEmpty()) {
        return;
    }

    using Result = std::optional<BackfilledArtwork>;
    // Owned by the engine: when the engine goes first, the results are dropped.
    auto* watcher = new QFutureWatcher<Result>(&m_engine);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_engine, [this, watcher] {
        QList<BackfilledArtwork> found;
        for (const Result& result : watcher->future().results()) {
            if (result) {
                found.append(*result);
            }
        }
        watcher->deleteLater();
        applyBackfilledArtwork(found);
    });
    watcher->setFuture(QtConcurrent::mapped(&workerThreadPool(), requests, [](const ArtworkRequest& request) -> Result {
        if (auto artwork = loadEmbeddedArtwork(request.url)) {
            return BackfilledArtwork{request.index, request.id, *artwork};
        }
        return std::nullopt;
    }));
}

// Only rows that still stand where they stood at the load, and got no artwork since, take it.
void LogPersistence::applyBackfilledArtwork(const QList<BackfilledArtwork>& found)
{
    bool changed = false;
    for (const BackfilledArtwork& artwork : found) {
        if (!m_engine.isValidIndex(artwork.index) || m_engine.items()[artwork.index].id != artwork.id || m_engine.items()[artwork.index].albumArt) {
            continue;
        }
        m_engine.editItem(artwork.index, [&artwork](PlayoutItem& item) { item.albumArt = artwork.bytes; });
        changed = true;
    }
    if (changed) {
        saveLogNow();
    }
}

// --- Play history ------------------------------------------------------------------------------

void LogPersistence::recordPlayHistory(const PlayoutItem& item)
{
    m_engine.m_playHistory.append(entryFor(item, m_engine.m_clock.now()));
    if (m_engine.m_playHistory.size() > playHistoryLimit) {
        m_engine.m_playHistory.remove(0, m_engine.m_playHistory.size() - playHistoryLimit);
    }
    emit m_engine.playHistoryChanged();
    savePlayHistory();
    NotificationCenter::defaultCenter().post(QString(NotificationName::playbackHistoryDidChange), &m_engine);

    if (item.isSong() && !item.albumArt && !item.albumArtPath && !m_engine.m_playHistory.isEmpty()) {
        startHistoryArtworkBackfill(item.url, int(m_engine.m_playHistory.size()) - 1, item.title, item.artist);
    }
}

void LogPersistence::startHistoryArtworkBackfill(const QUrl& url, int index, const QString& title,
    const std::optional<QString>& artist)
{
    // Owned by the engine: when the engine goes first, the artwork is dropped.
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(&m_engine);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_engine, [this, watcher, index, title, artist] {
        const std::optional<QByteArray> artwork = watcher->future().result();
        watcher->deleteLater();
        if (artwork) {
            applyHistoryArtwork(*artwork, index, title, artist);
        }
    });
    watcher->setFuture(QtConcurrent::run(&workerThreadPool(), [url] { return loadEmbeddedArtwork(url); }));
}

// The position is not adjusted when older entries were trimmed meanwhile: the title and artist
// are the guard.
void LogPersistence::applyHistoryArtwork(const QByteArray& data, int index, const QString& title,
    const std::optional<QString>& artist)
{
    if (index < 0 || index >= m_engine.m_playHistory.size()) {
        return;
    }
    PlayHistoryEntry& entry = m_engine.m_playHistory[index];
    if (entry.title != title || entry.artist != artist || entry.albumArt || entry.albumArtPath) {
        return;
    }
    entry.albumArt = data;
    emit m_engine.playHistoryChanged();
    savePlayHistory();
}

void LogPersistence::savePlayHistory()
{
    if (m_savesDropped) {
        return;
    }
    if (m_isLoadingStoredFiles) {
        m_historySaveHeld = true;
        return;
    }
    if (m_historyFileWritable) {
        m_fileStore.writeHistory(m_engine.m_playHistory, m_historyURL.toLocalFile());
    }
}

void LogPersistence::loadPlayHistory()
{
    const QString path = m_historyURL.toLocalFile();
    removeStaleTemporaryFiles(path);
    applyStoredHistory(PlayoutFileStore::readHistory(path));
}

void LogPersistence::applyStoredHistory(const PlayoutFileStore::Contents<PlayHistoryEntry>& history)
{
    m_historyFileWritable = history.mayWrite;
    if (history.outcome == LoadOutcome::Unreadable) {
        printDiagnosticLine(QStringLiteral("Failed to load play history: ") + history.error);
    } else if (history.outcome == LoadOutcome::Read) {
        // As stored: the limit applies from the next recording on.
        m_engine.setPlayHistory(history.records);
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

QList<AutomationRuleHistoryEntry> LogPersistence::automationRuleHistory(int minutes) const
{
    const QDateTime cutoff = m_engine.m_clock.now().addSecs(-qint64(std::max(minutes, 1)) * 60);
    QList<AutomationRuleHistoryEntry> entries;
    for (const PlayHistoryEntry& entry : m_engine.m_playHistory) {
        if (entry.itemType == QLatin1String("song") && entry.date >= cutoff) {
            entries.append({entry.date, entry.title, entry.artist});
        }
    }
    return entries;
}

} // namespace kestovane
