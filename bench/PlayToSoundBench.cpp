// How soon a Play is heard on a sound-server device: a private pulseaudio daemon with a null sink,
// the program's DeviceAudioOutput paused at rest (as after a while stopped), and a record stream
// on the sink's monitor. Each of 20 runs plays a tone from its start, and the time from the play
// call to the first sound on the monitor (its capture time, which for a monitor is when the sink
// plays it) is taken; the player is paused and the output left to pause at rest again. A busy
// thread per core runs throughout, as on a loaded studio machine.
//
// Counters: `median_ms`, `worst_ms`, `ratio_play_to_sound_vs_budget` (the median against 100 ms;
// goal <= 1) and `server_underflows` (the stream ran out at the server during the runs).

#include "../tests/platform/audio/FloatWavWriter.h"
#include "BusyCores.h"
#include "PulseDaemonFixture.h"

#include "BenchSupport.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace kestovane;

namespace {
namespace play_to_sound {

constexpr int kPlayRate = 48000;
constexpr int kRuns = 20;
constexpr double kBudgetSeconds = 0.1;
constexpr double kWaitSeconds = 10.0;

// When the monitor first carried sound after a moment, on AudioCaptureStream::monotonicSeconds().
class OnsetListener {
public:
    AudioCaptureStream::BlockHandler handler()
    {
        return [this](const AudioCaptureStream::Block& block) {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (int i = 0; i < block.frames && m_onset < 0; ++i) {
                const double at = block.timestamp + double(i) / block.sampleRate;
                if (at >= m_from && std::abs(block.samples[block.channels * i]) > 0.05f) {
                    m_onset = at;
                }
            }
        };
    }
    void listenFrom(double from)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_from = from;
        m_onset = -1;
    }
    double onset() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_onset;
    }

private:
    mutable std::mutex m_mutex;
    double m_from = 1e300;
    double m_onset = -1;
};

bool runUntilWithin(const std::function<bool()>& done, double seconds)
{
    const double until = AudioCaptureStream::monotonicSeconds() + seconds;
    bench::runUntil([&] { return done() || AudioCaptureStream::monotonicSeconds() > until; });
    return done();
}

void BM_PlayToFirstSound(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    test::PulseDaemon daemon(folder.path());
    if (!daemon.start({{QStringLiteral("bench_sink"), QStringLiteral("Bench Sink")}})) {
        state.SkipWithError(("no private pulseaudio: " + daemon.failure()).toStdString().c_str());
        return;
    }
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    test::writeFloatWav(tone, kPlayRate, test::generateFrames(kPlayRate, [](std::int64_t n, int) {
        return float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / kPlayRate));
    }));

    std::vector<double> delays;
    std::int64_t underflows = 0;
    {
        AudioGraph graph{kPlayRate};
        DeviceAudioOutput::Options options;
        options.serverAddress = daemon.address();
        DeviceAudioOutput output(graph, QStringLiteral("bench_sink"), options);
        OnsetListener listener;
        AudioCaptureStream::Options captureOptions;
        captureOptions.serverAddress = daemon.address();
        AudioCaptureStream capture(captureOptions);
        capture.start(QStringLiteral("bench_sink.monitor"), listener.handler());
        output.start();
        MediaPlayer player;
        player.setOutput(&graph);
        player.replaceCurrentItem(tone);
        runUntilWithin([&] { return player.status() == MediaPlayer::Status::readyToPlay; }, kWaitSeconds);
        test::BusyCores busy(1);
        for (auto _ : state) {
            for (int run = 0; run < kRuns; ++run) {
                bool seeked = false;
                player.seek(0.0, [&seeked](bool) { seeked = true; });
                if (!runUntilWithin([&] { return seeked && output.isPausedAtRest(); }, kWaitSeconds)) {
                    state.SkipWithError("the output did not pause at rest");
                    return;
                }
                const double clicked = AudioCaptureStream::monotonicSeconds();
                listener.listenFrom(clicked);
                player.play();
                if (runUntilWithin([&] { return listener.onset() >= 0; }, kWaitSeconds)) {
                    delays.push_back(listener.onset() - clicked);
                }
                player.pause();
            }
        }
        underflows = output.underruns().serverUnderflows;
        output.stop();
    }
    if (delays.empty()) {
        state.SkipWithError("no Play was heard");
        return;
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    state.counters["median_ms"] = median * 1000.0;
    state.counters["worst_ms"] = delays.back() * 1000.0;
    state.counters["heard"] = double(delays.size());
    state.counters["server_underflows"] = double(underflows);
    state.counters["ratio_play_to_sound_vs_budget"] = median / kBudgetSeconds;
}
BENCHMARK(BM_PlayToFirstSound)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace play_to_sound
} // namespace
