#pragma once

#include <QHashFunctions>

namespace kestovane {

// A linear level change of one clip over a span of the saved-segue preview's timeline (seconds).
struct SavedSeguePreviewVolumeRamp {
    double startTime = 0;
    double endTime = 0;
    double startVolume = 1;
    double endVolume = 1;
    // Set: the level stays at endVolume after endTime. Not set: the ramp no longer applies then.
    bool holdAfterEnd = false;

    bool operator==(const SavedSeguePreviewVolumeRamp& other) const = default;
};

inline size_t qHash(const SavedSeguePreviewVolumeRamp& ramp, size_t seed = 0)
{
    return qHashMulti(seed, ramp.startTime, ramp.endTime, ramp.startVolume, ramp.endVolume, ramp.holdAfterEnd);
}

} // namespace kestovane
