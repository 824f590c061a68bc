/*
 * Counts and lists the songs and imaging items that still need a silence scan or a segue point,
 * runs segue scans and stores the points derived from them. Counts are worked out from the two
 * libraries on every call, so they need no invalidation. A segue scan passes its targets to a
 * worker pool; each result updates the published scan state, and `done` receives the scans keyed
 * by id, the form that the applyDerived methods take. Those test the libraries again before they
 * write.
 */
#include "settings/maintenance/LibraryMaintenanceService.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/maintenance/SegueScanPool.h"
#include "settings/maintenance/SeguePointOffset.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace kestovane {

namespace {

// Both trim values must be there: a song with only one of them counts as unscanned and is offered
// for scanning again.
bool isSilenceScanned(const Song& song)
{
    return song.silenceTrimStart && song.silenceTrimEnd;
}

// Serves songs and imaging items alike, as both have an id, a title and a url; the caller brings
// the test for its own library. The flag in each target is a snapshot and does not follow later
// changes.
template <typename Item, typename HoldsPoint>
QList<AutoSegueScanTarget> segueScanTargetsOf(const QList<Item>& items, HoldsPoint holdsPoint)
{
    QList<AutoSegueScanTarget> targets;
    targets.reserve(items.size());
    for (const Item& item : items) {
        targets.append(AutoSegueScanTarget{item.id, item.title, item.url, holdsPoint(item.url)});
    }
    return targets;
}

std::int64_t countHolding(const QList<AutoSegueScanTarget>& targets)
{
    return std::count_if(targets.cbegin(), targets.cend(), [](const AutoSegueScanTarget& target) { return target.hasSeguePoint; });
}

// The points of the items (in library order) that hold none now, as the libraries look now.
template <typename Item, typename HoldsPoint>
QHash<QUuid, double> derivedSeguePoints(
    const QList<Item>& items, const QHash<QUuid, SilenceScanResult>& scans, HoldsPoint holdsPoint)
{
    QList<QUuid> ids;
    // The derivation asks about ids while the libraries are searched by url, so this maps one to
    // the other. The list beside it keeps the library order, which a hash would lose.
    QHash<QUuid, QUrl> urls;
    for (const Item& item : items) {
        ids.append(item.id);
        urls.insert(item.id, item.url);
    }
    return deriveSeguePoints(ids, [&](const QUuid& id) { return holdsPoint(urls.value(id)); }, scans);
}

} // namespace

LibraryMaintenanceService::LibraryMaintenanceService(MusicLibraryManager& library, ImagingManager& imaging, QObject* parent)
    : QObject(parent), m_library(library), m_imaging(imaging)
{
}

void LibraryMaintenanceService::setMaintenanceScanState(LibraryMaintenanceScanState state)
{
    // Stored before the signal, so that observers reading the state get the new one. The signal
    // goes out even when nothing differs.
    m_maintenanceScanState = std::move(state);
    emit maintenanceScanStateChanged();
}

bool LibraryMaintenanceService::songHoldsSeguePoint(const QUrl& url) const
{
    // The cache is keyed by the path alone, without the scheme. An item with no cache entry counts
    // as holding no point.
    const auto entry = m_library.metadataCache().constFind(url.path());
    return entry != m_library.metadataCache().constEnd() && entry->seguePointSeconds.has_value();
}

bool LibraryMaintenanceService::imagingItemHoldsSeguePoint(const QUrl& url) const
{
    const auto entry = m_imaging.metadataCache().constFind(url.path());
    return entry != m_imaging.metadataCache().constEnd() && entry->seguePointSeconds.has_value();
}

std::int64_t LibraryMaintenanceService::silenceScannedSongCount() const
{
    return std::count_if(m_library.songs().cbegin(), m_library.songs().cend(), &isSilenceScanned);
}

bool LibraryMaintenanceService::isSilenceScanComplete() const
{
    // An empty library is not complete; without the first test, 0 == 0 would say it is.
    return !m_library.songs().isEmpty() && silenceScannedSongCount() == m_library.songs().size();
}

std::int64_t LibraryMaintenanceService::musicSeguePointCount() const
{
    return countHolding(musicSegueScanTargets());
}

std::int64_t LibraryMaintenanceService::imagingSeguePointCount() const
{
    return countHolding(imagingSegueScanTargets());
}

