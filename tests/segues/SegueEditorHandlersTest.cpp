// What happens when an edited value of the segue editor changes: it is held to its range, the
// playhead stays on the timeline, switching to overlay mode seeds the overlay start, a playing
// preview is told how soon to follow, and a write that changes nothing announces nothing.

#include "SegueEditorTestSupport.h"

#include <QSignalSpy>

#include <functional>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

// One edit and the value read back after it. The reader takes a const model, so reading cannot
// itself change what is checked.
struct EditCase {
    const char* what;
    std::function<void(SegueEditorModel&)> edit;
    std::function<double(const SegueEditorModel&)> read;
    double expected;
};

// A finite value outside its range moves to the nearest bound, such as a gain of 12 to 10 or a
// ducking fade of 0 to 0.01. A value that is not finite has no nearest bound and falls back to a
// neutral one: 0 for an overlap or a fade, 1.0 for a gain, even when it is infinite. The trim of
// 45 s on track A stops at the fixed 30 s, and both overlay starts stop at track B's 30 s.
TEST(SegueEditorHandlers, everyEditIsHeldToItsRange)
{
    // Track A 40 s, track B 30 s: the longest overlap is 40 + 60.
    const EditCase cases[] = {
        {"overlap -500", [](auto& m) { m.setOverlapSeconds(-500); }, [](auto& m) { return m.overlapSeconds(); },
            -120},
        {"overlap 500", [](auto& m) { m.setOverlapSeconds(500); }, [](auto& m) { return m.overlapSeconds(); }, 100},
        {"overlap not a number", [](auto& m) { m.setOverlapSeconds(kNaN); },
            [](auto& m) { return m.overlapSeconds(); }, 0},
        {"gain A not a number", [](auto& m) { m.setTrackAGain(kNaN); }, [](auto& m) { return m.trackAGain(); }, 1.0},
        {"gain B infinite", [](auto& m) { m.setTrackBGain(kInfinity); }, [](auto& m) { return m.trackBGain(); }, 1.0},
        {"gain A 12", [](auto& m) { m.setTrackAGain(12); }, [](auto& m) { return m.trackAGain(); }, 10},
        {"gain B -0.5", [](auto& m) { m.setTrackBGain(-0.5); }, [](auto& m) { return m.trackBGain(); }, 0},
        {"trim A beyond its limit", [](auto& m) { m.setTrimTrackAEndSeconds(45); },
            [](auto& m) { return m.trimTrackAEndSeconds(); }, 30},
        {"trim B negative", [](auto& m) { m.setTrimTrackBStartSeconds(-2); },
            [](auto& m) { return m.trimTrackBStartSeconds(); }, 0},
        {"fade-out 12", [](auto& m) { m.setTrackAFadeOutSeconds(12); },
            [](auto& m) { return m.trackAFadeOutSeconds(); }, 8},
        {"fade-in not a number", [](auto& m) { m.setTrackBFadeInSeconds(kNaN); },
            [](auto& m) { return m.trackBFadeInSeconds(); }, 0},
        {"ducking reduction 0.95", [](auto& m) { m.setOverlayDuckingReduction(0.95); },
            [](auto& m) { return m.overlayDuckingReduction(); }, 0.9},
        {"ducking fade 0", [](auto& m) { m.setOverlayDuckingFadeSeconds(0); },
            [](auto& m) { return m.overlayDuckingFadeSeconds(); }, 0.01},
        {"overlay start beyond track B", [](auto& m) { m.setOverlayStartSeconds(45); },
            [](auto& m) { return m.overlayStartSeconds(); }, 30},
        {"third item's start negative", [](auto& m) { m.setIncomingOverlayStartSeconds(-1); },
            [](auto& m) { return m.incomingOverlayStartSeconds(); }, 0},
        {"third item's start beyond track B", [](auto& m) { m.setIncomingOverlayStartSeconds(90); },
            [](auto& m) { return m.incomingOverlayStartSeconds(); }, 30},
    };
    for (const EditCase& c : cases) {
        // A new editor for each case keeps one edit from moving the limits of the next.
        auto model = analysedEditor(40, 30);
        c.edit(*model);
        EXPECT_DOUBLE_EQ(c.read(*model), c.expected) << c.what;
    }
}

TEST(SegueEditorHandlers, anOverlapEditInOverlayModeDoesNothingElse)
{
    SegueEditorRequest request = editorRequest();
    // The mode comes from the stored settings because setMode() would seed the overlay start and
    // announce a refresh, which would blur what the overlap edit does by itself.
    request.existingSettings.mode = Mode::overlay;
    auto model = analysedEditor(40, 30, std::move(request));
    model->setPlayheadSeconds(80);
    QSignalSpy refreshes(model.get(), &SegueEditorModel::editedValueChanged);
    model->setOverlapSeconds(-500);
    EXPECT_EQ(model->overlapSeconds(), -500) << "not clamped";
    EXPECT_EQ(model->playheadSeconds(), 80) << "the playhead is not clamped";
    EXPECT_EQ(refreshes.count(), 0);
    // The unclamped -500 stays inside the editor: in overlay mode the settings it hands out report
    // an overlap of 0.
    EXPECT_EQ(model->currentSettings().overlapSeconds, 0);
}

