/*
 * Works out how long before an item's end the next one should start, and turns that into segue
 * points for a whole list. deriveSeguePoints() looks up the scans of an item and its direct
 * follower, and the follower's scan, present or not, decides which of the two offset rules
 * applies.
 */
#include "maintenance/SeguePointOffset.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kLongestOverlap = 7.0;
constexpr double kShortestFade = 1.2;
constexpr double kTailWithoutFade = 0.08;
constexpr double kLongestCueOffset = 12.0;

double offsetBeforeNext(const SilenceScanResult& scan)
{
    const double trailing = std::max(scan.duration - scan.audioEndSeconds, 0.0);
    double fadeTail = kTailWithoutFade;
    if (scan.fadeOutStartSeconds) {
        const double fade = scan.audioEndSeconds - *scan.fadeOutStartSeconds;
        if (fade >= kShortestFade) {
            // An item of 10 s, audible until 9 s and fading from 6 s, has a 3 s tail and 1 s of
            // silence: the offset is 4 s. Had the fade begun at 8.5 s, it would be too short and
            // the offset 1.08 s.
            fadeTail = std::min(fade, kLongestOverlap);
        }
    }
    const double offset = trailing + fadeTail;
    // std::min would let NaN through and turn infinity into 7 s, so the finite test has to decide
    // first.
    return std::isfinite(offset) ? std::min(offset, kLongestOverlap) : 0.0;
}

double offsetFromCue(const SilenceScanResult& scan)
{
    const double cue = scan.transitionProfile ? scan.transitionProfile->cueOutSeconds
        : scan.fadeOutStartSeconds            ? *scan.fadeOutStartSeconds
                                              : scan.audioEndSeconds;
    // The cap at the duration comes last, so it wins even over an audible start that lies beyond
    // the end.
    const double point = std::min(std::max(scan.audioStartSeconds, cue), std::max(scan.duration, 0.0));
    const double offset = scan.duration - point;
    return std::isfinite(offset) ? std::clamp(offset, 0.0, kLongestCueOffset) : 0.0;
}

} // namespace

double seguePointOffsetFromEnd(const SilenceScanResult& scan, const std::optional<SilenceScanResult>& next)
{
    return next ? offsetBeforeNext(scan) : offsetFromCue(scan);
}

QHash<QUuid, double> deriveSeguePoints(const QList<QUuid>& itemsInOrder,
    const std::function<bool(const QUuid&)>& holdsSeguePoint, const QHash<QUuid, SilenceScanResult>& scans)
{
    QHash<QUuid, double> points;
    for (qsizetype i = 0; i < itemsInOrder.size(); ++i) {
        const QUuid& id = itemsInOrder[i];
        const auto scan = scans.constFind(id);
        if (holdsSeguePoint(id) || scan == scans.constEnd()) {
            continue; // a point set before is never overwritten
        }
        std::optional<SilenceScanResult> next;
        if (i + 1 < itemsInOrder.size()) {
            // Only the direct neighbour counts: when it has no scan, the cue rule applies even if
            // a later item has one.
            if (const auto following = scans.constFind(itemsInOrder[i + 1]); following != scans.constEnd()) {
                next = *following;
            }
        }
        const double point = scan->duration - seguePointOffsetFromEnd(*scan, next);
        points.insert(id, point > 0 ? point : 0.0); // also NaN becomes 0
    }
    return points;
}

} // namespace kestovane
