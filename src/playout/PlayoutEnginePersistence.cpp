#include "playout/PlayoutEngine.h"

#include "platform/audio/EmbeddedArtwork.h"
#include "platform/foundation/DiagnosticLine.h"
#include "playout/LocalFileUrl.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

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

QList<PersistedItem> recordsFrom(const QList<PlayoutItem>& items)
{
    QList<PersistedItem> records;
    records.reserve(items.size());
    for (const PlayoutItem& item : items) {
        records.append(PersistedItem(item));
    }
    return records;
}

struct ArtworkRequest {
    int index = 0;
    QUuid id;
    QUrl url;
};

} // namespace

// --- Saving ------------------------------------------------------------------------------------

void PlayoutEngine::setLogWriter(LogWriter writer)
{
    m_logWriter = std::move(writer);
}

// Only the conversion into records happens here, on the main thread; text and artwork are shared
// with the rows, not copied. Encoding and writing run on the persistence queue.
void PlayoutEngine::writeLog(const QList<PlayoutItem>& items)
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
        m_fileStore.writeLog(recordsFrom(items), m_persistenceURL.toLocalFile(), m_safetySnapshotURL.toLocalFile());
    }
}

void PlayoutEngine::saveLogNow()
{
    // A delayed save still waiting would only write this log again.
    cancelTimer(m_deferredSaveTimer);
    writeLog(m_items);
}

void PlayoutEngine::scheduleLogSave(double delay)
{
    cancelTimer(m_deferredSaveTimer);
    // The log is taken when the delay ends, so the file gets the log as it stands then, even
    // when an edit in between asked for no save of its own.
    m_deferredSaveTimer = m_clock.after(
        delay,
        [this] {
            m_deferredSaveTimer = kNoTimer;
            writeLog(m_items);
        },
        this);
}

void PlayoutEngine::flushPendingSaves()
{
    if (m_deferredSaveTimer != kNoTimer) {
        saveLogNow();
    }
    m_fileStore.waitUntilWritten();
}

void PlayoutEngine::dropPendingSaves()
{
    // Also the saves held while the stored files load, and every later one: the files a load
    // finishing afterwards would make writable again are about to be deleted.
    m_savesDropped = true;
    m_logSaveHeld = false;
    m_historySaveHeld = false;
    cancelTimer(m_deferredSaveTimer);
    m_logFilesWritable = false;
    m_historyFileWritable = false;
    m_fileStore.waitUntilWritten();
}

// --- Loading -----------------------------------------------------------------------------------

PlayoutEngine::StoredLog PlayoutEngine::readStoredLog(const QString& logPath, const QString& snapshotPath)
{
    StoredLog stored;
    stored.log = PlayoutFileStore::readLog(logPath);
    if (stored.log.outcome != LoadOutcome::Read || stored.log.isPartial()) {
        stored.snapshot = PlayoutFileStore::readLog(snapshotPath);
    }
    return stored;
}

void PlayoutEngine::loadLog()
{
    const QString logPath = m_persistenceURL.toLocalFile();
    const QString snapshotPath = m_safetySnapshotURL.toLocalFile();
    removeStaleTemporaryFiles(logPath);
    removeStaleTemporaryFiles(snapshotPath);
    applyStoredLog(readStoredLog(logPath, snapshotPath));
}

void PlayoutEngine::applyStoredLog(const StoredLog& stored)
{
    const auto& log = stored.log;
    m_logFilesWritable = log.mayWrite;

    if (log.outcome == LoadOutcome::Read && !log.isPartial()) {
        setItems(itemsFrom(log.records));
        normalizeLoadedLog();
    } else {
        repairLog(log, stored.snapshot);
    }

    if (!m_logFilesWritable) {
        printDiagnosticLine(QStringLiteral("The playout log will not be saved in this session, so that %1 is not written over")
                      .arg(m_persistenceURL.toLocalFile()));
    }
}

qint64 PlayoutEngine::storedBytes() const
{
    qint64 bytes = 0;
    for (const QUrl& url : {m_persistenceURL, m_safetySnapshotURL, m_historyURL}) {
        bytes += QFileInfo(url.toLocalFile()).size();
    }
    return bytes;
}

