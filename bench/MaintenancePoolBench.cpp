// The silence-trim pool of library maintenance over 200 MP3 files of 30 s with the recommended
// number of workers, against asking the analysis requests for every file at once and waiting for
// all, in the same run; both start from empty caches. The pool keeps at most its worker count of
// requests in flight and feeds the analysis workers one request per result, so the figure tells
// what that bound costs. Goal: ratio_silence_pool_vs_bare_requests at most 1.05.

#include "BenchSupport.h"

#include "analysis/AudioAnalysisRequests.h"
#include "maintenance/AnalysisWorkerCount.h"
#include "maintenance/LibrarySilenceTrimScan.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kestovane;

namespace {

constexpr int kFiles = 200;
constexpr int kMaintenanceSeconds = 30;
constexpr int kDistinctSignals = 4;

// 200 songs on copies of four generated files, each path its own file.
class PoolBenchLibrary {
public:
    static const PoolBenchLibrary& shared()
    {
        static const PoolBenchLibrary library;
        return library;
    }
    const QList<Song>& songs() const { return m_songs; }
    bool isComplete() const { return m_songs.size() == kFiles; }

private:
    PoolBenchLibrary()
    {
        for (int i = 0; i < kDistinctSignals; ++i) {
            if (!bench::writeWithFfmpeg(bench::programSignal(kMaintenanceSeconds, 220 + 55 * i), {"-c:a", "libmp3lame", "-b:a", "192k"},
                    seed(i))) {
                return;
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("song-%1.mp3").arg(i));
            if (!QFile::copy(seed(i % kDistinctSignals), path)) {
                return;
            }
            Song song;
            song.url = QUrl::fromLocalFile(path);
            song.title = QStringLiteral("Song %1").arg(i);
            m_songs.append(song);
        }
    }
    QString seed(int i) const { return m_dir.filePath(QStringLiteral("seed-%1.mp3").arg(i)); }

    QTemporaryDir m_dir;
    QList<Song> m_songs;
};

void runPoolUntil(const std::function<bool()>& finished)
{
    while (!finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Fresh analysis requests (empty memory and disk caches) as the shared ones while it lives.
class FreshRequests {
public:
    explicit FreshRequests(const QTemporaryDir& folder, int run)
        : m_requests(folder.filePath(QStringLiteral("cache-%1.json").arg(run)))
    {
        AudioAnalysisRequests::setShared(&m_requests);
    }
    ~FreshRequests() { AudioAnalysisRequests::setShared(nullptr); }
    AudioAnalysisRequests& requests() { return m_requests; }

private:
    AudioAnalysisRequests m_requests;
};

void BM_SilencePoolVsBareRequests(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const PoolBenchLibrary& library = PoolBenchLibrary::shared();
    if (!library.isComplete()) {
        state.SkipWithError("the MP3 files could not be made");
        return;
    }
    // No delayed cache save fires inside a measurement.
    bench::SteppedClock clock;
    Clock::setShared(&clock);
    QTemporaryDir caches;
    const int workers = recommendedAnalysisWorkerCount();
    std::vector<double> pool;
    std::vector<double> bare;
    int run = 0;
    bool allScanned = true;
    const auto runPool = [&] {
        FreshRequests fresh(caches, ++run);
        std::optional<LibrarySilenceTrimScanOutcome> outcome;
        pool.push_back(bench::secondsOf([&] {
            runLibrarySilenceTrimScan(
                library.songs(), workers, {}, [&](LibrarySilenceTrimScanOutcome found) { outcome = std::move(found); });
            runPoolUntil([&] { return outcome.has_value(); });
        }));
        allScanned = allScanned && outcome->results.size() == kFiles;
    };
    const auto runBare = [&] {
        FreshRequests fresh(caches, ++run);
        int answered = 0;
        int scanned = 0;
        bare.push_back(bench::secondsOf([&] {
            for (const Song& song : library.songs()) {
                fresh.requests().loadSilenceScan(song.url, [&](std::optional<SilenceScanResult> scan) {
                    ++answered;
                    scanned += scan ? 1 : 0;
                });
            }
            runPoolUntil([&] { return answered == kFiles; });
        }));
        allScanned = allScanned && scanned == kFiles;
    };
    for (auto _ : state) {
        // Alternating which goes first keeps drift in machine load out of the ratio.
        if (run % 4 == 0) {
            runPool();
            runBare();
        } else {
            runBare();
            runPool();
        }
        state.SetIterationTime(pool.back());
    }
    Clock::setShared(nullptr);
    if (!allScanned) {
        state.SkipWithError("a file was not scanned");
        return;
    }
    state.counters["workers"] = workers;
    state.counters["analysis_threads"] = analysisThreadPool().maxThreadCount();
    state.counters["pool_ms"] = 1000.0 * bench::median(pool);
    state.counters["bare_ms"] = 1000.0 * bench::median(bare);
    // The fastest runs, less touched by other work on the machine than the medians.
    state.counters["pool_min_ms"] = 1000.0 * *std::min_element(pool.begin(), pool.end());
    state.counters["bare_min_ms"] = 1000.0 * *std::min_element(bare.begin(), bare.end());
    state.counters["ratio_silence_pool_vs_bare_requests"] = bench::median(pool) / bench::median(bare);
}

BENCHMARK(BM_SilencePoolVsBareRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
