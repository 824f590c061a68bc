// How often the log is written while an operator works a long log: a 5,000-row log (no artwork)
// plays on the offline output, and a script of adds, Plays and Nexts runs over it, one action a
// second, some of them in quick pairs; then the log plays on by itself through several item ends
// (20-second rows that cross-fade over one second). Every save that reaches the log file is
// counted, whatever asked for it (the edits, the transport, the rows' starts and ends).
//
// Goal: ratio_log_saves_vs_changes at most 1: never more saves than changes, an item end counted
// as one change (a Next or an item end asks for several saves: the row it ends, the row it
// starts, the row that fades out later). Counters: `changes`, `item_ends`, `saves`, and
// `capture_ms`, what one save costs the main thread.
//
// The bytes the benchmark's process handed to storage meanwhile (/proc/self/io, the engine's
// writes among them, whatever thread made them) are set against the log's size: goal
// ratio_bytes_written_per_change_vs_twice_log at most 1, the log and its snapshot once per change.

#include "../tests/platform/audio/FloatWavWriter.h"

#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/ManualClock.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/LogPersistence.h"

#include "BenchSupport.h"

#include <QFileInfo>


#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kSaveCountRows = 5000;
constexpr int kSaveRate = 48000;

PlayoutItem saveCountRow(const QString& file, int number)
{
    PlayoutItem row;
    row.url = QUrl::fromLocalFile(file);
    row.title = QStringLiteral("Title %1").arg(number);
    row.artist = QStringLiteral("Artist %1").arg(number % 700);
    row.albumName = QStringLiteral("Album %1").arg(number % 300);
    row.duration = QStringLiteral("0:20");
    row.segueToNext.overlapSeconds = 1.0;
    return row;
}

constexpr double kPlayOnSeconds = 85.0;

struct SaveCount {
    int changes = 0;
    int itemEnds = 0;
    int saves = 0;
    double captureMs = 0;
    double bytesWritten = 0;
    double logBytes = 0;
};

SaveCount runSaveCountScript()
{
    bench::TemporaryHome home;
    ManualClock clock;
    Clock::setShared(&clock);
    SaveCount count;
    {
        const QString file = home.filePath(QStringLiteral("row.wav"));
        test::writeFloatWav(file, kSaveRate, test::generateFrames(20 * kSaveRate, [](std::int64_t n, int) {
            return 0.2f * float((n % 200) - 100) / 100.0f;
        }));
        QList<PlayoutItem> rows;
        rows.reserve(kSaveCountRows);
        for (int i = 0; i < kSaveCountRows; ++i) {
            rows.append(saveCountRow(file, i));
        }
        PlayoutEngine engine;
        engine.setItems(rows);
        OfflineAudioOutput output(engine.audioGraph(), clock);
        output.start();
        int added = 0;
        const auto add = [&] { engine.insertItem(saveCountRow(file, kSaveCountRows + added++), engine.items().size() / 2); };
        const auto play = [&] { engine.play(); };
        const auto next = [&] { engine.skipToNext(); };
        // Pauses in seconds before each action: an operator's pace, with a few quick pairs.
        const std::vector<std::pair<double, std::function<void()>>> script{
            {0.0, add}, {1.0, add}, {0.05, add}, {1.0, play}, {1.0, next}, {0.1, add}, {1.0, next}, {1.0, add},
            {1.0, next}, {0.05, next}, {1.0, add}, {0.1, add}, {1.0, next}, {1.0, add}};
        engine.persistence().flushPendingSaves();
        const int loaded = engine.persistence().logSavesWritten();
        const std::int64_t writtenBefore = bench::bytesWrittenToStorage();
        // The clock jumps, but real time would pass: each step waits for the writes under way,
        // which counts a save the persistence queue could have skipped on a fast machine.
        SerialQueue& queue = engine.persistence().persistenceQueue();
        for (const auto& [pause, action] : script) {
            clock.advance(pause);
            queue.waitUntilIdle();
            action();
            clock.runDue();
            queue.waitUntilIdle();
            ++count.changes;
        }
        // Played on: each row that leaves the air (its play recorded) is one change.
        const qsizetype playedBefore = engine.playHistory().size();
        for (double played = 0; played < kPlayOnSeconds; played += 0.5) {
            clock.advance(0.5);
            queue.waitUntilIdle();
        }
        count.itemEnds = int(engine.playHistory().size() - playedBefore);
        count.changes += count.itemEnds;
        clock.advance(5.0);
        engine.persistence().flushPendingSaves();
        count.saves = engine.persistence().logSavesWritten() - loaded;
        count.bytesWritten = double(bench::bytesWrittenToStorage() - writtenBefore);
        count.logBytes = double(QFileInfo(engine.persistence().persistenceURL().toLocalFile()).size());
        count.captureMs = 1000.0 * bench::secondsOf([&] {
            engine.persistence().saveLogNow();
            clock.advance(0);
        });
        engine.persistence().flushPendingSaves();
        output.stop();
    }
    Clock::setShared(nullptr);
    return count;
}

void BM_LogSavesPerChange(benchmark::State& state)
{
    SaveCount count;
    for (auto _ : state) {
        count = runSaveCountScript();
    }
    state.counters["changes"] = count.changes;
    state.counters["item_ends"] = count.itemEnds;
    state.counters["saves"] = count.saves;
    state.counters["capture_ms"] = count.captureMs;
    state.counters["ratio_log_saves_vs_changes"] = double(count.saves) / double(count.changes);
    state.counters["log_bytes"] = count.logBytes;
    state.counters["bytes_written_per_change"] = count.bytesWritten / double(count.changes);
    state.counters["ratio_bytes_written_per_change_vs_twice_log"] = count.bytesWritten / double(count.changes) / (2.0 * count.logBytes);
}
BENCHMARK(BM_LogSavesPerChange)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
