#include "playout/engine/SegueManager.h"

#include "analysis/AutomaticSegue.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/HandOver.h"
#include "playout/engine/OverlayPlayback.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/engine/SegueAnalysis.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace kestovane {


namespace {

// The length a row counts as when choosing overlay and carrier and its file length is unknown.
double defaultLength(const PlayoutItem& item)
{
    return item.isImaging() ? 5.0 : 300.0;
}

double clampedGain(double gain)
{
    return std::isfinite(gain) ? std::clamp(gain, 0.0, 10.0) : 1.0;
}

// Rows play the same file when their URLs name the same path once "." and ".." are resolved.
QString standardizedSongPath(const QUrl& url)
{
    return QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}


// A scan at least this sure may lengthen an imaging element's overlap over its silent tail.
constexpr double kImagingTailConfidence = 0.65;
// Silence at the end shorter than this is left alone.
constexpr double kShortestImagingTail = 0.12;
constexpr double kImagingTailMargin = 0.08;
constexpr double kLongestImagingOverlap = 4.0;
// Around an insertion, a row whose scan is at least this sure is not scanned again.
constexpr double kConfidentScan = 0.9;

using PlayoutStatus = PlayoutItem::PlayoutStatus;

} // namespace

SegueManager::SegueManager(PlayoutEngine& engine)
    : m_engine(engine)
{
}

SegueManager::~SegueManager()
{
    cancelSegueMaintenance();
}

SegueSettings SegueManager::sanitizedSegue(const SegueSettings& settings)
{
    return settings.sanitized();
}

void SegueManager::setSegue(const SegueSettings& settings, int index)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const SegueSettings segue = sanitizedSegue(settings);
    const QUuid itemID = m_engine.items()[index].id;
    QSet<QUuid> managed = m_engine.automaticallyManagedSegueItemIDs();
    managed.remove(itemID);
    m_engine.setAutomaticallyManagedSegueItemIDs(managed);

    const std::optional<int> next = m_engine.segueGeometry().nextPlayableIndex(index);
    const std::optional<QUuid> nextID = next ? std::optional<QUuid>(m_engine.items()[*next].id) : std::nullopt;
    if (next) {
        if (const auto overlay = resolveOverlayPlacement(segue, index, *next)) {
            setOverlaySegue(*overlay, index, *next);
            return;
        }
    }

    m_engine.editItem(index, [&segue](PlayoutItem& item) { item.segueToNext = segue; });
    applyTrackGain(segue.trackAGain, itemID);
    if (nextID) {
        applyTrackGain(segue.trackBGain, *nextID);
    }
    m_engine.schedule().recalculateScheduledTimes();
    if (m_engine.currentIndex() == index) {
        m_engine.handOver().rescheduleTransition(index);
    } else {
        m_engine.handOver().rescheduleTransitionIfPlaying();
    }
    m_engine.persistence().scheduleLogSave(0.2);
}

