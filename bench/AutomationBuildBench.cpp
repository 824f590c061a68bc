// The automation build over 50,000 songs by 5,000 artists with the default clock and rules: a
// 360-minute build, against folding every song's artist and title once (foldedTrimmedText), in
// the same run. The operator waits for the build (on a worker; the log fills when it ends), so it
// must cost about what reading the library's texts once costs.
//
// Goals (median against median): ratio_build_vs_fold at most 3; in playlist mode, with 100
// imported tracks of which half name no song, ratio_playlist_build_vs_fold at most 5. Those builds
// work the songs' keys out themselves, as a build does that finds them neither kept nor being made.
//
// An automation top-up (the default 60-minute target, over a log of queued songs and an hour of
// plays) with the library's keys kept from an earlier build, as every later build takes them:
// top_up_ms_median at most 50 on a quiet machine (ratio_top_up_vs_50ms at most 1). Beside it,
// top_up_with_new_keys_ms_median is the same top-up working the keys out again, as every build
// did before they were kept, and song_keys_ms_median the keys alone.
//
// The first top-up after a library change, as the application runs it: the library announces
// new songs to the key cache, the main thread's loop runs while their keys are made in the
// background, then the top-up comes. first_top_up_after_change_ms_median is the time of all of it
// but the wait itself (the announcement, the main thread's longest turn while waiting, the
// top-up, which the application builds on a worker): at most 50 on a quiet machine.
// top_up_right_after_change_ms_median is a top-up that comes at once after the announcement, so
// that it waits for the keys still being made (or makes them when no worker has started on them
// yet).

#include "BenchSupport.h"
#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "platform/foundation/TextFolding.h"
#include "shows/AutomationBuildInputs.h"
#include "shows/AutomationLibraryKeys.h"
#include "shows/AutomationSongKeyCache.h"
#include "shows/PlayoutAutomationScheduler.h"
#include "shows/PlayoutAutomationSettings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kestovane;

namespace {

constexpr int kSongCount = 50000;
constexpr int kArtistCount = 5000;
constexpr int kCartCount = 200;
// The carts last 5 to 24 s. A build ends with a song, so when a cart reached the target it is
// dropped and the build stays short of the target by at most that cart.
constexpr double kLongestCartSeconds = 24;
constexpr int kBuildMinutes = 360;

QString artistName(int artist)
{
    static const QStringList shapes = {"Artist %1", "Ána Ríos %1", "The %1 Band", "DJ %1 & MC Flow", "Chloé %1",
        "%1 feat. Guest", "Søren %1", "Los %1 y Amigos"};
    return shapes.at(artist % shapes.size()).arg(artist);
}

// Every song holds its own copy of its texts, as songs read from tags or the cache do.
QList<Song> generatedSongs()
{
    QList<Song> songs;
    songs.reserve(kSongCount);
    for (int i = 0; i < kSongCount; ++i) {
        Song song;
        const int artist = (i * 7919) % kArtistCount;
        song.artist = artistName(artist);
        song.title = i % 20 == 0 ? QStringLiteral("Canción %1 (feat. Someone %2)").arg(i).arg(i % 97)
                                 : QStringLiteral("Song Number %1").arg(i);
        song.url = QUrl::fromLocalFile(QStringLiteral("/music/%1/%2.mp3").arg(song.artist, song.title));
        const int seconds = 150 + (i * 37) % 120;
        song.durationSeconds = seconds;
        song.duration = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        songs.append(song);
    }
    return songs;
}

AutomationBuildInputs generatedInputs()
{
    AutomationBuildInputs inputs;
    inputs.songs = generatedSongs();
    for (int i = 0; i < kSongCount; i += 3) {
        inputs.songSeguePoints.insert(inputs.songs.at(i).url.path(), 140);
    }
    for (int i = 0; i < kCartCount; ++i) {
        ImagingItem cart;
        cart.title = QStringLiteral("Sweeper %1").arg(i);
        cart.url = QUrl::fromLocalFile(QStringLiteral("/imaging/%1.wav").arg(cart.title));
        cart.duration = QStringLiteral("0:%1").arg(5 + i % int(kLongestCartSeconds - 4), 2, 10, QLatin1Char('0'));
        inputs.imagingItems.append(cart);
    }
    inputs.imagingItemsInCategory = [](const QString&) { return QList<ImagingItem>(); };
    inputs.now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return inputs;
}

// 100 tracks: every other one names a song of the library (its title and artist in other
// letter case), the rest name nothing.
QList<AutomationSpotifyTrack> importedTracks(const QList<Song>& songs)
{
    QList<AutomationSpotifyTrack> tracks;
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 0) {
            const Song& song = songs.at((i * 491) % songs.size());
            tracks.append({song.title.toUpper(), song.artist.toLower()});
        } else {
            tracks.append({QStringLiteral("Unknown Track %1").arg(i), QStringLiteral("Nobody %1").arg(i)});
        }
    }
    return tracks;
}

