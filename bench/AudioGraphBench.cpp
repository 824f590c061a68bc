// Render cost of three players mixing on one graph against decoding the same three files in the
// same run. Three 30 s 44.1 kHz stereo MP3s play together into a 48 kHz graph, rendered in
// blocks of 512 frames; only the render calls are timed (copy out of the rings, gain, mix): the
// decode workers fill the rings before each block, outside the timing.
// Goal: ratio_render_vs_decode (render time over the time AudioDecoder needs to decode the three
// files at 48 kHz, in the chunks the workers use) at most 0.2.

#include "BenchSupport.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/PlayerFeed.h"
#include "platform/foundation/ManualClock.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kGraphSeconds = 30;
constexpr int kBlockFrames = 512;

// The three program files, written once per run with the ffmpeg program.
class GraphBenchFiles {
public:
    static const GraphBenchFiles& shared()
    {
        static const GraphBenchFiles files;
        return files;
    }
    QString path(int index) const { return m_dir.filePath(QStringLiteral("program%1.mp3").arg(index)); }

private:
    GraphBenchFiles()
    {
        for (int i = 0; i < 3; ++i) {
            bench::writeWithFfmpeg(bench::programSignal(kGraphSeconds, 220 + 110 * i), {"-c:a", "libmp3lame", "-b:a", "192k"}, path(i));
        }
    }

    QTemporaryDir m_dir;
};

// Seconds spent in AudioGraph::render() while three players play their files to the end.
double renderThreePlayers(const GraphBenchFiles& files)
{
    kestovane::ManualClock clock;
    kestovane::Clock::setShared(&clock);
    double seconds = 0.0;
    {
        kestovane::AudioGraph graph;
        std::array<std::unique_ptr<kestovane::MediaPlayer>, 3> players;
        const float volumes[3] = {1.0f, 0.7f, 0.5f};
        for (int i = 0; i < 3; ++i) {
            players[i] = std::make_unique<kestovane::MediaPlayer>();
            players[i]->setOutput(&graph);
            players[i]->setVolume(volumes[i]);
            players[i]->replaceCurrentItem(files.path(i));
            players[i]->play();
        }
        std::vector<float> block(2 * kBlockFrames);
        const std::int64_t frames = std::int64_t(kGraphSeconds) * graph.sampleRate();
        while (graph.currentFrame() < frames) {
            graph.waitForDecodedData(kBlockFrames);
            const auto start = std::chrono::steady_clock::now();
            graph.render(block.data(), kBlockFrames);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(block.data());
        }
    }
    kestovane::Clock::setShared(nullptr);
    return seconds;
}

// Seconds AudioDecoder needs to decode the three files at the graph's rate.
double decodeThreeFiles(const GraphBenchFiles& files)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> chunk(2 * kestovane::PlayerFeed::kChunkFrames);
    for (int i = 0; i < 3; ++i) {
        kestovane::AudioDecoder decoder;
        decoder.open(files.path(i), kestovane::AudioGraph::kDefaultSampleRate);
        for (;;) {
            const kestovane::AudioReadResult read = decoder.readInto(chunk.data(), kestovane::PlayerFeed::kChunkFrames);
            benchmark::DoNotOptimize(chunk.data());
            if (read.endOfStream || read.frames == 0) {
                break;
            }
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ThreePlayersMixingOnOneGraph(benchmark::State& state)
{
    const GraphBenchFiles& files = GraphBenchFiles::shared();
    double render = 0.0;
    double decode = 0.0;
    for (auto _ : state) {
        const double renderSeconds = renderThreePlayers(files);
        render += renderSeconds;
        decode += decodeThreeFiles(files);
        state.SetIterationTime(renderSeconds);
    }
    state.counters["ratio_render_vs_decode"] = decode > 0 ? render / decode : 0.0;
    state.counters["render_ms_per_30s"] = 1000.0 * render / double(state.iterations());
}
BENCHMARK(BM_ThreePlayersMixingOnOneGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
