// One drag step over the segue point editor's tail panel (the scrub value, the captions and an
// offscreen repaint of the panel) with 50,000 songs in the music list, against repainting the
// panel alone, in the same run. The lists and the count of saved points are kept per change of
// the libraries, so a drag step touches none of the 50,000 songs. Goal:
// ratio_segue_setup_drag_vs_panel_paint at most 1.5.

#include "BenchSupport.h"

#include "audio/AudioPreviewer.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/ManualClock.h"
#include "segues/views/SegueTailPanel.h"
#include "segues/views/SeguePointSetupSheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kSegueSetupSongs = 50000;
constexpr int kSegueSetupRounds = 61;

void BM_SegueSetupDragVsPanelPaint(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
    const QString tone = QDir(folder.path()).filePath("tone.wav");
    bench::writeWithFfmpeg(QStringLiteral("sine=frequency=220:sample_rate=8000:duration=200"), {}, tone);
    MusicLibraryManager library(QDir(folder.path()).filePath("music"));
    ImagingManager imaging([](const QString&) { return ImagingMediaInfo{}; });
    QList<Song> songs;
    for (int i = 0; i < kSegueSetupSongs; ++i) {
        Song song;
        song.title = QStringLiteral("Song %1").arg(i, 5, 10, QLatin1Char('0'));
        song.url = QUrl::fromLocalFile(i == 0 ? tone : QStringLiteral("/music/%1.mp3").arg(i));
        song.durationSeconds = 200;
        songs.append(song);
    }
    library.setSongs(songs);
    ManualClock clock;
    AudioPreviewer::Options options;
    options.makeOutput = [&clock](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
    AudioPreviewer cue(options);
    SeguePointSetupSheet sheet(library, imaging, cue);
    sheet.resize(900, 700);
    sheet.show();
    QElapsedTimer waited;
    waited.start();
    while (sheet.isLoadingAnalysis() && waited.elapsed() < 30000) {
        QCoreApplication::processEvents();
    }
    SegueTailPanel& panel = *sheet.tailPanel();
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    std::int64_t sink = 0;
    for (auto _ : state) {
        std::vector<double> drags;
        std::vector<double> paints;
        for (int round = 0; round < kSegueSetupRounds; ++round) {
            const double x = (round % 20 + 1) * panel.width() / 21.0;
            drags.push_back(bench::secondsOf([&] {
                sheet.dragTo(x, panel.width());
                panel.render(&image);
            }));
            paints.push_back(bench::secondsOf([&] { panel.render(&image); }));
            sink += image.pixel(int(x) % image.width(), 10);
        }
        sheet.endDragAt(panel.width() / 2.0, panel.width());
        const double drag = bench::median(drags);
        const double paint = bench::median(paints);
        state.counters["drag_us"] = drag * 1e6;
        state.counters["paint_us"] = paint * 1e6;
        state.counters["ratio_segue_setup_drag_vs_panel_paint"] = drag / paint;
        state.counters["waveform_loaded"] = sheet.tailAnalysis().has_value();
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_SegueSetupDragVsPanelPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
