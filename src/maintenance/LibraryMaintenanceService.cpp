/*
 * Works out which songs and imaging items still need analysis, scans them and writes the trims and
 * segue points back to the two libraries. A maintenance run is a chain of callbacks: runNextStage
 * starts a stage, the stage's done callback adds a summary and calls runNextStage again, and
 * finishRun closes the record. The callbacks hold the Run they belong to and compare it with
 * m_run, so a cancelled or replaced run cannot touch the record of its successor. Progress reaches
 * the window through setMaintenanceScanState, and the counts are cached until a library reports a
 * change.
 */
#include "maintenance/LibraryMaintenanceService.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/SerialQueue.h"
#include "maintenance/AnalysisWorkerCount.h"
#include "maintenance/AutoSegueScan.h"
#include "maintenance/LibrarySilenceTrimScan.h"
#include "maintenance/SegueScanPool.h"
#include "maintenance/SeguePointOffset.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace kestovane {

namespace {

// Both ends are needed: a song with just one of them still counts as unscanned and is scanned
// again.
bool isSilenceScanned(const Song& song)
{
    return song.silenceTrimStart && song.silenceTrimEnd;
}

// Works for songs and imaging items alike, as both have an id, a title and a url; holdsPoint looks
// into the metadata cache of the library concerned.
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
    // The derivation asks by id whether an item holds a point, while the caches are looked up by
    // url, so the map leads from one to the other. The list keeps the library order, which a hash
    // would lose.
    QList<QUuid> ids;
    QHash<QUuid, QUrl> urls;
    for (const Item& item : items) {
        ids.append(item.id);
        urls.insert(item.id, item.url);
    }
    return deriveSeguePoints(ids, [&](const QUuid& id) { return holdsPoint(urls.value(id)); }, scans);
}

} // namespace

// One maintenance run: its kinds, how far it got and the token that calls its jobs off. A run
// that is no longer the service's current one changes nothing in the record.
struct LibraryMaintenanceService::Run {
    QList<LibraryMaintenanceScanKind> kinds;
    // Index of the kind to start next; equal to the size of kinds once the last stage has been
    // started.
    qsizetype nextKind = 0;
    QStringList summaries;
    // Shared with the scan pools, so that cancelling here reaches jobs that outlive this record.
    std::shared_ptr<ScanCancellation> cancellation = std::make_shared<ScanCancellation>();
};

LibraryMaintenanceService::LibraryMaintenanceService(MusicLibraryManager& library, ImagingManager& imaging, QObject* parent)
    : QObject(parent), m_library(library), m_imaging(imaging)
{
    // Songs, items and both metadata caches feed the counts, so a change in one of them makes the
    // cached counts stale.
    const auto changed = [this] { librariesChanged(); };
    connect(&m_library, &MusicLibraryManager::songsChanged, this, changed);
    connect(&m_library, &MusicLibraryManager::contentVersionChanged, this, changed);
    connect(&m_library, &MusicLibraryManager::metadataCacheChanged, this, changed);
    connect(&m_imaging, &ImagingManager::itemsChanged, this, changed);
    connect(&m_imaging, &ImagingManager::metadataCacheChanged, this, changed);
}

void LibraryMaintenanceService::librariesChanged()
{
    // Dropped before the signal, so that a slot calling counts() gets fresh numbers. The recount
    // waits for that call, and several changes in a row cost one recount.
    m_counts.reset();
    emit countsChanged();
}

const LibraryMaintenanceCounts& LibraryMaintenanceService::counts() const
{
    if (!m_counts) {
        m_counts = countNow();
    }
    return *m_counts;
}

LibraryMaintenanceCounts LibraryMaintenanceService::countNow() const
{
    LibraryMaintenanceCounts counts;
    counts.songCount = m_library.songs().size();
    counts.imagingCount = m_imaging.items().size();
    counts.silenceScannedSongCount = std::count_if(m_library.songs().cbegin(), m_library.songs().cend(), &isSilenceScanned);
    counts.musicSeguePointCount = countHolding(musicSegueScanTargets());
    counts.imagingSeguePointCount = countHolding(imagingSegueScanTargets());
    return counts;
}

