/*
 * Serves analysis and scan requests by trying memory, then disk, then a shared computation for the
 * file's key. Loads that miss both caches attach a waiter to the running computation or start one,
 * whose completion fills the caches before it delivers to the waiters. Scan requests are also kept
 * in m_scanRequests by id from call to answer, so they can be withdrawn at any stage before
 * decoding begins. Two global pointers select the shared instance, an installed one taking
 * precedence over the default. Retiring an instance stops its caching but not the delivery of
 * results.
 */
#include "analysis/AudioAnalysisRequests.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisComputation.h"
#include "analysis/SilenceScanner.h"

#include <QPointer>
#include <QStandardPaths>

namespace kestovane {

namespace {

AudioAnalysisRequests* g_installed = nullptr;
AudioAnalysisRequests* g_default = nullptr;

// Posts a memory hit to the main thread so that the handler runs after the request returned, as it
// does on the slower paths. No instance is captured, so the handler is called even if the requests
// object has gone by then.
template <typename Handler, typename Value>
void deliverLater(Handler done, Value value)
{
    runOnMainThread([done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); });
}

} // namespace

AudioAnalysisRequests::Computations AudioAnalysisRequests::Computations::decodingFiles()
{
    return {&computeAudioAnalysis, &computeSilenceScan};
}

AudioAnalysisRequests::AudioAnalysisRequests(QString diskCacheFile, Computations computations, QObject* parent)
    : QObject(parent),
      m_computations(std::move(computations)),
      m_disk(new AudioAnalysisDiskCache(std::move(diskCacheFile), this))
{
}

AudioAnalysisRequests::~AudioAnalysisRequests()
{
    // Clears whichever global still points here, so shared() cannot return a destroyed object. A
    // replaced default no longer matches g_default, and its late deletion leaves the new instance
    // in place.
    if (g_installed == this) {
        g_installed = nullptr;
    }
    if (g_default == this) {
        g_default = nullptr;
    }
}

// The application's own instance while it still belongs to the present data folder: one made
// for an earlier folder (an earlier test's home) holds that run's clock and is left alone.
AudioAnalysisRequests* AudioAnalysisRequests::currentDefault()
{
    // Compared with the data location itself: asking for the cache's folder would create it again
    // after a reset or wipe removed it.
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
    // The slash appended above keeps a sibling folder from matching: "/data/app/" is no prefix of
    // "/data/app2/cache.json", though "/data/app" would be.
    if (g_default && g_default->diskCache().filePath().startsWith(dataLocation)) {
        return g_default;
    }
    return nullptr;
}

AudioAnalysisRequests& AudioAnalysisRequests::shared()
{
    if (g_installed) {
        return *g_installed;
    }
    const QString diskCacheFile = AudioAnalysisDiskCache::defaultFilePath();
    if (!g_default || g_default->diskCache().filePath() != diskCacheFile) {
        if (g_default) {
            g_default->retire();
            // Deletion waits for the event loop, so callers further up the stack can finish with
            // the old instance. It is retired first, so it neither answers from disk nor saves in
            // the meantime.
            g_default->deleteLater();
        }
        // Lives until the process ends; flushSharedPendingSave writes what it still holds.
        g_default = new AudioAnalysisRequests(diskCacheFile);
    }
    return *g_default;
}

// Ownership stays with the caller. The instance uninstalls itself when destroyed, and a default
// made earlier is kept for when nullptr is passed.
void AudioAnalysisRequests::setShared(AudioAnalysisRequests* requests)
{
    g_installed = requests;
}

void AudioAnalysisRequests::flushSharedPendingSave()
{
    if (g_installed) {
        g_installed->diskCache().flushPendingSave();
    }
    // Not an else branch: a default made before another instance was installed may still hold its
    // own waiting save.
    if (AudioAnalysisRequests* current = currentDefault()) {
        current->diskCache().flushPendingSave();
    }
}

void AudioAnalysisRequests::dropSharedPendingSaves()
{
    if (g_installed) {
        g_installed->diskCache().dropPendingSaves();
    }
    if (AudioAnalysisRequests* current = currentDefault()) {
        current->diskCache().dropPendingSaves();
    }
}

void AudioAnalysisRequests::retire()
{
    m_retired = true;
    m_disk->retire();
}

// Only the default instance is checked against the data folder. An instance made elsewhere may use
// any file path and goes on storing until retire() is called on it.
bool AudioAnalysisRequests::mayStore()
{
    // A computation may end after the data folder moved and before anyone asked for the shared
    // instance again: the application's own instance of that earlier folder retires then, rather
    // than schedule a save on its clock (an ended test's, gone with it).
    if (!m_retired && this == g_default && currentDefault() != this) {
        retire();
    }
    return !m_retired;
}

