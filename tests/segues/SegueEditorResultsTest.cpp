// What the segue editor hands back on Save, and what "Reset to Auto" leaves in its state.

#include "SegueEditorTestSupport.h"

#include "analysis/AutomaticSegue.h"

#include <functional>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

// Like the opening cases but for the way out: `edit` works on a live model through its setters,
// and `read` picks the value from the settings passed to the save callback.
struct SavedCase {
    const char* what;
    std::function<void(SegueEditorModel&)> edit;
    std::function<double(const SegueSettings&)> read;
    double expected;
};

// The limits are the same as at opening, here enforced on edits: gain 12 is saved as 10, -0.5 as 0
// and NaN as 1, a reduction of 0.95 as 0.9, a ducking fade of 0 as 0.01. A negative overlap is a
// gap and stays -1.5.
TEST(SegueEditorResults, saveHandsBackEachValueInItsRange)
{
    const SavedCase cases[] = {
        {"overlay mode hands back no overlap",
            [](auto& m) {
                // The overlap goes in before the mode changes, so the saved 0 has to come from
                // overlay mode itself and not from an overlap that was never entered.
                m.setOverlapSeconds(5);
                m.setMode(Mode::overlay);
            },
            [](auto& s) { return s.overlapSeconds; }, 0},
        {"a gap stays a gap", [](auto& m) { m.setOverlapSeconds(-1.5); }, [](auto& s) { return s.overlapSeconds; },
            -1.5},
        {"gain 12", [](auto& m) { m.setTrackAGain(12); }, [](auto& s) { return s.trackAGain; }, 10},
        {"gain -0.5", [](auto& m) { m.setTrackBGain(-0.5); }, [](auto& s) { return s.trackBGain; }, 0},
        {"gain not a number", [](auto& m) { m.setTrackAGain(kNaN); }, [](auto& s) { return s.trackAGain; }, 1},
        {"gain 1", [](auto& m) { m.setTrackBGain(1); }, [](auto& s) { return s.trackBGain; }, 1},
        {"reduction 0.95", [](auto& m) { m.setOverlayDuckingReduction(0.95); },
            [](auto& s) { return s.overlayDuckingReduction; }, 0.9},
        {"reduction -0.1", [](auto& m) { m.setOverlayDuckingReduction(-0.1); },
            [](auto& s) { return s.overlayDuckingReduction; }, 0},
        {"ducking fade 0", [](auto& m) { m.setOverlayDuckingFadeSeconds(0); },
            [](auto& s) { return s.overlayDuckingFadeSeconds; }, 0.01},
        {"overlay start", [](auto& m) { m.setOverlayStartSeconds(7.5); },
            [](auto& s) { return s.overlayStartSeconds; }, 7.5},
        {"trim and fade", [](auto& m) { m.setTrackBFadeInSeconds(2.5); },
            [](auto& s) { return s.trackBFadeInSeconds; }, 2.5},
    };
    for (const SavedCase& c : cases) {
        std::optional<SegueSettings> saved;
        SegueEditorRequest request = editorRequest();
        // Captures `saved` by reference, which holds because the callback is called within this
        // same pass. `saved` starts empty, so the assertion below fails if the callback never ran.
        request.onSave = [&](const SegueSettings& settings, std::optional<double>) { saved = settings; };
        auto model = analysedEditor(40, 30, std::move(request));
        c.edit(*model);
        model->saveSegue();
        ASSERT_TRUE(saved) << c.what;
        EXPECT_DOUBLE_EQ(c.read(*saved), c.expected) << c.what;
        // Compares the whole struct, so Save cannot hand back something other than what
        // currentSettings() reports, even in fields the row does not read.
        EXPECT_EQ(*saved, model->currentSettings()) << c.what;
    }
}

// The four volumes all differ, so a swap between tracks or between start and end would show. Reset
// and a mode change are the edits that touch the most settings at once, and neither may alter
// these.
TEST(SegueEditorResults, theVolumesGoBackAsTheyCame)
{
    SegueSettings existing;
    existing.trackAVolumeStart = 0.3;
    existing.trackAVolumeEnd = 0.7;
    existing.trackBVolumeStart = 0.8;
    existing.trackBVolumeEnd = 0.5;
    auto model = analysedEditor(40, 30, editorRequest(existing));
    model->resetToAutomatic();
    model->setMode(Mode::overlay);
    const SegueSettings saved = model->currentSettings();
    EXPECT_EQ(saved.trackAVolumeStart, 0.3);
    EXPECT_EQ(saved.trackAVolumeEnd, 0.7);
    EXPECT_EQ(saved.trackBVolumeStart, 0.8);
    EXPECT_EQ(saved.trackBVolumeEnd, 0.5);
}

