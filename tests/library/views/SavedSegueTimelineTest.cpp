// The layout of a saved segue on the preview timeline: clips, fade ramps and ducking ranges.

#include "SavedSegueFixtures.h"

#include "library/views/SavedSegueTimeline.h"

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Ramp = SavedSeguePreviewVolumeRamp;

// A song for layout tests. No audio file is written, so its length on the timeline comes from the
// duration text.
ShowSnapshotItem timelineSong(const QString& title, const QString& duration, const std::function<void(ShowSnapshotItem&)>& change = {})
{
    return segueItem(title, QStringLiteral("timelineSong"), [&](ShowSnapshotItem& item) {
        item.duration = duration;
        if (change) {
            change(item);
        }
    });
}

// A's handover to B: a 5 s overlap, A falling 1 -> 0, B rising 0 -> 1.
void crossFade(ShowSnapshotItem& item)
{
    // The whole handover is stored on the outgoing item: the values for track B, gain included,
    // apply to whatever deck item follows.
    item.segueToNext.overlapSeconds = 5;
    item.segueToNext.trackAVolumeStart = 1;
    item.segueToNext.trackAVolumeEnd = 0;
    item.segueToNext.trackBVolumeStart = 0;
    item.segueToNext.trackBVolumeEnd = 1;
    item.segueToNext.trackAGain = 0.8;
    item.segueToNext.trackBGain = 1.5;
}

// Clips are ordered by start time and not by item, so they are found by URL; the items of a case
// therefore need different titles. The result refers into the timeline, which must outlive it.
// When nothing matches, the test is marked as failed and a static empty clip keeps the reference
// valid.
const SavedSeguePreviewClip& clipOf(const SavedSegueTimeline& timeline, const QUrl& url)
{
    for (const SavedSeguePreviewClip& clip : timeline.clips) {
        if (clip.url == url) {
            return clip;
        }
    }
    static const SavedSeguePreviewClip none;
    ADD_FAILURE() << "no clip for " << url.toString().toStdString();
    return none;
}

TEST(SavedSegueTimelineTest, TwoSongsOverlapWithTheirRampsAndGains)
{
    // B starts 5 s before A's end, at 180 - 5 = 175, and ends at 175 + 120 = 295, which is also
    // the length of the timeline.
    const QList<ShowSnapshotItem> items{timelineSong("A", "3:00", crossFade), timelineSong("B", "2:00", [](ShowSnapshotItem& item) {
        item.segueToNext.trackAGain = 2.0; // B's own gain is not used: A's trackBGain is
    })};
    const SavedSegueTimeline timeline = SavedSegueTimeline::previewTimeline(items);
    ASSERT_EQ(timeline.clips.size(), 2);
    EXPECT_DOUBLE_EQ(timeline.duration, 295);

    const SavedSeguePreviewClip& a = timeline.clips.at(0);
    EXPECT_EQ(a.url, items.at(0).url);
    EXPECT_DOUBLE_EQ(a.timelineStart, 0);
    EXPECT_DOUBLE_EQ(a.timelineEnd, 180);
    EXPECT_DOUBLE_EQ(a.sourceStart, 0);
    EXPECT_DOUBLE_EQ(a.sourceEnd, 180);
    EXPECT_DOUBLE_EQ(a.gain, 0.8);
    // A ramp is written as start, end, volume from, volume to and a flag. The flag is true for the
    // incoming side of the overlap; the fade ramps further down have it false, even the one on B.
    EXPECT_EQ(a.volumeRamps, (QList<Ramp>{{175, 180, 1, 0, false}}));

    const SavedSeguePreviewClip& b = timeline.clips.at(1);
    EXPECT_DOUBLE_EQ(b.timelineStart, 175);
    EXPECT_DOUBLE_EQ(b.timelineEnd, 295);
    EXPECT_DOUBLE_EQ(b.gain, 1.5);
    EXPECT_EQ(b.volumeRamps, (QList<Ramp>{{175, 180, 0, 1, true}}));
    EXPECT_TRUE(a.duckingRanges.isEmpty());
    EXPECT_NE(a.id, b.id);

    // Fade seconds add their own ramps after the overlap's, in the order in, out.
    QList<ShowSnapshotItem> faded = items;
    // The fade in counts from B's start, 175 to 177, and the fade out back from A's end, 177 to
    // 180. The fades are set on a copy of the list, which leaves the original items alone.
    faded[0].segueToNext.trackBFadeInSeconds = 2;
    faded[0].segueToNext.trackAFadeOutSeconds = 3;
    const SavedSegueTimeline withFades = SavedSegueTimeline::previewTimeline(faded);
    EXPECT_EQ(withFades.clips.at(0).volumeRamps, (QList<Ramp>{{175, 180, 1, 0, false}, {177, 180, 1, 0, false}}));
    EXPECT_EQ(withFades.clips.at(1).volumeRamps, (QList<Ramp>{{175, 180, 0, 1, true}, {175, 177, 0, 1, false}}));
}

