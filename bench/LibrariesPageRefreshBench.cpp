// One refresh of the Libraries page's counts and texts (both cards' button states, progress titles
// and count captions, and the silence-scan row) over a 50,000-song library built in memory,
// against one plain loop over the same songs reading both trims, in the same run. The page reads
// the counts the maintenance service keeps per library change instead of walking the songs.
// Goal: ratio_libraries_page_refresh_vs_walk at most 0.1. The whole widget repaint (folder rows
// rebuilt) is reported beside it as page_widgets_us.

#include "BenchSupport.h"

#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/LibrariesPageModel.h"
#include "settings/SettingsWindowModel.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "settings/views/LibrariesPage.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kSongs = 50000;
constexpr int kLibrariesPageRounds = 41;

void BM_LibrariesPageRefreshVsWalk(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
    ImagingManager imaging([](const QString&) {
        ImagingMediaInfo info;
        info.readable = true;
        return info;
    });
    MusicLibraryManager library(QDir(folder.path()).filePath("music"));
    QList<Song> songs;
    for (int i = 0; i < kSongs; ++i) {
        Song song;
        song.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        song.title = QString::number(i);
        if (i % 2 == 0) {
            song.silenceTrimStart = 0.2;
            song.silenceTrimEnd = 180.0;
        }
        songs.append(song);
    }
    library.setSongs(songs);
    LibraryMaintenanceService maintenance(library, imaging);
    UserDefaults& defaults = UserDefaults::standard();
    AudioSettings audioSettings(defaults);
    SettingsWindowModel window(defaults, &audioSettings, {});
    LibrariesPageModel model(window, {});
    const auto readMusic = [&library] { return LibrariesPageModel::musicActivity(library); };
    LibrariesPage page(window, model, defaults, readMusic, [] { return LibraryActivity{}; });
    page.setMaintenanceCountsReader([&maintenance] { return maintenance.counts(); });

    std::int64_t sink = 0;
    for (auto _ : state) {
        std::vector<double> refreshes;
        std::vector<double> widgets;
        std::vector<double> walks;
        for (int round = 0; round < kLibrariesPageRounds; ++round) {
            refreshes.push_back(bench::secondsOf([&] {
                const LibraryActivity music = readMusic();
                const LibraryActionStates musicStates = LibrariesPageModel::musicActions(music);
                const LibraryActionStates imagingStates = LibrariesPageModel::imagingActions({});
                const SilenceScanRow row = LibrariesPageModel::silenceScanRow(music, maintenance.counts(), false);
                sink += musicStates.countCaption.value_or(QString()).size() + imagingStates.countCaption.value_or(QString()).size()
                    + row.countText.size() + SettingsWindowModel::folderCountText(window.musicFolderURLs().size()).size();
            }));
            widgets.push_back(bench::secondsOf([&] { page.refresh(); }));
            walks.push_back(bench::secondsOf([&] {
                std::int64_t found = 0;
                for (const Song& song : library.songs()) {
                    found += song.silenceTrimStart.has_value() + song.silenceTrimEnd.has_value();
                }
                sink += found;
            }));
        }
        const double refresh = bench::median(refreshes);
        const double walk = bench::median(walks);
        state.counters["refresh_us"] = refresh * 1e6;
        state.counters["page_widgets_us"] = bench::median(widgets) * 1e6;
        state.counters["walk_us"] = walk * 1e6;
        state.counters["ratio_libraries_page_refresh_vs_walk"] = refresh / walk;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_LibrariesPageRefreshVsWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
