#pragma once

#include <QHashFunctions>
#include <QUuid>

namespace kestovane {

// A span of the saved-segue preview's timeline (seconds) in which a clip is lowered because
// another clip, sourceID, sounds. The same list may be given to every clip: a range never ducks
// the clip that causes it.
struct SavedSeguePreviewDuckingRange {
    QUuid sourceID;
    double startTime = 0;
    double endTime = 0;
    // Fraction of the level taken away at full depth (0 = none; at most 0.95 takes effect).
    double reduction = 0;
    // Length of the fade into and out of the ducked level.
    double fadeSeconds = 0;

    bool operator==(const SavedSeguePreviewDuckingRange& other) const = default;
};

inline size_t qHash(const SavedSeguePreviewDuckingRange& range, size_t seed = 0)
{
    return qHashMulti(seed, range.sourceID, range.startTime, range.endTime, range.reduction, range.fadeSeconds);
}

} // namespace kestovane
