// ratio_mix_realtime_under_load: the frames the streaming service's program mix delivers to a
// program-output sink (what a recording gets) over 60 s of wall time, with the on-air monitor off
// (the mix on its own paced render thread) and three busy loops per core beside it, against the
// frames of 60 s at 44.1 kHz. Goal: >= 0.999 (every block of the program rendered whatever the
// load; a renderer that lets late blocks go delivers 0.96-0.99 here).
//
// The count starts after a 2 s warm-up; at both ends every block tapped so far is delivered
// first, so the figure is off by at most one tap block (2,048 frames) at each end.

#include "BenchSupport.h"
#include "BusyCores.h"

#include "platform/audio/PcmBuffer.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using namespace kestovane;

constexpr int kMeasuredSeconds = 60;
constexpr int kWarmUpSeconds = 2;
constexpr int kLoopsPerCore = 3;

class UnderLoadCountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override
    {
        frames.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
    }
    std::atomic<std::int64_t> frames{0};
};

void runEventLoopFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_MixRealtimeUnderLoad(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    double ratio = 0.0;
    std::int64_t skipped = 0;
    for (auto _ : state) {
        BroadcastService service;
        auto sink = std::make_shared<UnderLoadCountingSink>();
        service.addProgramOutputSink(sink);
        kestovane::test::BusyCores busy(kLoopsPerCore);
        runEventLoopFor(kWarmUpSeconds);

        service.waitUntilMixDelivered();
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t framesAtStart = sink->frames.load();
        runEventLoopFor(kMeasuredSeconds);
        service.waitUntilMixDelivered();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t delivered = sink->frames.load() - framesAtStart;

        ratio = double(delivered) / (seconds * service.mixGraph().sampleRate());
        skipped = service.mixGraph().skippedFrames();
        service.removeProgramOutputSink(sink);
        state.SetIterationTime(seconds);
    }
    state.counters["ratio_mix_realtime_under_load"] = ratio;
    state.counters["skipped_frames"] = double(skipped);
}
BENCHMARK(BM_MixRealtimeUnderLoad)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
