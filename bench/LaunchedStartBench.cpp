// A later start of a 50,000-song library with nothing changed, measured from outside: the
// application's own program is launched as a separate process (offscreen, its preferences and
// song cache in a temporary home, no sound server, its start probe on), and the time from its
// launch until it reports the studio's music rows painted is set against a walk of the same tree
// by the `find` program in the same run. The notice's "Continue" is pressed by the probe as soon
// as the notice is drawn. The library is PlaceholderMusicLibrary: 50,000 songs in the song cache,
// 6,250 remembered duplicates beside them.
//
// Goal: ratio_library_start_to_rows_vs_walk at most 2 in every run (the counter is the worst of
// the runs), also with a busy thread per core (argument 1); longest_main_thread_turn_ms at most
// 50 quiet and 100 busy. The main thread's turns are timed from outside: a question is written to
// the program's standard input whenever the last was answered and 2 ms have passed, its event
// loop answers it, and the longest an answer took from the first answer (the event loop running)
// until 1 s after the rows showed is the longest turn (it may miss up to those 2 ms);
// `longest_main_thread_turn_processor_ms` is the most processor time the main thread spent while
// one question waited (/proc/<pid>/task/<pid>/schedstat), its own work without the waits for a
// processor. The longest turn is also split into `longest_main_thread_turn_run_queue_ms`, the
// main thread's wait on a run queue for a processor (schedstat's second field: behind the program's
// own workers or the machine's load), and `longest_main_thread_turn_blocked_ms`, the rest off the
// processor (a lock, a file, a page fault).
//
// With `cold` 1, the machine's page cache is dropped before the walk and again before the launch,
// as after a restart of the studio machine: the walk and the program (its libraries, its song
// cache, the music folder's entries) then read from the disk. This needs root; without it the
// case is skipped with an error.
//
// The loading view stays at least 1.15 s before its 0.3 s hand-over to the studio, so the rows
// cannot show before that after the loading view's first frame: `loading_to_rows_ms` tells how
// far above that least time the rows came.
//
// Also reported: `launch_to_rows_ms` and `find_walk_ms` (medians), `launch_to_first_answer_ms`
// (the program's making until its event loop runs), `start_processor_ms` (the process's processor
// time until the rows showed), and 3 s after the rows showed `resident_bytes_per_song` (the
// process's resident memory above that of a start on an empty music folder, against the songs)
// and `resident_peak_above_rest_bytes` (the process's peak above its resident memory then).

#include "BenchSupport.h"
#include "GeneratedMusicLibrary.h"
#include "LaunchedApplication.h"
#include "PlaceholderMusicLibrary.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace kestovane;

namespace {

constexpr int kLaunchedSongs = 50000;
constexpr double kLaunchedRowsTimeoutSeconds = 120;
constexpr double kLaunchedTurnsAfterRowsSeconds = 1.0;
constexpr double kLaunchedRestAfterRowsSeconds = 3.0;

// The placeholder library with its song cache in the launched program's home.
class LaterStartHome {
public:
    LaterStartHome() { m_home.chooseMusicFolder(m_library.root()); }

