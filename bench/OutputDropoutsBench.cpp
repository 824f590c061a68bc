// Dropouts on a loaded studio machine: the program, pads and cue outputs on a private pulseaudio
// daemon's null sink, each a DeviceAudioOutput on a graph of its own with the options the
// application gives it (the program's defaults, the short buffers of Options::cue() for the pads
// and the cue player). For 60 s (KESTOVANE_BENCH_LOAD_SECONDS to change) the program switches
// between two rows every 2 s (as a Next does), a pad plays 0.4 s of every second (set back to its
// start after each stop) and the cue player plays and stops every 1.5 s, each change made heard at
// once as the application makes it (hearChangesNow), with a busy thread per core throughout.
//
// Counters: `output_dropouts_under_load` (the server ran out, or a ring ran dry, on any of the three;
// goal 0), the count of each output (`program_dropouts`, `pads_dropouts`, `cue_dropouts`) and how
// many of all were a ring running dry (`ring_dry_runs`; the rest are the server's underflows).
//
// BM_DropoutsAgainstDeepPlainClient: the program output plays a tone for 5 minutes
// (KESTOVANE_BENCH_DROPOUT_SECONDS to change) beside a plain client of the same server with a
// fixed 0.6 s target, with four busy threads per core (the machine oversubscribed about four
// times). Counters: `program_dropouts`, `plain_client_dropouts`, `server_queue_ms` (the queue the
// program's output keeps at the end) and `ratio_dropouts_vs_deep_plain_client` (the program's
// dropouts over the plain client's, or over 1 when it had none; goal <= 1).

#include "../tests/platform/audio/FloatWavWriter.h"
#include "BusyCores.h"
#include "PulseDaemonFixture.h"

#include "BenchSupport.h"
#include "PlainPlaybackClient.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/SourceNode.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace kestovane;

namespace {
namespace output_dropouts {

constexpr int kRate = 48000;
constexpr double kDefaultRunSeconds = 60.0;
constexpr double kWaitSeconds = 10.0;

// One output on a graph of its own, with the players that sound on it.
struct Output {
    Output(const QString& address, DeviceAudioOutput::Options options)
    {
        options.serverAddress = address;
        device = std::make_unique<DeviceAudioOutput>(graph, QStringLiteral("bench_sink"), options);
        device->start();
    }
    std::int64_t dropouts() const
    {
        const DeviceAudioOutput::Underruns counts = device->underruns();
        return counts.serverUnderflows + counts.ringDryRuns;
    }
    std::int64_t ringDryRuns() const { return device->underruns().ringDryRuns; }