LibraryMaintenanceService::~LibraryMaintenanceService()
{
    // Jobs may still be in flight. Cancelling calls them off, and callbacks that arrive later find
    // their QPointer null and leave the service alone.
    if (m_run) {
        m_run->cancellation->cancel();
    }
    stopHeartbeat();
}

void LibraryMaintenanceService::runLibraryMaintenanceScans(const QList<LibraryMaintenanceScanKind>& kinds)
{
    // The old run is cancelled and let go before anything is counted or written, so its late
    // callbacks fail isCurrent and cannot write into the new record.
    if (m_run) {
        m_run->cancellation->cancel();
        m_run.reset();
    }
    stopHeartbeat();
    std::int64_t pending = 0;
    // Summed before the run starts to give the progress bar its total: 10 songs without trims and
    // 6 segue targets make 16.
    for (LibraryMaintenanceScanKind kind : kinds) {
        pending += pendingMaintenanceCount(kind);
    }
    LibraryMaintenanceScanState state;
    state.activeKind = kinds.isEmpty() ? std::nullopt : std::optional(kinds.front());
    // No run is created here, so there is no heartbeat either; startedAt stays empty while
    // finishedAt is set.
    if (pending < 1) {
        state.statusText = QStringLiteral("Nothing needs scanning.");
        state.finishedAt = Clock::shared().now();
        state.lastSummary = QStringLiteral("All selected scans are already complete.");
        setMaintenanceScanState(std::move(state));
        return;
    }
    state.isRunning = true;
    state.total = pending;
    state.statusText = QStringLiteral("Preparing scans...");
    state.startedAt = Clock::shared().now();
    setMaintenanceScanState(std::move(state));
    m_run = std::make_shared<Run>();
    m_run->kinds = kinds;
    startHeartbeat();
    const std::shared_ptr<Run> run = m_run;
    // The first stage starts from a posted call, not from inside this one. By then the service may
    // be gone or the run replaced, hence the guard here and the isCurrent check in runNextStage.
    runOnMainThread([guard = QPointer<LibraryMaintenanceService>(this), run] {
        if (guard) {
            guard->runNextStage(run);
        }
    });
}

void LibraryMaintenanceService::cancelMaintenanceScans()
{
    // Without a run the record stays as it is, so the summary of a finished run is not replaced by
    // a cancel message.
    if (!m_run) {
        return;
    }
    m_run->cancellation->cancel();
    m_run.reset();
    stopHeartbeat();
    updateState([](LibraryMaintenanceScanState& state) {
        state.isRunning = false;
        state.statusText = QStringLiteral("Scan cancelled");
        state.activeKind.reset();
    });
}

// A run is current while it is the one held in m_run and its token has not been cancelled.
// Callbacks ask this before they change the record.
bool LibraryMaintenanceService::isCurrent(const std::shared_ptr<Run>& run) const
{
    return run == m_run && !run->cancellation->isCancelled();
}

void LibraryMaintenanceService::updateState(const std::function<void(LibraryMaintenanceScanState&)>& change)
{
    // The change is made on a copy and stored in one step, so listeners get one signal for the
    // whole change and never see it half done.
    LibraryMaintenanceScanState state = m_maintenanceScanState;
    change(state);
    setMaintenanceScanState(std::move(state));
}

void LibraryMaintenanceService::runNextStage(const std::shared_ptr<Run>& run)
{
    if (!isCurrent(run)) {
        return;
    }
    if (run->nextKind >= run->kinds.size()) {
        finishRun(run);
        return;
    }
    // The index moves on before the stage starts, because a stage with nothing to do calls its
    // done callback at once and re-enters this method; otherwise the same kind would be picked
    // again.
    const LibraryMaintenanceScanKind kind = run->kinds[run->nextKind++];
    auto stageDone = [this, guard = QPointer<LibraryMaintenanceService>(this), run](const QString& summary) {
        if (!guard || !isCurrent(run)) {
            return;
        }
        // An empty summary means that the stage had nothing to do, and it is left out of the final
        // text.
        if (!summary.isEmpty()) {
            run->summaries.append(summary);
        }
        runNextStage(run);
    };
    if (kind == LibraryMaintenanceScanKind::silence) {
        runSilenceStage(run, std::move(stageDone));
    } else {
        runSegueStage(run, std::move(stageDone));
    }
}

