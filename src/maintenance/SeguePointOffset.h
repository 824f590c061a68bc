#pragma once

#include "analysis/SilenceScanResult.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestovane {

// How many seconds before the end of an item the next one should begin. With the scan of the
// following item at hand (only its presence counts): the trailing silence plus the fade-out tail
// (a fade of at least 1.2 s, at most 7 s, else 0.08 s), at most 7 s. Without it: from the cue-out
// point (the profile's, else the fade-out start, else the audible end; never before the audible
// start), at most 12 s. 0 for a value that is not finite. Pure.
double seguePointOffsetFromEnd(const SilenceScanResult& scan, const std::optional<SilenceScanResult>& next);

// The segue points of the items of one library, in library order, that hold none now and have a
// scan: the scan's duration less the offset, with the next item's scan as next; a negative or
// not-a-number point becomes 0. Pure.
QHash<QUuid, double> deriveSeguePoints(const QList<QUuid>& itemsInOrder,
    const std::function<bool(const QUuid&)>& holdsSeguePoint, const QHash<QUuid, SilenceScanResult>& scans);

} // namespace kestovane