void AudioAnalysisRequests::loadAudioAnalysis(
    const QUrl& url, int targetSampleCount, AnalysisPriority priority, AnalysisHandler done)
{
    const QString key = analysisCacheKey(url);
    if (std::optional<AudioAnalysis> hit = m_memory.cachedAnalysis(key)) {
        deliverLater(std::move(done), std::move(hit));
        return;
    }
    // The disk cache is a child of this object: its answer never outlives `this`.
    m_disk->storedAnalysis(key, [this, url, key, targetSampleCount, priority, done = std::move(done)](
                                    std::optional<AudioAnalysis> stored) mutable {
        if (stored) {
            // Kept in memory so that the next request for this key needs no disk lookup. This copy
            // must be made before the value is moved into the handler.
            m_memory.storeAnalysis(*stored, key);
            done(std::move(stored));
            return;
        }
        // A computation that finished while the disk was asked has left its result in memory.
        if (std::optional<AudioAnalysis> hit = m_memory.cachedAnalysis(key)) {
            done(std::move(hit));
            return;
        }
        // Joining a running computation keeps two requests for one file from decoding it twice.
        // The target count and priority of the later request then have no effect.
        std::shared_ptr<AnalysisComputation> running = m_memory.analysisTask(key);
        if (!running) {
            running = startAnalysis(url, key, targetSampleCount, priority);
        }
        running->addWaiter([done = std::move(done)](const std::optional<AudioAnalysis>& analysis) { done(analysis); });
    });
}

// A miss in both caches is passed on as an empty result, even while a computation for the same key
// is running; this path does not join it.
void AudioAnalysisRequests::cachedAudioAnalysis(const QUrl& url, AnalysisHandler done)
{
    const QString key = analysisCacheKey(url);
    if (std::optional<AudioAnalysis> hit = m_memory.cachedAnalysis(key)) {
        deliverLater(std::move(done), std::move(hit));
        return;
    }
    m_disk->storedAnalysis(key, [this, key, done = std::move(done)](std::optional<AudioAnalysis> stored) {
        if (stored) {
            m_memory.storeAnalysis(*stored, key);
        }
        done(std::move(stored));
    });
}

AudioAnalysisRequests::ScanRequestId AudioAnalysisRequests::loadSilenceScan(
    const QUrl& url, ScanHandler done, AnalysisPriority priority)
{
    const ScanRequestId id = ++m_lastScanRequestId;
    const QString key = analysisCacheKey(url);
    // Registered before any cache is asked, so withdrawSilenceScan also works while a lookup is
    // under way. The null computation marks that stage.
    m_scanRequests.insert(id, PendingScanRequest{std::make_shared<ScanHandler>(std::move(done)), key, nullptr, 0});
    if (std::optional<SilenceScanResult> hit = m_memory.cachedScan(key)) {
        const QPointer<AudioAnalysisRequests> guard(this);
        // Answered through the table by id rather than with deliverLater, so a request withdrawn
        // before this runs stays unanswered.
        runOnMainThread([guard, id, hit = std::move(hit)]() mutable {
            if (guard) {
                guard->answerScanRequest(id, std::move(hit));
            }
        });
        return id;
    }
    m_disk->storedScan(key, [this, id, url, key, priority](std::optional<SilenceScanResult> stored) mutable {
        const auto request = m_scanRequests.find(id);
        if (request == m_scanRequests.end()) {
            return; // withdrawn while the disk was asked
        }
        if (stored) {
            m_memory.storeScan(*stored, key);
            answerScanRequest(id, std::move(stored));
            return;
        }
        if (std::optional<SilenceScanResult> hit = m_memory.cachedScan(key)) {
            answerScanRequest(id, std::move(hit));
            return;
        }
        std::shared_ptr<ScanComputation> running = m_memory.scanTask(key);
        if (!running) {
            running = startScan(url, key, priority);
        }
        // From here on a withdrawal must also detach from the computation, so the request records
        // which one it waits on.
        request->computation = running;
        const QPointer<AudioAnalysisRequests> guard(this);
        const ScanComputation::WaiterId waiter =
            running->addWaiter([guard, id, done = request->done](const std::optional<SilenceScanResult>& scan) {
                if (guard) {
                    // Removed before the handler runs, so a handler that tries to withdraw its own
                    // request gets false.
                    guard->m_scanRequests.remove(id);
                }
                (*done)(scan);
            });
        // Looked up afresh because the waiter removes the entry when it runs; if that has
        // happened, the earlier iterator is no longer valid and there is no waiter id to record.
        if (const auto waiting = m_scanRequests.find(id); waiting != m_scanRequests.end()) {
            waiting->waiter = waiter;
        }
    });
    return id;
}

