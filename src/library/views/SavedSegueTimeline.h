#pragma once

#include "audio/SavedSeguePreviewClip.h"
#include "library/views/SavedSegueDetails.h"
#include "playout/ShowSnapshotItem.h"

#include <QHash>
#include <QList>

#include <optional>

namespace kestovane {

// A saved segue laid out for the cue player as it would sound on air: one clip per item on one
// timeline, the deck items following each other with their overlaps, the overlay items laid over
// the deck item they belong to, with the fade ramps and ducking ranges of the items' segue
// settings. Pure: no widget, no player; the voice-track lengths come in as a lookup.
struct SavedSegueTimeline {
    using Items = QList<ShowSnapshotItem>;
    using VoiceTrackLength = SavedSegueDetails::VoiceTrackLength;

    static constexpr double kShortestClip = 0.05;
    static constexpr double kStartEndGuard = 0.05;
    static constexpr double kStartLengthMargin = 0.15;
    static constexpr double kShortestEnd = 0.15;
    static constexpr double kEndMargin = 0.05;
    static constexpr double kShortestRamp = 0.05;
    static constexpr double kVoiceTrackDucking = 0.45;
    static constexpr double kVoiceTrackDuckingFade = 0.08;

    // Ordered by timelineStart (equal starts keep the items' order).
    QList<SavedSeguePreviewClip> clips;
    // The largest timelineEnd; 0 without clips.
    double duration = 0;

    static SavedSegueTimeline previewTimeline(const Items& items, const VoiceTrackLength& voiceTrackLength = {});

    // The steps, for item index i; an index outside the list gives none or 0.
    // The settings that govern how item i starts.
    static std::optional<SegueSettings> incomingSegue(int i, const Items& items);
    // Where item i's clip ends in its file.
    static double sourceEnd(int i, const Items& items, const VoiceTrackLength& voiceTrackLength);
    // Where item i's clip starts in its file, given the settings it starts with.
    static double sourceStart(int i, const Items& items, const std::optional<SegueSettings>& incoming,
        const VoiceTrackLength& voiceTrackLength);
    // Where overlay item i starts on the timeline, given the deck items' starts by index.
    static double overlayTimelineStart(int i, const Items& items, const QHash<int, double>& deckStarts);
    static std::optional<SavedSeguePreviewDuckingRange> duckingRange(const SavedSeguePreviewClip& clip, const ShowSnapshotItem& item);
    // Seconds of a "m:ss" text (exactly two numbers between the colons); none otherwise.
    static std::optional<double> parsedDurationSeconds(const std::optional<QString>& text);
};

} // namespace kestovane