std::int64_t LibraryMaintenanceService::pendingMaintenanceCount(LibraryMaintenanceScanKind kind) const
{
    switch (kind) {
    case LibraryMaintenanceScanKind::silence:
        return songsNeedingSilenceScan().size();
    case LibraryMaintenanceScanKind::seguePoints:
        return pendingMusicSegueScanTargets().size() + pendingImagingSegueScanTargets().size();
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind is left out.
    return 0;
}

QList<AutoSegueScanTarget> LibraryMaintenanceService::musicSegueScanTargets() const
{
    return segueScanTargetsOf(m_library.songs(), [this](const QUrl& url) { return songHoldsSeguePoint(url); });
}

QList<AutoSegueScanTarget> LibraryMaintenanceService::imagingSegueScanTargets() const
{
    return segueScanTargetsOf(m_imaging.items(), [this](const QUrl& url) { return imagingItemHoldsSeguePoint(url); });
}

QList<Song> LibraryMaintenanceService::songsNeedingSilenceScan() const
{
    QList<Song> songs;
    for (const Song& song : m_library.songs()) {
        if (!isSilenceScanned(song)) {
            songs.append(song);
        }
    }
    return songs;
}

QList<AutoSegueScanTarget> LibraryMaintenanceService::pendingMusicSegueScanTargets() const
{
    // One snapshot feeds both arguments below, so the ids and the targets cannot disagree.
    const QList<AutoSegueScanTarget> targets = musicSegueScanTargets();
    return pendingSegueScanTargets(targets, idsLackingSeguePoint(targets));
}

QList<AutoSegueScanTarget> LibraryMaintenanceService::pendingImagingSegueScanTargets() const
{
    const QList<AutoSegueScanTarget> targets = imagingSegueScanTargets();
    return pendingSegueScanTargets(targets, idsLackingSeguePoint(targets));
}

void LibraryMaintenanceService::scanSegueTargets(const QList<AutoSegueScanTarget>& targets, const QString& label,
    std::int64_t baseCompleted, std::int64_t totalFloor, std::function<void(QHash<QUuid, SilenceScanResult>)> done,
    std::shared_ptr<ScanCancellation> cancellation)
{
    if (targets.isEmpty()) {
        // With nothing to scan, `done` still gets its call, with an empty result, so a caller
        // waiting for it can go on.
        runOnMainThread([done = std::move(done)] { done({}); });
        return;
    }
    struct Tally {
        std::int64_t processed = 0;
        std::int64_t failures = 0;
    };
    // Shared because the callback outlives this call, and because a non-mutable lambda could not
    // increment plain captured counters.
    auto tally = std::make_shared<Tally>();
    // Turns null if the service is destroyed during the scan. Results are then still tallied but
    // no longer published.
    const QPointer<LibraryMaintenanceService> guard(this);
    const qsizetype targetCount = targets.size();
    // The [=] capture copies `label` as well, although it is a reference parameter here, so the
    // text stays valid for later results.
    runSegueScanPool(targets, segueScanWorkerCount(targetCount, QThread::idealThreadCount()),
        [=](const SegueScanResult& result) {
            ++tally->processed;
            if (!result.scan) {
                ++tally->failures;
            }
            if (guard) {
                guard->recordSegueScanResult(
                    result, tally->processed, tally->failures, targetCount, label, baseCompleted, totalFloor);
            }
        },
        std::move(done), std::move(cancellation));
}

void LibraryMaintenanceService::recordSegueScanResult(const SegueScanResult& result, std::int64_t processed,
    std::int64_t failures, qsizetype targetCount, const QString& label, std::int64_t baseCompleted, std::int64_t totalFloor)
{
    // Works on a copy and publishes it whole, which carries over the fields that this result does
    // not touch.
    LibraryMaintenanceScanState state = m_maintenanceScanState;
    if (!result.scan) {
        ++state.failed;
    }
    // With a base of 30, the fifth of 40 targets sets completed to 35 while the text reads 5 / 40.
    // The base lets one scan continue the count of another.
    state.completed = baseCompleted + processed;
    state.statusText = QStringLiteral("Scanning %1 %2 / %3").arg(label).arg(processed).arg(targetCount);
    state.currentTitle = result.title;
    // The total can only grow here: a floor of 50 lifts 40 to 50 and leaves 60 alone.
    state.total = std::max(state.total, totalFloor);
    // Until this run has a failure, the earlier summary stays. `failures` covers this run only,
    // whereas `state.failed` adds to what the state already held.
    if (failures >= 1) {
        state.lastSummary = QStringLiteral("%1 %2 files could not be analyzed so far.").arg(failures).arg(label);
    }
    setMaintenanceScanState(std::move(state));
}

std::int64_t LibraryMaintenanceService::applyDerivedMusicSeguePoints(
    const QList<Song>& songs, const QHash<QUuid, SilenceScanResult>& scans)
{
    // Tested against the library when the points are applied, not when the scan began, so a point
    // set in between is noticed.
    const auto holds = [this](const QUrl& url) { return songHoldsSeguePoint(url); };
    return m_library.applySeguePoints(derivedSeguePoints(songs, scans, holds)).size();
}

std::int64_t LibraryMaintenanceService::applyDerivedImagingSeguePoints(
    const QList<ImagingItem>& items, const QHash<QUuid, SilenceScanResult>& scans)
{
    const auto holds = [this](const QUrl& url) { return imagingItemHoldsSeguePoint(url); };
    // The result is the size of what applySeguePoints returns, which need not equal the number of
    // points derived.
    return m_imaging.applySeguePoints(derivedSeguePoints(items, scans, holds)).size();
}

} // namespace kestovane
