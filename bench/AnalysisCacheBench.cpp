// The analysis disk cache at its bounds, 1,500 analyses (1,200 waveform levels each) and 5,000
// scans with transition profiles: reading the file into the store as the first lookup does, and
// encoding and writing it as the delayed save does on its own queue (never the main thread).
// Goal: ratio_analysis_cache_load_vs_python at most 0.5, against python3's json.load of the same
// file timed inside Python in the same run.

#include "BenchSupport.h"

#include "analysis/AnalysisDiskStore.h"
#include "platform/foundation/AtomicFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace kestovane;

namespace {

// Levels in each generated waveform; it sets most of the size of the file that both benchmarks
// encode or read.
constexpr int kWaveformLevels = 1200;

// Draws one scan whose times keep a believable order. With every draw at 0.5 the audio starts at
// 0.7 s, the duration is 225 s, the audio ends at 224 s, the fade starts at 216 s and the outro at
// 204 s. The shortest case ends above 148 s, so the points counted back from the end still fall
// well after the intro, which ends before 13 s.
SilenceScanResult benchScan(std::mt19937& random)
{
    // The draws come from the caller's generator in statement order, so adding or moving one
    // changes each value drawn after it.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SilenceScanResult scan;
    scan.audioStartSeconds = 0.2 + unit(random);
    scan.duration = 150.0 + 150.0 * unit(random);
    scan.audioEndSeconds = scan.duration - 2.0 * unit(random);
    scan.confidence = 0.96;
    scan.fadeOutStartSeconds = scan.audioEndSeconds - 8.0;
    AudioTransitionProfile profile;
    profile.averageEnergy = unit(random);
    profile.headEnergy = unit(random);
    profile.tailEnergy = unit(random);
    profile.dynamicRange = unit(random);
    profile.transientDensity = unit(random);
    profile.cueInSeconds = scan.audioStartSeconds;
    profile.cueOutSeconds = scan.audioEndSeconds;
    profile.introEndSeconds = 12.0 + unit(random);
    profile.outroStartSeconds = scan.audioEndSeconds - 20.0;
    profile.beatIntervalSeconds = 0.45 + 0.1 * unit(random);
    profile.firstBeatSeconds = scan.audioStartSeconds;
    profile.lastBeatSeconds = scan.audioEndSeconds - 1.0;
    profile.confidence = unit(random);
    scan.transitionProfile = profile;
    return scan;
}

// Builds the scan first, because the waveform repeats its duration and audio bounds; the two
// halves of an analysis therefore agree.
AudioAnalysis benchAnalysis(std::mt19937& random)
{
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    AudioAnalysis analysis;
    analysis.scan = benchScan(random);
    analysis.waveform.samples.resize(kWaveformLevels);
    for (float& value : analysis.waveform.samples) {
        value = level(random);
    }
    analysis.waveform.duration = analysis.scan.duration;
    analysis.waveform.audioStartSeconds = analysis.scan.audioStartSeconds;
    analysis.waveform.audioEndSeconds = analysis.scan.audioEndSeconds;
    return analysis;
}

// Makes a distinct key for each i, since i itself is part of it, while the artist repeats every
// 300 keys: 301 gives Artist 1 and track 301. The ".25" after the last marker is literal text, so
// that number ends in a fraction.
QString benchKey(int i)
{
    return QStringLiteral("v9|/home/studio/Music/Artist %1/Album/%2 Track title.mp3|%3|%4.25")
        .arg(i % 300)
        .arg(i)
        .arg(8000000 + i)
        .arg(780000000 + i);
}

// A store at its bounds: the analyses' keys are among the 5,000 scans.
const AnalysisDiskStore& fullStore()
{
    // Built on the first call and then shared by both benchmarks, which fetch it before their
    // timed loops. The fixed seed gives the same contents in each run.
    static const AnalysisDiskStore store = [] {
        std::mt19937 random(11);
        AnalysisDiskStore built;
        for (int i = 0; i < AnalysisDiskStore::maxScans; ++i) {
            // With 5,000 scans and 1,500 analyses, keys 0 to 3,499 get a scan alone and 3,500 to
            // 4,999 a whole analysis.
            if (i >= AnalysisDiskStore::maxScans - AnalysisDiskStore::maxAnalyses) {
                built.insertAnalysis(benchAnalysis(random), benchKey(i));
            } else {
                built.insertScan(benchScan(random), benchKey(i));
            }
        }
        return built;
    }();
    return store;
}

// Timed by the library's own clock, so all of the loop body counts: the copy, the encoding and the
// write. The counters are read after the loop, from the last file written.
void BM_AnalysisDiskCacheSave(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("AudioAnalysisCache-v3.json");
    const AnalysisDiskStore& store = fullStore();
    for (auto _ : state) {
        // What the save does with its copy of the store.
        const AnalysisDiskStore copy = store;
        if (!writeFileAtomically(path, copy.encode())) {
            state.SkipWithError("the cache file could not be written");
            return;
        }
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["analyses"] = store.analysisCount();
    state.counters["scans"] = store.scanCount();
}

// Seconds python3 takes for json.load of the file (the median of three, timed inside Python);
// nothing when python3 cannot be run.
std::optional<double> pythonJsonLoadSeconds(const QString& path)
{
    // The clock starts after the interpreter is up and covers opening the file as well as parsing
    // it. With -c, argv[0] is "-c" itself, so the path arrives as argv[1].
    static const char* script = "import json, sys, time\n"
                                "times = []\n"
                                "for _ in range(3):\n"
                                "    start = time.perf_counter()\n"
                                "    with open(sys.argv[1], 'rb') as f: json.load(f)\n"
                                "    times.append(time.perf_counter() - start)\n"
                                "print(sorted(times)[1])\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A python3 that cannot start also ends here, since waiting for it fails at once; a running
    // one gets two minutes.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = python.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

void BM_AnalysisDiskCacheLoad(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("AudioAnalysisCache-v3.json");
    writeFileAtomically(path, fullStore().encode());
    int analyses = 0;
    std::vector<double> ours;
    std::vector<double> python;
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = bench::residentBytes();
        bench::resetResidentPeak();
        // The loaded store is a local of the timed work, so destroying it is part of the measured
        // time.
        ours.push_back(bench::secondsOf([&] {
            LoadResult<AnalysisDiskStore::Decoded> loaded = loadStoredFile(path, &AnalysisDiskStore::decode);
            analyses = loaded.value.store.analysisCount();
            benchmark::DoNotOptimize(analyses);
        }));
        // Growth over the resident size just before the load, the largest of all iterations.
        peak = std::max(peak, bench::residentPeakBytes() - before);
        state.SetIterationTime(ours.back());
        // Only the first three iterations run Python, outside the manual time. A failed run counts
        // as 0: one failure among three still leaves a positive median, while two bring it to 0
        // and drop the Python counters below.
        if (python.size() < 3) {
            python.push_back(pythonJsonLoadSeconds(path).value_or(0.0));
        }
    }
    // A partial load would look fast, so a wrong analysis count discards the result.
    if (analyses != AnalysisDiskStore::maxAnalyses) {
        state.SkipWithError("the cache file did not load whole");
        return;
    }
    const double fileBytes = double(QFileInfo(path).size());
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["ours_ms"] = 1000.0 * bench::median(ours);
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_over_file"] = double(peak) / fileBytes;
    if (bench::median(python) > 0.0) {
        state.counters["python_ms"] = 1000.0 * bench::median(python);
        state.counters["ratio_analysis_cache_load_vs_python"] = bench::median(ours) / bench::median(python);
    }
}

BENCHMARK(BM_AnalysisDiskCacheSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Seven iterations leave four without a Python run in between, and an odd count makes the median a
// time that was really measured.
BENCHMARK(BM_AnalysisDiskCacheLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
