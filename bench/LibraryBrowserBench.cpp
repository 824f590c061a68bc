// The library browser on 50,000 generated songs: building the folded index against plain case
// folding of the same five texts per song, and one keystroke's filter and sort against a plain
// substring scan of the same folded texts.

#include "BenchSupport.h"

#include "library/GenreCategory.h"
#include "library/LibraryIndexSnapshot.h"
#include "library/VisibleSongQuery.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace kestovane;

namespace {

constexpr int kSongCount = 50000;

const QList<Song>& generatedSongs()
{
    static const QList<Song> songs = [] {
        const QStringList genres{"Pop", "Rock", "Hip-Hop", "Électronique", "Jazz", "Country", "Soundtrack"};
        QList<Song> made;
        made.reserve(kSongCount);
        for (int i = 0; i < kSongCount; ++i) {
            Song song;
            song.title = QStringLiteral("Song Title %1 Été").arg(i);
            song.artist = QStringLiteral("Artist Name %1").arg(i % 4000);
            song.albumName = QStringLiteral("Album %1").arg(i % 9000);
            song.genre = genres.at(i % genres.size());
            song.durationSeconds = 120.0 + i % 300;
            made.append(song);
        }
        return made;
    }();
    return songs;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void BM_LibraryIndexBuild(benchmark::State& state)
{
    const QList<Song>& songs = generatedSongs();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        reference += kestovane::bench::secondsOf([&] {
            for (const Song& song : songs) {
                benchmark::DoNotOptimize(song.title.toCaseFolded());
                benchmark::DoNotOptimize(song.artist.toCaseFolded());
                benchmark::DoNotOptimize(song.albumName->toCaseFolded());
                benchmark::DoNotOptimize(song.genre->toCaseFolded());
                benchmark::DoNotOptimize(song.genreCategoryTitle().toCaseFolded());
            }
        });
        ours += kestovane::bench::secondsOf([&] {
            QList<LibrarySongIndex> records;
            records.reserve(songs.size());
            for (const Song& song : songs) {
                records.append(makeLibrarySongIndex(song));
            }
            benchmark::DoNotOptimize(records.size());
        });
    }
    state.counters["build_ms"] = ours * 1000.0 / double(state.iterations());
    state.counters["casefold_ms"] = reference * 1000.0 / double(state.iterations());
    state.counters["ratio_index_build_vs_casefold"] = ours / reference;
}
BENCHMARK(BM_LibraryIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryKeystroke(benchmark::State& state)
{
    const double before = residentMegabytes();
    QList<LibrarySongIndex> records;
    for (const Song& song : generatedSongs()) {
        records.append(makeLibrarySongIndex(song));
    }
    const LibraryIndexSnapshot index(records);
    const double afterBuild = residentMegabytes();
    // The sort's ranks are worked out once per index, by the first request that sorts by artist.
    const double ranking = kestovane::bench::secondsOf(
        [&] { benchmark::DoNotOptimize(index.ranks(LibrarySortOption::artist).size()); });

    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        for (const char* text : {"a", "artist 12 title"}) {
            reference += kestovane::bench::secondsOf([&] {
                const QString query = QString::fromLatin1(text);
                qsizetype hits = 0;
                for (const LibrarySongIndex& record : index.records()) {
                    hits += record.searchBlob.contains(query) ? 1 : 0;
                }
                benchmark::DoNotOptimize(hits);
            });
            ours += kestovane::bench::secondsOf([&] {
                const VisibleSongQuery query =
                    VisibleSongQuery::make(QString::fromLatin1(text), GenreCategory::all, {}, {}, LibrarySortOption::artist, true);
                benchmark::DoNotOptimize(query.visibleIDs(index).size());
            });
        }
    }
    const double keystrokes = 2.0 * double(state.iterations());
    state.counters["keystroke_ms"] = ours * 1000.0 / keystrokes;
    state.counters["scan_ms"] = reference * 1000.0 / keystrokes;
    state.counters["first_sort_ranking_ms"] = ranking * 1000.0;
    state.counters["ratio_keystroke_vs_scan"] = ours / reference;
    state.counters["index_resident_mb"] = afterBuild - before;
    state.counters["resident_mb"] = afterBuild;
}
BENCHMARK(BM_LibraryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