    QString musicFolder() const { return m_library.root(); }
    QStringList environment() const { return m_home.environment(); }

private:
    bench::LaunchHome m_home;
    bench::PlaceholderMusicLibrary m_library{kLaunchedSongs, m_home.songCacheFolder()};
};

struct LaunchFigures {
    double toRows = 0;
    double loadingToRows = 0;
    double walk = 0;
    double firstAnswer = 0;
    double longestTurn = 0;
    double longestTurnProcessor = 0;
    bench::LaunchedApplication::TurnParts longestTurnParts;
    double processor = 0;
    double resident = 0;
    double peakAboveRest = 0;
};

void reportTurnParts(benchmark::State& state, const bench::LaunchedApplication::TurnParts& turn)
{
    state.counters["longest_main_thread_turn_run_queue_ms"] = 1000.0 * turn.runQueue;
    state.counters["longest_main_thread_turn_blocked_ms"] = 1000.0 * turn.blocked();
}

std::optional<LaunchFigures> launchOnce(const LaterStartHome& home, bool cold)
{
    LaunchFigures figures;
    bench::emptyStartResidentBytes(QStringLiteral(KESTOVANE_PROGRAM));
    if (cold) {
        bench::dropPageCache();
    }
    figures.walk = bench::findWalkSeconds(home.musicFolder());
    if (cold) {
        bench::dropPageCache();
    }
    bench::LaunchedApplication application(QStringLiteral(KESTOVANE_PROGRAM), home.environment());
    const std::optional<double> rows = application.waitForStep("rows painted", kLaunchedRowsTimeoutSeconds);
    if (!rows) {
        return std::nullopt;
    }
    figures.toRows = *rows;
    figures.loadingToRows = *rows - application.waitForStep("loading painted", 0).value_or(0);
    figures.processor = application.processorSeconds();
    application.waitUntil(*rows + kLaunchedTurnsAfterRowsSeconds);
    figures.firstAnswer = application.firstAnswer().value_or(*rows);
    figures.longestTurn = application.longestAnswerSeconds(figures.firstAnswer, *rows + kLaunchedTurnsAfterRowsSeconds);
    figures.longestTurnProcessor = application.mostAnswerProcessorSeconds(figures.firstAnswer, *rows + kLaunchedTurnsAfterRowsSeconds);
    figures.longestTurnParts = application.longestTurnParts(figures.firstAnswer, *rows + kLaunchedTurnsAfterRowsSeconds);
    application.waitUntil(*rows + kLaunchedRestAfterRowsSeconds);
    const std::int64_t resident = application.residentBytes();
    figures.resident = double(resident - bench::emptyStartResidentBytes(QStringLiteral(KESTOVANE_PROGRAM)));
    figures.peakAboveRest = double(application.residentPeakBytes() - resident);
    return figures;
}

void BM_LaunchedLaterStart(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    static LaterStartHome home;
    const bool cold = state.range(1) == 1;
    if (cold && !bench::dropPageCache()) {
        state.SkipWithError("this process may not drop the page cache");
        return;
    }
    std::unique_ptr<bench::BusyCores> busy;
    if (state.range(0) == 1) {
        busy = std::make_unique<bench::BusyCores>();
    }
    std::vector<double> toRows;
    std::vector<double> loadingToRows;
    std::vector<double> walks;
    std::vector<double> firstAnswers;
    std::vector<double> processor;
    std::vector<double> resident;
    std::vector<double> peaks;
    double worstRatio = 0;
    double longestTurn = 0;
    double longestTurnProcessor = 0;
    bench::LaunchedApplication::TurnParts longestTurnParts;
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchOnce(home, cold);
        if (!figures) {
            state.SkipWithError("the launched program did not show its rows");
            return;
        }
        toRows.push_back(figures->toRows);
        loadingToRows.push_back(figures->loadingToRows);
        walks.push_back(figures->walk);
        firstAnswers.push_back(figures->firstAnswer);
        processor.push_back(figures->processor);
        resident.push_back(figures->resident);
        peaks.push_back(figures->peakAboveRest);
        worstRatio = std::max(worstRatio, figures->toRows / figures->walk);
        longestTurn = std::max(longestTurn, figures->longestTurn);
        longestTurnProcessor = std::max(longestTurnProcessor, figures->longestTurnProcessor);
        if (figures->longestTurnParts.wall > longestTurnParts.wall) {
            longestTurnParts = figures->longestTurnParts;
        }
        state.SetIterationTime(figures->toRows);
    }
    state.counters["launch_to_rows_ms"] = 1000.0 * bench::median(toRows);
    state.counters["loading_to_rows_ms"] = 1000.0 * bench::median(loadingToRows);
    state.counters["find_walk_ms"] = 1000.0 * bench::median(walks);
    state.counters["launch_to_first_answer_ms"] = 1000.0 * bench::median(firstAnswers);
    state.counters["start_processor_ms"] = 1000.0 * bench::median(processor);
    state.counters["longest_main_thread_turn_ms"] = 1000.0 * longestTurn;
    state.counters["longest_main_thread_turn_processor_ms"] = 1000.0 * longestTurnProcessor;
    reportTurnParts(state, longestTurnParts);
    state.counters["resident_bytes_per_song"] = bench::median(resident) / kLaunchedSongs;
    state.counters["resident_peak_above_rest_bytes"] = bench::median(peaks);
    state.counters["ratio_library_start_to_rows_vs_walk"] = worstRatio;
}
BENCHMARK(BM_LaunchedLaterStart)->ArgNames({"busy", "cold"})->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A first import from outside: the launched program finds a music folder of tagged files (the
// import benchmark's GeneratedMusicLibrary, 50,000 files or KESTOVANE_BENCH_IMPORT_FILES, one in
// eight a duplicate) and no song cache, and imports it behind the loading view until "Library
// Updated" appears. Once per run, quiet and with a busy thread per core.
//
// Goal: longest_main_thread_turn_ms at most 50 quiet and 100 busy, timed as in
// BM_LaunchedLaterStart, from the first answer until the alert. Also reported:
// `launch_to_library_updated_ms`, `import_processor_ms`, and 10 s after the alert (the import's
// freed memory goes back once its work has settled) `resident_bytes_per_song` (above a start on
// an empty music folder, against the songs kept) and `resident_peak_above_rest_bytes`.
void BM_LaunchedFirstImport(benchmark::State& state)
{
    constexpr double kImportTimeoutSeconds = 900;
    constexpr double kLaunchedImportRestSeconds = 10;
    bench::ensureOffscreenApplication();
    const int count = qEnvironmentVariableIsSet("KESTOVANE_BENCH_IMPORT_FILES")
        ? qEnvironmentVariableIntValue("KESTOVANE_BENCH_IMPORT_FILES")
        : 50000;
    const bench::GeneratedMusicLibrary& library = bench::GeneratedMusicLibrary::ofSize(count);
    const std::int64_t emptyResident = bench::emptyStartResidentBytes(QStringLiteral(KESTOVANE_PROGRAM));
    std::unique_ptr<bench::BusyCores> busy;
    if (state.range(0) == 1) {
        busy = std::make_unique<bench::BusyCores>();
    }
    for (auto _ : state) {
        bench::LaunchHome home;
        home.chooseMusicFolder(library.root());
        bench::LaunchedApplication application(QStringLiteral(KESTOVANE_PROGRAM), home.environment());
        const std::optional<double> updated = application.waitForStep("alert Library Updated", kImportTimeoutSeconds);
        if (!updated) {
            state.SkipWithError("the launched program did not report its import");
            return;
        }
        const double processor = application.processorSeconds();
        const double firstAnswer = application.firstAnswer().value_or(*updated);
        application.waitUntil(*updated + kLaunchedImportRestSeconds);
        const std::int64_t resident = application.residentBytes();
        state.counters["launch_to_library_updated_ms"] = 1000.0 * *updated;
        state.counters["import_processor_ms"] = 1000.0 * processor;
        state.counters["longest_main_thread_turn_ms"] = 1000.0 * application.longestAnswerSeconds(firstAnswer, *updated);
        state.counters["longest_main_thread_turn_processor_ms"] = 1000.0 * application.mostAnswerProcessorSeconds(firstAnswer, *updated);
        reportTurnParts(state, application.longestTurnParts(firstAnswer, *updated));
        state.counters["resident_bytes_per_song"] = double(resident - emptyResident) / double(library.songCount());
        state.counters["resident_peak_above_rest_bytes"] = double(application.residentPeakBytes() - resident);
        state.SetIterationTime(*updated);
    }
}
BENCHMARK(BM_LaunchedFirstImport)->ArgName("busy")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
