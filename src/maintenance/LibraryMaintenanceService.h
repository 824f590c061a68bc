#pragma once

#include "analysis/SilenceScanResult.h"
#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "maintenance/AutoSegueScanTarget.h"
#include "maintenance/LibraryMaintenanceCounts.h"
#include "maintenance/LibraryMaintenanceScanKind.h"
#include "maintenance/LibraryMaintenanceScanState.h"
#include "maintenance/ScanCancellation.h"
#include "maintenance/SegueScanJob.h"
#include "platform/foundation/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestovane {

class AutoSegueScan;
class ImagingManager;
class MusicLibraryManager;

// What library maintenance knows and does apart from drawing: which songs and imaging items need
// which analysis and the counts the Scan page shows, the progress record of the running
// maintenance run, the segue scan pool that writes its progress into that record, and the
// derivation that turns scans into segue points. The settings window owns one, over the
// application's two libraries. Main thread only.
class LibraryMaintenanceService final : public QObject {
    Q_OBJECT
public:
    LibraryMaintenanceService(MusicLibraryManager& library, ImagingManager& imaging, QObject* parent = nullptr);

    ~LibraryMaintenanceService() override;

    MusicLibraryManager& musicLibrary() const { return m_library; }
    ImagingManager& imagingLibrary() const { return m_imaging; }

    const LibraryMaintenanceScanState& maintenanceScanState() const { return m_maintenanceScanState; }
    void setMaintenanceScanState(LibraryMaintenanceScanState state);

    // --- The maintenance run ---
    // Cancels the run in progress (not awaited) and starts one over the kinds, in their order,
    // when anything of them is pending; else records "Nothing needs scanning.". Returns at once;
    // the run goes on in callbacks on the main thread, with a heartbeat on the clock that raises
    // `progressPulse` four times a second while the record says running.
    void runLibraryMaintenanceScans(const QList<LibraryMaintenanceScanKind>& kinds);
    // Stops the run in progress: its jobs are called off, the record says "Scan cancelled" and is
    // no longer running (its counts kept), and a new request may start at once. Points a segue
    // pass had already derived are still stored.
    void cancelMaintenanceScans();
    bool hasHeartbeat() const { return m_heartbeat != kNoTimer; }

    // --- The automatic segue scan ---
    // Starts a scan that the service keeps until it ended, whoever watched it; the pointer is
    // for watching only and goes stale at the scan's end.
    AutoSegueScan* startAutomaticSegueScan();
    // The automatic scans still running.
    qsizetype runningAutomaticSegueScanCount() const;

    // --- Counts ---
    // Counted once after each change of the libraries (songs, items, their caches) and read from
    // there until the next; countsChanged tells of such a change.
    const LibraryMaintenanceCounts& counts() const;
    // Songs whose silence trims are both present.
    std::int64_t silenceScannedSongCount() const;
    // At least one song, and every song silence-scanned.
    bool isSilenceScanComplete() const;
    std::int64_t musicSeguePointCount() const;
    std::int64_t imagingSeguePointCount() const;
    // How many items a run of that kind would process.
    std::int64_t pendingMaintenanceCount(LibraryMaintenanceScanKind kind) const;

    // --- What needs analysis ---
    // One target per song (item), in library order.
    QList<AutoSegueScanTarget> musicSegueScanTargets() const;
    QList<AutoSegueScanTarget> imagingSegueScanTargets() const;
    // The songs lacking a silence trim, in library order.
    QList<Song> songsNeedingSilenceScan() const;
    // The items lacking a segue point and the item right after each, in library order.
    QList<AutoSegueScanTarget> pendingMusicSegueScanTargets() const;
    QList<AutoSegueScanTarget> pendingImagingSegueScanTargets() const;

    // --- The segue pool ---
    // Scans the targets, at most segueScanWorkerCount at a time, and after each result writes the
    // progress into the maintenance record: completed = base + processed, the status line
    // "Scanning <label> k / n", the title, total raised to `totalFloor`, and a failure note
    // once a file has failed. `done` gets the scans by id after this call returned (at once, with
    // nothing written, for no targets).
    void scanSegueTargets(const QList<AutoSegueScanTarget>& targets, const QString& label,
        std::int64_t baseCompleted, std::int64_t totalFloor,
        std::function<void(QHash<QUuid, SilenceScanResult>)> done, std::shared_ptr<ScanCancellation> cancellation = nullptr);

    // --- Segue points ---
    // Derives a point for every song of the list (as it was when the stage began) that holds
    // none now and has a scan, and writes them at once. Gives the number of points stored: songs
    // without a cache entry keep none and are not counted.
    std::int64_t applyDerivedMusicSeguePoints(const QList<Song>& songs, const QHash<QUuid, SilenceScanResult>& scans);
    std::int64_t applyDerivedImagingSeguePoints(
        const QList<ImagingItem>& items, const QHash<QUuid, SilenceScanResult>& scans);

signals:
    void maintenanceScanStateChanged();
    void countsChanged();

private:
    struct Run;
    void librariesChanged();
    LibraryMaintenanceCounts countNow() const;
    void runNextStage(const std::shared_ptr<Run>& run);
    void finishRun(const std::shared_ptr<Run>& run);
    void runSilenceStage(const std::shared_ptr<Run>& run, std::function<void(QString)> done);
    void runSegueStage(const std::shared_ptr<Run>& run, std::function<void(QString)> done);
    bool isCurrent(const std::shared_ptr<Run>& run) const;
    void updateState(const std::function<void(LibraryMaintenanceScanState&)>& change);
    void startHeartbeat();
    void stopHeartbeat();

    bool songHoldsSeguePoint(const QUrl& url) const;
    bool imagingItemHoldsSeguePoint(const QUrl& url) const;
    void recordSegueScanResult(const SegueScanResult& result, std::int64_t processed, std::int64_t failures,
        qsizetype targetCount, const QString& label, std::int64_t baseCompleted, std::int64_t totalFloor);

    MusicLibraryManager& m_library;
    ImagingManager& m_imaging;
    LibraryMaintenanceScanState m_maintenanceScanState;
    std::shared_ptr<Run> m_run;
    TimerId m_heartbeat = kNoTimer;
    mutable std::optional<LibraryMaintenanceCounts> m_counts;
};

} // namespace kestovane