// The seed is the overlap, held between 0 and a limit taken from the track underneath. With track
// B of 30 s underneath, 90 becomes 30, and a gap of 3 becomes 0. The limit does not fall below 4
// s, as the 1 s and 2 s tracks show, and a track A of 120 s underneath gives 60. Without a length
// for track B, track A's 20 s are used.
TEST(SegueEditorHandlers, switchingToOverlayModeSeedsTheOverlayStartFromTheOverlap)
{
    struct Case {
        const char* what;
        double lengthA;
        double lengthB;
        double overlap;
        double overlayStart;
    };
    const Case cases[] = {
        {"A 20 s, B 30 s, overlap 90", 20, 30, 90, 30},
        {"a gap of 3", 20, 30, -3, 0},
        {"lengths of 1 and 2 s", 1, 2, 90, 4},
        {"no length of track B", 20, -1, 90, 20},
        {"track B on top: track A's length counts", 120, 50, 90, 60},
    };
    for (const Case& c : cases) {
        SegueSettings existing;
        // Passed in through the stored settings, because setOverlapSeconds() would hold 90 to 20 +
        // 60 = 80 in the first case.
        existing.overlapSeconds = c.overlap;
        auto model = analysedEditor(c.lengthA, c.lengthB, editorRequest(existing));
        QSignalSpy refreshes(model.get(), &SegueEditorModel::editedValueChanged);
        model->setMode(Mode::overlay);
        EXPECT_DOUBLE_EQ(model->overlayStartSeconds(), c.overlayStart) << c.what;
        EXPECT_EQ(model->overlapSeconds(), c.overlap) << c.what << ": the overlap keeps its value";
        // Seeding may announce a refresh of its own, so the number of signals is left open. At
        // least one is required, since last() must not be called on an empty list.
        ASSERT_GE(refreshes.count(), 1) << c.what;
        EXPECT_EQ(refreshes.last().at(0).toDouble(), SegueEditorModel::modeRefreshDelaySeconds)
            << c.what << ": the mode's immediate refresh comes last, so it is the one left pending";
    }
}

// Shortening the timeline moves a playhead that would lie beyond its end, and lengthening it does
// not move the playhead back. The first step goes from 17 + 17 + 5 = 39 s to 18 + 18 - 6 = 30 s,
// which takes the playhead from 35 to 30.
TEST(SegueEditorHandlers, thePlayheadIsHeldToAShortenedTimeline)
{
    auto model = analysedEditor(200, 100);
    model->setOverlapSeconds(-5); // a timeline of 39 s
    model->setPlayheadSeconds(35);
    model->setOverlapSeconds(6); // 30 s
    EXPECT_EQ(model->playheadSeconds(), 30);
    // Track B (100 s) lies on top from 6 s, of which 60 s count.
    model->setMode(Mode::overlay);
    EXPECT_DOUBLE_EQ(model->totalVisibleSeconds(), 6 + 60 + 6);
    // Moving the start from 6 to 0 shortens the timeline from 72 s to 66 s, and the playhead at 30
    // is untouched.
    model->setOverlayStartSeconds(0);
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 30) << "still within the 66 s shown";
    model->setTimelineZoom(4);
    model->setOverlayStartSeconds(1);
    // Compared with the model's own total, because the point is that the playhead sits exactly at
    // the end once the zoomed timeline is shorter than its old position.
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), model->totalVisibleSeconds());
}

// Setters clamp first and compare afterwards. That is why -3 for a trim already at 0, and 15 for a
// gain already held to 10, count as no change and emit nothing.
TEST(SegueEditorHandlers, onlyARealChangeIsAnnouncedAndTellsThePreviewToFollow)
{
    auto model = analysedEditor(40, 30);
    // The spies are attached after the editor has been set up, so signals from setting the
    // analyses are not counted.
    QSignalSpy gains(model.get(), &SegueEditorModel::trackAGainChanged);
    QSignalSpy refreshes(model.get(), &SegueEditorModel::editedValueChanged);
    QSignalSpy anything(model.get(), &SegueEditorModel::stateChanged);

    model->setTrackAGain(1.0);
    model->setTrimTrackAEndSeconds(-3); // held to 0, which it already is
    model->setMode(Mode::transition);
    EXPECT_EQ(gains.count(), 0);
    EXPECT_EQ(refreshes.count(), 0);
    EXPECT_EQ(anything.count(), 0);

    model->setTrackAGain(12);
    model->setTrackAGain(15); // held to 10 again
    EXPECT_EQ(gains.count(), 1);
    ASSERT_EQ(refreshes.count(), 1);
    EXPECT_EQ(refreshes.at(0).at(0).toDouble(), SegueEditorModel::valueRefreshDelaySeconds);

    model->setOverlayDuckingEnabled(true);
    EXPECT_EQ(refreshes.count(), 2) << "a switch has nothing to clamp but is still followed";
    model->setPlayheadSeconds(3);
    EXPECT_EQ(refreshes.count(), 2) << "the playhead is no edited value";
    // The three are the gain, the ducking switch and the playhead. Moving the playhead changes the
    // state without asking the preview to refresh.
    EXPECT_EQ(anything.count(), 3);
}

} // namespace
} // namespace kestovane::test
