// What the segue preview's schedule costs over plain playback: a 30 s transition preview with a
// third item (three players, gain taps on A and B, A's fade-out, B's fade-in, A and B ducked under
// the third item, the playhead ticker) rendered offline, against the same three files played by
// plain MediaPlayers on one graph, started on the same frames, without taps or ramps. Both are
// measured in the same run, alternately.
//
// Counters: `preview_seconds` and `plain_seconds` (medians of the renders) and
// `ratio_preview_render_vs_plain_players` (their quotient; goal at most 1.3).

#include "BenchSupport.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "segues/SeguePreviewEngine.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kestovane;

namespace {

constexpr double kPreviewSeconds = 30.0;
constexpr double kTrackBDelay = 2.0;     // B's moment after the start
constexpr double kThirdItemDelay = 8.0;  // the third item's window after the start
constexpr double kSourceA = 4.0;         // A's file position at the start

struct Files {
    QString a;
    QString b;
    QString third;
};

// A 30 s outgoing item whose audible end lies 26 s after the start, an incoming one due 2 s
// after it (overlap 24, so B plays on to the 30th second), and a 6 s third item from 8 s.
SegueTimelineModel previewTimeline(const SegueSettings& settings)
{
    SegueTimelineModel model;
    model.settings = settings;
    model.visibleTailSeconds = 26.0;
    model.visibleHeadSeconds = 30.0;
    model.effectiveOverlapSeconds = 24.0;
    model.totalVisibleSeconds = 32.0;
    model.audioEndA = 30.0;
    model.maxStartA = 29.85;
    model.audioStartB = 0.0;
    model.maxStartB = 29.85;
    model.trackA = {0.0, 30.0, -4.0, 30.0, 30.0};
    model.trackB = {0.0, 30.0, 2.0, 30.0, 30.0};
    model.trackOverlay = SegueTimelineModel::TrackWindow{0.0, 6.0, kThirdItemDelay, 6.0, 10.0};
    model.audioStartOverlay = 0.0;
    model.maxStartOverlay = 9.85;
    return model;
}

SegueSettings previewSettings()
{
    SegueSettings settings;
    settings.overlapSeconds = 24.0;
    settings.trackAGain = 1.5;
    settings.trackBGain = 0.8;
    settings.trackAFadeOutSeconds = 2.0;
    settings.trackBFadeInSeconds = 1.0;
    settings.overlayDuckingEnabled = true;
    settings.overlayDuckingReduction = 0.5;
    settings.overlayDuckingFadeSeconds = 0.25;
    return settings;
}

PlayoutItem itemFor(const QString& path, const QString& title)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile(path);
    item.title = title;
    return item;
}

double renderPreview(const Files& files, UserDefaults& defaults)
{
    ManualClock clock;
    Clock::setShared(&clock);
    double seconds = 0;
    {
        SeguePreviewEngine::Options options;
        options.defaults = &defaults;
        options.makeOutput = [&clock](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
        SeguePreviewEngine engine(options);
        const SegueSettings settings = previewSettings();
        const AudioAnalysis thirdAnalysis;
        seconds = bench::secondsOf([&] {
            engine.startPreview(itemFor(files.a, QStringLiteral("A")), itemFor(files.b, QStringLiteral("B")), settings,
                itemFor(files.third, QStringLiteral("third")), thirdAnalysis, previewTimeline(settings), 0.0);
            clock.advance(kPreviewSeconds);
        });
        if (engine.isPlaying() || engine.previewPhase() != SeguePreviewEngine::PreviewPhase::done) {
            qFatal("the preview did not run to its end by itself");
        }
    }
    Clock::setShared(nullptr);
    return seconds;
}

double renderPlainPlayers(const Files& files)
{
    ManualClock clock;
    Clock::setShared(&clock);
    double seconds = 0;
    {
        AudioGraph graph;
        OfflineAudioOutput output(graph, clock);
        // Made beforehand, as the engine makes its players once.
        std::vector<std::unique_ptr<MediaPlayer>> players;
        for (int i = 0; i < 3; ++i) {
            players.push_back(std::make_unique<MediaPlayer>());
            players.back()->setOutput(&graph);
        }
        output.start();
        seconds = bench::secondsOf([&] {
            const std::pair<QString, double> starts[] = {{files.a, kSourceA}, {files.b, 0.0}, {files.third, 0.0}};
            for (std::size_t i = 0; i < players.size(); ++i) {
                players[i]->replaceCurrentItem(starts[i].first);
                players[i]->seek(starts[i].second);
            }
            clock.runDue();
            const std::int64_t begin = graph.currentFrame();
            players[2]->setPlaybackEndTime(6.0); // the third item's window, as the preview pauses it
            players[0]->playAtFrame(begin);
            players[1]->playAtFrame(begin + graph.framesFor(kTrackBDelay));
            players[2]->playAtFrame(begin + graph.framesFor(kThirdItemDelay));
            clock.advance(kPreviewSeconds);
        });
        players.clear();
    }
    Clock::setShared(nullptr);
    return seconds;
}

void BM_SeguePreviewRender(benchmark::State& state)
{
    QTemporaryDir home;
    Files files{home.filePath(QStringLiteral("a.wav")), home.filePath(QStringLiteral("b.wav")),
        home.filePath(QStringLiteral("third.wav"))};
    const QStringList wav = {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")};
    if (!bench::writeWithFfmpeg(bench::programSignal(30, 220), wav, files.a)
        || !bench::writeWithFfmpeg(bench::programSignal(30, 330), wav, files.b)
        || !bench::writeWithFfmpeg(bench::programSignal(10, 440), wav, files.third)) {
        state.SkipWithError("ffmpeg could not write the files");
        return;
    }
    UserDefaults defaults(home.filePath(QStringLiteral("preferences.json")));
    std::vector<double> preview;
    std::vector<double> plain;
    for (auto _ : state) {
        preview.push_back(renderPreview(files, defaults));
        plain.push_back(renderPlainPlayers(files));
    }
    state.counters["preview_seconds"] = bench::median(preview);
    state.counters["plain_seconds"] = bench::median(plain);
    state.counters["ratio_preview_render_vs_plain_players"] = bench::median(preview) / bench::median(plain);
}
BENCHMARK(BM_SeguePreviewRender)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
