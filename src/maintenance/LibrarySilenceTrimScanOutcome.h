#pragma once

#include "analysis/SilenceScanResult.h"
#include "maintenance/LibrarySilenceTrimSkippedDetail.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <cstdint>

namespace kestovane {

// What a silence-trim scan found: the scans that succeeded by song id, and one detail per song
// that failed, in the order the failures arrived. `failures` always equals the number of details.
struct LibrarySilenceTrimScanOutcome {
    QHash<QUuid, SilenceScanResult> results;
    std::int64_t failures = 0;
    QList<LibrarySilenceTrimSkippedDetail> skippedDetails;
};

} // namespace kestovane
