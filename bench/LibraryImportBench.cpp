// Reading a music library: tagged files of several formats (one in ten with a picture), read
// through the library's own reader and import, against a plain TagLib loop (tags, audio
// properties and the first picture, each picture written to a file as the library writes it) and
// a bare folder walk over the same files in the same run.
//
// KESTOVANE_BENCH_IMPORT_FILES sets the size of the import's library (default 50,000).

#include "BenchSupport.h"
#include "GeneratedMusicLibrary.h"

#include "library/MusicLibraryManager.h"
#include "library/manager/LibraryImport.h"
#include "platform/audio/EmbeddedArtwork.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/SerialQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <benchmark/benchmark.h>

#include <glib.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

using namespace kestovane;

namespace {

// The reference: tags, audio properties and the first picture of each file with TagLib alone.
// The reference reads what the library keeps of a file and writes each picture to a file of its
// own in `artworkFolder`, the way the library stores artwork (atomically): the library's reads
// write those files too, and on a file system that many processes churn, making a file costs far
// more than reading the tags, so a reference without the writes measured the disk, not the reader.
double plainTagLibSeconds(const QStringList& files, const QString& artworkFolder)
{
    QDir(artworkFolder).removeRecursively();
    QDir().mkpath(artworkFolder);
    return kestovane::bench::secondsOf([&] {
        int index = 0;
        for (const QString& path : files) {
            ++index;
            TagLib::FileRef reference(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
            if (reference.isNull()) {
                continue;
            }
            const TagLib::PropertyMap properties = reference.file()->properties();
            benchmark::DoNotOptimize(properties.size());
            benchmark::DoNotOptimize(reference.audioProperties() ? reference.audioProperties()->lengthInMilliseconds() : 0);
            if (const std::optional<QByteArray> artwork = embeddedArtworkOf(reference.file())) {
                writeFileAtomically(QDir(artworkFolder).filePath(QStringLiteral("%1.jpg").arg(index)), *artwork);
            }
        }
    });
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Besides the wall-clock ratio, the processor time both sides take
// (ratio_tag_reader_cpu_vs_taglib): on a busy machine the reader's hops between its workers and
// the main thread wait for a processor, which the plain loop on one thread never does, so the
// wall-clock ratio follows the load while the processor-time ratio shows the code's own cost.
void BM_TagReader(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const bench::GeneratedMusicLibrary& library = bench::GeneratedMusicLibrary::ofSize(2000);
    double reference = 0;
    double ours = 0;
    double referenceCpu = 0;
    double oursCpu = 0;
    for (auto _ : state) {
        const double referenceCpuStart = kestovane::bench::processorSeconds();
        reference += plainTagLibSeconds(library.files(), library.cacheFolder(QStringLiteral("reference-artwork")));
        referenceCpu += kestovane::bench::processorSeconds() - referenceCpuStart;
        MusicLibraryManager manager(library.cacheFolder(QStringLiteral("reader-cache")));
        int done = 0;
        const double oursCpuStart = kestovane::bench::processorSeconds();
        ours += kestovane::bench::secondsOf([&] {
            // Three reads at a time, as the library's scans read.
            int next = 0;
            std::function<void()> readNext = [&] {
                if (next == library.files().size()) {
                    return;
                }
                manager.libraryImport().loadSongMetadata(QUrl::fromLocalFile(library.files().at(next++)), [&](auto) {
                    ++done;
                    readNext();
                });
            };
            for (int i = 0; i < LibraryImport::kConcurrentReads; ++i) {
                readNext();
            }
            bench::runUntil([&] { return done == library.files().size(); });
        });
        oursCpu += kestovane::bench::processorSeconds() - oursCpuStart;
    }
    state.counters["files"] = double(library.files().size());
    state.counters["ratio_tag_reader_cpu_vs_taglib"] = oursCpu / referenceCpu;
    state.counters["ours_ms"] = ours * 1000.0 / double(state.iterations());
    state.counters["taglib_ms"] = reference * 1000.0 / double(state.iterations());
    state.counters["ratio_tag_reader_vs_taglib"] = ours / reference;
}
BENCHMARK(BM_TagReader)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LibraryImport(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const int count = qEnvironmentVariableIsSet("KESTOVANE_BENCH_IMPORT_FILES")
        ? qEnvironmentVariableIntValue("KESTOVANE_BENCH_IMPORT_FILES")
        : 50000;
    const bench::GeneratedMusicLibrary& library = bench::GeneratedMusicLibrary::ofSize(count);
    const QList<QUrl> folders{QUrl::fromLocalFile(library.root())};
    for (auto _ : state) {
        const double reference = plainTagLibSeconds(library.files(), library.cacheFolder(QStringLiteral("reference-artwork")));
        const QString cache = library.cacheFolder(QStringLiteral("import-cache"));
        QDir(cache).removeRecursively();
        const std::int64_t residentBefore = bench::residentBytes();
        const std::int64_t heapBefore = bench::heapBytesInUse();
        MusicLibraryManager manager(cache);
        double longestFirstImportStep = 0;
        double longestFirstImportStepProcessor = 0;
        double longestReimportStep = 0;
        const double firstImport = kestovane::bench::secondsOf([&] {
            manager.scanMusicFolders(folders);
            bench::runUntil([&] { return !manager.isImporting(); }, &longestFirstImportStep, &longestFirstImportStepProcessor);
        });
        const double walk = kestovane::bench::walkSeconds(library.root());
        const double reimport = kestovane::bench::secondsOf([&] {
            manager.scanMusicFolders(folders);
            bench::runUntil([&] { return !manager.isImporting(); }, &longestReimportStep);
        });
        manager.flushPendingSaves();
        // The application gives the import's freed scratch back once its work has settled, a few
        // seconds on: the figure is the library at rest.
        returnFreedMemoryToSystem();
        const double bytesPerSong = double(bench::residentBytes() - residentBefore) / double(count);
        const double heapBytesPerSong = double(bench::heapBytesInUse() - heapBefore) / double(count);
        // A start of the application on that library: the cache read in the background while the
        // window comes up, then the folders scanned once it is read. The manager's making counts
        // as a turn.
        double longestRestartStep = 0;
        double longestRestartStepProcessor = 0;
        const double restart = kestovane::bench::secondsOf([&] {
            const auto made = std::chrono::steady_clock::now();
            MusicLibraryManager restarted(cache, MusicLibraryManager::CacheRead::inBackground);
            bool scanned = false;
            restarted.whenMetadataCacheRead(&restarted, [&] {
                restarted.scanMusicFolders(folders);
                scanned = true;
            });
            longestRestartStep = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
            bench::runUntil([&] { return scanned && !restarted.isImporting(); }, &longestRestartStep, &longestRestartStepProcessor);
            if (restarted.songs().size() != library.songCount()) {
                state.SkipWithError("the restart did not publish every song");
            }
        });
        if (manager.songs().size() != library.songCount()) {
            state.SkipWithError("the import did not find every file");
        }
        state.counters["files"] = count;
        state.counters["first_import_ms"] = firstImport * 1000.0;
        state.counters["taglib_ms"] = reference * 1000.0;
        state.counters["reimport_ms"] = reimport * 1000.0;
        state.counters["walk_ms"] = walk * 1000.0;
        state.counters["ratio_import_vs_taglib"] = firstImport / reference;
        state.counters["ratio_reimport_vs_walk"] = reimport / walk;
        state.counters["peak_resident_mb"] = peakResidentMegabytes();
        // The longest turn of the main thread's event loop (the window is frozen that long).
        state.counters["longest_main_step_first_import_ms"] = longestFirstImportStep * 1000.0;
        state.counters["longest_main_step_reimport_ms"] = longestReimportStep * 1000.0;
        state.counters["restart_ms"] = restart * 1000.0;
        state.counters["longest_main_step_restart_ms"] = longestRestartStep * 1000.0;
        // The most processor time the main thread spent in one turn of its loop (the making of the
        // manager aside): what the turns cost on a quiet machine.
        state.counters["longest_main_turn_processor_first_import_ms"] = longestFirstImportStepProcessor * 1000.0;
        state.counters["longest_main_turn_processor_restart_ms"] = longestRestartStepProcessor * 1000.0;
        // What the library holds a song with, read from the process's resident memory.
        state.counters["resident_bytes_per_song"] = bytesPerSong;
        // What of it the heap hands out to live values (the rest is freed memory it keeps, stacks
        // and pages of code and files).
        state.counters["heap_bytes_in_use_per_song"] = heapBytesPerSong;
    }
}
BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