void runBuildAgainstFold(benchmark::State& state, bool playlistMode, const char* ratioName)
{
    const AutomationBuildInputs inputs = generatedInputs();
    PlayoutAutomationSettings settings;
    settings.targetMinutes = kBuildMinutes;
    settings.spotifyEnabled = playlistMode;
    const QList<AutomationSpotifyTrack> tracks = playlistMode ? importedTracks(inputs.songs) : QList<AutomationSpotifyTrack>();
    AutomationRandom random(42);
    std::vector<double> ours;
    std::vector<double> reference;
    // Playlist mode places at most the 50 songs the tracks name, then ends; without it the build
    // fills its target, short of it by at most a cart that reached it.
    const double expectedSeconds = playlistMode ? 50 * 150 : kBuildMinutes * 60 - kLongestCartSeconds;
    double filledSeconds = 0;
    for (auto _ : state) {
        ours.push_back(bench::secondsOf([&] {
            const auto result = PlayoutAutomationScheduler::build(settings, inputs, tracks, random);
            filledSeconds = result.totalSeconds;
            benchmark::DoNotOptimize(result);
        }));
        reference.push_back(bench::secondsOf([&] {
            for (const Song& song : inputs.songs) {
                benchmark::DoNotOptimize(foldedTrimmedText(song.artist));
                benchmark::DoNotOptimize(foldedTrimmedText(song.title));
            }
        }));
        state.SetIterationTime(ours.back());
    }
    if (filledSeconds < expectedSeconds) {
        state.SkipWithError("the build placed too little");
        return;
    }
    state.counters["build_ms_min"] = 1000.0 * *std::min_element(ours.begin(), ours.end());
    state.counters["build_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["fold_ms_min"] = 1000.0 * *std::min_element(reference.begin(), reference.end());
    state.counters["fold_ms_median"] = 1000.0 * bench::median(reference);
    state.counters[ratioName] = bench::median(ours) / bench::median(reference);
}

void BM_AutomationBuildVersusFold(benchmark::State& state)
{
    runBuildAgainstFold(state, false, "ratio_build_vs_fold");
}

void BM_AutomationPlaylistBuildVersusFold(benchmark::State& state)
{
    runBuildAgainstFold(state, true, "ratio_playlist_build_vs_fold");
}

// The seconds of one top-up after the library's songs change to a new list of the same songs, the
// wait aside; `waitForKeys` runs the main thread's loop until the keys are made in between.
double firstTopUpAfterChangeSeconds(const PlayoutAutomationSettings& settings, const AutomationBuildInputs& inputs,
    AutomationRandom& random, bool waitForKeys)
{
    AutomationSongKeyCache cache;
    cache.keysFor(inputs.songs);
    AutomationBuildInputs changed = inputs;
    changed.songs = QList<Song>(inputs.songs.cbegin(), inputs.songs.cend());
    double mainThread = bench::secondsOf([&] { cache.songsChanged(changed.songs); });
    if (waitForKeys) {
        double longestTurn = 0;
        bench::runUntil([&] { return !cache.isMaking(); }, &longestTurn);
        mainThread += longestTurn;
    }
    return mainThread + bench::secondsOf([&] {
        changed.songKeys = cache.keysFor(changed.songs);
        benchmark::DoNotOptimize(PlayoutAutomationScheduler::build(settings, changed, {}, random));
    });
}

void BM_AutomationTopUpWithKeptKeys(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    AutomationBuildInputs inputs = generatedInputs();
    for (int i = 0; i < 12; ++i) {
        inputs.logItems.append(PlayoutItem(inputs.songs.at(i * 101)));
    }
    for (int i = 0; i < 15; ++i) {
        const Song& song = inputs.songs.at(i * 313);
        inputs.ruleHistory.append({inputs.now.addSecs(-240 * i), song.title, song.artist});
    }
    const PlayoutAutomationSettings settings; // the default clock, target and rules
    AutomationRandom random(42);
    std::vector<double> kept;
    std::vector<double> fresh;
    std::vector<double> keys;
    std::vector<double> afterChange;
    std::vector<double> rightAfterChange;
    bool filled = true;
    for (auto _ : state) {
        keys.push_back(bench::secondsOf([&] { inputs.songKeys = std::make_shared<const AutomationLibraryKeys>(inputs.songs); }));
        kept.push_back(bench::secondsOf([&] {
            const auto result = PlayoutAutomationScheduler::build(settings, inputs, {}, random);
            filled = filled && result.totalSeconds >= settings.targetMinutes * 60 - kLongestCartSeconds;
            benchmark::DoNotOptimize(result);
        }));
        AutomationBuildInputs withoutKeys = inputs;
        withoutKeys.songKeys.reset();
        fresh.push_back(bench::secondsOf([&] {
            benchmark::DoNotOptimize(PlayoutAutomationScheduler::build(settings, withoutKeys, {}, random));
        }));
        afterChange.push_back(firstTopUpAfterChangeSeconds(settings, inputs, random, true));
        rightAfterChange.push_back(firstTopUpAfterChangeSeconds(settings, inputs, random, false));
        state.SetIterationTime(kept.back());
    }
    if (!filled) {
        state.SkipWithError("the top-up placed too little");
        return;
    }
    state.counters["top_up_ms_median"] = 1000.0 * bench::median(kept);
    state.counters["top_up_with_new_keys_ms_median"] = 1000.0 * bench::median(fresh);
    state.counters["song_keys_ms_median"] = 1000.0 * bench::median(keys);
    state.counters["first_top_up_after_change_ms_median"] = 1000.0 * bench::median(afterChange);
    state.counters["top_up_right_after_change_ms_median"] = 1000.0 * bench::median(rightAfterChange);
    state.counters["ratio_top_up_vs_50ms"] = bench::median(kept) / 0.050;
}

BENCHMARK(BM_AutomationBuildVersusFold)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationPlaylistBuildVersusFold)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomationTopUpWithKeptKeys)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
