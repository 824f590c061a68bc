// Saving and loading the playout log and the play history when every row carries large artwork:
// a 400-row log and a 500-entry history with 300 KB of artwork each (about 160 MB of JSON per
// file). Reports what the main thread pays (turning the rows into records), what the persistence
// queue pays (encoding, and the atomic writes of the log and its snapshot), and the load at start.
// Goals: ratio_log_load_vs_raw and ratio_history_load_vs_raw at most 3, against reading the same
// file's bytes and Base64-decoding its artwork with a plain loop; peak_MB (the memory the load
// takes at its peak) under twice the file's size; ratio_long_log_peak_vs_rest at most 1.5 (a
// 5,000-row log with covers, loaded, edited and saved, against what its rows hold at rest).

#include "BenchSupport.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PersistedItem.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutFileStore.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace kestovane;

namespace {

constexpr int kLogRows = 400;
constexpr int kHistoryEntries = 500;
constexpr qsizetype kArtworkBytes = 300 * 1024;

// Artwork that differs from row to row, so nothing is shared or compresses away.
QByteArray artwork(int seed)
{
    return bench::noiseBytes(kArtworkBytes, seed);
}

QList<PlayoutItem> largeLog()
{
    QList<PlayoutItem> log;
    for (int i = 0; i < kLogRows; ++i) {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/Artist %1/Album/%1 Title.m4a").arg(i));
        item.title = QStringLiteral("Title %1").arg(i);
        item.artist = QStringLiteral("Artist %1").arg(i);
        item.albumName = QStringLiteral("Album %1").arg(i);
        item.duration = QStringLiteral("3:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        item.albumArt = artwork(i);
        item.silenceScan = SilenceScanResult{0.4, 181.2, 183.0, 0.9, std::nullopt, std::nullopt};
        item.segueToNext.overlapSeconds = 2.5;
        log.append(item);
    }
    return log;
}

QList<PlayHistoryEntry> largeHistory()
{
    QList<PlayHistoryEntry> history;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < kHistoryEntries; ++i) {
        history.append({start.addSecs(200 * i), QUrl::fromLocalFile(QStringLiteral("/music/%1.m4a").arg(i)),
            QStringLiteral("Title %1").arg(i), QStringLiteral("Artist %1").arg(i), QStringLiteral("Album"),
            artwork(1000 + i), std::nullopt, QStringLiteral("song")});
    }
    return history;
}

QList<PersistedItem> recordsOf(const QList<PlayoutItem>& log)
{
    QList<PersistedItem> records;
    records.reserve(log.size());
    for (const PlayoutItem& item : log) {
        records.append(PersistedItem(item));
    }
    return records;
}

const QList<PlayoutItem>& sharedLog()
{
    static const QList<PlayoutItem> log = largeLog();
    return log;
}

const QList<PlayHistoryEntry>& sharedHistory()
{
    static const QList<PlayHistoryEntry> history = largeHistory();
    return history;
}

// Plain Base64 decoding: one character at a time through a table, into a buffer sized once.
QByteArray decodeBase64Plainly(const char* text, qsizetype length)
{
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table;
        table.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            table[uchar(alphabet[i])] = i;
        }
        return table;
    }();
    QByteArray bytes(length / 4 * 3, Qt::Uninitialized);
    char* out = bytes.data();
    quint32 group = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int value = values[uchar(text[i])];
        if (value < 0) {
            continue;
        }
        group = group << 6 | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out++ = char(group >> bits);
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The least a load must do: read the file's bytes and decode every artwork string in it.
qsizetype readAndDecodeArtworkPlainly(const QString& path)
{
    const QByteArray bytes = readWhole(path);
    static const QByteArray key = QByteArrayLiteral("\"albumArt\":\"");
    qsizetype decoded = 0;
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at)) {
        at += key.size();
        const qsizetype end = bytes.indexOf('"', at);
        decoded += decodeBase64Plainly(bytes.constData() + at, end - at).size();
        at = end;
    }
    return decoded;
}

