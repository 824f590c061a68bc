// Setting up library folder watching over a tree of 5,000 folders holding 20,000 empty files:
// collecting the folders and putting an inotify watch on each, against a bare QDirIterator walk
// that lists the same first 512 folders, in the same run.

#include "BenchSupport.h"

#include "app/LibraryFolderWatcher.h"
#include "platform/foundation/BackgroundTaskRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kFolders = 5000;
constexpr int kFilesPerFolder = 4;

// Runs the collection where it is asked for, so one configuration is measured whole.
class InlineRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        if (Continuation continuation = job()) {
            continuation();
        }
    }
};

// Artists of five albums each, four files an album.
QString generatedTree(QTemporaryDir& folder)
{
    const QString root = folder.filePath(QStringLiteral("Music"));
    for (int i = 0; i < kFolders; ++i) {
        const QString album = i % 5 == 0 ? QStringLiteral("%1/Artist %2").arg(root).arg(i / 5)
                                         : QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(i / 5).arg(i % 5);
        QDir().mkpath(album);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            QFile(QStringLiteral("%1/%2.mp3").arg(album).arg(f)).open(QIODevice::WriteOnly);
        }
    }
    return root;
}

// The reference: the folders a plain walk lists, stopped at the same count.
QStringList bareWalk(const QString& root)
{
    QStringList folders{root};
    QDirIterator walk(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext() && folders.size() < LibraryFolderWatcher::kFolderLimit) {
        folders.append(walk.next());
    }
    return folders;
}

void BM_WatchSetupVersusWalk(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    const QString root = generatedTree(folder);
    const QList<QUrl> roots{QUrl::fromLocalFile(root)};
    LibraryFolderWatcher watcher;
    watcher.setTaskRunner(std::make_shared<InlineRunner>());

    std::vector<double> ours;
    std::vector<double> reference;
    int watches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        watcher.stop();
        state.ResumeTiming();
        const double setup = bench::secondsOf([&] { watcher.startFolderWatcher(true, roots, {}, {}); });
        state.PauseTiming();
        watches = watcher.activeWatches().size();
        int listed = 0;
        reference.push_back(bench::secondsOf([&] { listed = bareWalk(root).size(); }));
        benchmark::DoNotOptimize(listed);
        ours.push_back(setup);
        state.ResumeTiming();
    }
    const double oursMedian = bench::median(ours);
    const double referenceMedian = bench::median(reference);
    state.counters["setup_ms"] = oursMedian * 1000;
    state.counters["walk_ms"] = referenceMedian * 1000;
    state.counters["watches"] = watches;
    state.counters["ratio_watch_setup_vs_walk"] = oursMedian / referenceMedian;
}

} // namespace

BENCHMARK(BM_WatchSetupVersusWalk)->Unit(benchmark::kMillisecond)->Iterations(15);
