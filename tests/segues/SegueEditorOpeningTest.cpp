// The values the segue editor opens with: each edited value of the stored segue held to its range,
// the overlay partner's ducking and start, and the view state at rest.

#include "SegueEditorTestSupport.h"

#include <cmath>
#include <functional>

namespace kestovane::test {
namespace {

// One row of the table below: `arrange` alters a fresh request before the model is built from it,
// and `read` takes one value back out of the finished model. Both are std::function so that a row
// can hold a lambda with or without captures, and flags are read as a double so that one
// comparison serves the whole table.
struct OpeningCase {
    const char* what;
    std::function<void(SegueEditorRequest&)> arrange;
    std::function<double(const SegueEditorModel&)> read;
    double expected;
};

// No setter is called between building the model and reading it, so the values seen are those the
// constructor settled on. The rows also fix which bad input takes a bound and which takes a
// default: a gain of 12 is held to 10.0, while an infinite gain or NaN opens at 1.0.
TEST(SegueEditorOpening, holdsEachStoredValueToItsRange)
{
    // The partner brings its own ducking in its segueToNext. The reduction 0.3 and fade 0.6 lie
    // inside the limits the other rows show (0 to 0.9, and at least 0.01), so they must come
    // through unchanged.
    const auto withPartner = [](SegueEditorRequest& request, bool duckingEnabled) {
        PlayoutItem partner = editorItem(QStringLiteral("Partner"));
        partner.segueToNext.overlayDuckingEnabled = duckingEnabled;
        partner.segueToNext.overlayDuckingReduction = 0.3;
        partner.segueToNext.overlayDuckingFadeSeconds = 0.6;
        request.incomingOverlayPartner = partner;
    };
    const OpeningCase cases[] = {
        {"ducking reduction 1.5", [](auto& r) { r.existingSettings.overlayDuckingReduction = 1.5; },
            [](auto& m) { return m.overlayDuckingReduction(); }, 0.9},
        {"ducking reduction -0.2", [](auto& r) { r.existingSettings.overlayDuckingReduction = -0.2; },
            [](auto& m) { return m.overlayDuckingReduction(); }, 0.0},
        {"ducking fade 0", [](auto& r) { r.existingSettings.overlayDuckingFadeSeconds = 0; },
            [](auto& m) { return m.overlayDuckingFadeSeconds(); }, 0.01},
        {"gain A infinite", [](auto& r) { r.existingSettings.trackAGain = kInfinity; },
            [](auto& m) { return m.trackAGain(); }, 1.0},
        {"gain A not a number", [](auto& r) { r.existingSettings.trackAGain = kNaN; },
            [](auto& m) { return m.trackAGain(); }, 1.0},
        {"gain A 12", [](auto& r) { r.existingSettings.trackAGain = 12; }, [](auto& m) { return m.trackAGain(); },
            10.0},
        {"gain B -1", [](auto& r) { r.existingSettings.trackBGain = -1; }, [](auto& m) { return m.trackBGain(); },
            0.0},
        {"a gap is kept", [](auto& r) { r.existingSettings.overlapSeconds = -4; },
            [](auto& m) { return m.overlapSeconds(); }, -4.0},
        {"an overlap beyond any track is kept until the lengths are known",
            [](auto& r) { r.existingSettings.overlapSeconds = 500; }, [](auto& m) { return m.overlapSeconds(); },
            500.0},
        {"an overlap that is not a number", [](auto& r) { r.existingSettings.overlapSeconds = kNaN; },
            [](auto& m) { return m.overlapSeconds(); }, 0.0},
        {"negative trim of A", [](auto& r) { r.existingSettings.trimTrackAEndSeconds = -1; },
            [](auto& m) { return m.trimTrackAEndSeconds(); }, 0.0},
        {"negative trim of B", [](auto& r) { r.existingSettings.trimTrackBStartSeconds = -1; },
            [](auto& m) { return m.trimTrackBStartSeconds(); }, 0.0},
        {"negative fade-out", [](auto& r) { r.existingSettings.trackAFadeOutSeconds = -2; },
            [](auto& m) { return m.trackAFadeOutSeconds(); }, 0.0},
        {"negative fade-in", [](auto& r) { r.existingSettings.trackBFadeInSeconds = -2; },
            [](auto& m) { return m.trackBFadeInSeconds(); }, 0.0},
        {"negative overlay start", [](auto& r) { r.existingSettings.overlayStartSeconds = -3; },
            [](auto& m) { return m.overlayStartSeconds(); }, 0.0},
        {"no upper bound on a fade at opening", [](auto& r) { r.existingSettings.trackBFadeInSeconds = 40; },
            [](auto& m) { return m.trackBFadeInSeconds(); }, 40.0},
        {"the partner's ducking wins",
            [&](auto& r) {
                // The stored settings say on and the partner says off. The expected 0.0 shows that
                // the partner's flag replaces the stored one; combining the two with "or" would
                // give 1.0.
                r.existingSettings.overlayDuckingEnabled = true;
                withPartner(r, false);
            },
            [](auto& m) { return double(m.overlayDuckingEnabled()); }, 0.0},
        {"the partner's reduction", [&](auto& r) { withPartner(r, true); },
            [](auto& m) { return m.overlayDuckingReduction(); }, 0.3},
        {"the partner's ducking fade", [&](auto& r) { withPartner(r, true); },
            [](auto& m) { return m.overlayDuckingFadeSeconds(); }, 0.6},
        {"incoming offset -3", [](auto& r) { r.incomingOverlayOffsetSeconds = -3; },
            [](auto& m) { return m.incomingOverlayStartSeconds(); }, 0.0},
        {"no incoming offset", [](auto&) {}, [](auto& m) { return m.incomingOverlayStartSeconds(); }, 0.0},
        {"incoming offset 12.5 without a partner", [](auto& r) { r.incomingOverlayOffsetSeconds = 12.5; },
            [](auto& m) { return m.incomingOverlayStartSeconds(); }, 12.5},
    };
    for (const OpeningCase& c : cases) {
        // Built anew for each row, so a value arranged by one row cannot reach the next.
        SegueEditorRequest request = editorRequest();
        c.arrange(request);
        // The request is moved from here and must not be read again; the check below uses just the
        // model and the row.
        const SegueEditorModel model(std::move(request));
        EXPECT_DOUBLE_EQ(c.read(model), c.expected) << c.what;
    }
}

// No analysis is handed in here, so both tracks still count as loading and a preview is not
// possible yet. An absent partner is not reported as loading, otherwise an editor without one
// would wait for an analysis that never comes.
TEST(SegueEditorOpening, opensWaitingForAnalysesWithTheViewAtRest)
{
    const SegueEditorModel alone(editorRequest());
    EXPECT_TRUE(alone.loadingA());
    EXPECT_TRUE(alone.loadingB());
    EXPECT_FALSE(alone.loadingIncomingOverlayPartner());
    EXPECT_FALSE(alone.hasThirdTrack());
    EXPECT_FALSE(alone.canPreview());
    EXPECT_EQ(alone.timelineZoom(), 1.0);
    EXPECT_EQ(SegueEditorModel::minTimelineZoom, 0.5);
    EXPECT_EQ(SegueEditorModel::maxTimelineZoom, 4.0);
    EXPECT_EQ(alone.playheadSeconds(), 0.0);
    EXPECT_EQ(alone.trimSelection(), SegueEditorModel::TrimSelection::none);
    EXPECT_EQ(alone.voiceTrackStatusText(), QStringLiteral("Ready to record a voice track"));

    SegueEditorRequest request = editorRequest();
    request.incomingOverlayPartner = editorItem(QStringLiteral("Partner"));
    const SegueEditorModel withPartner(std::move(request));
    EXPECT_TRUE(withPartner.loadingIncomingOverlayPartner());
    // Asserted rather than expected, because the next line dereferences thirdItem().
    ASSERT_TRUE(withPartner.hasThirdTrack());
    EXPECT_EQ(withPartner.thirdItem()->title, QStringLiteral("Partner"));
}

TEST(SegueEditorOpening, zoomIsHeldToItsRange)
{
    SegueEditorModel model(editorRequest());
    // Pairs of the zoom set and the zoom held. 8.0 stops at 4.0, 0.1 rises to 0.5 and 2.0 passes
    // unchanged. NaN goes to the lower bound 0.5, not to the opening zoom of 1.0. It follows the
    // 2.0 row on purpose of order: since the model is shared, a setter that ignored NaN would
    // leave 2.0 and fail.
    const std::pair<double, double> cases[] = {{8.0, 4.0}, {0.1, 0.5}, {2.0, 2.0}, {kNaN, 0.5}};
    for (const auto& [zoom, held] : cases) {
        model.setTimelineZoom(zoom);
        EXPECT_EQ(model.timelineZoom(), held) << zoom;
    }
}

} // namespace
} // namespace kestovane::test
