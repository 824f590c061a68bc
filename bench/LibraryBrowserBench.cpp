// The library pane's search index over 50,000 songs: building it against plain case folding of the
// same five texts per song, and one keystroke's filter and sort against a plain substring scan of
// the same folded blobs, both in the same run.

#include "library/LibrarySongIndex.h"
#include "library/Song.h"
#include "library/VisibleSongQuery.h"

#include "BenchSupport.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace kestovane;

namespace {

// Generates a fixed, repeatable library and runs two benchmarks over it. Each adds up the seconds
// of the library's code and of a plain reference over the same loop, so the reported ratio
// compares totals gathered under the same conditions. Song making, and in the keystroke benchmark
// the index and its first sort, happen before the timed loop.
constexpr int kBrowserSongCount = 50000;

// Everything derives from the index, so each run gets the same texts. Artist numbers repeat every
// 4000 songs, and as 4000 is a multiple of 10 the spelling repeats too: songs 13 and 4013 are both
// by "Beyoncé 13".
QList<Song> browserSongs()
{
    static const QStringList genres = {"Pop", "Rock", "Hip Hop", "Électronique", "Jazz", "Country", "Synth Pop"};
    QList<Song> songs;
    songs.reserve(kBrowserSongCount);
    for (int i = 0; i < kBrowserSongCount; ++i) {
        Song song;
        // One song in ten carries accents, as real libraries do.
        song.title = i % 10 == 0 ? QStringLiteral("Chanson très élégante %1").arg(i) : QStringLiteral("Song Title Number %1").arg(i);
        song.artist = i % 10 == 3 ? QStringLiteral("Beyoncé %1").arg(i % 4000) : QStringLiteral("The Artist %1").arg(i % 4000);
        // Every seventh song keeps an unset album, so the missing-value path is exercised. The
        // genre list also has seven entries, so those songs are all "Pop".
        if (i % 7) {
            song.albumName = QStringLiteral("Album %1").arg(i % 9000);
        }
        song.genre = genres.at(i % genres.size());
        song.durationSeconds = 120.0 + i % 300;
        songs.append(song);
    }
    return songs;
}

// Reads the resident size from the "VmRSS:" line, whose value is in kB: the six-character label is
// cut, the padding trimmed and the first word parsed. Returns 0 if the file can't be opened or has
// no such line.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

void BM_LibraryIndexBuild(benchmark::State& state)
{
    const QList<Song> songs = browserSongs();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        QList<LibrarySongIndex> records;
        // Only the filling of the list is timed; its destruction falls outside the lambda, as it
        // does for the reference.
        ours += bench::secondsOf([&] {
            records.reserve(songs.size());
            for (const Song& song : songs) {
                records.append(makeLibrarySongIndex(song));
            }
        });
        benchmark::DoNotOptimize(records);
        QStringList folded;
        reference += bench::secondsOf([&] {
            // Five strings per song, 250,000 in all, reserved inside the timing just as the
            // records are.
            folded.reserve(songs.size() * 5);
            for (const Song& song : songs) {
                folded.append(song.title.toCaseFolded());
                folded.append(song.artist.toCaseFolded());
                folded.append(song.albumName.value_or(QString()).toCaseFolded());
                folded.append(song.genre.value_or(QString()).toCaseFolded());
                folded.append(song.genreCategoryTitle().toCaseFolded());
            }
        });
        benchmark::DoNotOptimize(folded);
    }
    // Kept alive until the function returns, so the resident figure below is read while a whole
    // index is held, along with the songs.
    const LibrarySongIndexSnapshot index([&] {
        QList<LibrarySongIndex> records;
        for (const Song& song : songs) {
            records.append(makeLibrarySongIndex(song));
        }
        return records;
    }());
    state.counters["index_build_ms"] = ours / state.iterations() * 1000;
    state.counters["ratio_index_build_vs_casefold"] = ours / reference;
    state.counters["resident_mb_after_build"] = residentKilobytes() / 1024.0;
}
BENCHMARK(BM_LibraryIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryKeystroke(benchmark::State& state)
{
    QList<LibrarySongIndex> records;
    for (const Song& song : browserSongs()) {
        records.append(makeLibrarySongIndex(song));
    }
    const LibrarySongIndexSnapshot index(records);
    index.order(LibrarySortOption::artist, true); // worked out once per index, at the first sorted refresh
    // Already lower case, because the reference scan passes the text to contains unchanged.
    const QStringList queries = {QStringLiteral("e"), QStringLiteral("artist 12")};
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        for (const QString& text : queries) {
            ours += bench::secondsOf([&] {
                const auto query = VisibleSongQuery::make(
                    text, std::nullopt, GenreCategory::all, std::nullopt, LibrarySortOption::artist, true);
                benchmark::DoNotOptimize(visibleSongIDs(index, query));
            });
            reference += bench::secondsOf([&] {
                QList<QUuid> ids;
                for (const LibrarySongIndex& record : index.records()) {
                    if (record.searchBlob.contains(text)) {
                        ids.append(record.id);
                    }
                }
                benchmark::DoNotOptimize(ids);
            });
        }
    }
    // Ten iterations of two queries make 20 timed keystrokes, so this is the mean of one.
    state.counters["keystroke_ms"] = ours / (state.iterations() * queries.size()) * 1000;
    state.counters["ratio_keystroke_vs_scan"] = ours / reference;
}
BENCHMARK(BM_LibraryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
