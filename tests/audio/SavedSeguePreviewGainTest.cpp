// The level of one clip of a saved-segue preview at a timeline position: its gain shaped by its
// volume ramps and by the ducking ranges of the other clips.

#include "audio/SavedSeguePreviewClip.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestovane {
namespace {

// Random ids, distinct from each other, let a ducking range name either the clip itself or some
// other clip as its source.
const QUuid kClipID = QUuid::createUuid();
const QUuid kOtherID = QUuid::createUuid();

// The timeline and the source both run from 0 to 10, so a position in a case can be read against
// the clip's edges directly: -0.02 and 10.02 lie just outside them. The gain, ramps and ranges are
// left for the case to set.
SavedSeguePreviewClip clipOverTenSeconds()
{
    SavedSeguePreviewClip clip;
    clip.id = kClipID;
    clip.url = QUrl::fromLocalFile(QStringLiteral("/music/a.wav"));
    clip.timelineStart = 0;
    clip.timelineEnd = 10;
    clip.sourceStart = 0;
    clip.sourceEnd = 10;
    return clip;
}

// The source comes last here so that it can default to the other clip, but it is the first field
// of the range. The braces fill the fields by position, so their order matters.
SavedSeguePreviewDuckingRange ducking(double start, double end, double reduction, double fade, QUuid source = kOtherID)
{
    return {source, start, end, reduction, fade};
}

struct GainCase {
    const char* what;
    double gain;
    QList<SavedSeguePreviewVolumeRamp> ramps;
    QList<SavedSeguePreviewDuckingRange> ranges;
    double position;
    float expected;
};

TEST(SavedSeguePreviewGain, followsGainRampsAndDuckingOfOtherClips)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both ramps fall from 1 at 2 s to 0 at 4 s and differ only in the last flag. At 6 s the held
    // one still gives 0, while the released one no longer affects the gain.
    const SavedSeguePreviewVolumeRamp fadeOutHeld{2, 4, 1, 0, true};
    const SavedSeguePreviewVolumeRamp fadeOutReleased{2, 4, 1, 0, false};
    // With two ramps at 3 s, the first gives 0.5 and the second has gone three quarters of the way
    // from 1 to 0.5, which is 0.625; together they give 0.3125. A duck of 0.5 that is halfway
    // through its fade takes off 0.25 and leaves 0.75. A 0.4 s range has no room for two fades of
    // 0.3 s, so each gets 0.2 s and the full duck is reached only at 2.2.
    const GainCase cases[] = {
        {"plain gain", 0.8, {}, {}, 5, 0.8f},
        {"before the clip, beyond the tolerance", 1, {}, {}, -0.02, 0.0f},
        {"within the tolerance before the clip", 1, {}, {}, -0.005, 1.0f},
        {"after the clip", 1, {}, {}, 10.02, 0.0f},
        {"a gain that is not a number counts as 1", nan, {}, {}, 5, 1.0f},
        {"an infinite gain counts as 1", inf, {}, {}, 5, 1.0f},
        {"a negative gain counts as 0", -2, {}, {}, 5, 0.0f},
        {"a gain above 10 counts as 10", 40, {}, {}, 5, 10.0f},
        {"halfway through a fade", 1, {fadeOutHeld}, {}, 3, 0.5f},
        {"a held fade stays silent after its end", 1, {fadeOutHeld}, {}, 6, 0.0f},
        {"a released fade gives the clip back its gain", 0.9, {fadeOutReleased}, {}, 6, 0.9f},
        {"a ramp with no span is ignored", 1, {{4, 4, 1, 0, true}}, {}, 6, 1.0f},
        {"ramps multiply", 1, {fadeOutHeld, {0, 4, 1, 0.5, true}}, {}, 3, 0.5f * 0.625f},
        {"fully ducked to half", 1, {}, {ducking(2, 4, 0.5, 0.3)}, 3, 0.5f},
        {"halfway into a 0.3 s duck fade", 1, {}, {ducking(2, 4, 0.5, 0.3)}, 2.15, 0.75f},
        {"halfway out of a 0.3 s duck fade", 1, {}, {ducking(2, 4, 0.5, 0.3)}, 3.85, 0.75f},
        {"over 0.4 s the fades shorten to 0.2 s", 1, {}, {ducking(2, 2.4, 0.5, 0.3)}, 2.1, 0.75f},
        {"at the middle of a 0.4 s duck", 1, {}, {ducking(2, 2.4, 0.5, 0.3)}, 2.2, 0.5f},
        {"a reduction of 1 lowers to 0.05", 1, {}, {ducking(2, 4, 1, 0.3)}, 3, 0.05f},
        {"a reduction above 0.95 lowers to 0.05", 1, {}, {ducking(2, 4, 0.97, 0.3)}, 3, 0.05f},
        {"a negative reduction ducks nothing", 1, {}, {ducking(2, 4, -0.5, 0.3)}, 3, 1.0f},
        {"a reduction that is not a number ducks nothing", 1, {}, {ducking(2, 4, nan, 0.3)}, 3, 1.0f},
        {"a clip is never ducked by itself", 1, {}, {ducking(2, 4, 0.5, 0.3, kClipID)}, 3, 1.0f},
        {"outside the range", 1, {}, {ducking(2, 4, 0.5, 0.3)}, 4.5, 1.0f},
        {"ducking and a ramp multiply", 1, {fadeOutHeld}, {ducking(2, 4, 0.5, 0.3)}, 3, 0.25f},
    };
    for (const GainCase& c : cases) {
        SavedSeguePreviewClip clip = clipOverTenSeconds();
        clip.gain = c.gain;
        clip.volumeRamps = c.ramps;
        clip.duckingRanges = c.ranges;
        // The margin absorbs the rounding between the double arithmetic and the float results.
        EXPECT_NEAR(clip.gainAt(c.position), c.expected, 1e-6) << c.what;
    }
}

} // namespace
} // namespace kestovane
