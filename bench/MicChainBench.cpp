// Cost of the microphone voice chain against FFmpeg's resampler on the same audio, in one run.
// 60 s of 44.1 kHz stereo voice-like signal in 441-frame buffers go through the chain with the
// compressor working in its soft knee, the reverb and the limiter on; swresample converts the same
// buffers to 48 kHz. Only the per-buffer calls are timed.
// Goal: ratio_mic_chain_vs_resample (chain time over resample time) at most 12.

#include "microphone/MicProcessorState.h"
#include "microphone/SettingsSnapshot.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kMicChainSeconds = 60;
constexpr int kMicChainRate = 44100;
constexpr int kBufferFrames = 441;
constexpr int kBuffers = kMicChainSeconds * kMicChainRate / kBufferFrames;

// Planar stereo, buffer after buffer: left then right of each buffer.
std::vector<float> voiceLikeSignal()
{
    std::vector<float> samples(std::size_t(2) * kMicChainSeconds * kMicChainRate);
    std::mt19937 noise(76);
    std::uniform_real_distribution<float> hiss(-0.01f, 0.01f);
    for (int b = 0; b < kBuffers; ++b) {
        float* left = samples.data() + std::size_t(b) * 2 * kBufferFrames;
        float* right = left + kBufferFrames;
        for (int i = 0; i < kBufferFrames; ++i) {
            const double t = double(b * kBufferFrames + i) / kMicChainRate;
            // Syllables at about 4 Hz moving the level between about -24 and -12 dBFS, across the
            // compressor's knee at -21 to -15 dBFS.
            const double envelope = std::pow(10.0, (-18 + 6 * std::sin(2 * M_PI * 4.1 * t)) / 20);
            const double voice = 0.6 * std::sin(2 * M_PI * 140 * t) + 0.3 * std::sin(2 * M_PI * 720 * t)
                + 0.1 * std::sin(2 * M_PI * 2900 * t);
            left[i] = float(envelope * voice) + hiss(noise);
            right[i] = float(envelope * voice * 0.9) + hiss(noise);
        }
    }
    return samples;
}

double runChain(std::vector<float> samples)
{
    SettingsSnapshot snapshot; // the settings' defaults: compressor, tone and limiter on
    snapshot.reverbMix = 20;
    snapshot.reverbTime = 0.6;
    MicProcessorState chain;
    chain.updateSettings(snapshot);
    double seconds = 0;
    for (int b = 0; b < kBuffers; ++b) {
        float* left = samples.data() + std::size_t(b) * 2 * kBufferFrames;
        float* channels[2] = {left, left + kBufferFrames};
        const auto start = std::chrono::steady_clock::now();
        chain.process(channels, 2, kBufferFrames);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(left);
    }
    return seconds;
}

double runResample(const std::vector<float>& samples)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLTP, 48000, &stereo, AV_SAMPLE_FMT_FLTP, kMicChainRate, 0, nullptr) < 0
        || swr_init(context) < 0) {
        swr_free(&context);
        return 0;
    }
    constexpr int kOutputCapacity = 1024;
    std::vector<float> output(2 * kOutputCapacity);
    uint8_t* outPlanes[2] = {reinterpret_cast<uint8_t*>(output.data()), reinterpret_cast<uint8_t*>(output.data() + kOutputCapacity)};
    double seconds = 0;
    for (int b = 0; b < kBuffers; ++b) {
        const float* left = samples.data() + std::size_t(b) * 2 * kBufferFrames;
        const uint8_t* inPlanes[2] = {reinterpret_cast<const uint8_t*>(left), reinterpret_cast<const uint8_t*>(left + kBufferFrames)};
        const auto start = std::chrono::steady_clock::now();
        const int converted = swr_convert(context, outPlanes, kOutputCapacity, inPlanes, kBufferFrames);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(converted);
        benchmark::DoNotOptimize(output.data());
    }
    swr_free(&context);
    return seconds;
}

void BM_MicChainAgainstResample(benchmark::State& state)
{
    static const std::vector<float> signal = voiceLikeSignal();
    double chain = 0;
    double resample = 0;
    for (auto _ : state) {
        const double chainSeconds = runChain(signal);
        chain += chainSeconds;
        resample += runResample(signal);
        state.SetIterationTime(chainSeconds);
    }
    const double iterations = double(state.iterations());
    state.counters["ratio_mic_chain_vs_resample"] = resample > 0 ? chain / resample : 0.0;
    state.counters["chain_us_per_audio_second"] = 1e6 * chain / iterations / kMicChainSeconds;
    state.counters["chain_core_percent"] = 100.0 * chain / iterations / kMicChainSeconds;
    state.counters["resample_us_per_audio_second"] = 1e6 * resample / iterations / kMicChainSeconds;
}
BENCHMARK(BM_MicChainAgainstResample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
