// ratio_mix_vs_graph: 60 s of the streaming service's program mix (five queues fed in 1,024-frame
// blocks, rendered through their source nodes, summed, peak-limited and tapped, with a pooled copy
// of every 2,048-frame block delivered to a counting program-output sink) against five plain
// source nodes straight into a graph's main mixer, both rendered in 512-frame calls at 44.1 kHz.
// Goal: ≤ 2.
//
// Both sides run 21 times, turn about; the figure is the median time over the reference's median,
// and beside it (_min) the shortest over the shortest. Time is the process's processor time, every
// thread counted: the mix's tap thread and sink queue work beside the render, and on a loaded
// machine the wall time would mostly measure how long the render waited for them to be scheduled.
// The mix's time includes waiting at the end until every block reached the sink; the wall-clock
// medians are reported beside (wall_*).

#include "BenchSupport.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/ManualClock.h"
#include "streaming/BroadcastService.h"
#include "streaming/ProgramMixInlets.h"
#include "streaming/ProgramOutputCaptureSink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kProgramMixSeconds = 60;
constexpr int kRuns = 21;
constexpr int kRender = 512;
constexpr int kWrite = 1024;
constexpr int kRenders = kProgramMixSeconds * 44100 / kRender;

struct Timing {
    double cpu = 0;
    double wall = 0;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Timing timingOf(const std::function<void()>& work)
{
    const double cpuBefore = processCpuSeconds();
    Timing timing;
    timing.wall = bench::secondsOf(work);
    timing.cpu = processCpuSeconds() - cpuBefore;
    return timing;
}

class CountingSink final : public ProgramOutputCaptureSink {
public:
    void receiveProgramOutputBuffer(const PcmBuffer& buffer) override { frames += buffer.frameLength(); }
    std::atomic<std::int64_t> frames{0};
};

std::unique_ptr<PcmBuffer> toneBlock(int frames, double step)
{
    auto block = PcmBuffer::make(PcmFormat::mix(), frames);
    block->setFrameLength(frames);
    for (int channel = 0; channel < 2; ++channel) {
        for (int k = 0; k < frames; ++k) {
            block->floatChannelData()[channel][k] = float(0.1 * std::sin(step * k + channel));
        }
    }
    return block;
}

Timing mixRun()
{
    ManualClock clock;
    BroadcastService service;
    BroadcastService::MixOutputs outputs;
    outputs.offline = true;
    outputs.makeSilentOutput = [&clock](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
    service.setMixOutputs(std::move(outputs));
    auto sink = std::make_shared<CountingSink>();
    service.addProgramOutputSink(sink);
    std::vector<std::unique_ptr<PcmBuffer>> blocks;
    for (int source = 0; source < ProgramMixInlets::kSourceCount; ++source) {
        blocks.push_back(toneBlock(kWrite, 0.02 + 0.01 * source));
    }
    std::vector<float> out(2 * kRender);
    AudioGraph& graph = service.mixGraph();
    const Timing timing = timingOf([&] {
        for (int render = 0; render < kRenders; ++render) {
            if (render % 2 == 0) {
                for (int source = 0; source < ProgramMixInlets::kSourceCount; ++source) {
                    service.mixInlets().write(ProgramMixInlets::kSources[std::size_t(source)], *blocks[std::size_t(source)]);
                }
            }
            graph.render(out.data(), kRender);
            benchmark::DoNotOptimize(out.data());
        }
        service.waitUntilMixDelivered();
    });
    benchmark::DoNotOptimize(sink->frames.load());
    return timing;
}

Timing graphRun()
{
    AudioGraph graph(44100);
    std::vector<std::vector<float>> tones;
    for (int source = 0; source < ProgramMixInlets::kSourceCount; ++source) {
        std::vector<float> tone(2 * 44100);
        for (std::size_t k = 0; k < tone.size(); ++k) {
            tone[k] = float(0.1 * std::sin((0.02 + 0.01 * source) * double(k / 2) + double(k % 2)));
        }
        tones.push_back(std::move(tone));
    }
    std::vector<std::size_t> positions(tones.size(), 0);
    for (std::size_t source = 0; source < tones.size(); ++source) {
        SourceNode* node = graph.addSourceNode(
            [&tones, &positions, source](float* interleaved, int frames) {
                const std::vector<float>& tone = tones[source];
                std::size_t& at = positions[source];
                for (int done = 0; done < frames;) {
                    const int run = int(std::min<std::size_t>(std::size_t(frames - done), tone.size() / 2 - at));
                    std::memcpy(interleaved + 2 * done, tone.data() + 2 * at, sizeof(float) * std::size_t(2 * run));
                    done += run;
                    at = (at + std::size_t(run)) % (tone.size() / 2);
                }
            },
            44100);
        graph.connectNode(node);
    }
    std::vector<float> out(2 * kRender);
    return timingOf([&] {
        for (int render = 0; render < kRenders; ++render) {
            graph.render(out.data(), kRender);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void BM_MixAgainstGraph(benchmark::State& state)
{
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> oursWall;
    std::vector<double> referenceWall;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const Timing mix = mixRun();
            const Timing plain = graphRun();
            ours.push_back(mix.cpu);
            reference.push_back(plain.cpu);
            oursWall.push_back(mix.wall);
            referenceWall.push_back(plain.wall);
        }
        state.SetIterationTime(bench::median(ours));
    }
    state.counters["wall_ours_ms_median"] = 1000.0 * bench::median(oursWall);
    state.counters["wall_reference_ms_median"] = 1000.0 * bench::median(referenceWall);
    state.counters["ratio_mix_vs_graph"] = bench::median(ours) / bench::median(reference);
    state.counters["ratio_mix_vs_graph_min"] =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(reference.begin(), reference.end());
    state.counters["ours_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["reference_ms_median"] = 1000.0 * bench::median(reference);
}
BENCHMARK(BM_MixAgainstGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