void SegueManager::setOverlaySegue(const SegueSettings& settings, int index, int partnerIndex)
{
    if (!m_engine.isValidIndex(index) || !m_engine.isValidIndex(partnerIndex) || index == partnerIndex) {
        return;
    }
    if (settings.mode != SegueSettings::Mode::overlay) {
        setSegue(settings, index);
        return;
    }
    QSet<QUuid> managed = m_engine.automaticallyManagedSegueItemIDs();
    managed.remove(m_engine.items()[index].id);
    managed.remove(m_engine.items()[partnerIndex].id);
    m_engine.setAutomaticallyManagedSegueItemIDs(managed);
    const std::optional<QUuid> onAirID = m_engine.onAirItemID();

    const SegueGeometry geometry = m_engine.segueGeometry();
    const double editedLength = geometry.fileDuration(index).value_or(defaultLength(m_engine.items()[index]));
    const double partnerLength = geometry.fileDuration(partnerIndex).value_or(defaultLength(m_engine.items()[partnerIndex]));
    const bool editedIsOverlay = editedLength <= partnerLength;
    const int overlayIndex = editedIsOverlay ? index : partnerIndex;
    const int carrierIndex = editedIsOverlay ? partnerIndex : index;
    const QUuid overlayID = m_engine.items()[overlayIndex].id;
    const QUuid carrierID = m_engine.items()[carrierIndex].id;

    // The overlay keeps its own overlap and volumes; the rest comes from the edit.
    SegueSettings overlaySegue = m_engine.items()[overlayIndex].segueToNext;
    overlaySegue.mode = SegueSettings::Mode::overlay;
    overlaySegue.trackAGain = settings.trackAGain;
    overlaySegue.trackBGain = settings.trackBGain;
    overlaySegue.overlayStartSeconds = settings.overlayStartSeconds;
    overlaySegue.overlayDuckingEnabled = settings.overlayDuckingEnabled;
    overlaySegue.overlayDuckingReduction = settings.overlayDuckingReduction;
    overlaySegue.overlayDuckingFadeSeconds = settings.overlayDuckingFadeSeconds;
    overlaySegue.trimTrackAEndSeconds = settings.trimTrackAEndSeconds;
    overlaySegue.trimTrackBStartSeconds = settings.trimTrackBStartSeconds;
    overlaySegue.trackAFadeOutSeconds = settings.trackAFadeOutSeconds;
    overlaySegue.trackBFadeInSeconds = settings.trackBFadeInSeconds;
    overlaySegue = sanitizedSegue(overlaySegue);
    m_engine.editItem(overlayIndex, [&overlaySegue](PlayoutItem& item) { item.segueToNext = overlaySegue; });

    if (!editedIsOverlay) {
        m_engine.editItem(index, [](PlayoutItem& item) {
            item.segueToNext.mode = SegueSettings::Mode::transition;
            item.segueToNext.overlapSeconds = 0;
            item.segueToNext.overlayStartSeconds = 0;
        });
    }

    // An overlay stands right before its carrier; one that already stands earlier stays put.
    if (carrierIndex < overlayIndex) {
        m_engine.m_items.move(overlayIndex, carrierIndex);
        const std::optional<int> current = onAirID ? m_engine.indexOfItem(*onAirID) : m_engine.currentIndex();
        m_engine.announceRowEdit(current, [this, overlayIndex, carrierIndex] {
            emit m_engine.rowsMoved(overlayIndex, overlayIndex, carrierIndex);
        });
    } else {
        m_engine.followOnAirItem(onAirID);
    }

    setItemGain(overlaySegue.trackBGain, carrierID);
    applyTrackGain(overlaySegue.trackAGain, overlayID);
    applyTrackGain(overlaySegue.trackBGain, carrierID);
    m_engine.schedule().recalculateScheduledTimes();

    const std::optional<int> carrierAt = m_engine.indexOfItem(carrierID);
    const std::optional<int> overlayAt = m_engine.indexOfItem(overlayID);
    if (carrierAt && m_engine.currentIndex() == *carrierAt) {
        m_engine.overlay().scheduleOverlaysLaidOver(*carrierAt);
        m_engine.handOver().rescheduleTransition(*carrierAt);
    } else if (overlayAt && m_engine.currentIndex() == *overlayAt) {
        m_engine.handOver().rescheduleTransitionIfPlaying();
    }
    m_engine.persistence().scheduleLogSave(0.2);
}

