// Cost of the capture worker's whole path per block (gain, the chain, the level measurement, the
// signal evaluation, a publication and a sink that does nothing) against the chain alone, on the
// same 60 s of 10 ms blocks of a voice-like signal, measured in one run.
// Goal: ratio_capture_path_vs_chain (path time over chain time) at most 1.3.

#include "microphone/CaptureSinkBox.h"
#include "microphone/MicProcessorState.h"
#include "microphone/MicrophoneCapturePath.h"
#include "microphone/SettingsSnapshot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kCaptureSeconds = 60;
constexpr int kRate = 44100;
constexpr int kCaptureBlockFrames = 441;
// 60 * 44100 / 441 gives exactly 6000 blocks, with no remainder to drop.
constexpr int kBlocks = kCaptureSeconds * kRate / kCaptureBlockFrames;

class IdleSink final : public MicrophoneCaptureSink {
public:
    void receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone) override { benchmark::DoNotOptimize(&buffer); }
};

// Builds the input once as ready-filled ring slots, so that generating the signal stays out of
// both timings and both runs read the same samples.
std::vector<std::unique_ptr<CaptureBlockRing::Slot>> voiceBlocks()
{
    std::vector<std::unique_ptr<CaptureBlockRing::Slot>> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        auto slot = std::make_unique<CaptureBlockRing::Slot>();
        for (int i = 0; i < kCaptureBlockFrames; ++i) {
            // Time comes from the sample's index in the whole signal, not in its block, so the
            // tones run on without a phase jump at block edges.
            const double t = double(b * kCaptureBlockFrames + i) / kRate;
            // The level swings 4.1 times a second between -24 and -12 dB, a factor of about 0.06
            // to 0.25. The two tones add up to at most 0.9, so samples stay below about 0.23.
            const double envelope = std::pow(10.0, (-18 + 6 * std::sin(2 * M_PI * 4.1 * t)) / 20);
            const double voice = 0.6 * std::sin(2 * M_PI * 140 * t) + 0.3 * std::sin(2 * M_PI * 720 * t);
            slot->left[i] = float(envelope * voice);
            slot->right[i] = float(envelope * voice * 0.9);
        }
        slot->frames = kCaptureBlockFrames;
        slot->sampleRate = kRate;
        // Stamps advance by 0.01 s per block, from 1.0 for the first to 60.99 for the last.
        slot->timestamp = 1.0 + double(b) * kCaptureBlockFrames / kRate;
        blocks.push_back(std::move(slot));
    }
    return blocks;
}

// The chain starts fresh on each call, with the same default settings as the path's main chain. It
// works on copies because the blocks are shared by every run and must stay unchanged.
double runChainAlone(const std::vector<std::unique_ptr<CaptureBlockRing::Slot>>& blocks)
{
    MicProcessorState chain;
    chain.updateSettings(SettingsSnapshot{});
    std::vector<float> left(kCaptureBlockFrames), right(kCaptureBlockFrames);
    // Setup and buffer allocation are done before the clock starts.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& block : blocks) {
        // The same copy out of the ring that the path makes, so only the path's own work differs.
        std::copy(block->left, block->left + kCaptureBlockFrames, left.begin());
        std::copy(block->right, block->right + kCaptureBlockFrames, right.begin());
        float* channels[2] = {left.data(), right.data()};
        chain.process(channels, 2, kCaptureBlockFrames);
        benchmark::DoNotOptimize(left.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The chains and the sink box are declared before the path built on them, so they outlive it.
double runPath(const std::vector<std::unique_ptr<CaptureBlockRing::Slot>>& blocks)
{
    MicProcessorState mainChain;
    MicProcessorState secondChain;
    mainChain.updateSettings(SettingsSnapshot{});
    CaptureSinkBox sinks;
    auto sink = std::make_shared<IdleSink>();
    sinks.add(sink);
    MicrophoneCapturePath::Reporters reporters;
    reporters.published = [](const MicrophoneCapturePath::Publication& publication) { benchmark::DoNotOptimize(&publication); };
    reporters.talkoverChanged = [](CaptureMicrophone, bool) {};
    MicrophoneCapturePath path(mainChain, secondChain, sinks, std::move(reporters));
    // A gain other than 1 makes the gain stage change the samples.
    path.state(CaptureMicrophone::main).setGainAndMute(1.2f, false);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& block : blocks) {
        path.process(CaptureMicrophone::main, *block);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CapturePathAgainstChain(benchmark::State& state)
{
    static const auto blocks = voiceBlocks();
    double path = 0;
    double chain = 0;
    for (auto _ : state) {
        const double pathSeconds = runPath(blocks);
        // Both runs alternate within one iteration, so a slow spell of the machine tends to affect
        // both sums.
        path += pathSeconds;
        chain += runChainAlone(blocks);
        state.SetIterationTime(pathSeconds);
    }
    state.counters["ratio_capture_path_vs_chain"] = chain > 0 ? path / chain : 0.0;
    // Mean over all iterations: a sum of 0.3 s over 5 iterations of 6000 blocks gives 10 µs.
    state.counters["path_us_per_block"] = 1e6 * path / double(state.iterations()) / kBlocks;
}
// The reported time is the path's alone, as set by SetIterationTime; the chain's shows only
// through the ratio.
BENCHMARK(BM_CapturePathAgainstChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
