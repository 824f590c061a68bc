#pragma once

#include "analysis/SegueSettings.h"
#include "analysis/SilenceScanResult.h"

#include <optional>

// Pure proposals of segues from analysis results. Any thread.
namespace kestovane {

// How many seconds the next item should overlap the end of a track: its trailing silence plus
// the tail part (a fade tail of at least 1.2 s, at most 7 s; else 0.08 s), at most 7 s. The
// incoming scan does not change the result.
double automaticOverlapSeconds(const SilenceScanResult& outgoing,
    const std::optional<SilenceScanResult>& incoming = std::nullopt);

// The default segue with the proposed overlap and the outgoing volume at the end of the
// transition, for the hand-over from one log item to the next.
SegueSettings makeAutomaticSegueSettings(const SilenceScanResult& outgoing,
    const std::optional<SilenceScanResult>& incoming, bool outgoingIsImaging, bool incomingIsImaging);

// What remains of `time` after a leading point: 0 when the time is not a finite positive number
// or the point is not finite, the whole time for a negative point.
double timeAfterLeadingTrim(double time, double leadingPoint);

} // namespace kestovane