void SegueManager::layOverlayOver(const SegueSettings& settings, int overlayIndex, int carrierIndex)
{
    if (!m_engine.isValidIndex(overlayIndex) || !m_engine.isValidIndex(carrierIndex) || overlayIndex == carrierIndex
        || m_engine.hasOverlaySegue(carrierIndex)) {
        return;
    }
    const QUuid overlayID = m_engine.items()[overlayIndex].id;
    const QUuid carrierID = m_engine.items()[carrierIndex].id;
    SegueSettings segue = settings;
    segue.mode = SegueSettings::Mode::overlay;
    setSegue(segue, overlayIndex);
    const std::optional<int> overlay = m_engine.indexOfItem(overlayID);
    const std::optional<int> carrier = m_engine.indexOfItem(carrierID);
    if (!overlay || !carrier) {
        return;
    }
    if (m_engine.segueGeometry().carrierAfter(*overlay) != carrier) {
        m_engine.moveItems({*overlay}, *carrier);
    }
    // Over the carrier on air it is laid at once, as any overlay segue set on the log is.
    if (const std::optional<int> onAir = m_engine.indexOfItem(carrierID); onAir && m_engine.currentIndex() == onAir) {
        m_engine.overlay().scheduleOverlaysLaidOver(*onAir);
    }
}

std::optional<SegueSettings> SegueManager::resolveOverlayPlacement(
    const SegueSettings& settings, int index, int nextIndex) const
{
    if (!m_engine.isValidIndex(index) || !m_engine.isValidIndex(nextIndex) || settings.mode != SegueSettings::Mode::transition
        || !(settings.overlapSeconds > 0) || !m_engine.items()[index].isImaging() || !m_engine.items()[nextIndex].isSong()) {
        return std::nullopt;
    }
    const SegueGeometry geometry = m_engine.segueGeometry();
    const double end = geometry.segueEndTime(index, settings).value_or(geometry.fileDuration(index).value_or(0.0));
    double audibleLength = end - geometry.leadingTrimSeconds(index);
    if (audibleLength >= 0.15) {
        if (audibleLength - 0.03 > settings.overlapSeconds) {
            return std::nullopt; // the overlap does not cover the element
        }
    } else {
        if (settings.overlapSeconds < 0.12) {
            return std::nullopt;
        }
        audibleLength = 0.15;
    }
    SegueSettings overlay = settings;
    overlay.mode = SegueSettings::Mode::overlay;
    overlay.overlapSeconds = 0;
    overlay.overlayStartSeconds = std::max(settings.overlapSeconds - audibleLength, 0.0);
    return sanitizedSegue(overlay);
}

int SegueManager::normalizeOverlayPlacement(int index)
{
    if (!m_engine.isValidIndex(index)) {
        return index;
    }
    const std::optional<int> next = m_engine.segueGeometry().nextPlayableIndex(index);
    if (!next || !m_engine.isValidIndex(*next)) {
        return index;
    }
    const auto overlay = resolveOverlayPlacement(sanitizedSegue(m_engine.items()[index].segueToNext), index, *next);
    if (!overlay) {
        return index;
    }
    const QUuid itemID = m_engine.items()[index].id;
    setOverlaySegue(*overlay, index, *next);
    return m_engine.indexOfItem(itemID).value_or(index);
}

void SegueManager::applyTrackGain(double gain, const QUuid& itemID)
{
    const std::optional<int> found = m_engine.indexOfItem(itemID);
    if (!found) {
        return;
    }
    const double clamped = clampedGain(gain);
    const int count = int(m_engine.items().size());
    QList<bool> sameFile(count);
    const QString path = standardizedSongPath(m_engine.items()[*found].url);
    for (int k = 0; k < count; ++k) {
        sameFile[k] = standardizedSongPath(m_engine.items()[k].url) == path;
    }

    int firstChanged = count;
    int lastChanged = -1;
    const auto changed = [&](int k) {
        firstChanged = std::min(firstChanged, k);
        lastChanged = std::max(lastChanged, k);
    };
    for (int k = 0; k < count; ++k) {
        if (sameFile[k]) {
            m_engine.m_items[k].segueToNext.trackAGain = clamped;
            changed(k);
        }
    }
    for (int k = 0; k < count; ++k) {
        // The row k hands over to, or that carries it.
        const std::optional<int> target = m_engine.segueGeometry().nextPlayableIndex(k);
        if (target && sameFile[*target]) {
            m_engine.m_items[k].segueToNext.trackBGain = clamped;
            changed(k);
        }
    }
    if (lastChanged >= 0) {
        emit m_engine.rowsChanged(firstChanged, lastChanged);
    }
}

