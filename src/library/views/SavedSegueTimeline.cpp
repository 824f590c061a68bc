/*
 * Turns a list of saved items into timed clips in three passes. The first walks the deck items and
 * records when each starts; the second trims each item's audio, places the overlays against those
 * starts and builds gains and ramps; the third derives the ducking ranges from the placed clips.
 * The order matters, because an overlay can lie on a deck item that comes after it in the list.
 * The first two passes take their file positions from the same sourceStart() and sourceEnd(), so a
 * clip's length agrees with the room left for it.
 */
#include "library/views/SavedSegueTimeline.h"

#include "playout/DurationText.h"

#include <algorithm>

namespace kestovane {
namespace {

using Mode = SegueSettings::Mode;

bool isOverlay(const ShowSnapshotItem& item)
{
    return item.segueToNext.mode == Mode::overlay;
}

bool isDeck(const ShowSnapshotItem& item)
{
    return item.segueToNext.mode == Mode::transition;
}

// A missing or negative trim counts as no trim.
double positive(const std::optional<double>& value)
{
    return std::max(value.value_or(0.0), 0.0);
}

double unitVolume(double volume)
{
    return std::clamp(volume, 0.0, 1.0);
}

SavedSeguePreviewVolumeRamp ramp(double start, double end, double from, double to, bool hold)
{
    return {start, end, from, to, hold};
}

} // namespace

std::optional<double> SavedSegueTimeline::parsedDurationSeconds(const std::optional<QString>& text)
{
    return text ? durationSeconds(*text) : std::nullopt;
}

// A deck item is track B of the handover it starts with, so its settings come from an earlier
// item; an overlay starts by its own. In deck A, overlay V, deck B, item B takes A's settings. In
// V, B it takes V's.
std::optional<SegueSettings> SavedSegueTimeline::incomingSegue(int i, const Items& items)
{
    if (i < 0 || i >= items.size()) {
        return std::nullopt;
    }
    if (isOverlay(items.at(i))) {
        return items.at(i).segueToNext;
    }
    if (i == 0) {
        return std::nullopt;
    }
    // After the overlays laid over this item the handover is the one from the deck item before
    // them; with none before them, the overlay's right before it.
    int before = i - 1;
    while (before >= 0 && isOverlay(items.at(before))) {
        --before;
    }
    return before >= 0 ? items.at(before).segueToNext : items.at(i - 1).segueToNext;
}

double SavedSegueTimeline::sourceEnd(int i, const Items& items, const VoiceTrackLength& voiceTrackLength)
{
    if (i < 0 || i >= items.size()) {
        return 0;
    }
    const ShowSnapshotItem& item = items.at(i);
    const double endTrim = std::max(item.segueToNext.trimTrackAEndSeconds, 0.0) + positive(item.defaultTrimEndSeconds);
    const std::optional<double> length = SavedSegueDetails::knownLength(item, voiceTrackLength);
    // silenceTrimEnd is a position in the file, not an amount to cut. At 200 s, with trims of 3 s
    // and a length of 210 s, the end is 197 s; with no trims and a length of 200.02 s, the margin
    // pulls it back to 199.97 s.
    if (item.silenceTrimEnd && *item.silenceTrimEnd > 0) {
        const double audibleEnd = std::max(*item.silenceTrimEnd - endTrim, kShortestEnd);
        if (length && *length > 0) {
            return std::min(audibleEnd, std::max(*length - kEndMargin, kShortestEnd));
        }
        return audibleEnd;
    }
    // An unknown length counts as 0 here, so the end falls to the 0.15 s floor.
    return std::max(length.value_or(0.0) - endTrim, kShortestEnd);
}

double SavedSegueTimeline::sourceStart(int i, const Items& items, const std::optional<SegueSettings>& incoming,
    const VoiceTrackLength& voiceTrackLength)
{
    if (i < 0 || i >= items.size()) {
        return 0;
    }
    const ShowSnapshotItem& item = items.at(i);
    // The larger lead counts, not the sum, and the handover's trim comes on top: leads of 1.2 s
    // and 0.5 s with a trim of 2 s give 3.2 s.
    const double lead = std::max(positive(item.silenceTrimStart), positive(item.defaultTrimStartSeconds));
    const double trim = incoming ? std::max(incoming->trimTrackBStartSeconds, 0.0) : 0.0;
    const std::optional<double> length = SavedSegueDetails::knownLength(item, voiceTrackLength);
    if (!length) {
        // Without a length nothing caps the start, so it can pass the end; both clip passes of
        // previewTimeline() check for that.
        return std::max(lead + trim, 0.0);
    }
    const double end = sourceEnd(i, items, voiceTrackLength);
    // With a length and an end of 3 s, a wanted start of 3.2 s is cut to 2.95 s by the end guard
    // and then to 2.85 s by the length margin.
    return std::min(std::max(std::min(lead + trim, end - kStartEndGuard), 0.0), std::max(*length - kStartLengthMargin, 0.0));
}

double SavedSegueTimeline::overlayTimelineStart(int i, const Items& items, const QHash<int, double>& deckStarts)
{
    if (i < 0 || i >= items.size()) {
        return 0;
    }
    const double offset = std::max(items.at(i).segueToNext.overlayStartSeconds, 0.0);
    // Laid over the first deck item after it (several overlays in a row lie on the same one);
    // overlays that end the segue lie on the deck item before them.
    int carrier = i + 1;
    while (carrier < items.size() && isOverlay(items.at(carrier))) {
        ++carrier;
    }
    // In deck A, overlay V, deck B, with B starting at 175 s, an offset of 4 s puts V at 179 s: it
    // counts from B, not from A.
    if (carrier < items.size()) {
        return offset + deckStarts.value(carrier, 0.0);
    }
    int before = i - 1;
    while (before >= 0 && isOverlay(items.at(before))) {
        --before;
    }
    return before >= 0 ? offset + deckStarts.value(before, 0.0) : offset;
}

// The range copies the clip's id and times, so the clip must be placed first. A voice track with
// ducking enabled takes the fixed values even when it is an overlay with ducking settings of its
// own.
std::optional<SavedSeguePreviewDuckingRange> SavedSegueTimeline::duckingRange(const SavedSeguePreviewClip& clip, const ShowSnapshotItem& item)
{
    if (item.isVoiceTrack.value_or(false) && item.voiceTrackDuckingEnabled.value_or(false)) {
        return SavedSeguePreviewDuckingRange{clip.id, clip.timelineStart, clip.timelineEnd, kVoiceTrackDucking, kVoiceTrackDuckingFade};
    }
    const SegueSettings& own = item.segueToNext;
    if (isOverlay(item) && own.overlayDuckingEnabled) {
        return SavedSeguePreviewDuckingRange{
            clip.id, clip.timelineStart, clip.timelineEnd, own.overlayDuckingReduction, own.overlayDuckingFadeSeconds};
    }
    return std::nullopt;
}

SavedSegueTimeline SavedSegueTimeline::previewTimeline(const Items& items, const VoiceTrackLength& voiceTrackLength)
{
    SavedSegueTimeline timeline;
    if (items.isEmpty()) {
        return timeline;
    }

    // Pass 1: the deck items follow each other, each starting where the one before ends minus
    // that one's overlap.
    QHash<int, double> deckStarts;
    double t = 0;
    for (int i = 0; i < items.size(); ++i) {
        const ShowSnapshotItem& item = items.at(i);
        if (!isDeck(item)) {
            continue;
        }
        deckStarts.insert(i, t);
        const double start = sourceStart(i, items, incomingSegue(i, items), voiceTrackLength);
        const double end = sourceEnd(i, items, voiceTrackLength);
        // A deck item whose trims leave no audio still takes up its written duration, or 0.05 s
        // without one, so the items after it are placed as if it played; pass 2 makes no clip for
        // it.
        const double length = start < end ? std::max(end - start, kShortestClip)
                                          : std::max(parsedDurationSeconds(item.duration).value_or(kShortestClip), kShortestClip);
        // A clip of 180 s from 0 with an overlap of 5 s puts the next one at 175 s. An overlap
        // longer than the clip moves the start back: 3 s of audio at 100 s with an overlap of 10 s
        // gives 93 s. The floor of 0 keeps starts on the timeline.
        t = std::max(t + length - std::max(item.segueToNext.overlapSeconds, 0.0), 0.0);
    }

    // Pass 2: one clip per item with enough audio, with its gain and fade ramps.
    QList<int> clipItems;
    for (int i = 0; i < items.size(); ++i) {
        const ShowSnapshotItem& item = items.at(i);
        const SegueSettings& own = item.segueToNext;
        const bool overlay = isOverlay(item);
        const std::optional<SegueSettings> incoming = incomingSegue(i, items);
        const double t0 = overlay ? overlayTimelineStart(i, items, deckStarts) : deckStarts.value(i, 0.0);
        const double s = sourceStart(i, items, incoming, voiceTrackLength);
        const double e = sourceEnd(i, items, voiceTrackLength);
        if (!(s + kShortestClip < e)) {
            continue;
        }
        const double t1 = t0 + (e - s);
        const double length = t1 - t0;

        SavedSeguePreviewClip clip;
        clip.id = QUuid::createUuid();
        clip.url = item.url;
        clip.timelineStart = t0;
        clip.timelineEnd = t1;
        clip.sourceStart = s;
        clip.sourceEnd = e;
        // An item that follows another is track B of that handover and takes its gain from there;
        // its own trackAGain serves when nothing comes before it.
        clip.gain = overlay ? own.trackAGain : incoming ? incoming->trackBGain : own.trackAGain;
        if (!overlay) {
            // When only overlays come before the item, its incoming settings are an overlay's, and
            // those give no ramps here.
            if (incoming && incoming->mode == Mode::transition) {
                if (incoming->overlapSeconds >= 0) {
                    // A ramp never outlasts its clip: an overlap of 5 s on a 3 s clip ramps over 3
                    // s. Ramps of 0.05 s or less are left out.
                    if (const double o = std::min(length, incoming->overlapSeconds); o > kShortestRamp) {
                        clip.volumeRamps.append(ramp(t0, t0 + o, unitVolume(incoming->trackBVolumeStart),
                            unitVolume(incoming->trackBVolumeEnd), true));
                    }
                }
                if (incoming->trackBFadeInSeconds >= 0) {
                    if (const double f = std::min(length, incoming->trackBFadeInSeconds); f > kShortestRamp) {
                        clip.volumeRamps.append(ramp(t0, t0 + f, 0, 1, false));
                    }
                }
            }
            if (own.overlapSeconds >= 0) {
                // Lines up with the next deck item's incoming ramp: a clip from 0 to 180 s with an
                // overlap of 5 s ramps from 175 s, where pass 1 starts the next item.
                if (const double o = std::min(length, own.overlapSeconds); o > kShortestRamp) {
                    clip.volumeRamps.append(ramp(std::max(t0, t1 - o), t1, unitVolume(own.trackAVolumeStart), unitVolume(own.trackAVolumeEnd), false));
                }
            }
            if (own.trackAFadeOutSeconds >= 0) {
                if (const double f = std::min(length, own.trackAFadeOutSeconds); f > kShortestRamp) {
                    clip.volumeRamps.append(ramp(std::max(t0, t1 - f), t1, 1, 0, false));
                }
            }
        }
        timeline.clips.append(clip);
        // Skipped items make clip and item indexes differ, so this list runs parallel to the clips
        // and leads pass 3 back to each clip's item.
        clipItems.append(i);
    }

    // Pass 3: every clip hears every ducking range; the player skips a clip's own.
    QList<SavedSeguePreviewDuckingRange> ranges;
    for (qsizetype c = 0; c < timeline.clips.size(); ++c) {
        if (const auto range = duckingRange(timeline.clips.at(c), items.at(clipItems.at(c)))) {
            ranges.append(*range);
        }
    }
    for (SavedSeguePreviewClip& clip : timeline.clips) {
        clip.duckingRanges = ranges;
        timeline.duration = std::max(timeline.duration, clip.timelineEnd);
    }
    // Sorting has to wait until pass 3 is done, as it breaks the match with clipItems. List order
    // is not time order: overlays, and deck items after a long overlap, can start before an
    // earlier item.
    std::stable_sort(timeline.clips.begin(), timeline.clips.end(),
        [](const SavedSeguePreviewClip& a, const SavedSeguePreviewClip& b) { return a.timelineStart < b.timelineStart; });
    return timeline;
}

} // namespace kestovane