TEST(SavedSegueTimelineTest, AnOverlayVoiceTrackDucksEveryOtherClipForItsSpan)
{
    // The overlay sits between the two songs in the list but not in their handover: A still hands
    // over to B at 175. The voice's offset counts from there, 175 + 2 = 177, and its 10 s take it
    // to 187.
    const QList<ShowSnapshotItem> items{timelineSong("A", "3:00", crossFade),
        voiceTrackItem("V", [](ShowSnapshotItem& item) {
            overlay(item);
            item.duration = "0:10";
            item.voiceTrackDuckingEnabled = true;
            item.segueToNext.overlayStartSeconds = 2;
            item.segueToNext.trackAGain = 1.2;
            item.segueToNext.overlapSeconds = 4; // an overlay item gets no ramps
        }),
        timelineSong("B", "2:00")};
    const SavedSegueTimeline timeline = SavedSegueTimeline::previewTimeline(items);
    ASSERT_EQ(timeline.clips.size(), 3);
    const SavedSeguePreviewClip& a = clipOf(timeline, items.at(0).url);
    const SavedSeguePreviewClip& v = clipOf(timeline, items.at(1).url);
    const SavedSeguePreviewClip& b = clipOf(timeline, items.at(2).url);
    EXPECT_DOUBLE_EQ(b.timelineStart, 175) << "B follows A's overlap, the overlay takes no deck time";
    EXPECT_DOUBLE_EQ(v.timelineStart, 177);
    EXPECT_DOUBLE_EQ(v.timelineEnd, 187);
    EXPECT_TRUE(v.volumeRamps.isEmpty());
    EXPECT_DOUBLE_EQ(v.gain, 1.2);
    EXPECT_DOUBLE_EQ(b.gain, 1.5) << "B's handover still comes from A, across the overlay";

    // A reduction of 0.45 leaves 0.55 of the volume, and the last value is the fade in seconds.
    // The voice's clip carries the range as well; the id stored in it is what lets gainAt() leave
    // the voice itself alone.
    const SavedSeguePreviewDuckingRange range{v.id, 177, 187, 0.45, 0.08};
    for (const SavedSeguePreviewClip* clip : {&a, &v, &b}) {
        EXPECT_EQ(clip->duckingRanges, QList<SavedSeguePreviewDuckingRange>{range});
    }
    EXPECT_FLOAT_EQ(v.gainAt(180), 1.2f) << "its own range does not duck it";
    // At 182 s B's rise is over since 180 and the range is well past its fade, so just gain and
    // ducking are left: 1.5 x 0.55 = 0.825.
    EXPECT_NEAR(b.gainAt(182), 1.5 * 0.55, 1e-6);
    EXPECT_EQ(timeline.clips.at(0).url, a.url);
    EXPECT_EQ(timeline.clips.at(1).url, b.url) << "ordered by start";

    // An overlay with ducking of its own takes the stored reduction and fade.
    QList<ShowSnapshotItem> sweeper = items;
    // Without the voice-track flag the item's own ducking settings count, 0.3 and 0.2 here, in
    // place of the 0.45 and 0.08 seen above.
    sweeper[1].isVoiceTrack = false;
    sweeper[1].segueToNext.overlayDuckingEnabled = true;
    sweeper[1].segueToNext.overlayDuckingReduction = 0.3;
    sweeper[1].segueToNext.overlayDuckingFadeSeconds = 0.2;
    const SavedSegueTimeline ducked = SavedSegueTimeline::previewTimeline(sweeper);
    ASSERT_EQ(ducked.clips.at(0).duckingRanges.size(), 1);
    EXPECT_DOUBLE_EQ(ducked.clips.at(0).duckingRanges.at(0).reduction, 0.3);
    EXPECT_DOUBLE_EQ(ducked.clips.at(0).duckingRanges.at(0).fadeSeconds, 0.2);
}