// Times `load` against the plain reading of the same file, alternating the two, and reports the
// ratio and the load's peak memory above what the process held before it.
void compareWithRawRead(benchmark::State& state, const QString& path, const char* ratioName,
    const std::function<bool()>& load)
{
    std::vector<double> ours;
    std::vector<double> raw;
    std::int64_t peak = 0;
    bool worked = true;
    for (auto _ : state) {
        raw.push_back(bench::secondsOf([&] { benchmark::DoNotOptimize(readAndDecodeArtworkPlainly(path)); }));
        const std::int64_t before = bench::residentBytes();
        bench::resetResidentPeak();
        ours.push_back(bench::secondsOf([&] { worked = load() && worked; }));
        peak = std::max(peak, bench::residentPeakBytes() - before);
        state.SetIterationTime(ours.back());
    }
    if (!worked) {
        state.SkipWithError("the file did not load whole");
        return;
    }
    const double fileBytes = double(QFileInfo(path).size());
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["ours_ms"] = 1000.0 * bench::median(ours);
    state.counters["raw_ms"] = 1000.0 * bench::median(raw);
    state.counters[ratioName] = bench::median(ours) / bench::median(raw);
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_over_file"] = double(peak) / fileBytes;
}

void reportFile(benchmark::State& state, qsizetype bytes)
{
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// The part of a save that runs on the main thread.
void BM_LogCaptureOnMainThread(benchmark::State& state)
{
    const QList<PlayoutItem>& log = sharedLog();
    for (auto _ : state) {
        benchmark::DoNotOptimize(recordsOf(log));
    }
}
BENCHMARK(BM_LogCaptureOnMainThread)->Unit(benchmark::kMicrosecond);

// The encoding alone, the processor's share of a save on the persistence queue.
void BM_LogEncode(benchmark::State& state)
{
    const QList<PersistedItem> records = recordsOf(sharedLog());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlayoutFileStore::encodeLog(records));
    }
}
BENCHMARK(BM_LogEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rest of a save, on the persistence queue: one encoding, then the log file and the snapshot.
void BM_LogSaveOnPersistenceQueue(benchmark::State& state)
{
    const QList<PersistedItem> records = recordsOf(sharedLog());
    QTemporaryDir folder;
    qsizetype size = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = PlayoutFileStore::encodeLog(records);
        size = bytes->size();
        writeFileAtomically(QDir(folder.path()).filePath("playoutLog.json"), *bytes);
        writeFileAtomically(QDir(folder.path()).filePath("playoutLog.safetySnapshot.json"), *bytes);
    }
    reportFile(state, size);
}
BENCHMARK(BM_LogSaveOnPersistenceQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

// One row added to the big log, saved as the engine saves it (the persistence queue encodes the
// records and writes the log and its snapshot), after a first save of the log as it stood. The
// reference writes the same bytes to the same two files. Goal: ratio_log_add_save_vs_write at most
// 1.5: a save costs about the bytes it writes, not the encoding of every row's artwork. Both sides
// wait for the disk (each file is synced), whose time varies from one save to the next: nine saves
// a side, taking turns at going first, medians compared. save_peak_MB is the most memory a save took above what the process held
// before it, and save_peak_over_file that against the file's size: the save streams its encoding
// to the files, so it holds no copy of the whole log (goal: save_peak_over_file at most 0.1).
void BM_LogAddRowSave(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString logPath = QDir(folder.path()).filePath("playoutLog.json");
    const QString snapshotPath = QDir(folder.path()).filePath("playoutLog.safetySnapshot.json");
    SerialQueue queue(QStringLiteral("Kestovane.Bench.Persistence"));
    PlayoutFileStore store(queue);
    QList<PersistedItem> records = recordsOf(sharedLog());
    store.writeLog(records, logPath, snapshotPath);
    store.waitUntilWritten();
    ::sync(); // what the benchmarks before this one left for the disk is written before it starts
    std::vector<double> ours;
    std::vector<double> reference;
    std::int64_t peak = 0;
    int added = 0;
    for (auto _ : state) {
        PlayoutItem row = sharedLog().at(added % kLogRows);
        row.id = QUuid::createUuid();
        row.albumArt = artwork(5000 + added++);
        records.insert(records.size() / 2, PersistedItem(row));
        const auto save = [&] {
            const std::int64_t before = bench::residentBytes();
            bench::resetResidentPeak();
            ours.push_back(bench::secondsOf([&] {
                store.writeLog(records, logPath, snapshotPath);
                store.waitUntilWritten();
            }));
            peak = std::max(peak, bench::residentPeakBytes() - before);
        };
        const auto writeSameBytes = [&](const QByteArray& bytes) {
            reference.push_back(bench::secondsOf([&] {
                writeFileAtomically(logPath, bytes);
                writeFileAtomically(snapshotPath, bytes);
            }));
        };
        // The side that goes first meets what the disk still has to write: it alternates.
        if (added % 2 == 1) {
            save();
            writeSameBytes(readWhole(logPath));
        } else {
            writeSameBytes(PlayoutFileStore::encodeLog(records).value_or(QByteArray()));
            save();
        }
        state.SetIterationTime(ours.back());
    }
    state.counters["file_MB"] = double(QFileInfo(logPath).size()) / 1e6;
    state.counters["ours_ms"] = 1000.0 * bench::median(ours);
    state.counters["write_ms"] = 1000.0 * bench::median(reference);
    state.counters["ratio_log_add_save_vs_write"] = bench::median(ours) / bench::median(reference);
    state.counters["save_peak_MB"] = double(peak) / 1e6;
    state.counters["save_peak_over_file"] = double(peak) / double(QFileInfo(logPath).size());
}
BENCHMARK(BM_LogAddRowSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// A long log with covers, as a station keeps one: 5,000 rows with a cover of 27 KB each (a file
// of about 180 MB). Loads it as the engine does (file to rows), then adds a row and saves, moves a
// row and saves, as the engine's store writes (the log and its snapshot). rest_MB is what the
// loaded rows hold, peak_MB the most the whole run held, both above what the process held before
// the load. Goal: ratio_long_log_peak_vs_rest at most 1.5: the load does not hold the file's text
// beside the covers decoded from it, and the saves keep no second copy of every cover.
void BM_LongLogWithCoversPeakVsRest(benchmark::State& state)
{
    constexpr int kRows = 5000;
    constexpr qsizetype kCoverBytes = 27 * 1024;
    QTemporaryDir folder;
    const QString logPath = QDir(folder.path()).filePath("playoutLog.json");
    const QString snapshotPath = QDir(folder.path()).filePath("playoutLog.safetySnapshot.json");
    SerialQueue queue(QStringLiteral("Kestovane.Bench.LongLog"));
    {
        QList<PlayoutItem> rows;
        for (int i = 0; i < kRows; ++i) {
            PlayoutItem row = sharedLog().at(i % kLogRows);
            row.id = QUuid::createUuid();
            row.albumArt = bench::noiseBytes(kCoverBytes, 20000 + i);
            rows.append(row);
        }
        PlayoutFileStore writer(queue);
        writer.writeLog(rows, logPath, snapshotPath);
        writer.waitUntilWritten();
    }
    std::int64_t rest = 0;
    std::int64_t peak = 0;
    bool worked = true;
    for (auto _ : state) {
        // Memory the benchmarks before this one freed would otherwise take the load's first pages
        // without growing the resident size, and the rest would read low.
        returnFreedMemoryToSystem();
        const std::int64_t before = bench::residentBytes();
        bench::resetResidentPeak();
        const double seconds = bench::secondsOf([&] {
            PlayoutFileStore store(queue);
            QList<PlayoutItem> items;
            {
                const auto contents = PlayoutFileStore::readLog(logPath);
                items.reserve(contents.records.size());
                for (const PersistedItem& record : contents.records) {
                    items.append(record.toPlayoutItem());
                }
            }
            rest = bench::residentBytes() - before;
            worked = items.size() == kRows && worked;
            PlayoutItem added = items.first();
            added.id = QUuid::createUuid();
            added.albumArt = bench::noiseBytes(kCoverBytes, 1);
            items.insert(items.size() / 2, added);
            store.writeLog(items, logPath, snapshotPath);
            store.waitUntilWritten();
            items.move(10, items.size() - 10);
            store.writeLog(items, logPath, snapshotPath);
            store.waitUntilWritten();
            worked = store.logWritesDone() == 2 && worked;
            peak = bench::residentPeakBytes() - before;
        });
        state.SetIterationTime(seconds);
    }
    if (!worked) {
        state.SkipWithError("the log did not load whole or was not saved");
        return;
    }
    state.counters["file_MB"] = double(QFileInfo(logPath).size()) / 1e6;
    state.counters["rest_MB"] = double(rest) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["ratio_long_log_peak_vs_rest"] = double(peak) / double(std::max<std::int64_t>(rest, 1));
}
BENCHMARK(BM_LongLogWithCoversPeakVsRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Reading the log back at start: file to rows.
void BM_LogLoad(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("playoutLog.json");
    writeFileAtomically(path, *PlayoutFileStore::encodeLog(recordsOf(sharedLog())));
    compareWithRawRead(state, path, "ratio_log_load_vs_raw", [&] {
        const auto contents = PlayoutFileStore::readLog(path);
        QList<PlayoutItem> rows;
        rows.reserve(contents.records.size());
        for (const PersistedItem& record : contents.records) {
            rows.append(record.toPlayoutItem());
        }
        benchmark::DoNotOptimize(rows);
        return rows.size() == kLogRows;
    });
}
BENCHMARK(BM_LogLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HistorySaveOnPersistenceQueue(benchmark::State& state)
{
    const QList<PlayHistoryEntry>& history = sharedHistory();
    QTemporaryDir folder;
    qsizetype size = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = PlayoutFileStore::encodeHistory(history);
        size = bytes->size();
        writeFileAtomically(QDir(folder.path()).filePath("playHistory.json"), *bytes);
    }
    reportFile(state, size);
}
BENCHMARK(BM_HistorySaveOnPersistenceQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryLoad(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("playHistory.json");
    writeFileAtomically(path, *PlayoutFileStore::encodeHistory(sharedHistory()));
    compareWithRawRead(state, path, "ratio_history_load_vs_raw", [&] {
        const auto contents = PlayoutFileStore::readHistory(path);
        benchmark::DoNotOptimize(contents);
        return contents.records.size() == kHistoryEntries;
    });
}
BENCHMARK(BM_HistoryLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A start over both big files: the engine made as the application makes it. main_thread_ms is how
// long its constructor holds the main thread (the files are read on a worker), loaded_ms the time
// until the rows are in; blocking_ms is a start that reads them in the constructor, for
// comparison. peak_MB is the memory the start takes at its peak, above what the process held.
void BM_EngineStartOverBigLogAndHistory(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir home;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    bench::SteppedClock clock;
    Clock::setShared(&clock);
    std::vector<double> mainThread;
    std::vector<double> loaded;
    std::vector<double> blocking;
    std::int64_t peak = 0;
    bool worked = true;
    {
        const QString folder = AppPaths::kestovaneFolder();
        writeFileAtomically(QDir(folder).filePath("playoutLog.json"), *PlayoutFileStore::encodeLog(recordsOf(sharedLog())));
        writeFileAtomically(QDir(folder).filePath("playHistory.json"), *PlayoutFileStore::encodeHistory(sharedHistory()));
        for (auto _ : state) {
            std::optional<PlayoutEngine> blockingStart;
            blocking.push_back(bench::secondsOf([&] { blockingStart.emplace(); }));
            worked = blockingStart->items().size() == kLogRows && worked;
            blockingStart.reset();
            const std::int64_t before = bench::residentBytes();
            bench::resetResidentPeak();
            std::unique_ptr<PlayoutEngine> engine;
            QElapsedTimer started;
            started.start();
            mainThread.push_back(bench::secondsOf(
                [&] { engine = std::make_unique<PlayoutEngine>(nullptr, PlayoutEngine::StoredFilesLoading::onWorkerWhenLarge); }));
            while (engine->persistence().isLoadingStoredFiles()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            loaded.push_back(double(started.nsecsElapsed()) / 1e9);
            peak = std::max(peak, bench::residentPeakBytes() - before);
            worked = engine->items().size() == kLogRows && engine->playHistory().size() == kHistoryEntries && worked;
            state.SetIterationTime(mainThread.back());
        }
    }
    Clock::setShared(nullptr);
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CONFIG_HOME", configHome);
    if (!worked) {
        state.SkipWithError("the files did not load whole");
        return;
    }
    state.counters["main_thread_ms"] = 1000.0 * bench::median(mainThread);
    state.counters["loaded_ms"] = 1000.0 * bench::median(loaded);
    state.counters["blocking_ms"] = 1000.0 * bench::median(blocking);
    state.counters["peak_MB"] = double(peak) / 1e6;
}
BENCHMARK(BM_EngineStartOverBigLogAndHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
