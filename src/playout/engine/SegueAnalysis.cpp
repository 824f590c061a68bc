#include "playout/engine/SegueAnalysis.h"

#include "analysis/AudioAnalysisRequests.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/SegueManager.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

// When many rows enter the log at once, the rows without a usable scan are scanned a few at a time
// and each scan is applied as it arrives, so the managed segues follow. A batch is replaced or
// cancelled by giving the next one a new generation: answers for an older generation are dropped
// on arrival, so a batch that was replaced never touches the rows, the flag or the progress text
// again.

namespace kestovane {

namespace {

// A row whose scan is at least this sure is not scanned again by a batch.
constexpr double kUsableScanConfidence = 0.6;
// The progress text moves on after this many results, and at the last one.
constexpr int kProgressStep = 4;

QString progressText(int completed, int total)
{
    return QStringLiteral("Scanning segues %1/%2").arg(completed).arg(total);
}

} // namespace

SegueAnalysis::SegueAnalysis(PlayoutEngine& engine, SegueManager& segues)
    : m_engine(engine)
    , m_segues(segues)
{
}

SegueAnalysis::~SegueAnalysis()
{
    cancelAll();
}

SegueAnalysis::SilenceScanLoader SegueAnalysis::analysisCacheScanLoader()
{
    return [](const QUrl& url, std::function<void(std::optional<SilenceScanResult>)> done) {
        loadSilenceScan(url, std::move(done));
    };
}

void SegueAnalysis::cancelTimer(TimerId& timer)
{
    m_engine.cancelTimer(timer);
}


void SegueAnalysis::setLoadSilenceScan(SilenceScanLoader loader)
{
    m_loadSilenceScan = std::move(loader);
}

bool SegueAnalysis::hasPendingSegueScan(const QUuid& itemID) const
{
    return m_pendingSegueScans.contains(itemID);
}

void SegueAnalysis::cancelPendingSegueScans()
{
    for (PendingSegueScan& pending : m_pendingSegueScans) {
        cancelTimer(pending.delay);
    }
    m_pendingSegueScans.clear();
}

void SegueAnalysis::scheduleSegueScan(int index)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const PlayoutItem& item = m_engine.items()[index];
    const QUuid itemID = item.id;
    const QUrl url = item.url;
    if (auto pending = m_pendingSegueScans.find(itemID); pending != m_pendingSegueScans.end()) {
        cancelTimer(pending->delay);
    }
    const std::uint64_t request = ++m_lastSegueScanRequest;
    const double delay = item.isImaging() ? 0.06 : 0.35;
    PendingSegueScan pending;
    pending.request = request;
    pending.delay = m_engine.m_clock.after(
        delay, [this, itemID, url, request] { startSegueScan(itemID, url, request); }, &m_engine);
    m_pendingSegueScans.insert(itemID, pending);
}

void SegueAnalysis::startSegueScan(const QUuid& itemID, const QUrl& url, std::uint64_t request)
{
    if (auto pending = m_pendingSegueScans.find(itemID);
        pending != m_pendingSegueScans.end() && pending->request == request) {
        pending->delay = kNoTimer;
    }
    loadSegueScan(url, [itemID, request](SegueAnalysis& analysis, const std::optional<SilenceScanResult>& scan) {
        analysis.finishSegueScan(itemID, request, scan);
    });
}

void SegueAnalysis::finishSegueScan(
    const QUuid& itemID, std::uint64_t request, const std::optional<SilenceScanResult>& scan)
{
    // A newer request for the same row keeps its own entry.
    if (auto pending = m_pendingSegueScans.find(itemID);
        pending != m_pendingSegueScans.end() && pending->request == request) {
        m_pendingSegueScans.erase(pending);
    }
    if (!scan || !scan->hasFiniteValues()) {
        return;
    }
    const std::optional<int> index = m_engine.indexOfItem(itemID);
    if (index && m_segues.applySegueScanResult(*scan, *index)) {
        m_segues.scheduleSegueMaintenance(0.25);
    }
}

int SegueAnalysis::segueBatchWidth(int processorCount)
{
    return std::min(3, std::max(2, processorCount / 2));
}

void SegueAnalysis::startSegueBatchAnalysis(int startIndex)
{
    cancelPendingSegueScans();
    abandonSegueBatch();

    QList<SegueScanTarget> targets = makeSegueScanTargets(startIndex);
    if (targets.isEmpty()) {
        m_engine.setIsSegueScanRunning(false);
        m_engine.setSegueScanProgressText(QString());
        return;
    }
    SegueBatch batch;
    batch.generation = ++m_segueBatchGeneration;
    batch.targets = std::move(targets);
    batch.width = segueBatchWidth(QThread::idealThreadCount());
    m_segueBatch = std::move(batch);

    m_engine.setIsSegueScanRunning(true);
    m_engine.setSegueScanProgressText(progressText(0, int(m_segueBatch->targets.size())));
    launchSegueBatchScans();
}

