// Cost of rendering a trimmed voice track: a 60 s window of a 10-minute take written as a clip
// (decode, CAF write, length check, rename) against AudioDecoder reading the same range in the
// same run. Rendering runs on the main thread when a log item is made from a trimmed take.
// Goal: ratio_clip_render_vs_decode (render time over decode time) at most 1.5.

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/CafWriter.h"
#include "recording/VoiceTrackManager.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kClipRate = CafWriter::kSampleRate;
constexpr double kTakeSeconds = 600;
constexpr double kWindowStart = 300;
constexpr double kWindowEnd = 360;

bool writeTenMinuteTake(const QString& path)
{
    CafWriter writer;
    if (!writer.open(path)) {
        return false;
    }
    std::vector<float> block(2 * 4410);
    for (int b = 0; b < int(kTakeSeconds * 10); ++b) {
        for (int f = 0; f < 4410; ++f) {
            const double t = double(b * 4410 + f) / kClipRate;
            block[2 * f] = float(0.3 * std::sin(2 * M_PI * 220 * t));
            block[2 * f + 1] = float(0.2 * std::sin(2 * M_PI * 330 * t));
        }
        if (!writer.writeInterleaved(block.data(), 4410)) {
            return false;
        }
    }
    return writer.close();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double decodeTheWindow(const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    AudioDecoder decoder;
    decoder.open(path, kClipRate);
    decoder.seekToFrame(std::int64_t(kWindowStart * kClipRate));
    std::vector<float> chunk(2 * 8192);
    std::int64_t remaining = std::int64_t((kWindowEnd - kWindowStart) * kClipRate);
    while (remaining > 0) {
        const AudioReadResult read = decoder.readInto(chunk.data(), std::min<std::int64_t>(remaining, 8192));
        if (read.frames <= 0) {
            break;
        }
        benchmark::DoNotOptimize(chunk.data());
        remaining -= read.frames;
    }
    return secondsSince(start);
}

void BM_ClipRenderAgainstDecode(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString take = folder.filePath(QStringLiteral("take.caf"));
    if (!writeTenMinuteTake(take)) {
        state.SkipWithError("could not write the take");
        return;
    }
    VoiceTrackManager manager(folder.filePath(QStringLiteral("VoiceTracks")));
    const QString clip = folder.filePath(QStringLiteral("clip.caf"));
    double render = 0;
    double decode = 0;
    for (auto _ : state) {
        // A clip is rendered once per window, into a name that is not there yet.
        QFile::remove(clip);
        const auto start = std::chrono::steady_clock::now();
        if (manager.renderTrimmedClip(take, clip, kWindowStart, kWindowEnd)) {
            state.SkipWithError("the render failed");
            return;
        }
        const double renderSeconds = secondsSince(start);
        render += renderSeconds;
        decode += decodeTheWindow(take);
        state.SetIterationTime(renderSeconds);
    }
    state.counters["ratio_clip_render_vs_decode"] = decode > 0 ? render / decode : 0.0;
    state.counters["render_ms_per_60s_window"] = 1000.0 * render / double(state.iterations());
}
BENCHMARK(BM_ClipRenderAgainstDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
