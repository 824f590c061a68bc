#pragma once

#include "audio/SavedSeguePreviewDuckingRange.h"
#include "audio/SavedSeguePreviewVolumeRamp.h"

#include <QHashFunctions>
#include <QList>
#include <QUrl>
#include <QUuid>

namespace kestovane {

// One audio file placed on the timeline of a saved-segue preview (all times in seconds). The clip
// plays at normal speed from sourceStart, which sounds at timelineStart, until timelineEnd or
// sourceEnd, whichever comes first.
struct SavedSeguePreviewClip {
    QUuid id;
    QUrl url;
    double timelineStart = 0;
    double timelineEnd = 0;
    double sourceStart = 0;
    double sourceEnd = 0;
    // Linear level factor (1 = unchanged).
    double gain = 1;
    QList<SavedSeguePreviewVolumeRamp> volumeRamps;
    QList<SavedSeguePreviewDuckingRange> duckingRanges;

    bool operator==(const SavedSeguePreviewClip& other) const = default;

    // The clip's level at timeline position t: its gain, shaped by its ramps and by the ducking
    // ranges of other clips, limited to 0...10.
    float gainAt(double t) const;
};

inline size_t qHash(const SavedSeguePreviewClip& clip, size_t seed = 0)
{
    return qHashMulti(seed, clip.id, clip.url, clip.timelineStart, clip.timelineEnd, clip.sourceStart, clip.sourceEnd,
        clip.gain, qHashRange(clip.volumeRamps.begin(), clip.volumeRamps.end()),
        qHashRange(clip.duckingRanges.begin(), clip.duckingRanges.end()));
}

} // namespace kestovane
