// What the library's protections cost: filing a selection of 200 songs into a folder in a library
// of 50,000 (goal: under 50 ms), and reading the tags of a sparse file of 2 GiB, which the tag
// reader must give up on within its budget (goal: under a second).

#include "BenchSupport.h"

#include "library/MusicLibraryManager.h"
#include "platform/audio/AudioFileTags.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace kestovane;

namespace {

constexpr int kRobustnessLibrarySongs = 50000;
constexpr int kFiledSongs = 200;

void BM_FileSelectionIntoFolder(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    MusicLibraryManager manager(folder.path());
    QList<Song> songs;
    songs.reserve(kRobustnessLibrarySongs);
    for (int i = 0; i < kRobustnessLibrarySongs; ++i) {
        Song song;
        song.url = QUrl::fromLocalFile(QStringLiteral("/music/Artist %1/Song %2.mp3").arg(i % 4000).arg(i));
        song.title = QStringLiteral("Song %1").arg(i);
        song.artist = QStringLiteral("Artist %1").arg(i % 4000);
        songs.append(song);
        manager.setMetadataCacheEntry(song.url.path(), SongCache{.title = song.title, .artist = song.artist});
    }
    manager.setSongs(songs);
    QSet<QUuid> selection;
    for (int i = 0; i < kFiledSongs; ++i) {
        selection.insert(songs[i * (kRobustnessLibrarySongs / kFiledSongs)].id);
    }
    int round = 0;
    for (auto _ : state) {
        manager.assignCustomBucket(QStringLiteral("Folder %1").arg(round++ % 2), selection);
    }
    manager.dropPendingSaves();
    state.counters["songs_filed"] = kFiledSongs;
}
BENCHMARK(BM_FileSelectionIntoFolder)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SparseFileTagRead(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sparse.mp3"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || ::ftruncate(file.handle(), off_t(2) << 30) != 0) {
        state.SkipWithError("could not make the sparse file");
        return;
    }
    file.close();
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAudioFileTags(path));
    }
}
BENCHMARK(BM_SparseFileTagRead)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