void LibraryMaintenanceService::finishRun(const std::shared_ptr<Run>& run)
{
    // Two stages give, for example, "Silence: 12 updated, 1 skipped.  Segues: 8 points saved."
    const QString summary = run->summaries.isEmpty() ? QStringLiteral("Nothing needed updating.") : run->summaries.join("  ");
    updateState([&](LibraryMaintenanceScanState& state) {
        // The stages collect their items anew when they start, so they may process fewer than were
        // counted at the beginning. With a total of 16 and 14 processed, this still ends the bar
        // at 16.
        state.completed = state.total;
        state.currentTitle.clear();
        state.statusText = QStringLiteral("Scans complete");
        state.lastSummary = summary;
        state.isRunning = false;
        state.finishedAt = Clock::shared().now();
        state.activeKind.reset();
    });
    m_run.reset();
    stopHeartbeat();
}

void LibraryMaintenanceService::runSilenceStage(const std::shared_ptr<Run>& run, std::function<void(QString)> done)
{
    // Read again now, since the library may have changed after the run's total was counted.
    const QList<Song> songs = songsNeedingSilenceScan();
    const std::int64_t n = songs.size();
    if (n == 0) {
        done({});
        return;
    }
    // What earlier stages completed. The pool reports numbers from 1 within this stage, and adding
    // the base keeps the overall count rising.
    const std::int64_t base = m_maintenanceScanState.completed;
    updateState([&](LibraryMaintenanceScanState& state) {
        state.activeKind = LibraryMaintenanceScanKind::silence;
        state.statusText = QStringLiteral("Scanning silence 0 / %1").arg(n);
        state.currentTitle.clear();
    });
    const QPointer<LibraryMaintenanceService> guard(this);
    runLibrarySilenceTrimScan(songs, recommendedAnalysisWorkerCount(),
        [guard, run, base, n](std::int64_t processed, const QString& title) {
            if (!guard || !guard->isCurrent(run)) {
                return;
            }
            guard->updateState([&](LibraryMaintenanceScanState& state) {
                state.completed = base + processed;
                state.statusText = QStringLiteral("Scanning silence %1 / %2").arg(processed).arg(n);
                state.currentTitle = title;
            });
        },
        [guard, run, base, n, done = std::move(done)](const LibrarySilenceTrimScanOutcome& outcome) {
            if (!guard || !guard->isCurrent(run)) {
                return; // a cancelled run discards its scans
            }
            // The trims are stored together after the whole scan and before done starts the next
            // stage.
            guard->m_library.applySilenceTrims(outcome.results);
            guard->updateState([&](LibraryMaintenanceScanState& state) {
                state.completed = base + n;
                // Added to, not assigned, so failures of another stage stay in the count.
                state.failed += outcome.failures;
            });
            QString summary = QStringLiteral("Silence: %1 updated").arg(outcome.results.size());
            if (outcome.failures >= 1) {
                summary += QStringLiteral(", %1 skipped").arg(outcome.failures);
            }
            done(summary + '.');
        },
        run->cancellation);
}

