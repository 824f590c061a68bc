// The music category options of the automation editor over 50,000 songs with 300 genre texts and
// 40 custom folders, against a plain loop that only collects the songs' distinct genre texts into
// a QSet, in the same run. The editor rebuilds the options whenever the library's content changes
// (often, during an import), so building them must cost about what reading the genres costs.
//
// Goal: ratio_category_options_vs_genre_set (median against median) at most 2.

#include "BenchSupport.h"
#include "library/MusicCustomBucket.h"
#include "library/Song.h"
#include "shows/SlotCategoryOptions.h"

#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kSlotLibrarySongs = 50000;
constexpr int kGenreTextCount = 300;
constexpr int kFolderCount = 40;

QStringList genreTexts()
{
    static const QStringList styles = {"Indie Rock", "Deep House", "Synth Pop", "Hip Hop", "Alt Country", "Smooth Jazz",
        "Neo Soul", "Chamber Folk", "Death Metal", "Film Score", "Christmas", "Stand-up Comedy", "Bossa Nova", "Reggae",
        "Ambient"};
    QStringList texts;
    for (int i = 0; i < kGenreTextCount; ++i) {
        texts.append(QStringLiteral("%1 %2").arg(styles.at(i % styles.size())).arg(i / styles.size()));
    }
    return texts;
}

// Every song holds its own copy of its texts, as songs read from tags or the cache do.
QList<Song> slotLibrarySongs()
{
    const QStringList genres = genreTexts();
    QList<Song> songs;
    songs.reserve(kSlotLibrarySongs);
    for (int i = 0; i < kSlotLibrarySongs; ++i) {
        Song song;
        song.title = QStringLiteral("Song %1").arg(i);
        if (i % 100 != 0) {
            const QString& genre = genres.at((i * 7) % kGenreTextCount);
            song.genre = QString(genre.constData(), genre.size());
        }
        if (i % 3 == 0) {
            song.customBucket = QStringLiteral("Folder %1").arg(i % kFolderCount);
        }
        songs.append(song);
    }
    return songs;
}

QList<MusicCustomBucket> generatedFolders()
{
    QList<MusicCustomBucket> folders;
    for (int i = 0; i < kFolderCount; ++i) {
        MusicCustomBucket folder;
        folder.name = QStringLiteral("Folder %1").arg(i);
        folders.append(folder);
    }
    return folders;
}

void BM_CategoryOptionsVersusGenreSet(benchmark::State& state)
{
    const QList<Song> songs = slotLibrarySongs();
    const QList<MusicCustomBucket> folders = generatedFolders();
    std::vector<double> ours;
    std::vector<double> reference;
    qsizetype options = 0;
    for (auto _ : state) {
        ours.push_back(bench::secondsOf([&] {
            const QStringList built = buildMusicCategoryOptions(folders, songs);
            options = built.size();
            benchmark::DoNotOptimize(built);
        }));
        reference.push_back(bench::secondsOf([&] {
            QSet<QString> genres;
            for (const Song& song : songs) {
                if (song.genre) {
                    genres.insert(*song.genre);
                }
            }
            benchmark::DoNotOptimize(genres);
        }));
        state.SetIterationTime(ours.back());
    }
    if (options < 1 + kFolderCount + 2) {
        state.SkipWithError("the options lack folders or genres");
        return;
    }
    state.counters["options_ms_min"] = 1000.0 * *std::min_element(ours.begin(), ours.end());
    state.counters["options_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["genre_set_ms_min"] = 1000.0 * *std::min_element(reference.begin(), reference.end());
    state.counters["genre_set_ms_median"] = 1000.0 * bench::median(reference);
    state.counters["ratio_category_options_vs_genre_set"] = bench::median(ours) / bench::median(reference);
}

BENCHMARK(BM_CategoryOptionsVersusGenreSet)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
