// mix_holes_not_on_device: the holes in what the recorder gets from the streaming service's
// program mix while the program plays on its device without a break: the times a deck's or the
// overlay's queue in the mix ran dry while the program device played that source on (the program
// reached the mix late), over 5 minutes of songs with a busy loop per core beside them. The
// program plays on the null device (paced by the real clock, as a sound card is), the mix on its
// own paced render thread with the monitor off and no stream, as a recording without a stream
// runs. Goal: 0.
//
// Beside it: mix_hole_seconds (the silence those holes left), mix_silences (runs of at least 5 ms
// of digital silence in the recorded mix, the songs' joins included: a tone log has none of its
// own) and recorded_vs_clock (the mix's frames against the frames of the measured time; goal
// >= 0.999).

#include "BenchSupport.h"
#include "BusyCores.h"

#include "../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace kestovane;

constexpr int kMeasuredSeconds = 300;
constexpr int kWarmUpSeconds = 3;
constexpr int kSongSeconds = 60;
constexpr int kEngineRate = 48000;
constexpr double kSamplingSeconds = 0.05;
constexpr int kSilenceFrames = 221; // 5 ms at 44.1 kHz

// Counts the mix's frames and its runs of digital silence (sink queue only, then read at the end).
class SilenceCountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        const float* const* planes = buffer.floatChannelData();
        for (int frame = 0; frame < buffer.frameLength(); ++frame) {
            const bool silent = planes[0][frame] == 0.0f && planes[1][frame] == 0.0f;
            m_run = silent ? m_run + 1 : 0;
            if (m_run == kSilenceFrames && counting.load(std::memory_order_relaxed)) {
                silences.fetch_add(1, std::memory_order_relaxed);
            }
        }
        frames.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
    }
    std::atomic<bool> counting{false};
    std::atomic<std::int64_t> frames{0};
    std::atomic<int> silences{0};

private:
    int m_run = 0;
};

QList<PlayoutItem> toneLog(const QTemporaryDir& home)
{
    const QString file = home.filePath(QStringLiteral("song.wav"));
    test::writeFloatWav(file, kEngineRate, test::generateFrames(std::int64_t(kSongSeconds) * kEngineRate, [](std::int64_t n, int) {
        return float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / kEngineRate));
    }));
    QList<PlayoutItem> rows;
    for (int i = 0; i < (kWarmUpSeconds + kMeasuredSeconds) / kSongSeconds + 2; ++i) {
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(file);
        row.title = QStringLiteral("Song %1").arg(i);
        row.duration = QStringLiteral("1:00");
        rows.append(row);
    }
    return rows;
}

struct HolesRun {
    double seconds = 0;
    int holes = 0;
    std::int64_t holeFrames = 0;
    int silences = 0;
    std::int64_t recorded = 0;
};

// Runs the event loop for `seconds`, noting each rise of the mix's count of hole frames.
void watchHoles(const BroadcastService& service, double seconds, HolesRun& run, std::int64_t& lastHoleFrames)
{
    QEventLoop loop;
    QTimer sampler;
    sampler.setInterval(std::chrono::milliseconds(std::llround(kSamplingSeconds * 1000)));
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const std::int64_t now = service.mixHoleFrames();
        run.holes += now > lastHoleFrames ? 1 : 0;
        lastHoleFrames = now;
    });
    sampler.start();
    QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

HolesRun runSongsUnderLoad(const QList<PlayoutItem>& rows)
{
    PlayoutEngine engine;
    NullAudioOutput engineOutput(engine.audioGraph());
    engineOutput.start();
    engine.appendItems(rows);
    BroadcastService service;
    service.configure(&engine, nullptr, nullptr);
    auto sink = std::make_shared<SilenceCountingSink>();
    service.addProgramOutputSink(sink);
    test::BusyCores busy(1);
    engine.play();
    HolesRun run;
    std::int64_t lastHoleFrames = 0;
    watchHoles(service, kWarmUpSeconds, run, lastHoleFrames);

    service.waitUntilMixDelivered();
    run = HolesRun{};
    const std::int64_t holesAtStart = service.mixHoleFrames();
    lastHoleFrames = holesAtStart;
    const std::int64_t framesAtStart = sink->frames.load();
    sink->counting.store(true);
    const auto start = std::chrono::steady_clock::now();
    watchHoles(service, kMeasuredSeconds, run, lastHoleFrames);
    service.waitUntilMixDelivered();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.holeFrames = service.mixHoleFrames() - holesAtStart;
    run.silences = sink->silences.load();
    run.recorded = sink->frames.load() - framesAtStart;
    service.removeProgramOutputSink(sink);
    engine.stop();
    return run;
}

void BM_MixHolesNotOnDevice(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QList<PlayoutItem> rows = toneLog(home);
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
