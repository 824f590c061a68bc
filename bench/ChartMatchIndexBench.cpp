// The chart match index over a library of 50,000 generated songs (one in five with a version note
// or a featured artist), against folding the same titles and artists with foldedText, in the same
// run. The index is rebuilt with the library's search index whenever the library changes, so it
// must cost about what folding the texts costs.
//
// Goal: ratio_chart_match_index_vs_fold (median against median) at most 3.

#include "BenchSupport.h"
#include "library/charts/ChartMatchIndex.h"
#include "platform/foundation/TextFolding.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestovane;

namespace {

constexpr int kChartLibrarySongs = 50000;

QList<Song> chartLibrarySongs()
{
    static const QStringList notes = {" (Radio Edit)", " - Remastered 2011", " (feat. Guest Star)", " [Explicit]", " (Live)"};
    QList<Song> songs;
    songs.reserve(kChartLibrarySongs);
    for (int i = 0; i < kChartLibrarySongs; ++i) {
        Song song;
        song.title = QStringLiteral("Sóng Títle %1").arg(i);
        song.artist = QStringLiteral("Ártist %1").arg(i % 4000);
        if (i % 5 == 0) {
            song.title += notes.at((i / 5) % notes.size());
        } else if (i % 5 == 1) {
            song.artist += QStringLiteral(" feat. Guest %1").arg(i % 300);
        }
        songs.append(song);
    }
    return songs;
}

void BM_ChartMatchIndexVersusFold(benchmark::State& state)
{
    const QList<Song> songs = chartLibrarySongs();
    std::vector<double> ours;
    std::vector<double> reference;
    qsizetype keys = 0;
    for (auto _ : state) {
        ours.push_back(bench::secondsOf([&] {
            const ChartMatchIndex index(songs);
            keys = index.size();
            benchmark::DoNotOptimize(index);
        }));
        reference.push_back(bench::secondsOf([&] {
            qsizetype folded = 0;
            for (const Song& song : songs) {
                folded += foldedText(song.title).size() + foldedText(song.artist).size();
            }
            benchmark::DoNotOptimize(folded);
        }));
        state.SetIterationTime(ours.back());
    }
    if (keys < kChartLibrarySongs) {
        state.SkipWithError("the index lacks keys");
        return;
    }
    state.counters["index_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["fold_ms_median"] = 1000.0 * bench::median(reference);
    state.counters["ratio_chart_match_index_vs_fold"] = bench::median(ours) / bench::median(reference);
}

BENCHMARK(BM_ChartMatchIndexVersusFold)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
