/*
 * Turns a segue edit on one row into what must follow from it. setSegue stores the edit or, when
 * resolveOverlayPlacement finds that the overlap covers an imaging row before a song, hands it to
 * setOverlaySegue, which picks overlay and carrier by length and may move a row. Both spread the
 * gains to rows playing the same file, recalculate times, replan the row on air and schedule a
 * save. The scan half delays a row's silence scan, numbers the requests and applies the answer.
 * Rows can move on the way, so item ids carry identity between steps.
 */
#include "playout/PlayoutEngine.h"

#include <QDir>

#include <algorithm>
#include <cmath>

// How the operator's segue edits reach the log: stored transitions, overlay placement, the gains
// that belong to a file, and the delayed silence scan of one row.

namespace kestovane {

namespace {

// The length a row counts as when choosing overlay and carrier and its file length is unknown.
double defaultLength(const PlayoutItem& item)
{
    return item.isImaging() ? 5.0 : 300.0;
}

double clampedGain(double gain)
{
    // The finite test comes first because std::clamp would pass NaN through. Anything not finite
    // becomes unity gain, while -1 gives 0 and 25 gives 10.
    return std::isfinite(gain) ? std::clamp(gain, 0.0, 10.0) : 1.0;
}

// Rows play the same file when their URLs name the same path once "." and ".." are resolved.
QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

} // namespace

SegueSettings PlayoutEngine::sanitizedSegue(const SegueSettings& settings)
{
    return settings.sanitized();
}

void PlayoutEngine::setSegue(const SegueSettings& settings, int index)
{
    if (!isValidIndex(index)) {
        return;
    }
    const SegueSettings segue = sanitizedSegue(settings);
    const QUuid itemID = m_items[index].id;
    // A manual edit takes the row out of automatic management, so this happens before either path
    // below stores the segue.
    QSet<QUuid> managed = m_automaticallyManagedSegueItemIDs;
    managed.remove(itemID);
    setAutomaticallyManagedSegueItemIDs(managed);

    const std::optional<int> next = segueGeometry().nextPlayableIndex(index);
    const std::optional<QUuid> nextID = next ? std::optional<QUuid>(m_items[*next].id) : std::nullopt;
    if (next) {
        // setOverlaySegue does its own gains, rescheduling and saving, which is why this path
        // returns at once.
        if (const auto overlay = resolveOverlayPlacement(segue, index, *next)) {
            setOverlaySegue(*overlay, index, *next);
            return;
        }
    }

    editItem(index, [&segue](PlayoutItem& item) { item.segueToNext = segue; });
    applyTrackGain(segue.trackAGain, itemID);
    // Runs after the edited row's own gain. When both rows play the same file the two calls write
    // the same trackAGain fields, and this later one wins.
    if (nextID) {
        applyTrackGain(segue.trackBGain, *nextID);
    }
    recalculateScheduledTimes();
    if (m_currentIndex == index) {
        rescheduleTransition(index);
    } else {
        rescheduleTransitionIfPlaying();
    }
    scheduleLogSave(0.2);
}

// The caller's order of rows does not decide the roles: the shorter of the two becomes the overlay
// and the other its carrier. Both leave automatic management, and a mode other than overlay goes
// back to setSegue.
void PlayoutEngine::setOverlaySegue(const SegueSettings& settings, int index, int partnerIndex)
{
    if (!isValidIndex(index) || !isValidIndex(partnerIndex) || index == partnerIndex) {
        return;
    }
    if (settings.mode != SegueSettings::Mode::overlay) {
        setSegue(settings, index);
        return;
    }
    QSet<QUuid> managed = m_automaticallyManagedSegueItemIDs;
    managed.remove(m_items[index].id);
    managed.remove(m_items[partnerIndex].id);
    setAutomaticallyManagedSegueItemIDs(managed);
    // Read before any row moves, because the current index may point at another row afterwards.
    const std::optional<QUuid> onAirID = onAirItemID();

    const SegueGeometry geometry = segueGeometry();
    const double editedLength = geometry.fileDuration(index).value_or(defaultLength(m_items[index]));
    const double partnerLength = geometry.fileDuration(partnerIndex).value_or(defaultLength(m_items[partnerIndex]));
    // A tie makes the edited row the overlay. With both lengths unknown, an imaging row counts 5
    // seconds against 300 for other rows, so edited imaging becomes the overlay, and a song edited
    // against imaging becomes the carrier.
    const bool editedIsOverlay = editedLength <= partnerLength;
    const int overlayIndex = editedIsOverlay ? index : partnerIndex;
    const int carrierIndex = editedIsOverlay ? partnerIndex : index;
    const QUuid overlayID = m_items[overlayIndex].id;
    const QUuid carrierID = m_items[carrierIndex].id;

    // The overlay keeps its own overlap and volumes; the rest comes from the edit.
    SegueSettings overlaySegue = m_items[overlayIndex].segueToNext;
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
    editItem(overlayIndex, [&overlaySegue](PlayoutItem& item) { item.segueToNext = overlaySegue; });

    // The edited row turned out to be the carrier, so it must not keep an overlay segue of its
    // own; it becomes a transition without overlap.
    if (!editedIsOverlay) {
        editItem(index, [](PlayoutItem& item) {
            item.segueToNext.mode = SegueSettings::Mode::transition;
            item.segueToNext.overlapSeconds = 0;
            item.segueToNext.overlayStartSeconds = 0;
        });
    }

    // An overlay stands right before its carrier; one that already stands earlier stays put.
    if (carrierIndex < overlayIndex) {
        // With the carrier at 3 and the overlay at 5, the overlay lands at 3 and the carrier
        // shifts to 4. From here on overlayIndex and carrierIndex are stale, so later steps look
        // the rows up by id.
        m_items.move(overlayIndex, carrierIndex);
        const std::optional<int> current = onAirID ? indexOfItem(*onAirID) : m_currentIndex;
        announceRowEdit(current, [this, overlayIndex, carrierIndex] {
            emit rowsMoved(overlayIndex, overlayIndex, carrierIndex);
        });
    } else {
        followOnAirItem(onAirID);
    }

    setItemGain(overlaySegue.trackBGain, carrierID);
    applyTrackGain(overlaySegue.trackAGain, overlayID);
    // The carrier's gain goes last, so it prevails when overlay and carrier play the same file.
    applyTrackGain(overlaySegue.trackBGain, carrierID);
    recalculateScheduledTimes();

    const std::optional<int> carrierAt = indexOfItem(carrierID);
    const std::optional<int> overlayAt = indexOfItem(overlayID);
    // When the carrier is on air its overlay has to be scheduled along with it, and the carrier's
    // own transition is then planned again. When the overlay is on air, only a playing row is
    // replanned.
    if (carrierAt && m_currentIndex == *carrierAt) {
        if (const int overlay = overlayIndexOfCarrier(*carrierAt); overlay >= 0) {
            scheduleOverlay(overlay, carrierID, std::nullopt);
        }
        rescheduleTransition(*carrierAt);
    } else if (overlayAt && m_currentIndex == *overlayAt) {
        rescheduleTransitionIfPlaying();
    }
    scheduleLogSave(0.2);
}

// The overlay to start with the on-air carrier: the one laid over it, else the one right after
// it; -1 for none.
int PlayoutEngine::overlayIndexOfCarrier(int carrierIndex) const
{
    if (carrierIndex > 0 && hasOverlaySegue(carrierIndex - 1)) {
        return carrierIndex - 1;
    }
    if (hasOverlaySegue(carrierIndex + 1)) {
        return carrierIndex + 1;
    }
    return -1;
}

// Decides whether a transition is really an overlay: imaging before a song, with an overlap long
// enough to cover the audible part of the imaging. Returns the converted settings, or nothing when
// the transition should stay as it is; no row is changed here.
std::optional<SegueSettings> PlayoutEngine::resolveOverlayPlacement(
    const SegueSettings& settings, int index, int nextIndex) const
{
    // The overlap test is a negated comparison so that NaN is refused along with zero and negative
    // values.
    if (!isValidIndex(index) || !isValidIndex(nextIndex) || settings.mode != SegueSettings::Mode::transition
        || !(settings.overlapSeconds > 0) || !m_items[index].isImaging() || !m_items[nextIndex].isSong()) {
        return std::nullopt;
    }
    const SegueGeometry geometry = segueGeometry();
    const double end = geometry.segueEndTime(index, settings).value_or(geometry.fileDuration(index).value_or(0.0));
    double audibleLength = end - geometry.leadingTrimSeconds(index);
    if (audibleLength >= 0.15) {
        // A shortfall of up to 0.03 seconds still counts as covering. With an end at 5.0 and a
        // leading trim of 0.5 the audible length is 4.5, so an overlap of 4.48 passes and one of
        // 4.4 does not.
        if (audibleLength - 0.03 > settings.overlapSeconds) {
            return std::nullopt; // the overlap does not cover the element
        }
    } else {
        // A very short or unknown length cannot be compared sensibly, so an overlap of at least
        // 0.12 seconds is enough and the element counts as 0.15 seconds long.
        if (settings.overlapSeconds < 0.12) {
            return std::nullopt;
        }
        audibleLength = 0.15;
    }
    SegueSettings overlay = settings;
    overlay.mode = SegueSettings::Mode::overlay;
    overlay.overlapSeconds = 0;
    // Overlap left over beyond the element becomes the delay into the song: 6.0 seconds over an
    // audible 4.5 starts the overlay at 1.5, and 4.48 is held at 0.
    overlay.overlayStartSeconds = std::max(settings.overlapSeconds - audibleLength, 0.0);
    return sanitizedSegue(overlay);
}

// Applies to a segue already stored in the row the conversion that setSegue applies to an edit.
// Callers must go on with the returned index: if imaging at 4 is longer than the song at 5, the
// song becomes the overlay and moves in front, leaving the imaging at 5.
int PlayoutEngine::normalizeOverlayPlacement(int index)
{
    if (!isValidIndex(index)) {
        return index;
    }
    const std::optional<int> next = segueGeometry().nextPlayableIndex(index);
    if (!next || !isValidIndex(*next)) {
        return index;
    }
    const auto overlay = resolveOverlayPlacement(sanitizedSegue(m_items[index].segueToNext), index, *next);
    if (!overlay) {
        return index;
    }
    const QUuid itemID = m_items[index].id;
    setOverlaySegue(*overlay, index, *next);
    return indexOfItem(itemID).value_or(index);
}

// A gain belongs to the file, not to one row. The first pass sets trackAGain on the rows that play
// the file, the second sets trackBGain on the rows that lead into it, so both sides of a segue
// agree.
void PlayoutEngine::applyTrackGain(double gain, const QUuid& itemID)
{
    const std::optional<int> found = indexOfItem(itemID);
    if (!found) {
        return;
    }
    const double clamped = clampedGain(gain);
    const int count = int(m_items.size());
    QList<bool> sameFile(count);
    const QString path = standardizedPath(m_items[*found].url);
    for (int k = 0; k < count; ++k) {
        sameFile[k] = standardizedPath(m_items[k].url) == path;
    }

    int firstChanged = count;
    int lastChanged = -1;
    const auto changed = [&](int k) {
        firstChanged = std::min(firstChanged, k);
        lastChanged = std::max(lastChanged, k);
    };
    for (int k = 0; k < count; ++k) {
        if (sameFile[k]) {
            m_items[k].segueToNext.trackAGain = clamped;
            changed(k);
        }
    }
    for (int k = 0; k < count; ++k) {
        std::optional<int> target;
        // A row before an overlay leads into the carrier behind it: with a song at 0, an overlay
        // at 1 and a song at 2, rows 0 and 1 both target 2. An overlay in last place has no
        // carrier, so an ordinary row before it gets no target.
        if (hasOverlaySegue(k + 1) && isValidIndex(k + 2)) {
            target = k + 2;
        } else if (!isValidIndex(k + 1)) {
            target = std::nullopt;
        } else if (hasOverlaySegue(k) || !hasOverlaySegue(k + 1)) {
            target = k + 1;
        }
        if (target && sameFile[*target]) {
            m_items[k].segueToNext.trackBGain = clamped;
            changed(k);
        }
    }
    if (lastChanged >= 0) {
        emit rowsChanged(firstChanged, lastChanged);
    }
}

// Touches a single row, unlike applyTrackGain, which reaches the other rows of the same file.
void PlayoutEngine::setItemGain(double gain, const QUuid& itemID)
{
    if (const std::optional<int> found = indexOfItem(itemID)) {
        const double clamped = clampedGain(gain);
        editItem(*found, [clamped](PlayoutItem& item) { item.segueToNext.trackAGain = clamped; });
    }
}

void PlayoutEngine::rescheduleTransitionIfPlaying()
{
    if (m_isPlaying && m_currentIndex && isValidIndex(*m_currentIndex)
        && m_items[*m_currentIndex].status == PlayoutStatus::playing) {
        rescheduleTransition(*m_currentIndex);
    }
}

// --- The delayed scan of one row -------------------------------------------------------------------

void PlayoutEngine::setLoadSilenceScan(SilenceScanLoader loader)
{
    m_loadSilenceScan = std::move(loader);
}

bool PlayoutEngine::hasPendingSegueScan(const QUuid& itemID) const
{
    return m_pendingSegueScans.contains(itemID);
}

void PlayoutEngine::cancelPendingSegueScans()
{
    for (PendingSegueScan& pending : m_pendingSegueScans) {
        cancelTimer(pending.delay);
    }
    m_pendingSegueScans.clear();
}

// Scheduling the same row again restarts its delay. The request number tells the newer entry from
// an older scan that is still running, and imaging waits 0.06 seconds where other rows wait 0.35.
void PlayoutEngine::scheduleSegueScan(int index)
{
    if (!isValidIndex(index)) {
        return;
    }
    const PlayoutItem& item = m_items[index];
    const QUuid itemID = item.id;
    const QUrl url = item.url;
    if (auto pending = m_pendingSegueScans.find(itemID); pending != m_pendingSegueScans.end()) {
        cancelTimer(pending->delay);
    }
    const std::uint64_t request = ++m_lastSegueScanRequest;
    const double delay = item.isImaging() ? 0.06 : 0.35;
    PendingSegueScan pending;
    pending.request = request;
    pending.delay = m_clock.after(
        delay, [this, itemID, url, request] { startSegueScan(itemID, url, request); }, this);
    m_pendingSegueScans.insert(itemID, pending);
}

void PlayoutEngine::startSegueScan(const QUuid& itemID, const QUrl& url, std::uint64_t request)
{
    // The entry stays after its timer has fired, now without a timer, so hasPendingSegueScan
    // remains true until the answer arrives.
    if (auto pending = m_pendingSegueScans.find(itemID);
        pending != m_pendingSegueScans.end() && pending->request == request) {
        pending->delay = kNoTimer;
    }
    loadSegueScan(url, [itemID, request](PlayoutEngine& engine, const std::optional<SilenceScanResult>& scan) {
        engine.finishSegueScan(itemID, request, scan);
    });
}

void PlayoutEngine::finishSegueScan(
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
    // The row may have moved or left the log while the scan ran, so it is looked up again.
    // Maintenance follows only if the result was applied.
    const std::optional<int> index = indexOfItem(itemID);
    if (index && applySegueScanResult(*scan, *index)) {
        scheduleSegueMaintenance(0.25);
    }
}

} // namespace kestovane
