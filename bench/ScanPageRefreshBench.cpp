// One heartbeat refresh of the Scans page's state (the five library counts, the run fraction and
// the texts) over 50,000 songs and 5,000 imaging items, against one plain loop over the same songs
// reading both trims and the cache entry's segue point, in the same run. The counts are kept by
// the maintenance service per change of the libraries, so a refresh reads them instead of walking
// the library four times a second. Goal: ratio_scan_page_refresh_vs_walk at most 0.1.

#include "BenchSupport.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "settings/views/ScanPageState.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kScanPageSongs = 50000;
constexpr int kImagingItems = 5000;
constexpr int kScanPageRounds = 41;

// The two libraries in a temporary application folder: every other song trimmed and every third
// one holding a segue point; imaging items read from a written cache.
struct RefreshBenchLibraries {
    RefreshBenchLibraries()
    {
        qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
        QJsonObject carts;
        for (int i = 0; i < kImagingItems; ++i) {
            carts.insert(QStringLiteral("/carts/%1.mp3").arg(i), QJsonObject{{"title", QString::number(i)}, {"type", "Sweepers"}});
        }
        QDir().mkpath(ImagingManager::defaultCacheDir());
        QFile file(QDir(ImagingManager::defaultCacheDir()).filePath("imaging_metadata.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(carts).toJson());
        file.close();
        imaging = std::make_unique<ImagingManager>([](const QString&) {
            ImagingMediaInfo info;
            info.readable = true;
            return info;
        });
        imaging->publishCachedCarts({QUrl::fromLocalFile("/carts")});

        library = std::make_unique<MusicLibraryManager>(QDir(folder.path()).filePath("music"));
        QList<Song> songs;
        for (int i = 0; i < kScanPageSongs; ++i) {
            Song song;
            song.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
            song.title = QString::number(i);
            if (i % 2 == 0) {
                song.silenceTrimStart = 0.2;
                song.silenceTrimEnd = 180.0;
            }
            songs.append(song);
        }
        library->setSongs(songs);
        for (int i = 0; i < kScanPageSongs; ++i) {
            SongCache entry;
            entry.title = songs[i].title;
            if (i % 3 == 0) {
                entry.seguePointSeconds = 178.0;
            }
            library->setMetadataCacheEntry(songs[i].url.path(), entry);
        }
        service = std::make_unique<LibraryMaintenanceService>(*library, *imaging);
        LibraryMaintenanceScanState running;
        running.isRunning = true;
        running.total = 60000;
        running.completed = 1234;
        running.startedAt = Clock::shared().now().addSecs(-75);
        running.statusText = QStringLiteral("Scanning music segues 1234 / 50000");
        running.currentTitle = QStringLiteral("1234");
        service->setMaintenanceScanState(running);
    }

    QTemporaryDir folder;
    std::unique_ptr<ImagingManager> imaging;
    std::unique_ptr<MusicLibraryManager> library;
    std::unique_ptr<LibraryMaintenanceService> service;
};

void BM_ScanPageRefreshVsWalk(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    RefreshBenchLibraries libraries;
    const MusicLibraryManager& library = *libraries.library;
    std::int64_t sink = 0;
    for (auto _ : state) {
        std::vector<double> refreshes;
        std::vector<double> walks;
        for (int round = 0; round < kScanPageRounds; ++round) {
            refreshes.push_back(bench::secondsOf([&] {
                const ScanPageState page = ScanPageState::of(
                    libraries.service->maintenanceScanState(), libraries.service->counts(), library.isImporting());
                sink += page.segueCountText.size() + page.remainingText.size() + qint64(page.runFraction * 100);
            }));
            walks.push_back(bench::secondsOf([&] {
                std::int64_t found = 0;
                for (const Song& song : library.songs()) {
                    found += song.silenceTrimStart.has_value() + song.silenceTrimEnd.has_value();
                    const auto entry = library.metadataCache().constFind(song.url.path());
                    found += entry != library.metadataCache().constEnd() && entry->seguePointSeconds.has_value();
                }
                sink += found;
            }));
        }
        const double refresh = bench::median(refreshes);
        const double walk = bench::median(walks);
        state.counters["refresh_us"] = refresh * 1e6;
        state.counters["walk_us"] = walk * 1e6;
        state.counters["ratio_scan_page_refresh_vs_walk"] = refresh / walk;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ScanPageRefreshVsWalk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