void LibraryMaintenanceService::runSegueStage(const std::shared_ptr<Run>& run, std::function<void(QString)> done)
{
    // Music and imaging are scanned one after the other but form one stage with one summary. After
    // 10 silence scans, 4 music and 2 imaging targets, base is 10, music runs from 11 to 14 and
    // imaging from 15 to 16.
    const QList<AutoSegueScanTarget> music = pendingMusicSegueScanTargets();
    const QList<AutoSegueScanTarget> imaging = pendingImagingSegueScanTargets();
    const std::int64_t stageTotal = music.size() + imaging.size();
    if (stageTotal < 1) {
        done({});
        return;
    }
    const std::int64_t base = m_maintenanceScanState.completed;
    // The least total that fits this stage. If it now has 8 targets after a base of 10, the total
    // rises from 16 to 18 instead of being overtaken by the completed count.
    const std::int64_t floor = base + stageTotal;
    updateState([&](LibraryMaintenanceScanState& state) {
        state.activeKind = LibraryMaintenanceScanKind::seguePoints;
        state.statusText = QStringLiteral("Scanning segues 0 / %1").arg(stageTotal);
        state.currentTitle.clear();
    });
    // The lists are kept from the start of the stage, so the points are derived over the order the
    // targets were chosen from, even if the library is reordered during the scan.
    const QList<Song> songsAtStart = m_library.songs();
    const QList<ImagingItem> itemsAtStart = m_imaging.items();
    const QPointer<LibraryMaintenanceService> guard(this);
    // A pass of a run that was cancelled or replaced still stores the points it derived (existing
    // points are never overwritten), but changes nothing in the record and starts no further pass.
    auto finishStage = [guard, run, base, stageTotal, done](std::int64_t saved) {
        if (!guard || !guard->isCurrent(run)) {
            return;
        }
        guard->updateState([&](LibraryMaintenanceScanState& state) { state.completed = base + stageTotal; });
        done(QStringLiteral("Segues: %1 points saved.").arg(saved));
    };
    auto imagingPass = [guard, run, imaging, itemsAtStart, base, music, floor, finishStage](std::int64_t musicSaved) {
        // The guard is used unchecked here because the music callback below, the one caller, has
        // just tested it.
        guard->scanSegueTargets(imaging, QStringLiteral("imaging segues"), base + music.size(), floor,
            [guard, itemsAtStart, musicSaved, finishStage](const QHash<QUuid, SilenceScanResult>& scans) {
                if (!guard) {
                    return;
                }
                // The imaging count is added to the music count, so the summary gives one number
                // for both libraries.
                finishStage(musicSaved + guard->applyDerivedImagingSeguePoints(itemsAtStart, scans));
            },
            run->cancellation);
    };
    // Starts the music pass. With no music targets its callback still comes, with no scans, and
    // leads on to imaging.
    scanSegueTargets(music, QStringLiteral("music segues"), base, floor,
        [guard, run, songsAtStart, imagingPass](const QHash<QUuid, SilenceScanResult>& scans) {
            if (!guard) {
                return;
            }
            const std::int64_t saved = guard->applyDerivedMusicSeguePoints(songsAtStart, scans);
            if (guard->isCurrent(run)) {
                imagingPass(saved);
            }
        },
        run->cancellation);
}

void LibraryMaintenanceService::startHeartbeat()
{
    m_heartbeat = Clock::shared().every(0.25, [this] {
        // The timer ends itself once the record no longer says running, even if the record was
        // replaced from outside through setMaintenanceScanState.
        if (!m_maintenanceScanState.isRunning) {
            stopHeartbeat();
            return;
        }
        updateState([](LibraryMaintenanceScanState& state) {
            // Counted as unsigned because overflow of a signed integer is undefined behaviour,
            // while unsigned arithmetic wraps.
            state.progressPulse = std::int64_t(std::uint64_t(state.progressPulse) + 1);
        });
    }, this);
}

void LibraryMaintenanceService::stopHeartbeat()
{
    // May be called with no timer running, which lets the start, cancel, finish and destruction
    // paths call it without asking first.
    if (m_heartbeat != kNoTimer) {
        Clock::shared().cancel(m_heartbeat);
        m_heartbeat = kNoTimer;
    }
}

void LibraryMaintenanceService::setMaintenanceScanState(LibraryMaintenanceScanState state)
{
    // Signals on each call, even when the new record equals the old one.
    m_maintenanceScanState = std::move(state);
    emit maintenanceScanStateChanged();
}

bool LibraryMaintenanceService::songHoldsSeguePoint(const QUrl& url) const
{
    // The cache is keyed by the path of the url. A song without an entry counts as lacking a
    // point, just like one whose entry has none.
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
    return counts().silenceScannedSongCount;
}

bool LibraryMaintenanceService::isSilenceScanComplete() const
{
    // The first test keeps an empty library from counting as complete, since 0 scanned of 0 songs
    // would otherwise match.
    return counts().songCount > 0 && counts().silenceScannedSongCount == counts().songCount;
}

