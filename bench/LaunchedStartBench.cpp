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
// until 1 s after the rows showed is the longest turn (it may miss up to those 2 ms).
//
// The loading view stays at least 1.15 s before its 0.3 s hand-over to the studio, so the rows
// cannot show before that after the loading view's first frame: `loading_to_rows_ms` tells how
// far above that least time the rows came.
//
// Also reported: `launch_to_rows_ms` and `find_walk_ms` (medians), `launch_to_first_answer_ms`
// (the program's making until its event loop runs), `start_processor_ms` (the process's processor
// time until the rows showed), and 3 s after the rows showed `resident_bytes_per_song` (the
// process's resident memory, counted whole against the songs) and
// `resident_peak_above_rest_bytes`.

#include "BenchSupport.h"
#include "LaunchedApplication.h"
#include "PlaceholderMusicLibrary.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace kestovane;

namespace {

constexpr int kLaunchedSongs = 50000;
constexpr double kLaunchedRowsTimeoutSeconds = 120;
constexpr double kLaunchedTurnsAfterRowsSeconds = 1.0;
constexpr double kLaunchedRestAfterRowsSeconds = 3.0;

// A home of its own for the launched program: preferences that have finished onboarding and name
// the music folder, and the song cache where the program keeps it.
class LaunchHome {
public:
    LaunchHome()
        : m_library(kLaunchedSongs, m_home.filePath(QStringLiteral("data/Kestovane/MusicLibraryCache")))
    {
        QDir().mkpath(m_home.filePath(QStringLiteral("home")));
        QDir().mkpath(m_home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        UserDefaults preferences(m_home.filePath(QStringLiteral("config/Kestovane/preferences.json")));
        const QByteArray bookmark = *Bookmarks::create(QUrl::fromLocalFile(m_library.root()));
        preferences.setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
        preferences.setData(QStringLiteral("musicFolderBookmarks"),
            QJsonDocument(QJsonArray{QString::fromLatin1(bookmark.toBase64())}).toJson(QJsonDocument::Compact));
        preferences.setData(QStringLiteral("musicFolderBookmark"), bookmark);
        preferences.flush();
    }

    QString musicFolder() const { return m_library.root(); }

    QStringList environment() const
    {
        return {
            QStringLiteral("HOME=") + m_home.filePath(QStringLiteral("home")),
            QStringLiteral("XDG_CONFIG_HOME=") + m_home.filePath(QStringLiteral("config")),
            QStringLiteral("XDG_DATA_HOME=") + m_home.filePath(QStringLiteral("data")),
            QStringLiteral("XDG_CACHE_HOME=") + m_home.filePath(QStringLiteral("cache")),
            QStringLiteral("XDG_RUNTIME_DIR=") + m_home.filePath(QStringLiteral("runtime")),
            // No sound server and no session bus: the program plays nowhere and keeps no secret.
            QStringLiteral("PULSE_SERVER=unix:") + m_home.filePath(QStringLiteral("runtime/no-sound-server")),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + m_home.filePath(QStringLiteral("runtime/no-bus")),
        };
    }

private:
    QTemporaryDir m_home;
    bench::PlaceholderMusicLibrary m_library;
};

struct LaunchFigures {
    double toRows = 0;
    double loadingToRows = 0;
    double walk = 0;
    double firstAnswer = 0;
    double longestTurn = 0;
    double processor = 0;
    double resident = 0;
    double peakAboveRest = 0;
};

std::optional<LaunchFigures> launchOnce(const LaunchHome& home)
{
    LaunchFigures figures;
    figures.walk = bench::findWalkSeconds(home.musicFolder());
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
    application.waitUntil(*rows + kLaunchedRestAfterRowsSeconds);
    const std::int64_t resident = application.residentBytes();
    figures.resident = double(resident);
    figures.peakAboveRest = double(application.residentPeakBytes() - resident);
    return figures;
}

void BM_LaunchedLaterStart(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    static LaunchHome home;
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
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchOnce(home);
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
        state.SetIterationTime(figures->toRows);
    }
    state.counters["launch_to_rows_ms"] = 1000.0 * bench::median(toRows);
    state.counters["loading_to_rows_ms"] = 1000.0 * bench::median(loadingToRows);
    state.counters["find_walk_ms"] = 1000.0 * bench::median(walks);
    state.counters["launch_to_first_answer_ms"] = 1000.0 * bench::median(firstAnswers);
    state.counters["start_processor_ms"] = 1000.0 * bench::median(processor);
    state.counters["longest_main_thread_turn_ms"] = 1000.0 * longestTurn;
    state.counters["resident_bytes_per_song"] = bench::median(resident) / kLaunchedSongs;
    state.counters["resident_peak_above_rest_bytes"] = bench::median(peaks);
    state.counters["ratio_library_start_to_rows_vs_walk"] = worstRatio;
}
BENCHMARK(BM_LaunchedLaterStart)->ArgName("busy")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
