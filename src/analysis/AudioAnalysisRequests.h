#pragma once

#include "analysis/AnalysisTask.h"
#include "analysis/AudioAnalysis.h"
#include "analysis/AudioAnalysisCache.h"
#include "analysis/AudioAnalysisDiskCache.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestovane {

// The one way the rest of the application gets analysis results. Each request looks in the memory
// cache, then in the disk cache, then joins the computation already running for the same file,
// and only then starts one; a computed result goes into both caches. A file that cannot be decoded
// gives no result and nothing is cached, so the next request tries again.
//
// Requests start on the main thread and their handlers run there, always after the call returned.
// A computation runs on an analysis worker and finishes even when nobody waits for it any more.
//
// Main thread only. One shared instance serves the application (shared()); tests make their own.
class AudioAnalysisRequests final : public QObject {
    Q_OBJECT

public:
    using AnalysisHandler = std::function<void(std::optional<AudioAnalysis>)>;
    using ScanHandler = std::function<void(std::optional<SilenceScanResult>)>;
    using ScanRequestId = std::uint64_t;

    // What a request runs on a worker when both caches miss.
    struct Computations {
        std::function<std::optional<AudioAnalysis>(const QUrl& url, int targetSampleCount)> analyse;
        std::function<std::optional<SilenceScanResult>(const QUrl& url)> scan;
        // computeAudioAnalysis and computeSilenceScan.
        static Computations decodingFiles();
    };

    explicit AudioAnalysisRequests(QString diskCacheFile = AudioAnalysisDiskCache::defaultFilePath(),
        Computations computations = Computations::decodingFiles(), QObject* parent = nullptr);
    ~AudioAnalysisRequests() override;

    // The instance installed with setShared, else the application's own: made on first use with
    // the default disk cache file and the shared Clock of that moment, and made afresh when the
    // application's data folder has moved since (as it does between tests, each with its own home
    // and clock); the one it replaces is retired and goes away.
    static AudioAnalysisRequests& shared();
    // Installs an instance in place of the default one (tests); nullptr goes back to the default.
    static void setShared(AudioAnalysisRequests* requests);
    // Writes the shared instance's waiting disk save, when that instance exists (at quit).
    static void flushSharedPendingSave();
    // Drops the shared instance's waiting disk save for good (reset and wipe).
    static void dropSharedPendingSaves();

    // The waveform and scan of a file. `targetSampleCount` (the wanted number of waveform levels)
    // only counts when this request computes the file: whichever request computes it first
    // decides the waveform every later request gets while the entry is cached.
    void loadAudioAnalysis(const QUrl& url, int targetSampleCount, AnalysisPriority priority, AnalysisHandler done);
    // The analysis only when a cache holds it; never computes.
    void cachedAudioAnalysis(const QUrl& url, AnalysisHandler done);
    // The scan of a file: the scan of a cached analysis, a cached scan, or a new scan (windowed
    // decoding at `priority`). The id is what withdrawSilenceScan takes.
    ScanRequestId loadSilenceScan(
        const QUrl& url, ScanHandler done, AnalysisPriority priority = AnalysisPriority::background);
    // Withdraws a scan request that no worker is decoding for yet: its handler is never called,
    // and a computation that nobody else waits for never starts. True when withdrawn; false when
    // the request was answered already or its file is being decoded now (the handler then gets
    // the result as usual), so a caller that stops many requests knows which ones to wait for.
    bool withdrawSilenceScan(ScanRequestId id);

    // Ends this instance's use: see AudioAnalysisDiskCache::retire. Computations still running
    // store nothing when they finish; their waiters still get the value.
    void retire();

    AudioAnalysisCache& memoryCache() { return m_memory; }
    AudioAnalysisDiskCache& diskCache() { return *m_disk; }

private:
    static AudioAnalysisRequests* currentDefault();
    // False once retired; retires the application's own instance once its data folder has moved.
    bool mayStore();
    using AnalysisComputation = AudioAnalysisCache::AnalysisComputation;
    using ScanComputation = AudioAnalysisCache::ScanComputation;

    std::shared_ptr<AnalysisComputation> startAnalysis(
        const QUrl& url, const QString& key, int targetSampleCount, AnalysisPriority priority);
    std::shared_ptr<ScanComputation> startScan(const QUrl& url, const QString& key, AnalysisPriority priority);
    // Hands the scan to the request's handler, once, unless the request was withdrawn.
    void answerScanRequest(ScanRequestId id, std::optional<SilenceScanResult> scan);

    // A scan request not answered yet; it waits on `computation` once the caches missed. The
    // handler is shared with the waiter, which may outlive this object.
    struct PendingScanRequest {
        std::shared_ptr<ScanHandler> done;
        QString key;
        std::shared_ptr<ScanComputation> computation;
        ScanComputation::WaiterId waiter = 0;
    };

    Computations m_computations;
    AudioAnalysisCache m_memory;
    AudioAnalysisDiskCache* m_disk; // a child of this object
    bool m_retired = false;
    QHash<ScanRequestId, PendingScanRequest> m_scanRequests;
    ScanRequestId m_lastScanRequestId = 0;
};

// The shared instance's requests.
void loadAudioAnalysis(const QUrl& url, int targetSampleCount, AnalysisPriority priority,
    AudioAnalysisRequests::AnalysisHandler done);
void cachedAudioAnalysis(const QUrl& url, AudioAnalysisRequests::AnalysisHandler done);
AudioAnalysisRequests::ScanRequestId loadSilenceScan(const QUrl& url, AudioAnalysisRequests::ScanHandler done,
    AnalysisPriority priority = AnalysisPriority::background);

} // namespace kestovane