void SegueManager::setItemGain(double gain, const QUuid& itemID)
{
    if (const std::optional<int> found = m_engine.indexOfItem(itemID)) {
        const double clamped = clampedGain(gain);
        m_engine.editItem(*found, [clamped](PlayoutItem& item) { item.segueToNext.trackAGain = clamped; });
    }
}

// --- Managed segues ---

bool SegueManager::applySegueScanResult(const SilenceScanResult& scan, int index)
{
    if (!m_engine.isValidIndex(index)) {
        return false;
    }
    m_engine.editItem(index, [&scan](PlayoutItem& item) { item.silenceScan = scan; });
    extendImagingSegueOverlap(scan, index);
    refreshManagedSegue(index - 1);
    refreshManagedSegue(index);
    return true;
}

void SegueManager::extendImagingSegueOverlap(const SilenceScanResult& scan, int index)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    const PlayoutItem& item = m_engine.items()[index];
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
    m_engine.editItem(index, [wanted](PlayoutItem& row) { row.segueToNext.overlapSeconds = wanted; });
    rescheduleWhenPlayingOnAir(index);
}

void SegueManager::refreshManagedSegue(int index)
{
    if (index < 0 || !m_engine.isValidIndex(index + 1) || !m_engine.segueGeometry().isManagedSegueEquivalent(index)) {
        return;
    }
    const PlayoutItem& outgoing = m_engine.items()[index];
    const PlayoutItem& incoming = m_engine.items()[index + 1];
    if (!outgoing.silenceScan || !incoming.silenceScan) {
        return;
    }
    // Written even when it equals the segue the row has: the row is managed from now on.
    const SegueSettings segue = makeAutomaticSegueSettings(
        *outgoing.silenceScan, incoming.silenceScan, outgoing.isImaging(), incoming.isImaging());
    const QUuid id = outgoing.id;
    m_engine.editItem(index, [&segue](PlayoutItem& row) { row.segueToNext = segue; });
    if (!m_engine.automaticallyManagedSegueItemIDs().contains(id)) {
        QSet<QUuid> managed = m_engine.automaticallyManagedSegueItemIDs();
        managed.insert(id);
        m_engine.setAutomaticallyManagedSegueItemIDs(managed);
    }
    rescheduleWhenPlayingOnAir(index);
}

void SegueManager::scheduleScansForUnscannedItems(int index, bool outgoing)
{
    if (!m_engine.isValidIndex(index)) {
        return;
    }
    // The seam between the row and its neighbour on the given side.
    const int seam = outgoing ? index : index - 1;
    if (seam < 0 || !m_engine.isValidIndex(seam + 1) || !m_engine.segueGeometry().isManagedSegueEquivalent(seam)) {
        return;
    }
    const PlayoutItem& item = m_engine.items()[index];
    if (item.isVoiceTrack || (item.silenceScan && item.silenceScan->confidence >= kConfidentScan)) {
        return;
    }
    m_engine.segueAnalysis().scheduleSegueScan(index);
}

void SegueManager::scheduleSegueMaintenance(double delay)
{
    cancelSegueMaintenance();
    m_maintenanceTimer = m_engine.m_clock.after(
        delay,
        [this] {
            m_maintenanceTimer = kNoTimer;
            m_engine.schedule().recalculateScheduledTimes();
            m_engine.handOver().rescheduleTransitionIfPlaying();
            m_engine.persistence().scheduleLogSave(0.2);
        },
        &m_engine);
}

void SegueManager::cancelSegueMaintenance()
{
    m_engine.cancelTimer(m_maintenanceTimer);
}

void SegueManager::rescheduleWhenPlayingOnAir(int index)
{
    if (m_engine.currentIndex() == index && m_engine.items()[index].status == PlayoutStatus::playing) {
        m_engine.handOver().rescheduleTransition(index);
    }
}

} // namespace kestovane
