// What a playhead tick of the segue editor's timeline costs against painting the whole timeline:
// a 940 x 328 canvas with three lanes (track A, track B and a third item, each with a 1200-point
// waveform). A tick repaints the strips under the old and the new playhead, as the canvas asks
// when the preview's playhead moves; the full paint follows a change of the editor's state and
// draws every layer again (the waveform pixmaps stay, as their windows did not change). Both are
// rendered into the same image, alternately, in the same run. The playhead comes from a stand-in
// for a playing preview, read by the editor as it reads the engine's.
//
// Counters: `tick_ms` and `full_paint_ms` (medians) and `ratio_playhead_tick_vs_full_paint`
// (their quotient; goal at most 0.25).

#include "BenchSupport.h"

#include "segues/SegueEditorModel.h"
#include "segues/SeguePreviewEngine.h"
#include "segues/SeguePreviewPlayhead.h"
#include "segues/views/SegueTimelineCanvas.h"

#include <QImage>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace kestovane;

namespace {

// A preview that plays and stands wherever the benchmark puts it.
struct PlayingPreview final : SeguePreviewPlayhead {
    bool isPlaying() const override { return true; }
    double timelinePositionSeconds() const override { return position; }
    double position = 0;
};

AudioAnalysis analysisOf(double seconds, double phase)
{
    AudioAnalysis analysis;
    analysis.scan.duration = seconds;
    analysis.scan.audioEndSeconds = seconds;
    analysis.waveform.duration = seconds;
    analysis.waveform.audioEndSeconds = seconds;
    for (int i = 0; i < 1200; ++i) {
        analysis.waveform.samples.push_back(float(0.5 + 0.45 * std::sin(i * 0.05 + phase) * std::cos(i * 0.013)));
    }
    return analysis;
}

PlayoutItem itemNamed(const QString& title)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".wav"));
    item.title = title;
    return item;
}

void BM_SegueTimelinePlayheadTick(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    SegueEditorRequest request;
    request.trackA = itemNamed(QStringLiteral("Outgoing"));
    request.trackB = itemNamed(QStringLiteral("Incoming"));
    request.incomingOverlayPartner = itemNamed(QStringLiteral("Sweeper"));
    request.incomingOverlayOffsetSeconds = 1.0;
    request.existingSettings.overlapSeconds = 4.0;
    SeguePreviewEngine engine;
    SegueEditorModel model(request);
    PlayingPreview preview;
    model.setPreviewPlayhead(&preview);
    model.applyLoadedAnalyses(analysisOf(210, 0), analysisOf(185, 1), analysisOf(6, 2));
    model.setOverlapSeconds(4.0);

    SegueTimelineCanvas canvas(model, engine);
    canvas.resize(940, 328);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&image); // the waveform pixmaps are made once, before measuring

    const double total = model.totalVisibleSeconds();
    const auto tick = [&] {
        const double oldX = canvas.playheadX();
        preview.position = std::fmod(preview.position + 0.03, total);
        const QRegion strips = QRegion(canvas.playheadStrip(oldX)) + QRegion(canvas.playheadStrip(canvas.playheadX()));
        canvas.render(&image, QPoint(), strips);
    };
    // Any change of the editor's state paints every layer again.
    bool hovering = false;
    const auto fullPaint = [&] {
        hovering = !hovering;
        model.setIsHoveringTrimAEdge(hovering);
        canvas.render(&image);
    };

    std::vector<double> ticks;
    std::vector<double> fulls;
    for (auto _ : state) {
        ticks.push_back(bench::secondsOf(tick));
        fulls.push_back(bench::secondsOf(fullPaint));
    }
    const double tickSeconds = bench::median(ticks);
    const double fullSeconds = bench::median(fulls);
    state.counters["tick_ms"] = tickSeconds * 1000;
    state.counters["full_paint_ms"] = fullSeconds * 1000;
    state.counters["ratio_playhead_tick_vs_full_paint"] = tickSeconds / fullSeconds;
    state.counters["lanes"] = double(canvas.lanes().size());
    model.setPreviewPlayhead(nullptr);
}
BENCHMARK(BM_SegueTimelinePlayheadTick)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
