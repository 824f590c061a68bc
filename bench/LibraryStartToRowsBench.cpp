// A later start of a 50,000-song library with nothing changed, the way the application starts: the
// song cache read in the background, the music folder scanned once it is in, and the music tab
// (offscreen, its index built on the thread pool) until it shows and has painted every song's row.
// The reference is a plain walk of the same tree in the same run.
//
// The files are small placeholders with a song cache and 6,250 remembered duplicates
// (PlaceholderMusicLibrary).
//
// Goal: ratio_library_start_to_rows_vs_walk at most 2. Also reported: `start_to_rows_ms`,
// `walk_ms`, `songs_shown_ms` (until the library first holds every song, from the song cache),
// `rows_in_model_ms` (until the music tab's table holds them),
// `songs_published_ms` (until the import that checks the folders has ended),
// `start_processor_ms` (processor time of every thread until the rows are painted) and
// `longest_turn_ms`, the longest the main thread was held on the way (the making of the manager
// and the view counts as a turn), `longest_event_loop_turn_ms`, the longest of the event loop's
// turns after that (until the import has ended), and
// `heap_bytes_in_use_per_song`: what the heap holds for the library at rest, the library's songs
// with the music tab's search index and chart keys, against before the start.

#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "platform/foundation/BackgroundTaskRunner.h"

#include "BenchSupport.h"
#include "PlaceholderMusicLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kestovane;

namespace {

constexpr int kStartSongs = 50000;

// The song cache beside the music folder, in a folder of its own.
class PlaceholderLibrary {
public:
    PlaceholderLibrary()
        : m_songs(kStartSongs, cacheFolder())
    {
    }

    QString root() const { return m_songs.root(); }
    QString cacheFolder() const { return m_cache.filePath(QStringLiteral("cache")); }

private:
    QTemporaryDir m_cache;
    bench::PlaceholderMusicLibrary m_songs;
};

struct StartFigures {
    double toRows = 0;
    double songsPublished = 0;
    double songsShown = 0;
    double rowsInModel = 0;
    double cacheRead = 0;
    double longestTurn = 0;
    double longestLoopTurn = 0;
    double processor = 0;
    double heapBytesPerSong = 0;
    bool complete = false;
};

StartFigures startOnce(const PlaceholderLibrary& library)
{
    StartFigures figures;
    const std::int64_t heapBefore = bench::heapBytesInUse();
    QElapsedTimer started;
    started.start();
    const double processorAtStart = bench::processorSeconds();
    MusicLibraryManager manager(library.cacheFolder(), MusicLibraryManager::CacheRead::inBackground);
    LibraryPaneModel::Services services;
    services.library = &manager;
    LibraryView view(services, BackgroundTaskRunner::threadPool());
    view.resize(960, 700);
    view.show();
    bool scanned = false;
    QObject::connect(&manager, &MusicLibraryManager::songsChanged, &manager, [&] {
        if (figures.songsShown == 0 && manager.songs().size() == kStartSongs) {
            figures.songsShown = double(started.nsecsElapsed()) / 1e9;
        }
    });
    manager.whenMetadataCacheRead(&manager, [&] {
        figures.cacheRead = double(started.nsecsElapsed()) / 1e9;
        manager.scanMusicFolders({QUrl::fromLocalFile(library.root())});
        scanned = true;
    });
    QTableView* table = view.musicTab()->table();
    const double makingTurn = double(started.nsecsElapsed()) / 1e9;
    // The loop waits for events between turns, as the application's does; a loop that spun
    // instead would take the core the workers need on a machine of one core.
    bench::runUntil(
        [&] {
            const bool published = scanned && !manager.isImporting() && manager.songs().size() == kStartSongs;
            if (published && figures.songsPublished == 0) {
                figures.songsPublished = double(started.nsecsElapsed()) / 1e9;
            }
            const bool rowsInModel = table->model() && table->model()->rowCount() == kStartSongs;
            if (rowsInModel && figures.rowsInModel == 0) {
                figures.rowsInModel = double(started.nsecsElapsed()) / 1e9;
            }
            // The pane shows an import's progress in place of the music tab, unless the import
            // only checks the songs shown from the song cache.
            if (!figures.complete && rowsInModel && view.currentPage() == view.musicTab()) {
                table->viewport()->repaint();
                figures.toRows = double(started.nsecsElapsed()) / 1e9;
                figures.processor = bench::processorSeconds() - processorAtStart;
                figures.complete = true;
            }
            return (figures.complete && figures.songsPublished > 0) || started.elapsed() >= 60000;
        },
        &figures.longestLoopTurn);
    figures.longestTurn = std::max(makingTurn, figures.longestLoopTurn);
    // At rest: the chart keys are the last made over the songs.
    bench::runUntil([&] { return view.pane().chartMatches().size() >= kStartSongs || started.elapsed() >= 60000; });
    figures.heapBytesPerSong = double(bench::heapBytesInUse() - heapBefore) / kStartSongs;
    return figures;
}

void BM_LibraryStartToRows(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    static PlaceholderLibrary library;
    std::vector<double> ours;
    std::vector<double> walks;
    std::vector<double> published;
    std::vector<double> cacheRead;
    std::vector<double> shown;
    std::vector<double> inModel;
    std::vector<double> processor;
    std::vector<double> heapPerSong;
    double longestTurn = 0;
    double longestLoopTurn = 0;
    bool complete = true;
    for (auto _ : state) {
        walks.push_back(bench::walkSeconds(library.root()));
        const StartFigures figures = startOnce(library);
        ours.push_back(figures.toRows);
        published.push_back(figures.songsPublished);
        cacheRead.push_back(figures.cacheRead);
        shown.push_back(figures.songsShown);
        inModel.push_back(figures.rowsInModel);
        processor.push_back(figures.processor);
        heapPerSong.push_back(figures.heapBytesPerSong);
        longestTurn = std::max(longestTurn, figures.longestTurn);
        longestLoopTurn = std::max(longestLoopTurn, figures.longestLoopTurn);
        complete = complete && figures.complete;
        state.SetIterationTime(figures.toRows);
    }
    if (!complete) {
        state.SkipWithError("the rows did not all show");
        return;
    }
    state.counters["start_to_rows_ms"] = 1000.0 * bench::median(ours);
    state.counters["walk_ms"] = 1000.0 * bench::median(walks);
    state.counters["cache_read_ms"] = 1000.0 * bench::median(cacheRead);
    state.counters["songs_shown_ms"] = 1000.0 * bench::median(shown);
    state.counters["rows_in_model_ms"] = 1000.0 * bench::median(inModel);
    state.counters["songs_published_ms"] = 1000.0 * bench::median(published);
    state.counters["start_processor_ms"] = 1000.0 * bench::median(processor);
    state.counters["longest_turn_ms"] = 1000.0 * longestTurn;
    state.counters["longest_event_loop_turn_ms"] = 1000.0 * longestLoopTurn;
    state.counters["heap_bytes_in_use_per_song"] = bench::median(heapPerSong);
    state.counters["ratio_library_start_to_rows_vs_walk"] = bench::median(ours) / bench::median(walks);
}
BENCHMARK(BM_LibraryStartToRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