// The files are read and decoded on a worker; the rows go in on the main thread, as a load in the
// constructor would put them.
void PlayoutEngine::loadStoredFilesOnWorker()
{
    const QString logPath = m_persistenceURL.toLocalFile();
    const QString snapshotPath = m_safetySnapshotURL.toLocalFile();
    const QString historyPath = m_historyURL.toLocalFile();
    for (const QString& path : {logPath, snapshotPath, historyPath}) {
        removeStaleTemporaryFiles(path);
    }
    m_isLoadingStoredFiles = true;
    m_storedFilesLoad = QtConcurrent::run([logPath, snapshotPath, historyPath] {
        return std::make_shared<const StoredFiles>(
            StoredFiles{readStoredLog(logPath, snapshotPath), PlayoutFileStore::readHistory(historyPath)});
    });
    // Dropped when the engine goes first.
    m_storedFilesLoad.then(this, [this](const std::shared_ptr<const StoredFiles>& stored) {
        finishLoadingStoredFiles(*stored);
    });
}

void PlayoutEngine::finishLoadingStoredFiles(const StoredFiles& stored)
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
    emit storedFilesLoaded();
}

void PlayoutEngine::whenStoredFilesLoaded(QObject* context, std::function<void()> done)
{
    if (!m_isLoadingStoredFiles) {
        done();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &PlayoutEngine::storedFilesLoaded, context, [connection, done = std::move(done)] {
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
void PlayoutEngine::repairLog(const PlayoutFileStore::Contents<PersistedItem>& log,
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
        setItems(itemsFrom(recovered.records));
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
        setItems(itemsFrom(snapshot.records));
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
PlayoutEngine::RecoveredLog PlayoutEngine::recoverLostRows(const PlayoutFileStore::Contents<PersistedItem>& log,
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

bool PlayoutEngine::restoreFromSafetySnapshot()
{
    const auto snapshot = PlayoutFileStore::readLog(m_safetySnapshotURL.toLocalFile());
    if (snapshot.outcome != LoadOutcome::Read) {
        return false;
    }
    stop();
    setItems(itemsFrom(snapshot.records));
    markRowsWithoutLocalFile();
    setCurrentIndex(std::nullopt);
    setIsPlaying(false);
    setAwaitingManualAdvanceAtStopPoint(false);
    recalculateScheduledTimes();
    saveLogNow();
    return true;
}

// --- Artwork -----------------------------------------------------------------------------------

std::optional<QByteArray> PlayoutEngine::loadEmbeddedArtwork(const QUrl& url)
{
    if (!isLocalFileUrl(url)) {
        return std::nullopt;
    }
    return readEmbeddedArtwork(url.toLocalFile());
}

// A stored row may name anything as its file; one that names no local file by an absolute path
// (a relative "file:a.mp3", a network share "file://host/x", a web address) is kept, with its
// URL as stored, and marked missing, so it is never played, scanned or read.
void PlayoutEngine::markRowsWithoutLocalFile()
{
    for (const PlayoutItem& item : std::as_const(m_items)) {
        if (!isLocalFileUrl(item.url) && !m_missingItemIDs.contains(item.id)) {
            m_missingItemIDs.insert(item.id);
            reportMissingMedia(item);
        }
    }
}

void PlayoutEngine::normalizeLoadedLog()
{
    markRowsWithoutLocalFile();
    QList<ArtworkRequest> requests;
    for (int index = 0; index < m_items.size(); ++index) {
        const PlayoutItem& item = m_items[index];
        if (item.isSong() && !item.albumArt && !item.albumArtPath) {
            requests.append({index, item.id, item.url});
        }
    }
    if (requests.isEmpty()) {
        return;
    }

    using Result = std::optional<BackfilledArtwork>;
    // Owned by the engine: when the engine goes first, the results are dropped.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        QList<BackfilledArtwork> found;
        for (const Result& result : watcher->future().results()) {
            if (result) {
                found.append(*result);
            }
        }
        watcher->deleteLater();
        applyBackfilledArtwork(found);
    });
    watcher->setFuture(QtConcurrent::mapped(requests, [](const ArtworkRequest& request) -> Result {
        if (auto artwork = loadEmbeddedArtwork(request.url)) {
            return BackfilledArtwork{request.index, request.id, *artwork};
        }
        return std::nullopt;
    }));
}

// Only rows that still stand where they stood at the load, and got no artwork since, take it.
void PlayoutEngine::applyBackfilledArtwork(const QList<BackfilledArtwork>& found)
{
    bool changed = false;
    for (const BackfilledArtwork& artwork : found) {
        if (!isValidIndex(artwork.index) || m_items[artwork.index].id != artwork.id || m_items[artwork.index].albumArt) {
            continue;
        }
        editItem(artwork.index, [&artwork](PlayoutItem& item) { item.albumArt = artwork.bytes; });
        changed = true;
    }
    if (changed) {
        saveLogNow();
    }
}

} // namespace kestovane
