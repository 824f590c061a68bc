#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

namespace kestovane {

// Where each row of a playout log starts, hands over and ends. All positions and lengths are
// seconds of file time: measured from the start of the row's audio file, the time base in which
// the decks are seeked and observed.
//
// Roles the log gives its rows: a row whose segue is in overlay mode is an overlay item; it takes
// no deck of its own but is laid over the first row after it that is not an overlay (its
// carrier), starting `overlayStartSeconds` into it. Several overlays in a row are all laid over
// the one carrier after them, each at its own offset (a take recorded into an overlay segue
// stands beside the overlay it joins). A row in transition mode hands over to the next row that
// takes a deck, by a cross-fade of up to `overlapSeconds`. The segue that leads into a row is the
// `segueToNext` of the row before it, or, when overlays stand before it, of the row before them.
//
// A read-only view of one log: it holds references to the rows and to the set of rows whose
// segue the automatic analysis manages, so it is made, used and dropped while the log stands
// still. Nothing here changes anything. An index outside the log gives none, 0 or false.
// Main thread only (it reads the engine's log in place).
class SegueGeometry {
public:
    struct OverlayPair {
        int overlay = 0;
        int carrier = 0;
        friend bool operator==(const OverlayPair&, const OverlayPair&) = default;
    };

    // Each row's length as read from its scan and duration text, by row. An entry counts only
    // while its row keeps the id, the same duration text (the entry holds the text it read)
    // and the scan length it was read from, so the lengths can be kept from one geometry of a log
    // to the next: a schedule pass over a long log then reads no text again.
    struct ReadLengths {
        struct Entry {
            QUuid itemID;
            std::optional<QString> text;
            std::optional<double> scanLength;
            std::optional<double> seconds;
        };
        std::vector<std::optional<Entry>> rows;
    };

    // `kept`: lengths read by earlier geometries of the same log (none: read afresh).
    SegueGeometry(const QList<PlayoutItem>& items, const QSet<QUuid>& automaticallyManagedSegueItemIDs,
        ReadLengths* kept = nullptr);

    // The scan's decoded length, or the length the duration text reads as when there is no scan
    // or the text is at least a second longer (a scan cut short); only finite positive values
    // count, none when neither is one. The text's whole seconds never lengthen a decoded length.
    std::optional<double> fileDuration(int index) const;
    // Where the row's audio ends once its end trims are taken off: a song by its file length, an
    // imaging item (or a row of unknown length) by the audible end its scan found.
    std::optional<double> naturalEndTime(int index) const;
    // Where the row hands over under `segue` (none: its own). A transition ends at the file length
    // less the trims, whatever the scan says; anything else at the natural end.
    std::optional<double> segueEndTime(int index, const std::optional<SegueSettings>& segue = std::nullopt) const;
    // The larger of the scan's audible start and the row's default start trim.
    double leadingTrimSeconds(int index) const;
    // Where a deck seeks the row before it plays: its leading trim plus the incoming segue's start
    // trim (none: the row's own incoming segue), never at or past the end of the row.
    double startTime(int index, const std::optional<SegueSettings>& incomingSegue = std::nullopt) const;
    // How far into the following row this row begins when it is laid over it; none when it is
    // not. An imaging element whose cross-fade is longer than itself begins that much into the
    // next row. A given overlay segue gives its offset even without a row.
    std::optional<double> overlayStartOffset(int index, const std::optional<SegueSettings>& segue = std::nullopt) const;
    // How much of the row runs under its successor in the projected schedule: an overlay's whole
    // length, a transition's effective overlap.
    double scheduledOverlapSeconds(int index) const;
    // The cross-fade length into the next row, limited to the row's playable span. A segue that
    // the automatic analysis manages keeps a tail guard of 15 % of the span (0.05 s to 0.35 s).
    double effectiveOverlapSeconds(int index) const;

    bool hasOverlaySegue(int index) const;
    // (index + 1, its carrier) when row index + 1 is an overlay laid over a row after it.
    std::optional<OverlayPair> overlayPair(int index) const;
    // The first row after `index` that is not an overlay; none when the log ends first.
    std::optional<int> carrierAfter(int index) const;
    // The first of the overlays that stand right before row `index` (the row itself when none do).
    int overlayRunStart(int index) const;
    // The overlay rows laid over row `carrierIndex`, in log order; none for an overlay row.
    std::vector<int> overlaysLaidOver(int carrierIndex) const;
    // The next row after `index` that takes a deck: the overlays right after it are skipped for
    // their carrier; none when they have no carrier or the log ends.
    std::optional<int> nextPlayableIndex(int index) const;
    // The row whose audio carries this one: the carrier for an overlay, the row itself otherwise.
    std::optional<int> audioCarrierIndex(int index) const;
    std::optional<SegueSettings> incomingSegue(int index) const;
    // The row's gain on its deck: the given incoming segue's track B gain, else its own segue's
    // track A gain (1 outside the log); not finite gives 1, then limited to 0...10.
    float segueGain(int index, const std::optional<SegueSettings>& incomingSegue) const;
    // True when the row's segue is still the default segue or the automatic analysis set it, so a
    // new scan may rewrite it.
    bool isManagedSegueEquivalent(int index) const;

private:
    bool isValidIndex(int index) const { return index >= 0 && index < m_items.size(); }
    std::optional<double> readFileDuration(const PlayoutItem& item) const;

    const QList<PlayoutItem>& m_items;
    const QSet<QUuid>& m_managedSegueItemIDs;
    ReadLengths& readLengths() const { return m_keptLengths ? *m_keptLengths : m_ownLengths; }

    // Each row's length is read once at most in this geometry's life (a pass over a long log asks
    // for it several times per row), or once for as long as the kept lengths hold it.
    mutable ReadLengths m_ownLengths;
    ReadLengths* m_keptLengths = nullptr;
};

} // namespace kestovane