std::int64_t LibraryMaintenanceService::musicSeguePointCount() const
{
    return counts().musicSeguePointCount;
}

std::int64_t LibraryMaintenanceService::imagingSeguePointCount() const
{
    return counts().imagingSeguePointCount;
}

// Worked out afresh on each call, not taken from the cached counts. For segues it can exceed the
// number of missing points, as the following items are scanned too: if just the second of five
// songs lacks one, the second and third count, giving 2.
std::int64_t LibraryMaintenanceService::pendingMaintenanceCount(LibraryMaintenanceScanKind kind) const
{
    switch (kind) {
    case LibraryMaintenanceScanKind::silence:
        return songsNeedingSilenceScan().size();
    case LibraryMaintenanceScanKind::seguePoints:
        return pendingMusicSegueScanTargets().size() + pendingImagingSegueScanTargets().size();
    }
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
    // Built from the full list, since the item after a lacking one must be found even when it
    // already holds a point itself.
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
        // Posted rather than called directly, so that done runs after this method has returned, as
        // it does when there are targets.
        runOnMainThread([done = std::move(done)] { done({}); });
        return;
    }
    struct Tally {
        std::int64_t processed = 0;
        std::int64_t failures = 0;
    };
    // Shared because the result callback is a copyable function object; its copies must go on
    // counting in the same place. The numbers cover this pass alone.
    auto tally = std::make_shared<Tally>();
    const QPointer<LibraryMaintenanceService> guard(this);
    const qsizetype targetCount = targets.size();
    runSegueScanPool(targets, segueScanWorkerCount(targetCount, QThread::idealThreadCount()),
        [=](const SegueScanResult& result) {
            ++tally->processed;
            // A failed file counts as processed too, so the progress reaches the target count
            // despite failures.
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
    LibraryMaintenanceScanState state = m_maintenanceScanState;
    if (!result.scan) {
        // The record's count runs over the whole run, whereas the failures argument covers the
        // current pass and serves the note below.
        ++state.failed;
    }
    state.completed = baseCompleted + processed;
    state.statusText = QStringLiteral("Scanning %1 %2 / %3").arg(label).arg(processed).arg(targetCount);
    state.currentTitle = result.title;
    // Raises the total where the pass needs more room and never lowers it: a total of 16 stays 16
    // for a floor of 14 and becomes 18 for a floor of 18.
    state.total = std::max(state.total, totalFloor);
    if (failures >= 1) {
        state.lastSummary = QStringLiteral("%1 %2 files could not be analyzed so far.").arg(failures).arg(label);
    }
    setMaintenanceScanState(std::move(state));
}

AutoSegueScan* LibraryMaintenanceService::startAutomaticSegueScan()
{
    // The service is the parent, so a scan still running when the service is destroyed goes with
    // it. One that finishes is removed through deleteLater, connected before start so that an
    // early finish is not missed.
    auto* scan = new AutoSegueScan(*this, this);
    connect(scan, &AutoSegueScan::finished, scan, &QObject::deleteLater);
    scan->start();
    return scan;
}

qsizetype LibraryMaintenanceService::runningAutomaticSegueScanCount() const
{
    // The scans are direct children and need no list of their own; one is counted until it has
    // been deleted.
    return findChildren<AutoSegueScan*>(Qt::FindDirectChildrenOnly).size();
}

std::int64_t LibraryMaintenanceService::applyDerivedMusicSeguePoints(
    const QList<Song>& songs, const QHash<QUuid, SilenceScanResult>& scans)
{
    // Asks the cache as it is now, not as it was when the scan began, so a point set in the
    // meantime is kept.
    const auto holds = [this](const QUrl& url) { return songHoldsSeguePoint(url); };
    return m_library.applySeguePoints(derivedSeguePoints(songs, scans, holds)).size();
}

std::int64_t LibraryMaintenanceService::applyDerivedImagingSeguePoints(
    const QList<ImagingItem>& items, const QHash<QUuid, SilenceScanResult>& scans)
{
    const auto holds = [this](const QUrl& url) { return imagingItemHoldsSeguePoint(url); };
    return m_imaging.applySeguePoints(derivedSeguePoints(items, scans, holds)).size();
}

} // namespace kestovane