    AudioGraph graph{kRate};
    std::unique_ptr<DeviceAudioOutput> device;
    std::array<MediaPlayer, 2> players;
};

// KESTOVANE_BENCH_LOAD_SECONDS gives a longer (or shorter) run of starts and stops.
double runSeconds()
{
    const double asked = std::atof(qgetenv("KESTOVANE_BENCH_LOAD_SECONDS").constData());
    return asked > 0 ? asked : kDefaultRunSeconds;
}

DeviceAudioOutput::Options named(DeviceAudioOutput::Options options, const char* name)
{
    options.streamName = QString::fromLatin1(name);
    return options;
}

bool load(MediaPlayer& player, AudioGraph& graph, const QString& file)
{
    player.setOutput(&graph);
    player.replaceCurrentItem(file);
    return bench::runUntilWithin([&] { return player.status() == MediaPlayer::Status::readyToPlay; }, kWaitSeconds);
}

bool startedWithBenchSink(test::PulseDaemon& daemon, benchmark::State& state)
{
    if (daemon.start({{QStringLiteral("bench_sink"), QStringLiteral("Bench Sink")}})) {
        return true;
    }
    state.SkipWithError(("no private pulseaudio: " + daemon.failure()).toStdString().c_str());
    return false;
}

void BM_OutputDropoutsUnderLoad(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    test::PulseDaemon daemon(folder.path());
    if (!startedWithBenchSink(daemon, state)) {
        return;
    }
    const double seconds = runSeconds();
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    test::writeFloatWav(tone, kRate, test::generateFrames(std::int64_t(seconds + 5) * kRate, [](std::int64_t n, int) {
        return float(0.3 * std::sin(2 * M_PI * 440.0 * double(n) / kRate));
    }));

    Output program(daemon.address(), named(DeviceAudioOutput::Options{}, "Program"));
    Output pads(daemon.address(), named(DeviceAudioOutput::Options::cue(), "Pads"));
    Output cue(daemon.address(), named(DeviceAudioOutput::Options::cue(), "Cue"));
    for (Output* output : {&program, &pads, &cue}) {
        for (MediaPlayer& player : output->players) {
            if (!load(player, output->graph, tone)) {
                state.SkipWithError("a player did not get ready");
                return;
            }
        }
    }
    {
        test::BusyCores busy(1);
        for (auto _ : state) {
            const double start = AudioCaptureStream::monotonicSeconds();
            int programRow = 0;
            program.players[0].play();
            double nextSwitch = start + 2.0;
            double nextPad = start;
            double nextCue = start;
            bool cueOn = false;
            while (AudioCaptureStream::monotonicSeconds() < start + seconds) {
                const double now = AudioCaptureStream::monotonicSeconds();
                if (now >= nextSwitch) {
                    program.players[programRow].pause();
                    programRow = 1 - programRow;
                    program.players[programRow].play();
                    program.graph.hearChangesNow();
                    nextSwitch += 2.0;
                }
                if (now >= nextPad) {
                    pads.players[0].play();
                    pads.graph.hearChangesNow();
                    nextPad += 1.0;
                }
                if (now >= nextPad - 0.6 && pads.players[0].rate() > 0) {
                    // Stopped, and ready at its start again for the next press, as a pad is.
                    pads.players[0].pause();
                    pads.graph.hearChangesNow();
                    pads.players[0].seek(0.0, [](bool) {});
                }
                if (now >= nextCue) {
                    cueOn ? cue.players[0].pause() : cue.players[0].play();
                    cue.graph.hearChangesNow();
                    cueOn = !cueOn;
                    nextCue += 1.5;
                }
                bench::runUntilWithin([] { return false; }, 0.01);
            }
        }
    }
    state.counters["program_dropouts"] = double(program.dropouts());
    state.counters["pads_dropouts"] = double(pads.dropouts());
    state.counters["cue_dropouts"] = double(cue.dropouts());
    state.counters["ring_dry_runs"] = double(program.ringDryRuns() + pads.ringDryRuns() + cue.ringDryRuns());
    state.counters["output_dropouts_under_load"] = double(program.dropouts() + pads.dropouts() + cue.dropouts());
}
BENCHMARK(BM_OutputDropoutsUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

double comparisonSeconds()
{
    const double asked = std::atof(qgetenv("KESTOVANE_BENCH_DROPOUT_SECONDS").constData());
    return asked > 0 ? asked : 300.0;
}

void BM_DropoutsAgainstDeepPlainClient(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    test::PulseDaemon daemon(folder.path());
    if (!startedWithBenchSink(daemon, state)) {
        return;
    }
    AudioGraph graph{kRate};
    std::int64_t frame = 0;
    SourceNode* tone = graph.addSourceNode([&frame](float* interleaved, int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            interleaved[2 * i] = interleaved[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 440.0 * double(frame) / kRate));
        }
    }, kRate);
    graph.connectNode(tone);
    DeviceAudioOutput::Options options;
    options.serverAddress = daemon.address();
    DeviceAudioOutput program(graph, QStringLiteral("bench_sink"), options);
    program.start();
    bench::PlainPlaybackClient plain(daemon.address(), QStringLiteral("bench_sink"), 0.6);
    if (!plain.isPlaying()) {
        state.SkipWithError("the plain client did not play");
        return;
    }
    const double seconds = comparisonSeconds();
    {
        test::BusyCores busy(4);
        for (auto _ : state) {
            bench::runUntilWithin([] { return false; }, seconds);
        }
    }
    const DeviceAudioOutput::Underruns counts = program.underruns();
    const double programDropouts = double(counts.serverUnderflows + counts.ringDryRuns);
    state.counters["program_dropouts"] = programDropouts;
    state.counters["plain_client_dropouts"] = double(plain.underflows());
    state.counters["server_queue_ms"] = program.serverQueueSeconds() * 1000.0;
    state.counters["ratio_dropouts_vs_deep_plain_client"] = programDropouts / double(std::max<std::int64_t>(plain.underflows(), 1));
    program.stop();
}
BENCHMARK(BM_DropoutsAgainstDeepPlainClient)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace output_dropouts
} // namespace
