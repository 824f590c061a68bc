// How fast a hotspot press sounds: `stop` and `play` of a loaded, idle pad until its first frame
// is rendered on the null device, against `play` of a bare MediaPlayer prerolled at the same
// point of the same file on the same graph, alternately, 200 presses each. Between presses both
// are set back (the pad stopped and waiting at its start again, the player paused, seeked back
// and prerolled) outside the measurement. The null device renders every 10 ms, so each press
// waits a random fraction of that first: both see every phase of the render cycle alike.
//
// Counters: `pad_press_ms` and `prerolled_play_ms` (medians) and
// `ratio_pad_press_vs_prerolled_player` (their quotient; goal at most 1.2).

#include "BenchSupport.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "studio/HotspotManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kPresses = 200;
constexpr double kStart = 1.0;

// Runs the main thread's queued work until `done` holds; false after 5 s.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void spinFor(double milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return double(timer.nsecsElapsed()) / 1e6 >= milliseconds; });
}

double millisecondsUntilSound(MediaPlayer& player, const std::function<void()>& press)
{
    QElapsedTimer timer;
    timer.start();
    press();
    if (!spinUntil([&] { return player.currentTime() > kStart; })) {
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_HotspotPress(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pad.wav"));
    if (!bench::writeWithFfmpeg(bench::programSignal(10), {"-c:a", "pcm_s16le"}, path)) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    UserDefaults defaults(folder.filePath(QStringLiteral("preferences.json")));
    HotspotManager::Options options;
    options.defaults = &defaults;
    options.makeOutput = [](AudioGraph& graph) { return std::make_unique<NullAudioOutput>(graph); };
    HotspotManager wall(options);
    HotspotSlot pad = wall.padSlots().at(0);
    pad.url = QUrl::fromLocalFile(path);
    pad.trimStart = kStart;
    wall.updateSlot(pad);
    MediaPlayer& padPlayer = *wall.playerOf(pad.id);

    MediaPlayer bare;
    bare.setOutput(&wall.graph());
    bare.replaceCurrentItem(path);
    const auto prerollBare = [&] {
        bare.pause();
        bool ready = false;
        bare.seek(kStart, [&](bool) { bare.preroll([&](bool) { ready = true; }); });
        spinUntil([&] { return ready; });
    };
    if (!spinUntil([&] { return bare.status() == MediaPlayer::Status::readyToPlay && padPlayer.status() == MediaPlayer::Status::readyToPlay; })) {
        state.SkipWithError("the players did not get ready");
        return;
    }

    QRandomGenerator random(88);
    std::vector<double> padTimes;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        padTimes.clear();
        bareTimes.clear();
        for (int i = 0; i < kPresses; ++i) {
            wall.stop(pad.id);
            spinFor(50); // waiting at its start again, decoded ahead
            spinFor(random.bounded(10.0));
            const double padMs = millisecondsUntilSound(padPlayer, [&] {
                wall.stop(pad.id);
                wall.play(wall.padSlots().at(0));
            });
            prerollBare();
            spinFor(random.bounded(10.0));
            const double bareMs = millisecondsUntilSound(bare, [&] { bare.play(); });
            if (padMs < 0 || bareMs < 0) {
                state.SkipWithError("a press did not sound");
                return;
            }
            padTimes.push_back(padMs);
            bareTimes.push_back(bareMs);
        }
    }
    wall.stopAll();
    bare.pause();
    const double padMedian = bench::median(padTimes);
    const double bareMedian = bench::median(bareTimes);
    state.counters["pad_press_ms"] = padMedian;
    state.counters["prerolled_play_ms"] = bareMedian;
    state.counters["ratio_pad_press_vs_prerolled_player"] = bareMedian > 0 ? padMedian / bareMedian : 0.0;
}

} // namespace

BENCHMARK(BM_HotspotPress)->Iterations(1)->Unit(benchmark::kMillisecond);
