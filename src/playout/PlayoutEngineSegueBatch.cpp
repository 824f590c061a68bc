#include "playout/PlayoutEngine.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

// Batch segue analysis: when many rows enter the log at once, the rows without a usable scan are
// scanned a few at a time and each scan is applied as it arrives, so the managed segues follow.
//
// The scans themselves run in the loader (by default the analysis requests, whose workers decode
// at background priority and never on the audio thread); the batch only decides what to scan next
// and handles each answer on the main thread. A batch is replaced or cancelled by giving the next
// one a new generation: answers for an older generation are dropped on arrival, so a batch that
// was replaced never touches the rows, the flag or the progress text again.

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

int PlayoutEngine::segueBatchWidth(int processorCount)
{
    return std::min(3, std::max(2, processorCount / 2));
}

void PlayoutEngine::startSegueBatchAnalysis(int startIndex)
{
    cancelPendingSegueScans();
    abandonSegueBatch();

    QList<SegueScanTarget> targets = makeSegueScanTargets(startIndex);
    if (targets.isEmpty()) {
        setIsSegueScanRunning(false);
        setSegueScanProgressText(QString());
        return;
    }
    SegueBatch batch;
    batch.generation = ++m_segueBatchGeneration;
    batch.targets = std::move(targets);
    batch.width = segueBatchWidth(QThread::idealThreadCount());
    m_segueBatch = std::move(batch);

    setIsSegueScanRunning(true);
    setSegueScanProgressText(progressText(0, int(m_segueBatch->targets.size())));
    launchSegueBatchScans();
}

void PlayoutEngine::cancelSegueBatchAnalysis()
{
    abandonSegueBatch();
    setIsSegueScanRunning(false);
    setSegueScanProgressText(QString());
}

QList<PlayoutEngine::SegueScanTarget> PlayoutEngine::makeSegueScanTargets(int startIndex) const
{
    QList<SegueScanTarget> targets;
    if (m_items.isEmpty()) {
        return targets;
    }
    const int first = std::max(0, std::min(int(m_items.size()) - 1, startIndex));
    for (int index = first; index < m_items.size(); ++index) {
        const PlayoutItem& item = m_items[index];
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
void PlayoutEngine::launchSegueBatchScans()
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

void PlayoutEngine::scanSegueTarget(std::uint64_t generation, const SegueScanTarget& target)
{
    const QUuid itemID = target.id;
    loadSegueScan(target.url,
        [generation, itemID](PlayoutEngine& engine, const std::optional<SilenceScanResult>& scan) {
            engine.finishSegueBatchScan(generation, itemID, scan);
        });
}

void PlayoutEngine::loadSegueScan(const QUrl& url, ScanArrival arrived)
{
    if (!m_loadSilenceScan) {
        arrived(*this, std::nullopt);
        return;
    }
    const QPointer<PlayoutEngine> engine(this);
    m_loadSilenceScan(url, [engine, arrived = std::move(arrived)](std::optional<SilenceScanResult> scan) {
        auto deliver = [engine, arrived, scan] {
            if (engine) {
                arrived(*engine, scan);
            }
        };
        if (isMainThread()) {
            deliver();
        } else {
            runOnMainThread(deliver);
        }
    });
}

void PlayoutEngine::finishSegueBatchScan(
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
        if (const std::optional<int> index = indexOfItem(itemID)) {
            applySegueScanResult(*scan, *index);
        }
    }
    if (m_segueBatch && m_segueBatch->generation == generation
        && (completed == total || completed % kProgressStep == 0)) {
        setSegueScanProgressText(progressText(completed, total));
    }
    launchSegueBatchScans();
}

void PlayoutEngine::completeSegueBatch()
{
    m_segueBatch.reset();
    recalculateScheduledTimes();
    rescheduleTransitionIfPlaying();
    setIsSegueScanRunning(false);
    setSegueScanProgressText(QString());
    saveLogNow();
}

void PlayoutEngine::abandonSegueBatch()
{
    m_segueBatch.reset();
    ++m_segueBatchGeneration;
}

void PlayoutEngine::cancelSegueAnalysisWork()
{
    cancelPendingSegueScans();
    abandonSegueBatch();
    cancelTimer(m_segueMaintenanceTimer);
}

} // namespace kestovane
