#include "playout/PlayoutEngine.h"

#include "platform/audio/EmbeddedArtwork.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

namespace kestovane {

namespace {

void printLine(const QString& line)
{
    std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
    std::fflush(stdout);
}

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

// --- Loading -----------------------------------------------------------------------------------

void PlayoutEngine::loadLog()
{
    const QString logPath = m_persistenceURL.toLocalFile();
    const bool logFileExists = QFileInfo::exists(logPath);
    const auto log = PlayoutFileStore::readLog(logPath);
    m_logFilesWritable = log.mayWrite;

    if (log.outcome == LoadOutcome::Read) {
        setItems(itemsFrom(log.records));
        normalizeLoadedLog();
        if (log.isPartial()) {
            printLine(QStringLiteral("Failed to load playout log: %1; the %2 rows that could be read were loaded")
                          .arg(log.error, QString::number(log.records.size())));
            // The original was moved aside; without a new file the next start would find none.
            saveLogNow();
        }
    } else if (logFileExists) {
        // The log file is there but holds nothing usable: the snapshot has the log of the last
        // save (or of the one before, when the last save could not write it).
        const QString problem = log.outcome == LoadOutcome::Unreadable ? log.error : QStringLiteral("the file is empty");
        const auto snapshot = PlayoutFileStore::readLog(m_safetySnapshotURL.toLocalFile());
        m_logFilesWritable = m_logFilesWritable && snapshot.mayWrite;
        if (snapshot.outcome == LoadOutcome::Read) {
            printLine(QStringLiteral("Failed to load playout log: %1; loaded %2 rows from the safety snapshot")
                          .arg(problem, QString::number(snapshot.records.size())));
            setItems(itemsFrom(snapshot.records));
            normalizeLoadedLog();
            saveLogNow();
        } else {
            printLine(QStringLiteral("Failed to load playout log: %1; the safety snapshot could not be used either, "
                                     "so the log starts empty")
                          .arg(problem));
        }
    }

    if (!m_logFilesWritable) {
        printLine(QStringLiteral("The playout log will not be saved in this session, so that %1 is not written over")
                      .arg(logPath));
    }
}

bool PlayoutEngine::restoreFromSafetySnapshot()
{
    const auto snapshot = PlayoutFileStore::readLog(m_safetySnapshotURL.toLocalFile());
    if (snapshot.outcome != LoadOutcome::Read) {
        return false;
    }
    stop();
    setItems(itemsFrom(snapshot.records));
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
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    return readEmbeddedArtwork(url.toLocalFile());
}

void PlayoutEngine::normalizeLoadedLog()
{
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
