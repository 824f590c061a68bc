#pragma once

#include "analysis/AnalysisDiskStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace kestovane {

// The disk cache of analysis results: the file "AudioAnalysisCache-v3.json" in the folder
// "Kestovane", read once on first use and written back 0.25 s after the last change, so a burst
// of stores is written once.
//
// The store lives on the cache's own serial queue, which runs every operation one at a time;
// lookups answer on the main thread. Encoding and writing run on a second queue, never on the
// main thread, and work on a copy of the store, so stores made meanwhile are not lost: they start
// the next save.
//
// A file that cannot be read is moved aside before anything is written, and a single entry that
// does not decode is left out; when an unreadable file cannot be moved aside the cache keeps its
// results in memory only and never writes over that file.
//
// Public operations: main thread only. The delay runs on the shared Clock taken at construction.
class AudioAnalysisDiskCache final : public QObject {
    Q_OBJECT

public:
    static constexpr double saveDelay = 0.25;

    // An empty path keeps the cache in memory only.
    explicit AudioAnalysisDiskCache(QString filePath = defaultFilePath(), QObject* parent = nullptr);
    // Writes a save that is still waiting at once.
    ~AudioAnalysisDiskCache() override;

    // "AudioAnalysisCache-v3.json" in AppPaths::kestovaneFolder().
    static QString defaultFilePath();
    const QString& filePath() const { return m_filePath; }

    // `done` runs on the main thread (not before this call returns), unless the cache is gone.
    void storedAnalysis(const QString& key, std::function<void(std::optional<AudioAnalysis>)> done);
    void storedScan(const QString& key, std::function<void(std::optional<SilenceScanResult>)> done);

    // Nothing for an absent value. Otherwise stores it (see AnalysisDiskStore for what cannot
    // be stored) and schedules a save.
    void storeAnalysis(const std::optional<AudioAnalysis>& analysis, const QString& key);
    void storeScan(const std::optional<SilenceScanResult>& scan, const QString& key);

    // Ends the cache's use: lookups answer nothing from now on, stores are ignored and a waiting
    // save is dropped without touching the clock it was scheduled on, which may be gone (the
    // shared requests retire their cache when the application's data folder moves, as it does
    // between tests).
    void retire();
    bool isRetired() const { return m_retired; }

    bool hasPendingSave() const { return m_saveTimer != kNoTimer; }
    // Writes a waiting save now and blocks until every write asked for so far is done (at quit).
    void flushPendingSave();
    // Forgets a waiting save, waits for the writes under way and retires the cache, so nothing is
    // written after it returns, not even at quit (reset and wipe).
    void dropPendingSaves();
    // Blocks until the operations and writes asked for so far are done (tests).
    void waitUntilIdle();
    // Files written so far.
    int writeCount() const { return m_writeCount.load(); }

private:
    // Queue only.
    AnalysisDiskStore& loadedStore();
    // Main thread.
    void scheduleSave();
    void startSave();

    Clock& m_clock;
    QString m_filePath;
    TimerId m_saveTimer = kNoTimer;
    bool m_retired = false;
    std::atomic<int> m_writeCount{0};

    // Owned by m_queue.
    std::optional<AnalysisDiskStore> m_store;
    bool m_mayWrite = true;

    // Declared last so they stop first, while the state their tasks use still exists; m_queue
    // before m_writer, since its tasks hand writes on.
    SerialQueue m_writer{QStringLiteral("Kestovane.Analysis.DiskCacheWrite")};
    SerialQueue m_queue{QStringLiteral("Kestovane.Analysis.DiskCache")};
};

} // namespace kestovane
