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
//
// mix_holes_not_on_device: the holes in what the recorder gets while the program plays on its
// device without a break: the times a deck's or the overlay's queue in the mix ran dry while the
// program device played that source on (the program reached the mix late), over 5 minutes of
// minute-long songs with a busy loop per core beside them; the program on the null device (paced
// by the real clock, as a sound card is), the mix on its own paced render thread with the monitor
// off and no stream, as a recording without a stream runs. Goal: 0. Beside it: mix_hole_seconds
// (the silence those holes left), mix_silences (runs of at least 5 ms of digital silence in the
// recorded mix, the songs' joins included: a tone log has none of its own) and recorded_vs_clock
// (the mix's frames against the frames of the measured time; goal >= 0.999).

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
constexpr int kHolesMeasuredSeconds = 300;
constexpr int kHolesSongSeconds = 60;
constexpr double kHolesSamplingSeconds = 0.05;
constexpr int kSilenceFrames = 221; // 5 ms at 44.1 kHz

// Counts the mix's frames and, once told to, its runs of digital silence (sink queue only).
class UnderLoadCountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        const float* const* planes = buffer.floatChannelData();
        for (int frame = 0; frame < buffer.frameLength(); ++frame) {
            m_silentRun = planes[0][frame] == 0.0f && planes[1][frame] == 0.0f ? m_silentRun + 1 : 0;
            if (m_silentRun == kSilenceFrames && countingSilences.load(std::memory_order_relaxed)) {
                silences.fetch_add(1, std::memory_order_relaxed);
            }
        }
        frames.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
    }
    std::atomic<std::int64_t> frames{0};
    std::atomic<bool> countingSilences{false};
    std::atomic<int> silences{0};

private:
    int m_silentRun = 0;
};

void runEventLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

// `count` rows of one tone song `seconds` long (at most 59:59).
QList<PlayoutItem> toneLog(const QTemporaryDir& home, int count, int seconds = 30)
{
    const QString file = home.filePath(QStringLiteral("song.wav"));
    test::writeFloatWav(file, kEngineRate, test::generateFrames(std::int64_t(seconds) * kEngineRate, [](std::int64_t n, int) {
        return float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / kEngineRate));
    }));
    QList<PlayoutItem> rows;
    for (int i = 0; i < count; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(file);
        row.title = QStringLiteral("Song %1").arg(i);
        row.duration = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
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

// The engine playing the log on the null device and the service's mix recorded by a counting sink.
struct MixUnderLoad {
    explicit MixUnderLoad(const QList<PlayoutItem>& rows)
    {
        engineOutput.start();
        engine.appendItems(rows);
        service.configure(&engine, nullptr, nullptr);
        service.addProgramOutputSink(sink);
    }
    ~MixUnderLoad()
    {
        service.removeProgramOutputSink(sink);
        engine.stop();
    }

    PlayoutEngine engine;
    NullAudioOutput engineOutput{engine.audioGraph()};
    BroadcastService service;
    std::shared_ptr<UnderLoadCountingSink> sink = std::make_shared<UnderLoadCountingSink>();
};

// The mix recorded for kMeasuredSeconds with every core busy, the engine playing the log, and
// stopped and started `stopsAndStarts` times evenly over the run (0: playing throughout).
UnderLoadRun runMixUnderLoad(const QList<PlayoutItem>& rows, int stopsAndStarts)
{
    MixUnderLoad mix(rows);
    PlayoutEngine& engine = mix.engine;
    BroadcastService& service = mix.service;
    const std::shared_ptr<UnderLoadCountingSink>& sink = mix.sink;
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
    return run;
}

// A fresh home for one benchmark's runs.
void useHome(const QTemporaryDir& home)
{
    bench::ensureOffscreenApplication();
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
}

// Each iteration one run in a fresh home with the tone log; the last run's figures.
UnderLoadRun measureUnderLoad(benchmark::State& state, int stopsAndStarts)
{
    QTemporaryDir home;
    useHome(home);
    const QList<PlayoutItem> rows = toneLog(home, 2 * kStopsAndStarts);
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

struct HolesRun {
    double seconds = 0;
    int holes = 0;
    std::int64_t holeFrames = 0;
    int silences = 0;
    std::int64_t recorded = 0;
};

// Runs the event loop for `seconds`, counting each rise of the mix's count of hole frames.
void watchHoles(const BroadcastService& service, double seconds, int& holes, std::int64_t& lastHoleFrames)
{
    QTimer sampler;
    sampler.setInterval(std::chrono::milliseconds(std::llround(kHolesSamplingSeconds * 1000)));
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::int64_t now = service.mixHoleFrames();
        holes += now > lastHoleFrames ? 1 : 0;
        lastHoleFrames = now;
    });
    sampler.start();
    runEventLoopFor(seconds);
}

HolesRun runSongsUnderLoad(const QList<PlayoutItem>& rows)
{
    MixUnderLoad mix(rows);
    BroadcastService& service = mix.service;
    const std::shared_ptr<UnderLoadCountingSink>& sink = mix.sink;
    kestovane::test::BusyCores busy(1);
    mix.engine.play();
    runEventLoopFor(kWarmUpSeconds);

    service.waitUntilMixDelivered();
    HolesRun run;
    const std::int64_t holesAtStart = service.mixHoleFrames();
    std::int64_t lastHoleFrames = holesAtStart;
    const std::int64_t framesAtStart = sink->frames.load();
    sink->countingSilences.store(true);
    const auto start = std::chrono::steady_clock::now();
    watchHoles(service, kHolesMeasuredSeconds, run.holes, lastHoleFrames);
    service.waitUntilMixDelivered();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.holeFrames = service.mixHoleFrames() - holesAtStart;
    run.silences = sink->silences.load();
    run.recorded = sink->frames.load() - framesAtStart;
    return run;
}

void BM_MixHolesNotOnDevice(benchmark::State& state)
{
    QTemporaryDir home;
    useHome(home);
    const QList<PlayoutItem> rows = toneLog(home, (kWarmUpSeconds + kHolesMeasuredSeconds) / kHolesSongSeconds + 2, kHolesSongSeconds);
    HolesRun run;
    for (auto _ : state) {
        run = runSongsUnderLoad(rows);
        state.SetIterationTime(run.seconds);
    }
    state.counters["mix_holes_not_on_device"] = double(run.holes);
    state.counters["mix_hole_seconds"] = double(run.holeFrames) / BroadcastService::kMixSampleRate;
    state.counters["mix_silences"] = double(run.silences);
    state.counters["recorded_vs_clock"] = double(run.recorded) / (run.seconds * BroadcastService::kMixSampleRate);
}
BENCHMARK(BM_MixHolesNotOnDevice)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