TEST(SavedSegueTimelineTest, PlacesStartsAndEdgeCases)
{
    // The offset is captured by value because the returned lambda runs after this call has ended.
    const auto overlayAt = [](double offset) {
        return [offset](ShowSnapshotItem& item) {
            overlay(item);
            item.duration = "0:08";
            item.segueToNext.overlayStartSeconds = offset;
        };
    };
    struct Case {
        const char* what;
        QList<ShowSnapshotItem> items;
        int index; // the clip of this item
        double timelineStart;
        double sourceStart;
        double sourceEnd;
    };
    // With no overlap the one-minute deck items start at 0 and 60. An overlay between deck items,
    // or after the last one, counts its offset from the start of the deck item it lies on: 60 + 3
    // = 63, or 60 + 1 = 61.
    const Case cases[] = {
        {"an overlay at the end sits against the previous deck item",
            {timelineSong("A", "1:00"), timelineSong("B", "1:00"), segueItem("S", "imaging", overlayAt(3))}, 2, 63, 0, 8},
        {"an overlay alone starts at its offset", {segueItem("S", "imaging", overlayAt(4))}, 0, 4, 0, 8},
        {"overlays in a row lie on the deck item after them", {timelineSong("P", "1:00", [](ShowSnapshotItem& item) {
             // This trim belongs to P's handover and takes effect on B, two overlays further on: B
             // starts 2 s into its file, as the next case checks.
             item.segueToNext.trimTrackBStartSeconds = 2;
         }),
             segueItem("S", "imaging", overlayAt(1)), segueItem("V", "imaging", overlayAt(3)), timelineSong("B", "1:00")},
            1, 61, 0, 8},
        {"the deck item after them takes the handover of the one before them",
            {timelineSong("P", "1:00", [](ShowSnapshotItem& item) { item.segueToNext.trimTrackBStartSeconds = 2; }),
                segueItem("S", "imaging", overlayAt(1)), segueItem("V", "imaging", overlayAt(3)), timelineSong("B", "1:00")},
            3, 60, 2, 60},
        {"overlays in a row at the end lie on the deck item before them",
            {timelineSong("X", "1:00"), timelineSong("A", "1:00"), segueItem("S", "imaging", overlayAt(1)),
                segueItem("V", "imaging", overlayAt(3))},
            3, 63, 0, 8},
        {"an item of unknown length plays 0.15 s from 0", {segueItem("U")}, 0, 0, 0, 0.15},
        {"trims: the larger start trim", {timelineSong("T", "3:00", [](ShowSnapshotItem& item) {
             // The two start trims do not add up; the larger one counts, here 3.
             item.silenceTrimStart = 2;
             item.defaultTrimStartSeconds = 3;
         })},
            0, 0, 3, 180},
        {"trims: plus the incoming trim", {timelineSong("A", "1:00", [](ShowSnapshotItem& item) { item.segueToNext.trimTrackBStartSeconds = 1; }),
                                              timelineSong("T", "3:00", [](ShowSnapshotItem& item) {
                                                  // The trim from A's handover comes on top of the
                                                  // larger start trim: 3 + 1 = 4. It moves the place
                                                  // in the file, not the start on the timeline, which
                                                  // stays at 60.
                                                  item.silenceTrimStart = 2;
                                                  item.defaultTrimStartSeconds = 3;
                                              })},
            1, 60, 4, 180},
        {"the audible end less the end trims", {timelineSong("E", "3:00", [](ShowSnapshotItem& item) {
             // The audible end replaces the file's end, and both end trims are taken from it: 170
             // - 4 - 6 = 160.
             item.silenceTrimEnd = 170;
             item.defaultTrimEndSeconds = 4;
             item.segueToNext.trimTrackAEndSeconds = 6;
         })},
            0, 0, 0, 160},
    };
    for (const Case& c : cases) {
        const SavedSegueTimeline timeline = SavedSegueTimeline::previewTimeline(c.items);
        // The index counts items, while clips are sorted by start, so the clip is looked up
        // through the item's URL.
        const SavedSeguePreviewClip& clip = clipOf(timeline, c.items.at(c.index).url);
        EXPECT_DOUBLE_EQ(clip.timelineStart, c.timelineStart) << c.what;
        EXPECT_DOUBLE_EQ(clip.sourceStart, c.sourceStart) << c.what;
        EXPECT_DOUBLE_EQ(clip.sourceEnd, c.sourceEnd) << c.what;
    }

    // Nothing to lay out.
    EXPECT_TRUE(SavedSegueTimeline::previewTimeline({}).clips.isEmpty());
    EXPECT_EQ(SavedSegueTimeline::previewTimeline({}).duration, 0);
    // Of the one second, 0.9 go at the start and more than the rest at the end, so nothing is left
    // to play. The item is dropped and no clip of negative length appears.
    const SavedSegueTimeline tooShort = SavedSegueTimeline::previewTimeline({timelineSong("S", "0:01", [](ShowSnapshotItem& item) {
        item.defaultTrimStartSeconds = 0.9;
        item.defaultTrimEndSeconds = 5;
    })});
    EXPECT_TRUE(tooShort.clips.isEmpty()) << "less than 0.05 s of audio after the trims";
    EXPECT_EQ(tooShort.duration, 0);

    // A voice track's length comes from its file when the lookup knows it.
    const QList<ShowSnapshotItem> voice{voiceTrackItem("VT", [](ShowSnapshotItem& item) { item.duration = "0:30"; })};
    // The lookup's 12.5 s win over the stated 30 s. An empty answer from the lookup falls back to
    // the stated duration.
    EXPECT_DOUBLE_EQ(SavedSegueTimeline::previewTimeline(voice, [](const QUrl&) { return std::optional<double>(12.5); }).duration, 12.5);
    EXPECT_DOUBLE_EQ(SavedSegueTimeline::previewTimeline(voice, [](const QUrl&) { return std::optional<double>(); }).duration, 30);
}

TEST(SavedSegueTimelineTest, StepsOutsideTheListGiveNothing)
{
    const QList<ShowSnapshotItem> items{timelineSong("A", "1:00")};
    // Step 5 is past the end of the list, and step 0 is the first item, which nothing hands over
    // to. Both give no incoming segue.
    EXPECT_FALSE(SavedSegueTimeline::incomingSegue(5, items));
    EXPECT_FALSE(SavedSegueTimeline::incomingSegue(0, items));
    // Indexes before, past and just behind the one item in the list are answered with 0 and not
    // used to reach into it.
    EXPECT_EQ(SavedSegueTimeline::sourceEnd(-1, items, {}), 0);
    EXPECT_EQ(SavedSegueTimeline::sourceStart(3, items, std::nullopt, {}), 0);
    EXPECT_EQ(SavedSegueTimeline::overlayTimelineStart(1, items, {}), 0);
    EXPECT_EQ(SavedSegueTimeline::parsedDurationSeconds(QStringLiteral("2:30")), 150);
    // Minutes and seconds are understood, 2:30 being 150 s; a text with three parts gives no
    // duration.
    EXPECT_FALSE(SavedSegueTimeline::parsedDurationSeconds(QStringLiteral("1:2:3")));
}

} // namespace
