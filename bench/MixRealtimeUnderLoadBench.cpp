// ratio_mix_realtime_under_load: the frames the streaming service's program mix delivers to a
// program-output sink (what a recording gets) over 60 s of wall time, with the on-air monitor off
// and no stream (the mix on its own paced render thread, resting whenever its inlets run dry) and
// three busy loops per core beside it, against the frames of 60 s at 44.1 kHz. The playout engine
// plays a log on the null device and is stopped and started ten times meanwhile, so the mix rests
// and leaves its rest again and again, as a studio between songs does. Goal: >= 0.999 (every
// block of the program rendered whatever the load; a renderer that lets late blocks go delivers
// 0.96-0.99 here, one that leaves out a rest's silence when the rest ends in its sleep about 0.998).
//
// ratio_tap_drops_under_load: the same 60 s with the engine playing throughout: the frames the mix
// tap dropped (its thread found no empty buffer in time) over the frames it delivered. Goal: 0.
//
// The count starts after a 2 s warm-up; at both ends every block tapped so far is delivered
// first, so the figure is off by at most one tap block (2,048 frames) at each end.

#include "BenchSupport.h"
#include "BusyCores.h"

#include "../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/BlockTap.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/PeakLimiterNode.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace kestovane;

constexpr int kMeasuredSeconds = 60;
constexpr int kWarmUpSeconds = 2;
constexpr int kLoopsPerCore = 3;
constexpr int kStopsAndStarts = 10;
constexpr int kEngineRate = 48000;

class UnderLoadCountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        frames.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
    }
    std::atomic<std::int64_t> frames{0};
};

void runEventLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

QList<PlayoutItem> toneLog(const QTemporaryDir& home)
{
    const QString file = home.filePath(QStringLiteral("song.wav"));
    test::writeFloatWav(file, kEngineRate, test::generateFrames(std::int64_t(30) * kEngineRate, [](std::int64_t n, int) {
        return float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / kEngineRate));
    }));
    QList<PlayoutItem> rows;
    for (int i = 0; i < 2 * kStopsAndStarts; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(file);
        row.title = QStringLiteral("Song %1").arg(i);
        row.duration = QStringLiteral("0:30");
        rows.append(row);
    }
    return rows;
}

// Frames the mix tap found no room for (the service's own count adds the renderer's skips).
std::int64_t tapDroppedFrames(const BroadcastService& service)
{
    const PeakLimiterNode* limiter = service.limiterNode();
    return limiter && limiter->outputTap() ? limiter->outputTap()->droppedFrames() : 0;
}

struct UnderLoadRun {
    double seconds = 0;
    std::int64_t delivered = 0;
    std::int64_t tapDropped = 0;
    std::int64_t skipped = 0;
    int sampleRate = 44100;
};

// The mix recorded for kMeasuredSeconds with every core busy, the engine playing the log, and
// stopped and started `stopsAndStarts` times evenly over the run (0: playing throughout).
UnderLoadRun runMixUnderLoad(const QList<PlayoutItem>& rows, int stopsAndStarts)
{
    PlayoutEngine engine;
    NullAudioOutput engineOutput(engine.audioGraph());
    engineOutput.start();
    engine.appendItems(rows);
    BroadcastService service;
    service.configure(&engine, nullptr, nullptr);
    auto sink = std::make_shared<UnderLoadCountingSink>();
    service.addProgramOutputSink(sink);
    kestovane::test::BusyCores busy(kLoopsPerCore);
    if (stopsAndStarts == 0) {
        engine.play();
    }
    runEventLoopFor(kWarmUpSeconds);

    service.waitUntilMixDelivered();
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t framesAtStart = sink->frames.load();
    const std::int64_t droppedAtStart = tapDroppedFrames(service);
    if (stopsAndStarts == 0) {
        runEventLoopFor(kMeasuredSeconds);
    }
    // Plays and rests in turn: each stop lets the mix's inlets run dry, each play ends the rest.
    const double half = double(kMeasuredSeconds) / (2 * std::max(stopsAndStarts, 1));
    for (int turn = 0; turn < stopsAndStarts; ++turn) {
        engine.play();
        runEventLoopFor(half);
        engine.stop();
        runEventLoopFor(half);
    }
    service.waitUntilMixDelivered();
    UnderLoadRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.delivered = sink->frames.load() - framesAtStart;
    run.tapDropped = tapDroppedFrames(service) - droppedAtStart;
    run.skipped = service.mixGraph().skippedFrames();
    run.sampleRate = service.mixGraph().sampleRate();
    service.removeProgramOutputSink(sink);
    engine.stop();
    return run;
}

// Each iteration one run in a fresh home with the tone log; the last run's figures.
UnderLoadRun measureUnderLoad(benchmark::State& state, int stopsAndStarts)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QList<PlayoutItem> rows = toneLog(home);
    UnderLoadRun run;
    for (auto _ : state) {
        run = runMixUnderLoad(rows, stopsAndStarts);
        state.SetIterationTime(run.seconds);
    }
    state.counters["tap_dropped_frames"] = double(run.tapDropped);
    return run;
}

void BM_MixRealtimeUnderLoad(benchmark::State& state)
{
    const UnderLoadRun run = measureUnderLoad(state, kStopsAndStarts);
    state.counters["ratio_mix_realtime_under_load"] = double(run.delivered) / (run.seconds * run.sampleRate);
    state.counters["skipped_frames"] = double(run.skipped);
}
BENCHMARK(BM_MixRealtimeUnderLoad)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_TapDropsUnderLoad(benchmark::State& state)
{
    const UnderLoadRun run = measureUnderLoad(state, 0);
    state.counters["ratio_tap_drops_under_load"] = double(run.tapDropped) / double(std::max<std::int64_t>(run.delivered, 1));
}
BENCHMARK(BM_TapDropsUnderLoad)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
