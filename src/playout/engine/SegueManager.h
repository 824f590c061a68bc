#pragma once

#include "analysis/SegueSettings.h"
#include "analysis/SilenceScanResult.h"
#include "platform/foundation/Clock.h"

#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// The segues between the rows of the log: the operator's edits (stored transitions, overlay
// placement, the gains that belong to a file) and the managed segues, which are rewritten from
// the two rows' silence scans for as long as the operator has not edited them.
//
// A part of the engine: it works on the engine's log and re-plans through it. Main thread only.
class SegueManager {
public:
    explicit SegueManager(PlayoutEngine& engine);
    ~SegueManager();
    SegueManager(const SegueManager&) = delete;
    SegueManager& operator=(const SegueManager&) = delete;

    // --- The operator's segues -------------------------------------------------------------------
    // Stores the operator's segue, sanitized, on the row and takes the row out of automatic segue
    // management. A transition from an imaging element into a song whose overlap covers the
    // element becomes an overlay of the element instead (setOverlaySegue). The gains go to every
    // row of the same files. Saves after 0.2 s; an index outside the log changes nothing.
    void setSegue(const SegueSettings& settings, int index);
    // Lays the shorter of the two rows (by file length; unknown: imaging 5 s, song 300 s) over the
    // longer one, its carrier, and moves it right before the carrier when it stood after it; the
    // on-air row is followed by id. Both rows leave automatic management. Saves after 0.2 s.
    // Settings that are not in overlay mode go to setSegue.
    void setOverlaySegue(const SegueSettings& settings, int index, int partnerIndex);
    // Lays row `overlayIndex` over row `carrierIndex` with `settings` as its segue (in overlay
    // mode): a row that stands elsewhere moves to stand right before the carrier, beside any
    // overlay already laid over it.
    void layOverlayOver(const SegueSettings& settings, int overlayIndex, int carrierIndex);
    // The overlay segue that a transition from imaging row `index` into song row `nextIndex`
    // amounts to when its overlap covers the element to within 0.03 s; none otherwise.
    std::optional<SegueSettings> resolveOverlayPlacement(const SegueSettings& settings, int index, int nextIndex) const;
    // Turns the row's segue into an overlay placement when resolveOverlayPlacement says so and
    // returns the row's index afterwards. Called before a row starts.
    int normalizeOverlayPlacement(int index);
    // What every stored segue edit goes through: SegueSettings::sanitized().
    static SegueSettings sanitizedSegue(const SegueSettings& settings);
    // Writes the gain (limited to 0...10) as the track A gain of every row that plays the file of
    // the row with that id, and as the track B gain of every segue that hands over into one of
    // them.
    void applyTrackGain(double gain, const QUuid& itemID);
    // Sets the track A gain (limited to 0...10) of the first row with that id.
    void setItemGain(double gain, const QUuid& itemID);

    // --- Managed segues --------------------------------------------------------------------------
    // A row's segue is managed while it equals the default segue or the row's id is in the
    // engine's automaticallyManagedSegueItemIDs.
    //
    // Stores the scan on the row, lengthens an imaging row's overlap over its silent tail and
    // refreshes the managed segues into and out of the row. False for an index outside the log.
    bool applySegueScanResult(const SilenceScanResult& scan, int index);
    // An imaging row in transition mode whose scan (confidence at least 0.65) ends in more than
    // 0.12 s of silence gets an overlap of at least that silence plus 0.08 s, at most 4 s; the row
    // stays as managed or unmanaged as it was. Re-plans the row when it is playing on air.
    void extendImagingSegueOverlap(const SilenceScanResult& scan, int index);
    // When the segue from row `index` to the next is managed and both rows have a scan: writes
    // the automatic segue of the two scans, marks the row managed and re-plans it when it is
    // playing on air.
    void refreshManagedSegue(int index);
    // Scans row `index` when the segue on its outgoing or incoming side is managed, it is no
    // voice track and it lacks a scan of confidence 0.9 or more.
    void scheduleScansForUnscannedItems(int index, bool outgoing);
    // Recalculates the schedule, re-plans the row on air and saves after 0.2 s, `delay` seconds
    // from now; a later request replaces a waiting one.
    void scheduleSegueMaintenance(double delay);
    void cancelSegueMaintenance();

private:
    // Re-plans row `index` when it is the row playing on air.
    void rescheduleWhenPlayingOnAir(int index);

    PlayoutEngine& m_engine;
    TimerId m_maintenanceTimer = kNoTimer;
};

} // namespace kestovane