void AudioAnalysisRequests::answerScanRequest(ScanRequestId id, std::optional<SilenceScanResult> scan)
{
    const auto request = m_scanRequests.find(id);
    if (request == m_scanRequests.end()) {
        return;
    }
    // Holds the handler beyond the erase, which destroys the table entry. Erasing first also lets
    // the handler start or withdraw other requests without disturbing an iterator still in use.
    const std::shared_ptr<ScanHandler> done = request->done;
    m_scanRequests.erase(request);
    (*done)(std::move(scan));
}

bool AudioAnalysisRequests::withdrawSilenceScan(ScanRequestId id)
{
    const auto request = m_scanRequests.find(id);
    if (request == m_scanRequests.end()) {
        return false;
    }
    // Null while the caches are still being asked. Erasing the entry is then enough, because the
    // disk answer finds no request and returns before starting a scan.
    const std::shared_ptr<ScanComputation> computation = request->computation;
    if (computation && computation->hasBegun()) {
        return false;
    }
    if (computation) {
        computation->removeWaiter(request->waiter);
        // The computation is called off only once its last waiter has left. Its task is then taken
        // out of memory, or a later request for the same key would join a scan that never
        // delivers.
        if (computation->waiterCount() == 0 && computation->callOff()) {
            m_memory.removeScanTask(request->key, computation.get());
        }
    }
    m_scanRequests.erase(request);
    return true;
}

std::shared_ptr<AudioAnalysisRequests::AnalysisComputation> AudioAnalysisRequests::startAnalysis(
    const QUrl& url, const QString& key, int targetSampleCount, AnalysisPriority priority)
{
    auto computation = std::make_shared<AnalysisComputation>();
    m_memory.setAnalysisTask(key, computation);
    const QPointer<AudioAnalysisRequests> guard(this);
    runAnalysisTask<std::optional<AudioAnalysis>>(
        [analyse = m_computations.analyse, url, targetSampleCount] { return analyse(url, targetSampleCount); },
        [guard, key, computation](std::optional<AudioAnalysis> analysis) {
            if (guard && guard->mayStore()) {
                guard->m_memory.removeAnalysisTask(key, computation.get());
                if (analysis) {
                    guard->m_memory.storeAnalysis(*analysis, key);
                }
                guard->m_disk->storeAnalysis(analysis, key);
            }
            // Delivered after the caches are filled, so a handler that asks for the same file
            // again finds the result in memory. It runs even when the instance is gone or retired,
            // since waiters still expect an answer.
            computation->deliver(std::move(analysis));
        },
        priority);
    return computation;
}

std::shared_ptr<AudioAnalysisRequests::ScanComputation> AudioAnalysisRequests::startScan(
    const QUrl& url, const QString& key, AnalysisPriority priority)
{
    auto computation = std::make_shared<ScanComputation>();
    m_memory.setScanTask(key, computation);
    const QPointer<AudioAnalysisRequests> guard(this);
    runAnalysisTask<std::optional<SilenceScanResult>>(
        [scan = m_computations.scan, url, computation]() -> std::optional<SilenceScanResult> {
            // Claims the computation on the worker before decoding. Once this succeeds, hasBegun
            // makes later withdrawals return false.
            if (!computation->begin()) {
                return std::nullopt; // called off while it waited for a worker
            }
            return scan(url);
        },
        [guard, key, computation](std::optional<SilenceScanResult> scan) {
            // The empty result of a called-off scan is not a decoding failure. The withdrawal has
            // already removed the task and the last waiter, so there is nothing to store or
            // deliver.
            if (computation->wasCalledOff()) {
                return;
            }
            if (guard && guard->mayStore()) {
                guard->m_memory.removeScanTask(key, computation.get());
                if (scan) {
                    guard->m_memory.storeScan(*scan, key);
                }
                guard->m_disk->storeScan(scan, key);
            }
            computation->deliver(std::move(scan));
        },
        priority);
    return computation;
}

void loadAudioAnalysis(
    const QUrl& url, int targetSampleCount, AnalysisPriority priority, AudioAnalysisRequests::AnalysisHandler done)
{
    AudioAnalysisRequests::shared().loadAudioAnalysis(url, targetSampleCount, priority, std::move(done));
}

void cachedAudioAnalysis(const QUrl& url, AudioAnalysisRequests::AnalysisHandler done)
{
    AudioAnalysisRequests::shared().cachedAudioAnalysis(url, std::move(done));
}

AudioAnalysisRequests::ScanRequestId loadSilenceScan(
    const QUrl& url, AudioAnalysisRequests::ScanHandler done, AnalysisPriority priority)
{
    return AudioAnalysisRequests::shared().loadSilenceScan(url, std::move(done), priority);
}

} // namespace kestovane
