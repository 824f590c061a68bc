// Adding a ten-song folder on the Libraries page of a 5,000-song library of generated files, until
// its import ends, against the library manager's full import of the same two folders called
// directly, in the same run and from the same empty cache. Goal: ratio_folder_add_vs_reimport at
// most 1.1: the page adds no work of its own.

#include "BenchSupport.h"

#include "audio/AudioSettings.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/LibraryFolderStore.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/LibrariesPageModel.h"
#include "settings/SettingsWindowModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kLibrarySongs = 5000;
constexpr int kAddedSongs = 10;
constexpr int kRounds = 5;

void fillFolder(const QString& seed, const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile::copy(seed, QDir(folder).filePath(QStringLiteral("%1 - Song.wav").arg(i, 5, 10, QLatin1Char('0'))));
    }
}

void runUntilImported(const MusicLibraryManager& manager)
{
    while (manager.isImporting()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_LibrariesFolderAddVsReimport(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toUtf8());
    const QString seed = QDir(folder.path()).filePath("seed.wav");
    if (!bench::writeWithFfmpeg(QStringLiteral("sine=frequency=440:duration=0.2:sample_rate=8000"), {}, seed)) {
        state.SkipWithError("ffmpeg could not write the seed file");
        return;
    }
    const QString library = QDir(folder.path()).filePath("library");
    const QString added = QDir(folder.path()).filePath("added");
    fillFolder(seed, library, kLibrarySongs);
    fillFolder(seed, added, kAddedSongs);
    const QList<QUrl> both{QUrl::fromLocalFile(added), QUrl::fromLocalFile(library)};

    for (auto _ : state) {
        std::vector<double> pageRuns;
        std::vector<double> directRuns;
        qsizetype pageSongs = 0;
        qsizetype directSongs = 0;
        // Alternating rounds, each from an empty cache, so neither side alone gets the warm disk.
        for (int round = 0; round < kRounds; ++round) {
            const QString cache = QDir(folder.path()).filePath(QStringLiteral("cache-%1").arg(round));
            MusicLibraryManager direct(cache + "-direct");
            directRuns.push_back(bench::secondsOf([&] {
                direct.scanMusicFolders(both);
                runUntilImported(direct);
            }));
            directSongs = direct.songs().size();

            UserDefaults& defaults = UserDefaults::standard();
            LibraryFolderStore::music().write({QUrl::fromLocalFile(library)});
            AudioSettings audioSettings(defaults);
            SettingsWindowModel window(defaults, &audioSettings, {});
            window.refreshMusicFolders();
            MusicLibraryManager onPage(cache + "-page");
            LibrariesPageHooks hooks;
            hooks.scanMusicFolders = [&onPage](const QList<QUrl>& folders) { onPage.scanMusicFolders(folders); };
            LibrariesPageModel page(window, hooks);
            pageRuns.push_back(bench::secondsOf([&] {
                page.addMusicFolder(QUrl::fromLocalFile(added));
                runUntilImported(onPage);
            }));
            pageSongs = onPage.songs().size();
            LibraryFolderStore::music().write({});
        }
        // Copies of one file: the library may keep duplicates out, so both imports must merely agree.
        if (pageSongs == 0 || pageSongs != directSongs) {
            state.SkipWithError("the two imports disagree");
        }
        const double pageSeconds = bench::median(pageRuns);
        const double directSeconds = bench::median(directRuns);
        state.counters["songs"] = double(pageSongs);
        state.counters["page_add_ms"] = pageSeconds * 1000.0;
        state.counters["direct_import_ms"] = directSeconds * 1000.0;
        state.counters["ratio_folder_add_vs_reimport"] = pageSeconds / directSeconds;
    }
}
BENCHMARK(BM_LibrariesFolderAddVsReimport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
