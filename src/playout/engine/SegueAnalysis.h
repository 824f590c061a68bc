#pragma once

#include "analysis/SilenceScanResult.h"
#include "platform/foundation/Clock.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestovane {

class PlayoutEngine;
class SegueManager;

// The silence scans behind the managed segues: the delayed scan of one row after an edit, and the
// batch that scans every row without a usable scan when many rows enter the log at once.
//
// The scans themselves run in the loader (by default the analysis requests, whose workers decode
// at background priority and never on the audio thread); this part only decides what to scan next
// and hands each answer, on the main thread, to the segue manager.
//
// A part of the engine. Main thread only.
class SegueAnalysis {
public:
    // Starts a silence scan of a file and calls `done` once, on the main thread, with the scan or
    // none. Called on the main thread.
    using SilenceScanLoader =
        std::function<void(const QUrl& url, std::function<void(std::optional<SilenceScanResult>)> done)>;

    SegueAnalysis(PlayoutEngine& engine, SegueManager& segues);
    ~SegueAnalysis();
    SegueAnalysis(const SegueAnalysis&) = delete;
    SegueAnalysis& operator=(const SegueAnalysis&) = delete;

    // --- One row ---------------------------------------------------------------------------------
    // Scans the row's file 0.06 s (imaging) or 0.35 s (songs) from now; a later request for the
    // same row before then replaces this one. The scan is applied to the row found again by id.
    void scheduleSegueScan(int index);
    // How rows are scanned: analysisCacheScanLoader() unless replaced; with an empty loader every
    // scan gives none.
    void setLoadSilenceScan(SilenceScanLoader loader);
    // A scan of the row is waiting for its delay or running.
    bool hasPendingSegueScan(const QUuid& itemID) const;
    // Drops every scan request still waiting for its delay; a scan already running goes on and
    // its result is applied.
    void cancelPendingSegueScans();
    // The loader every engine starts with: the application's analysis requests, which cache the
    // scans in memory and on disk.
    static SilenceScanLoader analysisCacheScanLoader();

    // --- The batch -------------------------------------------------------------------------------
    // Scans the rows from `startIndex` to the end that lack a scan of confidence 0.6 or more, a
    // few at a time (segueBatchWidth of the processors), and applies each scan as it arrives.
    // While it runs, the engine's isSegueScanRunning is true and its segueScanProgressText reads
    // "Scanning segues k/n" (after every fourth result and the last); at its end the schedule is
    // recalculated, the row on air re-planned and the log saved once. Replaces the batch in
    // progress and the single-row scans still waiting; a replaced batch applies nothing more and
    // leaves the flag and the text to the batch that replaced it. Without targets the flag and the
    // text are cleared and nothing else happens.
    void startSegueBatchAnalysis(int startIndex);
    // Stops the batch in progress: its scans still arriving are dropped, nothing is recalculated
    // or saved, and the flag and the text are cleared.
    void cancelSegueBatchAnalysis();
    // How many scans a batch runs at once: 2 below 6 processors, 3 from 6 on.
    static int segueBatchWidth(int processorCount);

    // At teardown: the waiting single-row scans and the batch.
    void cancelAll();

private:
    struct PendingSegueScan {
        std::uint64_t request = 0;
        TimerId delay = kNoTimer; // kNoTimer once the scan runs
    };
    struct SegueScanTarget {
        QUuid id;
        QUrl url;
    };
    // Each batch carries a generation; a scan that comes back for an older generation belongs to
    // a batch that was replaced or cancelled and is dropped.
    struct SegueBatch {
        std::uint64_t generation = 0;
        QList<SegueScanTarget> targets;
        int width = 2;
        int nextTarget = 0;
        int running = 0;
        int completed = 0;
        bool launching = false; // guards against loaders that answer before they return
    };
    // Scans the file with the loader and hands the answer to `arrived` on the main thread, only
    // while the engine exists; without a loader the answer is none, at once.
    using ScanArrival = std::function<void(SegueAnalysis& analysis, const std::optional<SilenceScanResult>& scan)>;
    void loadSegueScan(const QUrl& url, ScanArrival arrived);
    void startSegueScan(const QUuid& itemID, const QUrl& url, std::uint64_t request);
    void finishSegueScan(const QUuid& itemID, std::uint64_t request, const std::optional<SilenceScanResult>& scan);

    QList<SegueScanTarget> makeSegueScanTargets(int startIndex) const;
    void launchSegueBatchScans();
    void scanSegueTarget(std::uint64_t generation, const SegueScanTarget& target);
    void finishSegueBatchScan(std::uint64_t generation, const QUuid& itemID,
        const std::optional<SilenceScanResult>& scan);
    void completeSegueBatch();
    // Forgets the batch without touching the flag and the text.
    void abandonSegueBatch();
    void cancelTimer(TimerId& timer);

    PlayoutEngine& m_engine;
    SegueManager& m_segues;
    SilenceScanLoader m_loadSilenceScan = analysisCacheScanLoader();
    QHash<QUuid, PendingSegueScan> m_pendingSegueScans;
    std::uint64_t m_lastSegueScanRequest = 0;
    std::optional<SegueBatch> m_segueBatch;
    std::uint64_t m_segueBatchGeneration = 0;
};

} // namespace kestovane
