#include "playout/PlayoutEngine.h"

#include "analysis/AudioAnalysisRequests.h"
#include "analysis/AutomaticSegue.h"

#include <algorithm>

// Managed segues: the segue from a row to the next is rewritten from the two rows' silence scans
// as each scan arrives, for as long as the operator has not edited it. Scans come from the
// application's analysis requests, which cache them in memory and on disk.

namespace kestovane {

namespace {

// A scan at least this sure may lengthen an imaging element's overlap over its silent tail.
constexpr double kImagingTailConfidence = 0.65;
// Silence at the end shorter than this is left alone.
constexpr double kShortestImagingTail = 0.12;
constexpr double kImagingTailMargin = 0.08;
constexpr double kLongestImagingOverlap = 4.0;
// Around an insertion, a row whose scan is at least this sure is not scanned again.
constexpr double kConfidentScan = 0.9;

} // namespace

PlayoutEngine::SilenceScanLoader PlayoutEngine::analysisCacheScanLoader()
{
    return [](const QUrl& url, std::function<void(std::optional<SilenceScanResult>)> done) {
        loadSilenceScan(url, std::move(done));
    };
}

bool PlayoutEngine::applySegueScanResult(const SilenceScanResult& scan, int index)
{
    if (!isValidIndex(index)) {
        return false;
    }
    editItem(index, [&scan](PlayoutItem& item) { item.silenceScan = scan; });
    extendImagingSegueOverlap(scan, index);
    refreshManagedSegue(index - 1);
    refreshManagedSegue(index);
    return true;
}

void PlayoutEngine::extendImagingSegueOverlap(const SilenceScanResult& scan, int index)
{
    if (!isValidIndex(index)) {
        return;
    }
    const PlayoutItem& item = m_items[index];
    if (!item.isImaging() || item.segueToNext.mode != SegueSettings::Mode::transition
        || !(scan.confidence >= kImagingTailConfidence)) {
        return;
    }
    const double silentTail = scan.duration - scan.audioEndSeconds;
    if (!(silentTail >= 0.0 && silentTail > kShortestImagingTail)) {
        return;
    }
    const double wanted = std::min(silentTail + kImagingTailMargin, kLongestImagingOverlap);
    if (!(item.segueToNext.overlapSeconds < wanted)) {
        return;
    }
    editItem(index, [wanted](PlayoutItem& row) { row.segueToNext.overlapSeconds = wanted; });
    if (m_currentIndex == index && m_items[index].status == PlayoutStatus::playing) {
        rescheduleTransition(index);
    }
}

void PlayoutEngine::refreshManagedSegue(int index)
{
    if (index < 0 || !isValidIndex(index + 1) || !segueGeometry().isManagedSegueEquivalent(index)) {
        return;
    }
    const PlayoutItem& outgoing = m_items[index];
    const PlayoutItem& incoming = m_items[index + 1];
    if (!outgoing.silenceScan || !incoming.silenceScan) {
        return;
    }
    // Written even when it equals the segue the row has: the row is managed from now on.
    const SegueSettings segue = makeAutomaticSegueSettings(
        *outgoing.silenceScan, incoming.silenceScan, outgoing.isImaging(), incoming.isImaging());
    const QUuid id = outgoing.id;
    editItem(index, [&segue](PlayoutItem& row) { row.segueToNext = segue; });
    if (!m_automaticallyManagedSegueItemIDs.contains(id)) {
        QSet<QUuid> managed = m_automaticallyManagedSegueItemIDs;
        managed.insert(id);
        setAutomaticallyManagedSegueItemIDs(managed);
    }
    if (m_currentIndex == index && m_items[index].status == PlayoutStatus::playing) {
        rescheduleTransition(index);
    }
}

void PlayoutEngine::scheduleScansForUnscannedItems(int index, bool outgoing)
{
    if (!isValidIndex(index)) {
        return;
    }
    // The seam between the row and its neighbour on the given side.
    const int seam = outgoing ? index : index - 1;
    if (seam < 0 || !isValidIndex(seam + 1) || !segueGeometry().isManagedSegueEquivalent(seam)) {
        return;
    }
    const PlayoutItem& item = m_items[index];
    if (item.isVoiceTrack || (item.silenceScan && item.silenceScan->confidence >= kConfidentScan)) {
        return;
    }
    scheduleSegueScan(index);
}

void PlayoutEngine::scheduleSegueMaintenance(double delay)
{
    cancelTimer(m_segueMaintenanceTimer);
    m_segueMaintenanceTimer = m_clock.after(
        delay,
        [this] {
            m_segueMaintenanceTimer = kNoTimer;
            recalculateScheduledTimes();
            rescheduleTransitionIfPlaying();
            scheduleLogSave(0.2);
        },
        this);
}

} // namespace kestovane
