/*
 * Proposes how long the next item overlaps the end of a track and how loud that track still is
 * when the overlap ends. The overlap comes from the outgoing scan alone and passes through
 * limitedOverlap; the volume is chosen from the limited overlap, so it has to be worked out
 * second. Of the incoming scan only its presence counts.
 */
#include "analysis/AutomaticSegue.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

// An audio end past the duration gives 0, and so does NaN, which fails the comparison.
double trailingSilence(const SilenceScanResult& scan)
{
    const double silence = scan.duration - scan.audioEndSeconds;
    return silence >= 0.0 ? silence : 0.0;
}

double fadeTail(const SilenceScanResult& scan)
{
    if (!scan.fadeOutStartSeconds) {
        return 0.0;
    }
    const double tail = scan.audioEndSeconds - *scan.fadeOutStartSeconds;
    return tail >= 0.0 ? tail : 0.0;
}

// A 3 s fade gives 3 s, a 9 s fade 7 s; a 1 s fade is too short to count and gives 0.08 s.
double tailPart(const SilenceScanResult& scan)
{
    const double tail = fadeTail(scan);
    return tail >= 1.2 ? std::min(tail, 7.0) : 0.08;
}

double limitedOverlap(double raw, double cap)
{
    // Infinity gives no overlap here, not the cap.
    if (!std::isfinite(raw)) {
        return 0.0;
    }
    return std::min(std::min(raw, 12.0), cap);
}

// The first matching test wins: with imaging on both sides the result is 0.58, not 0.92.
double outgoingVolumeAtEnd(const SilenceScanResult& outgoing, bool hasIncoming, double overlap,
    bool outgoingIsImaging, bool incomingIsImaging)
{
    if (!hasIncoming || overlap <= 0.15) {
        return 1.0;
    }
    if (outgoingIsImaging) {
        return 0.58;
    }
    if (incomingIsImaging) {
        return 0.92;
    }
    if (fadeTail(outgoing) >= 1.2) {
        return 0.72;
    }
    return overlap > 0.5 ? 0.86 : 1.0;
}

} // namespace

// 2 s of silence and a 3 s fade give 5 s; 5 s of silence with the same fade would be 8 s and is
// cut to 7 s.
double automaticOverlapSeconds(const SilenceScanResult& outgoing, const std::optional<SilenceScanResult>&)
{
    return limitedOverlap(trailingSilence(outgoing) + tailPart(outgoing), 7.0);
}

SegueSettings makeAutomaticSegueSettings(const SilenceScanResult& outgoing,
    const std::optional<SilenceScanResult>& incoming, bool outgoingIsImaging, bool incomingIsImaging)
{
    const double cap = outgoingIsImaging || incomingIsImaging ? 4.0 : 7.0;
    // An outgoing imaging element overlaps only by its tail; its trailing silence is not added.
    const double raw = outgoingIsImaging ? std::min(tailPart(outgoing), 4.0)
                                         : trailingSilence(outgoing) + tailPart(outgoing);
    SegueSettings segue;
    segue.overlapSeconds = limitedOverlap(raw, cap);
    segue.trackAVolumeEnd = outgoingVolumeAtEnd(
        outgoing, incoming.has_value(), segue.overlapSeconds, outgoingIsImaging, incomingIsImaging);
    return segue;
}

double timeAfterLeadingTrim(double time, double leadingPoint)
{
    if (!std::isfinite(time) || time <= 0.0 || !std::isfinite(leadingPoint)) {
        return 0.0;
    }
    if (leadingPoint < 0.0) {
        return time;
    }
    // The minimum keeps the result from going negative: 10 s with a point at 4 s leaves 6 s, 3 s
    // with a point at 5 s leaves 0.
    return time - std::min(time, leadingPoint);
}

} // namespace kestovane