void SegueAnalysis::cancelSegueBatchAnalysis()
{
    abandonSegueBatch();
    m_engine.setIsSegueScanRunning(false);
    m_engine.setSegueScanProgressText(QString());
}

QList<SegueAnalysis::SegueScanTarget> SegueAnalysis::makeSegueScanTargets(int startIndex) const
{
    QList<SegueScanTarget> targets;
    if (m_engine.items().isEmpty()) {
        return targets;
    }
    const int first = std::max(0, std::min(int(m_engine.items().size()) - 1, startIndex));
    for (int index = first; index < m_engine.items().size(); ++index) {
        const PlayoutItem& item = m_engine.items()[index];
        // A confidence that is not a number is not below the bar.
        if (!item.silenceScan || item.silenceScan->confidence < kUsableScanConfidence) {
            targets.append({item.id, item.url});
        }
    }
    return targets;
}

// Starts scans until `width` run or no target is left, then ends the batch when nothing runs any
// more. A loader may answer before it returns; that answer comes back in here and is left to the
// loop already running.
void SegueAnalysis::launchSegueBatchScans()
{
    if (!m_segueBatch || m_segueBatch->launching) {
        return;
    }
    const std::uint64_t generation = m_segueBatch->generation;
    const auto isCurrent = [this, generation] { return m_segueBatch && m_segueBatch->generation == generation; };
    m_segueBatch->launching = true;
    while (isCurrent() && m_segueBatch->running < m_segueBatch->width
        && m_segueBatch->nextTarget < m_segueBatch->targets.size()) {
        const SegueScanTarget target = m_segueBatch->targets[m_segueBatch->nextTarget++];
        ++m_segueBatch->running;
        scanSegueTarget(generation, target);
    }
    if (!isCurrent()) {
        return; // an answer replaced or cancelled the batch meanwhile
    }
    m_segueBatch->launching = false;
    if (m_segueBatch->running == 0 && m_segueBatch->nextTarget >= m_segueBatch->targets.size()) {
        completeSegueBatch();
    }
}

void SegueAnalysis::scanSegueTarget(std::uint64_t generation, const SegueScanTarget& target)
{
    const QUuid itemID = target.id;
    loadSegueScan(target.url,
        [generation, itemID](SegueAnalysis& analysis, const std::optional<SilenceScanResult>& scan) {
            analysis.finishSegueBatchScan(generation, itemID, scan);
        });
}

void SegueAnalysis::loadSegueScan(const QUrl& url, ScanArrival arrived)
{
    if (!m_loadSilenceScan) {
        arrived(*this, std::nullopt);
        return;
    }
    // The engine owns this part: while it exists, so does the part.
    const QPointer<PlayoutEngine> engine(&m_engine);
    m_loadSilenceScan(url, [engine, arrived = std::move(arrived)](std::optional<SilenceScanResult> scan) {
        auto deliver = [engine, arrived, scan] {
            if (engine) {
                arrived(engine->segueAnalysis(), scan);
            }
        };
        if (isMainThread()) {
            deliver();
        } else {
            runOnMainThread(deliver);
        }
    });
}

void SegueAnalysis::finishSegueBatchScan(
    std::uint64_t generation, const QUuid& itemID, const std::optional<SilenceScanResult>& scan)
{
    if (!m_segueBatch || m_segueBatch->generation != generation) {
        return; // the batch was replaced or cancelled: its answers change nothing
    }
    --m_segueBatch->running;
    const int completed = ++m_segueBatch->completed;
    const int total = int(m_segueBatch->targets.size());

    // A row that left the log meanwhile gets nothing; one that moved is found by id.
    if (scan && scan->hasFiniteValues()) {
        if (const std::optional<int> index = m_engine.indexOfItem(itemID)) {
            m_segues.applySegueScanResult(*scan, *index);
        }
    }
    if (m_segueBatch && m_segueBatch->generation == generation
        && (completed == total || completed % kProgressStep == 0)) {
        m_engine.setSegueScanProgressText(progressText(completed, total));
    }
    launchSegueBatchScans();
}

void SegueAnalysis::completeSegueBatch()
{
    m_segueBatch.reset();
    m_engine.schedule().recalculateScheduledTimes();
    m_engine.handOver().rescheduleTransitionIfPlaying();
    m_engine.setIsSegueScanRunning(false);
    m_engine.setSegueScanProgressText(QString());
    m_engine.persistence().saveLogNow();
}

void SegueAnalysis::abandonSegueBatch()
{
    m_segueBatch.reset();
    ++m_segueBatchGeneration;
}

void SegueAnalysis::cancelAll()
{
    cancelPendingSegueScans();
    abandonSegueBatch();
}

} // namespace kestovane
