// The streaming side's two PCM paths against plain references measured in the same run.
//
// ratio_queue_vs_memcpy: 60 s of 44.1 kHz stereo written into a deck queue in 1,024-frame blocks
// and rendered out of it in 512-frame calls (interleaved, as the source node takes it), against
// two plain memcpys of the same frames (into a ring of the queue's size and back out). Goal: ≤ 3.
//
// ratio_convert_vs_swr: 60 s of 48 kHz stereo in 1,024-frame blocks converted to the mix format by
// the converter pool (one output buffer per block), against bare swr_convert of the same blocks
// with the same filter length, planar in and planar out. Goal: ≤ 1.2.
//
// Both sides run 21 times, turn about; each figure is the median time over the reference's median,
// and beside it (_min) the shortest over the shortest.

#include "BenchSupport.h"

#include "platform/audio/BroadcastPCMConverterPool.h"
#include "platform/audio/PcmBuffer.h"
#include "streaming/BroadcastPCMQueue.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kPcmSeconds = 60;
constexpr int kPcmRuns = 21;

std::unique_ptr<PcmBuffer> toneBlock(const PcmFormat& format, int frames, int offset)
{
    auto block = PcmBuffer::make(format, frames);
    block->setFrameLength(frames);
    for (int channel = 0; channel < 2; ++channel) {
        for (int k = 0; k < frames; ++k) {
            block->floatChannelData()[channel][k] = float(0.4 * std::sin(0.031 * (offset + k) + channel));
        }
    }
    return block;
}

double queueRun()
{
    constexpr int kWrite = 1024;
    constexpr int kRender = 512;
    BroadcastPCMQueue queue(BroadcastPCMQueue::FillSettings::deck());
    auto block = toneBlock(PcmFormat::mix(), kWrite, 0);
    std::vector<float> out(2 * kRender);
    const int blocks = kPcmSeconds * 44100 / kWrite;
    return bench::secondsOf([&] {
        for (int i = 0; i < blocks; ++i) {
            queue.write(*block);
            queue.renderInterleaved(out.data(), kRender);
            queue.renderInterleaved(out.data(), kRender);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

double memcpyRun()
{
    constexpr int kWrite = 1024;
    constexpr int kRender = 512;
    constexpr std::size_t kRing = BroadcastPCMQueue::kCapacity;
    auto block = toneBlock(PcmFormat::mix(), kWrite, 0);
    std::vector<float> ring(2 * kRing);
    std::vector<float> out(2 * kRender);
    const int blocks = kPcmSeconds * 44100 / kWrite;
    return bench::secondsOf([&] {
        std::size_t position = 0;
        for (int i = 0; i < blocks; ++i) {
            if (position + kWrite > kRing) {
                position = 0;
            }
            // In: both channels of the block; out: the same bytes, in two calls' worth.
            std::memcpy(ring.data() + position, block->floatChannelData()[0], sizeof(float) * kWrite);
            std::memcpy(ring.data() + kRing + position, block->floatChannelData()[1], sizeof(float) * kWrite);
            for (int half = 0; half < 2; ++half) {
                std::memcpy(out.data(), ring.data() + position + half * kRender, sizeof(float) * kRender);
                std::memcpy(out.data() + kRender, ring.data() + kRing + position + half * kRender, sizeof(float) * kRender);
                benchmark::DoNotOptimize(out.data());
            }
            position += kWrite;
        }
    });
}

std::vector<std::unique_ptr<PcmBuffer>> blocksAt48k()
{
    const PcmFormat at48k{48000.0, 2, PcmSampleType::float32, false};
    std::vector<std::unique_ptr<PcmBuffer>> blocks;
    for (int offset = 0; offset + 1024 <= kPcmSeconds * 48000; offset += 1024) {
        blocks.push_back(toneBlock(at48k, 1024, offset));
    }
    return blocks;
}

double convertRun(const std::vector<std::unique_ptr<PcmBuffer>>& blocks)
{
    BroadcastPCMConverterPool pool;
    return bench::secondsOf([&] {
        for (const auto& block : blocks) {
            auto converted = pool.convert(*block);
            benchmark::DoNotOptimize(converted.get());
        }
    });
}

double swrRun(const std::vector<std::unique_ptr<PcmBuffer>>& blocks)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLTP, 44100, &stereo, AV_SAMPLE_FMT_FLTP, 48000, 0, nullptr);
    av_opt_set_int(context, "filter_size", BroadcastPCMConverterPool::kFilterLength, 0);
    swr_init(context);
    std::vector<float> left(2048);
    std::vector<float> right(2048);
    const double seconds = bench::secondsOf([&] {
        for (const auto& block : blocks) {
            std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left.data()), reinterpret_cast<std::uint8_t*>(right.data())};
            const std::uint8_t* in[2] = {block->bufferData(0), block->bufferData(1)};
            benchmark::DoNotOptimize(swr_convert(context, out, 2048, in, block->frameLength()));
        }
    });
    swr_free(&context);
    return seconds;
}

void reportPcmRatios(benchmark::State& state, const char* name, const std::vector<double>& ours, const std::vector<double>& reference)
{
    state.counters[name] = bench::median(ours) / bench::median(reference);
    state.counters[std::string(name) + "_min"] =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(reference.begin(), reference.end());
    state.counters["ours_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["reference_ms_median"] = 1000.0 * bench::median(reference);
}

void BM_QueueAgainstMemcpy(benchmark::State& state)
{
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int run = 0; run < kPcmRuns; ++run) {
            ours.push_back(queueRun());
            reference.push_back(memcpyRun());
        }
        state.SetIterationTime(bench::median(ours));
    }
    reportPcmRatios(state, "ratio_queue_vs_memcpy", ours, reference);
}
BENCHMARK(BM_QueueAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConvertAgainstSwr(benchmark::State& state)
{
    const auto blocks = blocksAt48k();
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int run = 0; run < kPcmRuns; ++run) {
            ours.push_back(convertRun(blocks));
            reference.push_back(swrRun(blocks));
        }
        state.SetIterationTime(bench::median(ours));
    }
    reportPcmRatios(state, "ratio_convert_vs_swr", ours, reference);
}
BENCHMARK(BM_ConvertAgainstSwr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
