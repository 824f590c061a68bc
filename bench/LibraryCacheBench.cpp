// Loading the music library's song cache ("metadata.json") of 50,000 records, read, parse and
// decode, against Python's json.load of the same file timed inside Python in the same run. Both
// sides read the same bytes from the file cache (the file was just written) and both report the
// best of the same number of loads, so neither is timed on a cold heap or cache the other is not.
// KESTOVANE_BENCH_CACHE_LOADS sets that number (default 5).

#include "library/MetadataCacheFile.h"
#include "platform/foundation/AtomicFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kRecordCount = 50000;

int loadsPerSide()
{
    return qEnvironmentVariableIsSet("KESTOVANE_BENCH_CACHE_LOADS")
        ? std::max(1, qEnvironmentVariableIntValue("KESTOVANE_BENCH_CACHE_LOADS"))
        : 5;
}

QHash<QString, SongCache> generatedCache()
{
    QHash<QString, SongCache> entries;
    entries.reserve(kRecordCount);
    for (int i = 0; i < kRecordCount; ++i) {
        SongCache record;
        record.title = QStringLiteral("Song title number %1").arg(i);
        record.artist = QStringLiteral("Artist %1").arg(i % 4000);
        record.albumName = QStringLiteral("Album %1").arg(i % 9000);
        record.genre = i % 3 ? QStringLiteral("Pop") : QStringLiteral("Rock");
        record.durationSeconds = 120.0 + (i % 300) + 0.25;
        record.duration = QStringLiteral("%1:%2").arg(int(*record.durationSeconds) / 60).arg(int(*record.durationSeconds) % 60, 2, 10, QLatin1Char('0'));
        record.importedAt = QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC);
        if (i % 5 == 0) {
            record.silenceTrimStart = 0.35;
            record.silenceTrimEnd = *record.durationSeconds - 1.5;
            record.seguePointSeconds = *record.durationSeconds - 6.0;
        }
        if (i % 10 == 0) {
            record.artworkPath = QStringLiteral("/home/operator/.local/share/MusicLibraryCache/artwork/L2hvbWUvb3BlcmF0b3I%1.jpg").arg(i);
        }
        entries.insert(QStringLiteral("/home/operator/Music/Artist %1/Album %2/%3 - Song title number %4.mp3")
                           .arg(i % 4000).arg(i % 9000).arg(i % 20 + 1, 2, 10, QLatin1Char('0')).arg(i),
            record);
    }
    return entries;
}

struct CacheFixture {
    QTemporaryDir folder;
    QString path;
    double saveSeconds = 0;
    double pythonSeconds = 0;

    CacheFixture()
    {
        path = folder.filePath(QStringLiteral("metadata.json"));
        const QHash<QString, SongCache> entries = generatedCache();
        const auto start = std::chrono::steady_clock::now();
        writeFileAtomically(path, MetadataCacheFile::encode(entries));
        saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pythonSeconds = pythonLoadSeconds();
    }

    // The best of the loads, each timed inside Python around json.load alone (which reads the
    // open file whole, then parses it).
    double pythonLoadSeconds() const
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            return 0;
        }
        QProcess process;
        process.start(python, {QStringLiteral("-c"),
                                  QStringLiteral("import json, sys, time\n"
                                                 "best = None\n"
                                                 "for _ in range(int(sys.argv[2])):\n"
                                                 "    with open(sys.argv[1], 'rb') as f:\n"
                                                 "        start = time.perf_counter(); loaded = json.load(f); took = time.perf_counter() - start\n"
                                                 "    del loaded\n"
                                                 "    best = took if best is None else min(best, took)\n"
                                                 "print(best)\n"),
                                  path, QString::number(loadsPerSide())});
        process.waitForFinished(120000);
        return process.readAllStandardOutput().trimmed().toDouble();
    }
};

CacheFixture& fixture()
{
    static CacheFixture instance;
    return instance;
}

void BM_LibraryCacheLoad(benchmark::State& state)
{
    CacheFixture& cache = fixture();
    std::vector<double> loads;
    for (auto _ : state) {
        for (int load = 0; load < loadsPerSide(); ++load) {
            const auto start = std::chrono::steady_clock::now();
            LoadResult<MetadataCacheFile> loaded = loadStoredFile(cache.path, MetadataCacheFile::decode);
            benchmark::DoNotOptimize(loaded.value.entries.size());
            loads.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (loaded.value.entries.size() != kRecordCount) {
                state.SkipWithError("the cache did not load whole");
            }
        }
    }
    const double ours = *std::min_element(loads.begin(), loads.end());
    state.counters["records"] = kRecordCount;
    state.counters["best_load_ms"] = ours * 1000.0;
    // The process's first load, on a heap that has not held a library yet.
    state.counters["first_load_ms"] = loads.front() * 1000.0;
    state.counters["save_ms"] = cache.saveSeconds * 1000.0;
    state.counters["python_load_ms"] = cache.pythonSeconds * 1000.0;
    if (cache.pythonSeconds > 0) {
        state.counters["ratio_library_cache_load_vs_python"] = ours / cache.pythonSeconds;
    }
}
BENCHMARK(BM_LibraryCacheLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
