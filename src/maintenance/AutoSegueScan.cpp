/*
 * Runs one scan as a chain of callbacks: start, the music pass, the imaging pass, finish. Each
 * pass asks the maintenance service for its targets, runs them through the segue pool and hands
 * the scans back to the service before the next step begins. Both passes share one progress record
 * and one cancellation.
 */
#include "maintenance/AutoSegueScan.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "maintenance/ScanCancellation.h"
#include "maintenance/SegueScanPool.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace kestovane {

AutoSegueScan::AutoSegueScan(LibraryMaintenanceService& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_cancellation(std::make_shared<ScanCancellation>())
{
}

AutoSegueScan::~AutoSegueScan()
{
    // Only when the service itself goes: the jobs still waiting are withdrawn.
    m_cancellation->cancel();
}

void AutoSegueScan::start()
{
    change([](AutoSegueScanProgress& progress) {
        progress = AutoSegueScanProgress{};
        progress.isScanning = true;
        progress.statusText = QStringLiteral("Building scan list...");
    });
    // With this object as context, the queued call is dropped if the scan is destroyed first.
    QTimer::singleShot(0, this, &AutoSegueScan::scanMusic);
}

void AutoSegueScan::scanMusic()
{
    // The list is taken before the pool runs and carried along, so the points are derived from the
    // songs as they stood when the targets were chosen.
    const QList<Song> songs = m_service.musicLibrary().songs();
    const QPointer<AutoSegueScan> self(this);
    scanTargets(m_service.pendingMusicSegueScanTargets(), QStringLiteral("music"),
        [self, songs](const QHash<QUuid, SilenceScanResult>& scans) {
            // The callback may run after the scan is gone; the QPointer is null then and the chain
            // stops.
            if (self) {
                self->m_service.applyDerivedMusicSeguePoints(songs, scans);
                self->scanImaging();
            }
        });
}

void AutoSegueScan::scanImaging()
{
    const QList<ImagingItem> items = m_service.imagingLibrary().items();
    const QPointer<AutoSegueScan> self(this);
    scanTargets(m_service.pendingImagingSegueScanTargets(), QStringLiteral("imaging"),
        [self, items](const QHash<QUuid, SilenceScanResult>& scans) {
            if (self) {
                self->m_service.applyDerivedImagingSeguePoints(items, scans);
                self->finish();
            }
        });
}

void AutoSegueScan::scanTargets(const QList<AutoSegueScanTarget>& targets, const QString& kind,
    std::function<void(QHash<QUuid, SilenceScanResult>)> done)
{
    // The callback runs inside this call, so when both libraries have no targets, scanMusic goes
    // through to finish without returning to the event loop.
    if (targets.isEmpty()) {
        done({});
        return;
    }
    const qsizetype count = targets.size();
    change([&](AutoSegueScanProgress& progress) {
        // The count is added, not set: after 10 of 10 songs, 30 imaging items make the total 40,
        // and the next finished job gives 11 / 40 = 0.275.
        progress.scanCount += count;
        progress.statusText = QStringLiteral("Scanning %1 0 / %2").arg(kind).arg(count);
    });
    // This counts the current pass only, for the status text; completedCount runs on over both
    // passes.
    auto finishedInPhase = std::make_shared<std::int64_t>(0);
    const QPointer<AutoSegueScan> self(this);
    runSegueScanPool(targets, segueScanWorkerCount(count, QThread::idealThreadCount()),
        [self, finishedInPhase, kind, count](const SegueScanResult& result) {
            if (!self) {
                return;
            }
            const std::int64_t phaseCount = ++*finishedInPhase;
            self->change([&](AutoSegueScanProgress& progress) {
                ++progress.completedCount;
                progress.statusText = QStringLiteral("Scanning %1 %2 / %3: %4").arg(kind).arg(phaseCount).arg(count).arg(result.title);
                progress.progress = double(progress.completedCount) / double(std::max<std::int64_t>(progress.scanCount, 1));
            });
        },
        std::move(done), m_cancellation);
}

void AutoSegueScan::finish()
{
    change([](AutoSegueScanProgress& progress) {
        // Set outright because a scan without targets has counted no job and would otherwise end
        // at 0.
        progress.progress = 1.0;
        progress.completedCount = progress.scanCount;
        progress.statusText = QStringLiteral("Automatic scan complete");
        progress.isScanning = false;
    });
    emit finished();
}

void AutoSegueScan::change(const std::function<void(AutoSegueScanProgress&)>& edit)
{
    // The signal follows the edit, so listeners read the new values, and several fields changed
    // together cause one signal.
    edit(m_progress);
    emit progressChanged();
}

} // namespace kestovane
