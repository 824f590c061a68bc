// Saving and loading the saved shows: 20 shows of 200 rows, one row in ten with 100 KB of
// showArtwork. The reference is the saved-segue store persisting and reloading the same rows as 20
// saved segues, in the same run. A show save is timed until its write has reported back; the
// main thread's own part of it (the click's turn; the write runs on the store's writer) is
// `show_save_main_thread_ms`.
// Goals: ratio_show_store_save_vs_segue_store and ratio_show_store_load_vs_segue_store at most 1.2;
// show_save_main_thread_ms under 50.

#include "BenchSupport.h"

#include "playout/PlayoutItem.h"
#include "playout/SavedSegueStore.h"
#include "playout/ShowSnapshotItem.h"
#include "shows/ShowLibraryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestovane;

namespace {

constexpr int kShows = 20;
constexpr int kRowsPerShow = 200;
constexpr qsizetype kShowArtworkBytes = 100 * 1024;

// Artwork that differs from row to row, so nothing is shared or compresses away.
QByteArray showArtwork(int seed)
{
    return bench::noiseBytes(kShowArtworkBytes, seed);
}

QList<ShowSnapshotItem> showRows(int show)
{
    QList<ShowSnapshotItem> rows;
    for (int i = 0; i < kRowsPerShow; ++i) {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/Artist %1/Album/%2 Title.m4a").arg(show).arg(i));
        item.title = QStringLiteral("Title %1").arg(i);
        item.artist = QStringLiteral("Artist %1").arg(show);
        item.duration = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 10 == 0) {
            item.albumArt = showArtwork(show * kRowsPerShow + i);
        }
        item.segueToNext.overlapSeconds = 2.5;
        rows.append(ShowSnapshotItem(item));
    }
    return rows;
}

void BM_SavedShowsStoreAgainstSavedSegueStore(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    const QUrl showsFile = QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("savedShows.json")));
    const QUrl seguesFile = QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("savedSegues.json")));

    ShowLibraryStore shows(showsFile);
    SavedSegueStore segues(seguesFile);
    for (int i = 0; i < kShows; ++i) {
        SavedShowRecord show;
        show.name = QStringLiteral("Show %1").arg(i);
        show.iconSymbol = QStringLiteral("radio");
        show.createdAt = QDateTime::currentDateTimeUtc();
        show.updatedAt = show.createdAt;
        show.items = showRows(i);
        shows.addShow(show);
        segues.saveSegue(show.name, show.items);
    }
    shows.waitForWrites();

    std::vector<double> showSave, showSaveTurn, segueSave, showLoad, segueLoad;
    for (auto _ : state) {
        double turn = 0;
        showSave.push_back(bench::secondsOf([&] {
            turn = bench::secondsOf([&] { shows.persist(); });
            benchmark::DoNotOptimize(shows.waitForWrites());
        }));
        showSaveTurn.push_back(turn);
        segueSave.push_back(bench::secondsOf([&] { benchmark::DoNotOptimize(segues.persist()); }));
        showLoad.push_back(bench::secondsOf([&] { shows.load(); }));
        segueLoad.push_back(bench::secondsOf([&] { segues.reload(); }));
        if (shows.shows().size() != kShows || segues.segues().size() != kShows) {
            state.SkipWithError("a store did not load whole");
            return;
        }
    }
    state.counters["file_MB"] = QFileInfo(showsFile.toLocalFile()).size() / 1e6;
    state.counters["show_save_ms"] = 1000.0 * bench::median(showSave);
    state.counters["show_save_main_thread_ms"] = 1000.0 * bench::median(showSaveTurn);
    state.counters["segue_save_ms"] = 1000.0 * bench::median(segueSave);
    state.counters["show_load_ms"] = 1000.0 * bench::median(showLoad);
    state.counters["segue_load_ms"] = 1000.0 * bench::median(segueLoad);
    state.counters["ratio_show_store_save_vs_segue_store"] = bench::median(showSave) / bench::median(segueSave);
    state.counters["ratio_show_store_load_vs_segue_store"] = bench::median(showLoad) / bench::median(segueLoad);
}

} // namespace

BENCHMARK(BM_SavedShowsStoreAgainstSavedSegueStore)->Iterations(7)->Unit(benchmark::kMillisecond);
