// Audio analysis of a 4-minute 44.1 kHz stereo MP3 against decoding the same file with a plain
// libavformat/libavcodec loop in the same run.
// Goals: ratio_analysis_vs_decode (whole-file magnitude samples plus their scan) at most 1.3;
// ratio_scan_vs_decode (the windowed silence scan) at most 0.3: its two windows are 69 s of the
// 240 s, about 0.29 of the file; ratio_short_scan_vs_decode (the scan of a 10 s MP3, which its
// windows cover whole) at most 1.1.

#include "BenchSupport.h"

#include "analysis/MagnitudeReader.h"
#include "analysis/SilenceScanner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using namespace kestovane;
using bench::decodeWithLibavcodec;
using bench::secondsOf;

constexpr int kSeconds = 240;
constexpr int kShortSeconds = 10;

// The program file, written once per run with the ffmpeg program.
class AnalysisBenchFile {
public:
    static const AnalysisBenchFile& shared()
    {
        static const AnalysisBenchFile file(kSeconds);
        return file;
    }
    // A sting: short enough for the scan's windows to cover it whole.
    static const AnalysisBenchFile& shortFile()
    {
        static const AnalysisBenchFile file(kShortSeconds);
        return file;
    }
    QString path() const { return m_dir.filePath(QStringLiteral("program.mp3")); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }

private:
    explicit AnalysisBenchFile(int seconds)
    {
        bench::writeWithFfmpeg(bench::programSignal(seconds), {"-c:a", "libmp3lame", "-b:a", "192k"}, path());
    }

    QTemporaryDir m_dir;
};



// Runs `ours` against the reference decode, alternating the two so that drift in machine speed
// stays out of the ratio, and reports the ratio under `ratioName`. `ours` says whether it worked.
void compareWithDecode(benchmark::State& state, const char* ratioName, const std::function<bool()>& ours,
    const AnalysisBenchFile& file = AnalysisBenchFile::shared())
{
    const QString path = file.path();
    double oursTotal = 0.0;
    double referenceTotal = 0.0;
    bool worked = true;
    for (auto _ : state) {
        referenceTotal += secondsOf([&] { benchmark::DoNotOptimize(decodeWithLibavcodec(path)); });
        const double iteration = secondsOf([&] { worked = ours() && worked; });
        oursTotal += iteration;
        state.SetIterationTime(iteration);
    }
    if (!worked) {
        state.SkipWithError("the analysis gave no result");
        return;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = 1000.0 * oursTotal / iterations;
    state.counters["decode_ms"] = 1000.0 * referenceTotal / iterations;
    state.counters[ratioName] = oursTotal / referenceTotal;
}

void BM_AnalysisVersusDecode(benchmark::State& state)
{
    const QUrl url = AnalysisBenchFile::shared().url();
    compareWithDecode(state, "ratio_analysis_vs_decode", [&] {
        const std::optional<kestovane::MagnitudeSamples> whole = kestovane::readMagnitudeSamples(url);
        if (!whole) {
            return false;
        }
        const kestovane::SilenceScanResult scan = kestovane::scanAnalysisWaveform(whole->samples, whole->duration);
        benchmark::DoNotOptimize(scan.audioEndSeconds);
        return scan.transitionProfile.has_value();
    });
}

void BM_ScanVersusDecode(benchmark::State& state)
{
    const QUrl url = AnalysisBenchFile::shared().url();
    compareWithDecode(state, "ratio_scan_vs_decode", [&] {
        const std::optional<kestovane::SilenceScanResult> scan = kestovane::computeSilenceScan(url);
        // The common case: both windows find audio, nothing wider is read.
        return scan && scan->confidence == 0.96;
    });
}

void BM_ShortScanVersusDecode(benchmark::State& state)
{
    const AnalysisBenchFile& file = AnalysisBenchFile::shortFile();
    compareWithDecode(
        state, "ratio_short_scan_vs_decode",
        [&] {
            const std::optional<kestovane::SilenceScanResult> scan = kestovane::computeSilenceScan(file.url());
            return scan && scan->confidence == 0.96;
        },
        file);
}

BENCHMARK(BM_AnalysisVersusDecode)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanVersusDecode)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortScanVersusDecode)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
