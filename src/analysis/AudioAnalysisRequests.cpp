#include "analysis/AudioAnalysisRequests.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisComputation.h"
#include "analysis/SilenceScanner.h"

#include <QPointer>

namespace kestovane {

namespace {

AudioAnalysisRequests* g_installed = nullptr;
AudioAnalysisRequests* g_default = nullptr;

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
    if (g_installed == this) {
        g_installed = nullptr;
    }
    if (g_default == this) {
        g_default = nullptr;
    }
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
            g_default->deleteLater();
        }
        // Lives until the process ends; flushSharedPendingSave writes what it still holds.
        g_default = new AudioAnalysisRequests(diskCacheFile);
    }
    return *g_default;
}

void AudioAnalysisRequests::setShared(AudioAnalysisRequests* requests)
{
    g_installed = requests;
}

void AudioAnalysisRequests::flushSharedPendingSave()
{
    if (g_installed) {
        g_installed->diskCache().flushPendingSave();
    }
    if (g_default) {
        g_default->diskCache().flushPendingSave();
    }
}

void AudioAnalysisRequests::dropSharedPendingSaves()
{
    if (g_installed) {
        g_installed->diskCache().dropPendingSaves();
    }
    if (g_default) {
        g_default->diskCache().dropPendingSaves();
    }
}

void AudioAnalysisRequests::retire()
{
    m_retired = true;
    m_disk->retire();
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
            m_memory.storeAnalysis(*stored, key);
            done(std::move(stored));
            return;
        }
        // A computation that finished while the disk was asked has left its result in memory.
        if (std::optional<AudioAnalysis> hit = m_memory.cachedAnalysis(key)) {
            done(std::move(hit));
            return;
        }
        std::shared_ptr<AnalysisComputation> running = m_memory.analysisTask(key);
        if (!running) {
            running = startAnalysis(url, key, targetSampleCount, priority);
        }
        running->addWaiter([done = std::move(done)](const std::optional<AudioAnalysis>& analysis) { done(analysis); });
    });
}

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

void AudioAnalysisRequests::loadSilenceScan(const QUrl& url, ScanHandler done)
{
    const QString key = analysisCacheKey(url);
    if (std::optional<SilenceScanResult> hit = m_memory.cachedScan(key)) {
        deliverLater(std::move(done), std::move(hit));
        return;
    }
    m_disk->storedScan(key, [this, url, key, done = std::move(done)](std::optional<SilenceScanResult> stored) mutable {
        if (stored) {
            m_memory.storeScan(*stored, key);
            done(std::move(stored));
            return;
        }
        if (std::optional<SilenceScanResult> hit = m_memory.cachedScan(key)) {
            done(std::move(hit));
            return;
        }
        std::shared_ptr<ScanComputation> running = m_memory.scanTask(key);
        if (!running) {
            running = startScan(url, key);
        }
        running->addWaiter([done = std::move(done)](const std::optional<SilenceScanResult>& scan) { done(scan); });
    });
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
            if (guard && !guard->m_retired) {
                guard->m_memory.removeAnalysisTask(key, computation.get());
                if (analysis) {
                    guard->m_memory.storeAnalysis(*analysis, key);
                }
                guard->m_disk->storeAnalysis(analysis, key);
            }
            computation->deliver(std::move(analysis));
        },
        priority);
    return computation;
}

std::shared_ptr<AudioAnalysisRequests::ScanComputation> AudioAnalysisRequests::startScan(
    const QUrl& url, const QString& key)
{
    auto computation = std::make_shared<ScanComputation>();
    m_memory.setScanTask(key, computation);
    const QPointer<AudioAnalysisRequests> guard(this);
    runAnalysisTask<std::optional<SilenceScanResult>>(
        [scan = m_computations.scan, url] { return scan(url); },
        [guard, key, computation](std::optional<SilenceScanResult> scan) {
            if (guard && !guard->m_retired) {
                guard->m_memory.removeScanTask(key, computation.get());
                if (scan) {
                    guard->m_memory.storeScan(*scan, key);
                }
                guard->m_disk->storeScan(scan, key);
            }
            computation->deliver(std::move(scan));
        },
        AnalysisPriority::background);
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

void loadSilenceScan(const QUrl& url, AudioAnalysisRequests::ScanHandler done)
{
    AudioAnalysisRequests::shared().loadSilenceScan(url, std::move(done));
}

} // namespace kestovane
