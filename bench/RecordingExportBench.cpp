// ratio_export_vs_lame: a finished program recording (CAF, 44.1 kHz stereo float) exported as MP3:
// decoded, turned into 16-bit PCM and piped to `lame`, then checked for usability, against `lame`
// encoding the same raw 16-bit PCM from a file with the same arguments, in the same run. Goal:
// ≤ 1.2. Also export_s_per_recorded_hour.
//
// The length is KESTOVANE_BENCH_RECORDING_MINUTES (default 10): an hour of recording is 1.27 GB
// of CAF plus 0.64 GB of raw PCM on disk, more than a shared build machine can always spare.

#include "BenchSupport.h"

#include "platform/audio/CafWriter.h"
#include "recording/RecordingExport.h"
#include "streaming/LameManager.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kestovane {
namespace {

int recordingMinutes()
{
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("KESTOVANE_BENCH_RECORDING_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : 10;
}

// Writes the same program-like signal as a recording (float CAF) and as raw 16-bit PCM.
bool writeRecording(const QString& cafPath, const QString& rawPath, int minutes)
{
    CafWriter caf;
    QFile raw(rawPath);
    if (!caf.open(cafPath) || !raw.open(QIODevice::WriteOnly)) {
        return false;
    }
    constexpr int kBlock = 44100;
    std::vector<float> block(std::size_t(kBlock) * 2);
    std::vector<std::int16_t> pcm(block.size());
    std::minstd_rand noise(7);
    std::uniform_real_distribution<float> spread(-0.02f, 0.02f);
    for (std::int64_t second = 0; second < std::int64_t(minutes) * 60; ++second) {
        for (int i = 0; i < kBlock; ++i) {
            const double t = double(second * kBlock + i) / kBlock;
            const double tone = 0.3 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t / 7)) * t);
            block[2 * std::size_t(i)] = float(tone) + spread(noise);
            block[2 * std::size_t(i) + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 330 * t)) + spread(noise);
        }
        for (std::size_t i = 0; i < block.size(); ++i) {
            pcm[i] = std::int16_t(std::lrint(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
        }
        if (!caf.writeInterleaved(block.data(), kBlock)
            || raw.write(reinterpret_cast<const char*>(pcm.data()), qint64(pcm.size() * 2)) != qint64(pcm.size() * 2)) {
            return false;
        }
    }
    return caf.close();
}

void BM_RecordingExportAgainstLame(benchmark::State& state)
{
    const std::optional<QString> lame = LameManager::locateExecutable(LameManager::kCandidates);
    if (!lame) {
        state.SkipWithError("lame is not installed");
        return;
    }
    const int minutes = recordingMinutes();
    QTemporaryDir folder;
    const QString caf = folder.filePath("recording.caf");
    const QString raw = folder.filePath("recording.s16");
    if (!writeRecording(caf, raw, minutes)) {
        state.SkipWithError("could not write the recording");
        return;
    }
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        ours = bench::secondsOf([&] {
            const QString mp3 = folder.filePath("ours.mp3");
            RecordingExport::convertToMP3(*lame, caf, mp3);
            benchmark::DoNotOptimize(RecordingExport::isUsableAudioFile(mp3, RecordingExport::kMinimumSeconds).usable);
        });
        reference = bench::secondsOf([&] {
            QProcess process;
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(*lame, {"-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian", "-b", "192", raw,
                                     folder.filePath("reference.mp3")});
            process.waitForFinished(-1);
        });
        state.SetIterationTime(ours);
    }
    state.counters["ratio_export_vs_lame"] = ours / reference;
    state.counters["export_s_per_recorded_hour"] = ours * 60.0 / minutes;
    state.counters["recorded_minutes"] = minutes;
}
BENCHMARK(BM_RecordingExportAgainstLame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace kestovane
