/*
 * Answers analysis and scan lookups from a store that one serial queue loads on first use and a
 * second queue writes to disk. A store call queues an insert and restarts the save timer; when
 * that fires, startSave queues a snapshot behind the inserts and passes it to the writer. The main
 * thread owns the timer and the retired flag, while the store and its write permission belong to
 * m_queue. Destruction waits for both queues, which is why their tasks may use `this` directly.
 */
#include "analysis/AudioAnalysisDiskCache.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DiagnosticLine.h"

#include <QDir>
#include <QPointer>


namespace kestovane {

AudioAnalysisDiskCache::AudioAnalysisDiskCache(QString filePath, QObject* parent)
    : QObject(parent), m_clock(Clock::shared()), m_filePath(std::move(filePath))
{
}

AudioAnalysisDiskCache::~AudioAnalysisDiskCache()
{
    flushPendingSave();
}

// The timer may still fire after this; startSave then sees m_retired and returns without queuing
// anything.
void AudioAnalysisDiskCache::retire()
{
    m_retired = true;
    m_saveTimer = kNoTimer;
}

QString AudioAnalysisDiskCache::defaultFilePath()
{
    return QDir(AppPaths::kestovaneFolder()).filePath(QStringLiteral("AudioAnalysisCache-v3.json"));
}

AnalysisDiskStore& AudioAnalysisDiskCache::loadedStore()
{
    if (m_store) {
        return *m_store;
    }
    if (m_filePath.isEmpty()) {
        m_mayWrite = false;
        return m_store.emplace();
    }
    removeStaleTemporaryFiles(m_filePath);
    LoadResult<AnalysisDiskStore::Decoded> loaded = loadStoredFile(m_filePath, &AnalysisDiskStore::decode);
    // Recorded before the outcome is checked, because a load that yields no store still decides
    // whether the empty store created in its place may be written to the file.
    m_mayWrite = loaded.mayWrite();
    if (loaded.outcome != LoadOutcome::Read) {
        return m_store.emplace();
    }
    if (loaded.value.skippedEntries > 0) {
        printDiagnosticLine(QStringLiteral("AudioAnalysisDiskCache: left out %1 unreadable entries of %2 (first: %3)")
                      .arg(loaded.value.skippedEntries)
                      .arg(m_filePath, loaded.value.firstError));
    }
    return m_store.emplace(std::move(loaded.value.store));
}

void AudioAnalysisDiskCache::storedAnalysis(const QString& key, std::function<void(std::optional<AudioAnalysis>)> done)
{
    const QPointer<AudioAnalysisDiskCache> guard(this);
    // Copied here because m_retired belongs to the main thread and must not be read on the queue.
    // A retired lookup skips loadedStore, so it never opens the file.
    const bool retired = m_retired;
    m_queue.async([this, key, guard, retired, done = std::move(done)]() mutable {
        std::optional<AudioAnalysis> analysis = retired ? std::nullopt : loadedStore().analysis(key);
        runOnMainThread([guard, done = std::move(done), analysis = std::move(analysis)]() mutable {
            // The answer can reach the main thread after the cache was destroyed; the handler is
            // then dropped, since it may refer to the cache's owner.
            if (guard) {
                done(std::move(analysis));
            }
        });
    });
}

void AudioAnalysisDiskCache::storedScan(const QString& key, std::function<void(std::optional<SilenceScanResult>)> done)
{
    const QPointer<AudioAnalysisDiskCache> guard(this);
    const bool retired = m_retired;
    m_queue.async([this, key, guard, retired, done = std::move(done)]() mutable {
        std::optional<SilenceScanResult> scan = retired ? std::nullopt : loadedStore().scan(key);
        runOnMainThread([guard, done = std::move(done), scan = std::move(scan)] {
            if (guard) {
                done(scan);
            }
        });
    });
}

void AudioAnalysisDiskCache::storeAnalysis(const std::optional<AudioAnalysis>& analysis, const QString& key)
{
    if (!analysis || m_retired) {
        return;
    }
    m_queue.async([this, analysis = *analysis, key]() mutable { loadedStore().insertAnalysis(std::move(analysis), key); });
    scheduleSave();
}

void AudioAnalysisDiskCache::storeScan(const std::optional<SilenceScanResult>& scan, const QString& key)
{
    if (!scan || m_retired) {
        return;
    }
    m_queue.async([this, scan = *scan, key] { loadedStore().insertScan(scan, key); });
    scheduleSave();
}

void AudioAnalysisDiskCache::scheduleSave()
{
    // Each store restarts the full delay: stores at 0, 0.1 and 0.2 s lead to one save at 0.45 s.
    m_clock.cancel(m_saveTimer);
    m_saveTimer = m_clock.after(saveDelay, [this] { startSave(); }, this);
}

void AudioAnalysisDiskCache::startSave()
{
    m_saveTimer = kNoTimer;
    if (m_retired) {
        return;
    }
    // The copy is taken on the cache's queue, after every store asked for before the save fell
    // due; encoding and writing it then run on the writer's queue.
    m_queue.async([this] {
        if (!m_store || !m_mayWrite) {
            return;
        }
        m_writer.async([this, snapshot = *m_store] {
            const FileWriteResult written = writeFileAtomically(m_filePath, snapshot.encode());
            if (!written) {
                // A failed write is not retried by itself. The results stay in memory, and the
                // next store schedules another save of the whole store.
                printDiagnosticLine(QStringLiteral("Failed to save audio analysis cache: ") + written.error);
                return;
            }
            ++m_writeCount;
        });
    });
}

void AudioAnalysisDiskCache::flushPendingSave()
{
    if (m_saveTimer != kNoTimer) {
        // Cancelled first, or the timer would fire later and write the same contents a second
        // time.
        m_clock.cancel(m_saveTimer);
        startSave();
    }
    waitUntilIdle();
}

void AudioAnalysisDiskCache::dropPendingSaves()
{
    m_clock.cancel(m_saveTimer);
    retire();
    waitUntilIdle();
}

void AudioAnalysisDiskCache::waitUntilIdle()
{
    // The order matters: tasks on m_queue hand writes to m_writer, so waiting for the writer first
    // could miss a write queued just afterwards.
    m_queue.waitUntilIdle();
    m_writer.waitUntilIdle();
}

} // namespace kestovane
