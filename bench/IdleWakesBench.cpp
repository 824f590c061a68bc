// The application at rest: its services made and wired as the first show of the main window wires
// them (program output, hotspot wall, previewer, microphone, streaming and recording services,
// and the safety centre's dead-air watch on the program mix, as the studio binds it), an empty
// library, nothing playing, no stream, no microphone open. What earlier benchmarks of the run left
// going ends first. After a few seconds to settle, the process's context switches (every
// thread's, which is every time a thread went to sleep or was put off the processor) and its
// processor time are counted over a few seconds.
//
// Without a sound server the outputs play on the null device, as on a headless machine.
//
// The same again with twelve pads of the hotspot wall holding clips, each waiting decoded ahead at
// its start, none playing.
//
// Each also with a busy process per core beside it (argument 1): the figures are this process's
// alone, the application's objects in it.
//
// Goal: ratio_idle_wakes_vs_budget and ratio_idle_cpu_vs_budget at most 1 in all: under 100 wakes
// a second and under 2 % of a core. Also reported:
// `wakes_per_s`, `cpu_percent` (of one core) and `busiest_thread_wakes_per_s`.

#include "app/KestovaneApp.h"
#include "platform/foundation/AppPaths.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/UserDefaults.h"
#include "studio/HotspotManager.h"
#include "studio/OnAirSafetyCenter.h"

#include "BenchSupport.h"
#include "LaunchedApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kestovane;

namespace {

// Every thread's context switches so far: each time a thread went to sleep or was put off the
// processor.
double processSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_nvcsw + usage.ru_nivcsw);
}

// Each thread's context switches so far, by name and id.
QMap<QString, double> threadSwitches()
{
    QMap<QString, double> result;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        comm.open(QIODevice::ReadOnly);
        status.open(QIODevice::ReadOnly);
        double switches = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches")) {
                switches += line.split('\t').last().trimmed().toDouble();
            }
        }
        result[QString::fromUtf8(comm.readAll().trimmed()) + QLatin1Char(' ') + tid] = switches;
    }
    return result;
}

// The event loop as the application runs it: asleep until something is due.
void runEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int kLoadedPads = 12;

// Runs the main thread's events until `done` holds, at most `seconds`.
bool runEventsUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < qint64(seconds * 1000)) {
        runEventsFor(0.05);
    }
    return done();
}

// Twelve pads with a clip each, every one waiting prerolled at its start.
bool loadPads(HotspotManager& wall, const QString& clip)
{
    wall.setSlotCount(kLoadedPads);
    QList<HotspotSlot> pads = wall.padSlots();
    for (int i = 0; i < kLoadedPads && i < pads.size(); ++i) {
        pads[i].url = QUrl::fromLocalFile(clip);
        wall.updateSlot(pads[i]);
    }
    return runEventsUntil([&] {
        const QList<HotspotSlot> shown = wall.padSlots();
        return std::all_of(shown.cbegin(), shown.cbegin() + std::min<qsizetype>(kLoadedPads, shown.size()), [&](const HotspotSlot& pad) {
            const MediaPlayer* player = wall.playerOf(pad.id);
            return player && player->status() == MediaPlayer::Status::readyToPlay;
        });
    }, 20.0);
}

// `setUp` loads what the application holds at rest beyond its services; false skips the run.
void measureIdleApplication(benchmark::State& state, const std::function<bool(KestovaneApp&, bench::TemporaryHome&)>& setUp)
{
    bench::ensureOffscreenApplication();
    bench::finishEarlierBenchmarksWork();
    bench::TemporaryHome home;
    const QByteArray pulseServer = qgetenv("PULSE_SERVER");
    // No sound server: the outputs play on the null device, the same in every run.
    qputenv("PULSE_SERVER", QByteArray("unix:") + home.filePath(QStringLiteral("no-server")).toUtf8());
    double wakesPerSecond = 0;
    double cpuPercent = 0;
    double busiestThread = 0;
    {
        KestovaneApp app;
        app.wireServices();
        app.hotspotManager();
        app.previewer();
        auto safety = std::make_shared<OnAirSafetyCenter>(UserDefaults::standard());
        safety->setPlayoutEngine(&app.playoutEngine());
        safety->bind(app.broadcastService());
        const bool setUpDone = !setUp || setUp(app, home);
        if (!setUpDone) {
            state.SkipWithError("the application's set-up did not finish");
        }
        std::unique_ptr<bench::BusyCores> busy;
        if (state.range(0) == 1) {
            busy = std::make_unique<bench::BusyCores>();
        }
        runEventsFor(3.0);
        for (auto _ : state) {
            const QMap<QString, double> threadsBefore = threadSwitches();
            const double switchesBefore = processSwitches();
            const double cpuBefore = bench::processorSeconds();
            QElapsedTimer measured;
            measured.start();
            runEventsFor(3.0);
            const double seconds = double(measured.nsecsElapsed()) / 1e9;
            const double switches = processSwitches() - switchesBefore;
            const double cpu = bench::processorSeconds() - cpuBefore;
            const QMap<QString, double> threadsAfter = threadSwitches();
            for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it) {
                busiestThread = std::max(busiestThread, (it.value() - threadsBefore.value(it.key())) / seconds);
            }
            wakesPerSecond = switches / seconds;
            cpuPercent = 100.0 * cpu / seconds;
        }
    }
    if (pulseServer.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", pulseServer);
    }
    state.counters["wakes_per_s"] = wakesPerSecond;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["busiest_thread_wakes_per_s"] = busiestThread;
    state.counters["ratio_idle_wakes_vs_budget"] = wakesPerSecond / 100.0;
    state.counters["ratio_idle_cpu_vs_budget"] = cpuPercent / 2.0;
}

