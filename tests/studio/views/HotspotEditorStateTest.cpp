/*
 * Checks the arithmetic behind the hotspot editor without widgets or sound: how trims, end fade,
 * playhead and handle drags are held within the length of the file. A state is built from a pad,
 * then gets appear() and after that an analysis, whose duration unlocks trimming. Until then, or
 * if the analysis failed, the trims stay as stored. Edits gather in draft and in the two trim
 * fields, and savedCopy joins them into the record to store.
 */
#include "studio/views/HotspotEditorState.h"

#include <gtest/gtest.h>

namespace kestovane {
namespace {

// The duration is what these tests depend on; the hundred equal samples merely fill the waveform.
AudioAnalysis analysisOf(double seconds)
{
    AudioAnalysis analysis;
    analysis.waveform.duration = seconds;
    analysis.waveform.samples.assign(100, 0.5f);
    return analysis;
}

HotspotSlot padWith(double trimStart, double trimEnd, double endFade = 1.0)
{
    HotspotSlot pad = HotspotSlot::makeDefault(1);
    // Gives the pad some audio to point at. The length used in the tests comes from analysisOf and
    // not from this path.
    pad.url = QUrl::fromLocalFile("/tmp/drop.wav");
    pad.trimStart = trimStart;
    pad.trimEnd = trimEnd;
    pad.endFadeSeconds = endFade;
    return pad;
}

// Brings a state to the point where trims can be edited. appear() comes before the analysis, as in
// the other tests that use both.
HotspotEditorState loaded(HotspotSlot pad, double seconds)
{
    HotspotEditorState state(std::move(pad));
    state.appear();
    state.applyWaveformAnalysis(analysisOf(seconds));
    return state;
}

TEST(HotspotEditorStateTest, LimitsFollowTheKnownDuration)
{
    struct Case {
        const char* name;
        double length, trimStart, trimEnd, endFade;
        double wantLeft, wantRight, wantEndFade, wantSliderEnd;
    };
    // In the first case a start at 3 leaves 1 s of the 4 s file. The clip must keep at least 0.1
    // s, so the right trim drops from 1.5 to 0.9, and the fade shrinks to the 0.1 s clip. In the
    // last case the clip is empty, yet the fade and the slider's end stay at 0.1.
    const Case cases[] = {
        {"right trim gives way", 4.0, 3.0, 1.5, 1.0, 3.0, 0.9, 0.1, 0.1},
        {"end fade capped by the clip", 4.0, 0, 0, 6.0, 0, 0, 4.0, 4.0},
        {"slider capped at ten", 30.0, 0, 0, 1.0, 0, 0, 1.0, 10.0},
        {"start at or past the end", 10.0, 12.0, 0, 1.0, 10.0, 0, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotspotEditorState state = loaded(padWith(c.trimStart, c.trimEnd, c.endFade), c.length);
        EXPECT_NEAR(state.leftTrimSeconds, c.wantLeft, 1e-9);
        EXPECT_NEAR(state.rightTrimSeconds, c.wantRight, 1e-9);
        EXPECT_NEAR(state.draft.endFadeSeconds, c.wantEndFade, 1e-9);
        EXPECT_NEAR(state.endFadeSliderUpperBound(), c.wantSliderEnd, 1e-9);
    }
}

TEST(HotspotEditorStateTest, StartPastTheEndLeavesAnEmptyClip)
{
    // The start is held at the file's 10 s. The minimum clip of 0.1 s is not forced here, so the
    // duration is exactly zero.
    HotspotEditorState state = loaded(padWith(12.0, 0), 10.0);
    EXPECT_DOUBLE_EQ(state.clipStartSeconds(), 10.0);
    EXPECT_DOUBLE_EQ(state.clipEndSeconds(), 10.0);
    EXPECT_DOUBLE_EQ(state.trimmedDuration(), 0.0);
    EXPECT_DOUBLE_EQ(state.previewStartSeconds(), 10.0); // the audition finds start == end
}

TEST(HotspotEditorStateTest, VolumeAndFadeTexts)
{
    HotspotEditorState state(padWith(0, 0));
    state.draft.volume = 99.6;
    EXPECT_EQ(state.volumeText(), "99%");
    state.draft.volume = 130;
    // draft may hold a volume out of range until it is clamped; 125 is the ceiling.
    state.clampDraftValues();
    EXPECT_EQ(state.volumeText(), "125%");
    EXPECT_EQ(HotspotEditorState::secondsText(1.5), "1.5s");
}

TEST(HotspotEditorStateTest, HandleDragsMapPointsToSeconds)
{
    struct Case {
        const char* name;
        double length, left, right;
        bool isStart;
        double translation, width;
        double wantLeft, wantRight;
    };
    // Seconds are translation / width * length, and a handle stops 0.1 s short of the other side:
    // a full-width drag over 10 s ends at 9.9, not 10. Moving the end handle left makes the right
    // trim grow. A width below one point counts as one, so 0.5 points over 10 s give 5.
    const Case cases[] = {
        {"start handle the full width", 10, 0, 0, true, 500, 500, 9.9, 0},
        {"start handle past the full width", 10, 0, 0, true, 900, 500, 9.9, 0},
        {"end handle far left", 10, 2, 1, false, -5000, 500, 2, 7.9},
        {"start handle past its edge", 10, 2, 0, true, -800, 500, 0, 0},
        {"end handle past its edge", 10, 0, 3, false, 800, 500, 0, 0},
        {"fifty points over a minute", 60, 3, 0, true, 50, 500, 9, 0},
        {"panel narrower than a point", 10, 0, 0, true, 0.5, 0.2, 5, 0},
        {"file shorter than the minimum clip", 0.05, 0, 0, true, 100, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotspotEditorState state = loaded(padWith(c.left, c.right), c.length);
        // The translation is measured from where the drag began. For the one-minute case this step
        // gives 3 + 2 and the next 3 + 6 = 9; adding up the steps would give 11.
        state.updateTrimDrag(c.translation / 3, c.isStart, c.width); // an earlier step of the drag
        state.updateTrimDrag(c.translation, c.isStart, c.width);
        state.endTrimDrag();
        EXPECT_NEAR(state.leftTrimSeconds, c.wantLeft, 1e-9);
        EXPECT_NEAR(state.rightTrimSeconds, c.wantRight, 1e-9);
        EXPECT_EQ(state.dragMode, HotspotEditorState::DragMode::none);
    }
}

TEST(HotspotEditorStateTest, DragWithoutWaveformChangesNothing)
{
    HotspotEditorState state(padWith(2, 1));
    state.appear();
    // Without a duration points cannot be turned into seconds, so a drag does not even begin and a
    // click is refused.
    state.updateTrimDrag(100, true, 500);
    EXPECT_EQ(state.dragMode, HotspotEditorState::DragMode::none);
    EXPECT_FALSE(state.movePlayhead(250, 500));
    EXPECT_FALSE(state.canEditClip());
}

TEST(HotspotEditorStateTest, ClicksPutThePlayheadInsideTheClip)
{
    HotspotEditorState state = loaded(padWith(2, 4), 10.0); // clip 2...6
    struct Case {
        double x;
        double want;
    };
    // 50 points make a second. x = 50 is 1 s, ahead of the clip, and goes to 2; x = 450 is 9 s and
    // goes to 6. A click outside the clip is still accepted, just moved to the nearer edge.
    for (const Case c : {Case{50, 2}, Case{200, 4}, Case{450, 6}, Case{-20, 2}, Case{900, 6}}) {
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(state.movePlayhead(c.x, 500));
        EXPECT_DOUBLE_EQ(state.previewTime, c.want);
    }
}

TEST(HotspotEditorStateTest, AuditionStartsFromThePlayheadInsideTheClip)
{
    HotspotEditorState state = loaded(padWith(2, 4), 10.0);
    state.previewTime = 4;
    EXPECT_DOUBLE_EQ(state.previewStartSeconds(), 4);
    // The clip ends at 6, where nothing is left to hear, so playing begins again at 2.
    state.previewTime = 6;
    EXPECT_DOUBLE_EQ(state.previewStartSeconds(), 2);
    state.previewTime = 4;
    // With false the playhead stays where it is; with true it returns to the clip start.
    state.settlePlayheadAfterStop(false);
    EXPECT_DOUBLE_EQ(state.previewTime, 4);
    state.settlePlayheadAfterStop(true);
    EXPECT_DOUBLE_EQ(state.previewStartSeconds(), 2);
}

TEST(HotspotEditorStateTest, EndFadeFallsLinearlyInItsWindow)
{
    HotspotSlot pad = padWith(0, 0, 2.0);
    pad.volume = 80;
    pad.endFadeEnabled = true;
    HotspotEditorState state = loaded(pad, 10.0);
    // The fade window is 8 to 10. Before it there is no gain to apply, which is not the same as a
    // gain of 1.
    EXPECT_FALSE(state.endFadeGain(7.5).has_value());
    // Half of the window is left: 0.5 times the volume of 0.8.
    EXPECT_NEAR(*state.endFadeGain(9.0), 0.4f, 1e-6);
    EXPECT_NEAR(*state.endFadeGain(8.0), 0.8f, 1e-6);
    state.draft.volume = 125;
    // A volume of 125 would give 1.25, but the gain is capped at 1.
    EXPECT_NEAR(*state.endFadeGain(8.0), 1.0f, 1e-6);
    state.draft.endFadeEnabled = false;
    EXPECT_FALSE(state.endFadeGain(9.0).has_value());
}

TEST(HotspotEditorStateTest, ResetTrimRestoresTheWholeFile)
{
    HotspotEditorState state = loaded(padWith(2, 3), 10.0);
    state.previewTime = 5;
    state.resetTrim();
    EXPECT_DOUBLE_EQ(state.leftTrimSeconds, 0);
    EXPECT_DOUBLE_EQ(state.rightTrimSeconds, 0);
    EXPECT_DOUBLE_EQ(state.trimmedDuration(), 10);
    // The clip start is now 0, so settling takes the playhead there and not to the former 2.
    state.settlePlayheadAfterStop(true);
    EXPECT_DOUBLE_EQ(state.previewTime, 0);
}

TEST(HotspotEditorStateTest, DoneStoresTheEditedTrims)
{
    // Loading cuts the 6 s fade to the 2 s clip. The drag then moves the start by 50 / 500 * 4 =
    // 0.4 s, the clip shrinks to 1.6 s and the fade follows it.
    HotspotEditorState state = loaded(padWith(1, 1, 6.0), 4.0);
    state.draft.title = "Renamed";
    state.updateTrimDrag(50, true, 500); // +0.4 s
    state.endTrimDrag();
    const HotspotSlot saved = state.savedCopy();
    EXPECT_EQ(saved.title, "Renamed");
    EXPECT_NEAR(saved.trimStart, 1.4, 1e-9);
    EXPECT_NEAR(saved.trimEnd, 1.0, 1e-9);
    EXPECT_NEAR(saved.endFadeSeconds, 1.6, 1e-9);
}

TEST(HotspotEditorStateTest, DoneWithoutWaveformKeepsTheStoredTrims)
{
    for (bool analysisFailed : {false, true}) {
        SCOPED_TRACE(analysisFailed ? "analysis failed" : "analysis pending");
        HotspotEditorState state(padWith(2.5, 1.5, 3.0));
        state.appear();
        if (analysisFailed)
            state.applyWaveformAnalysis(std::nullopt);
        state.draft.title = "Renamed";
        // savedCopy clamps the volume itself, even though the missing length keeps it from
        // touching the trims and the fade.
        state.draft.volume = 130;
        const HotspotSlot saved = state.savedCopy();
        EXPECT_EQ(saved.title, "Renamed");
        EXPECT_DOUBLE_EQ(saved.volume, 125);
        EXPECT_DOUBLE_EQ(saved.trimStart, 2.5);
        EXPECT_DOUBLE_EQ(saved.trimEnd, 1.5);
        EXPECT_DOUBLE_EQ(saved.endFadeSeconds, 3.0);
    }
}

} // namespace
} // namespace kestovane