// The third item decides whether an offset is saved at all: 7.5 without one becomes no value. With
// one there is always a number, where -2 is held to 0 and a missing offset becomes 0.
TEST(SegueEditorResults, theOverlayOffsetGoesBackOnlyWithAThirdItem)
{
    struct Case {
        const char* what;
        bool partner;
        std::optional<double> offset;
        std::optional<double> saved;
    };
    const Case cases[] = {
        {"no third item", false, 7.5, std::nullopt},
        {"a partner at -2", true, -2.0, 0.0},
        {"a partner at 7.5", true, 7.5, 7.5},
        {"a partner without an offset", true, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SegueEditorRequest request = editorRequest();
        if (c.partner) {
            request.incomingOverlayPartner = editorItem(QStringLiteral("Partner"));
        }
        request.incomingOverlayOffsetSeconds = c.offset;
        int calls = 0;
        // A start value that no row expects. Otherwise the first row's empty result could be the
        // variable's own initial state rather than what the callback delivered.
        std::optional<double> handedBack = -99.0;
        request.onSave = [&](const SegueSettings&, std::optional<double> offset) {
            ++calls;
            handedBack = offset;
        };
        SegueEditorModel model(std::move(request));
        model.saveSegue(); // still loading: Save hands back what the state holds
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(handedBack, c.saved) << c.what;
    }

    // No save callback is set here. Calling an empty std::function throws, so this passes only if
    // saveSegue() checks for one first.
    SegueEditorModel withoutCallback(editorRequest());
    withoutCallback.saveSegue();
}

TEST(SegueEditorResults, resetToAutoMakesAPlainCrossFadeAndKeepsTheOverlayPlacement)
{
    SegueSettings existing;
    // The mode, trims, fades and gains all start away from what a reset leaves, for example gains
    // 0.5 and 2 against 1, so a field the reset missed is noticed. The overlay start, ducking and
    // offset are the values that have to survive it.
    existing.mode = Mode::overlay;
    existing.overlayStartSeconds = 4;
    existing.overlayDuckingEnabled = true;
    existing.overlayDuckingReduction = 0.6;
    existing.trimTrackAEndSeconds = 2;
    existing.trimTrackBStartSeconds = 1;
    existing.trackAFadeOutSeconds = 3;
    existing.trackBFadeInSeconds = 1;
    existing.trackAGain = 0.5;
    existing.trackBGain = 2;
    SegueEditorRequest request = editorRequest(existing);
    request.incomingOverlayOffsetSeconds = 6;

    struct Case {
        const char* what;
        bool bAnalysed;
    };
    for (const Case c : {Case{"both analysed", true}, Case{"while B loads", false}}) {
        // The request is copied here, not moved, because the second pass needs it again.
        SegueEditorModel model(request);
        // A 40 s file that sounds until 36.5 s, which leaves 3.5 s of silence at its end.
        const AudioAnalysis outgoing = analysisOf(40, 0, 36.5);
        model.setAnalysisA(outgoing);
        if (c.bAnalysed) {
            model.setAnalysisB(analysisOf(30));
        }
        model.setPlayheadSeconds(3);
        model.setTimelineZoom(2);
        model.resetToAutomatic();

        EXPECT_EQ(model.mode(), Mode::transition) << c.what;
        const double automatic = automaticOverlapSeconds(outgoing.scan);
        // With an automatic overlap of 0 the two passes would expect the same number, and the test
        // could no longer tell a computed overlap from the 0 used while B is missing.
        ASSERT_GT(automatic, 0) << c.what;
        EXPECT_DOUBLE_EQ(model.overlapSeconds(), c.bAnalysed ? automatic : 0.0) << c.what;
        EXPECT_EQ(model.trimTrackAEndSeconds(), 0) << c.what;
        EXPECT_EQ(model.trimTrackBStartSeconds(), 0) << c.what;
        EXPECT_EQ(model.trackAFadeOutSeconds(), 0) << c.what;
        EXPECT_EQ(model.trackBFadeInSeconds(), 0) << c.what;
        EXPECT_EQ(model.trackAGain(), 1) << c.what;
        EXPECT_EQ(model.trackBGain(), 1) << c.what;
        EXPECT_EQ(model.overlayStartSeconds(), 4) << c.what;
        EXPECT_TRUE(model.overlayDuckingEnabled()) << c.what;
        EXPECT_EQ(model.overlayDuckingReduction(), 0.6) << c.what;
        EXPECT_EQ(model.incomingOverlayStartSeconds(), 6) << c.what;
        EXPECT_EQ(model.playheadSeconds(), 3) << c.what;
        EXPECT_EQ(model.timelineZoom(), 2) << c.what;
    }
}

} // namespace
} // namespace kestovane::test