void BM_IdleApplicationWakes(benchmark::State& state)
{
    measureIdleApplication(state, {});
}
BENCHMARK(BM_IdleApplicationWakes)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IdleApplicationWakesWithLoadedPads(benchmark::State& state)
{
    measureIdleApplication(state, [](KestovaneApp& app, bench::TemporaryHome& home) {
        const QString clip = home.filePath(QStringLiteral("pad.wav"));
        return bench::writeWithFfmpeg(bench::programSignal(20), {"-c:a", "pcm_s16le"}, clip)
            && loadPads(app.hotspotManager(), clip);
    });
}
BENCHMARK(BM_IdleApplicationWakesWithLoadedPads)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same wall measured from outside: the application's own program launched with twelve stored
// pads holding a clip and an empty music folder, left to start, hand over to the studio and
// settle, then its threads' context switches and its processor time read from /proc while nobody
// asks it anything.
void BM_LaunchedIdleWithLoadedPads(benchmark::State& state)
{
    constexpr double kLoadingTimeoutSeconds = 60;
    constexpr double kSettledAfterLoadingSeconds = 8;
    constexpr double kMeasuredSeconds = 10;
    bench::ensureOffscreenApplication();
    bench::finishEarlierBenchmarksWork();
    bench::TemporaryHome files;
    const QString clip = files.filePath(QStringLiteral("pad.wav"));
    if (!bench::writeWithFfmpeg(bench::programSignal(20), {"-c:a", "pcm_s16le"}, clip)) {
        state.SkipWithError("the pad's clip could not be made");
        return;
    }
    bench::LaunchHome home;
    home.chooseMusicFolder(files.filePath(QStringLiteral("Music")));
    QDir().mkpath(files.filePath(QStringLiteral("Music")));
    home.storeHotspotPads(clip, kLoadedPads);
    std::unique_ptr<bench::BusyCores> busy;
    if (state.range(0) == 1) {
        busy = std::make_unique<bench::BusyCores>();
    }
    double wakesPerSecond = 0;
    double cpuPercent = 0;
    for (auto _ : state) {
        bench::LaunchedApplication application(QStringLiteral(KESTOVANE_PROGRAM), home.environment());
        const std::optional<double> loading = application.waitForStep("loading painted", kLoadingTimeoutSeconds);
        if (!loading) {
            state.SkipWithError("the launched program did not show its loading view");
            return;
        }
        application.waitUntil(*loading + kSettledAfterLoadingSeconds);
        application.stopAsking();
        application.waitUntil(application.secondsSinceLaunch() + 0.5);
        const double startedAt = application.secondsSinceLaunch();
        const std::int64_t switchesBefore = application.contextSwitches();
        const double processorBefore = application.processorSeconds();
        application.waitUntil(startedAt + kMeasuredSeconds);
        const double seconds = application.secondsSinceLaunch() - startedAt;
        wakesPerSecond = double(application.contextSwitches() - switchesBefore) / seconds;
        cpuPercent = 100.0 * (application.processorSeconds() - processorBefore) / seconds;
    }
    state.counters["wakes_per_s"] = wakesPerSecond;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["ratio_idle_wakes_vs_budget"] = wakesPerSecond / 100.0;
    state.counters["ratio_idle_cpu_vs_budget"] = cpuPercent / 2.0;
}
BENCHMARK(BM_LaunchedIdleWithLoadedPads)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
