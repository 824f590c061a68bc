// The values the segue editor derives from its state: lengths, limits, visible spans, the
// timeline layout, whether a preview can start and where the playhead shows.

#include "SegueEditorTestSupport.h"

#include "segues/SeguePreviewPlayhead.h"

#include <functional>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

// With neither analysis set, both lengths read 0, yet each track's window keeps a width of 0.15 s
// and track A's sound ends at 0.15 s. The timeline therefore has no window of zero width, even
// before anything has loaded. No third item is laid out, and the preview stays unavailable.
TEST(SegueEditorDerived, withoutAnalysesEverythingHasItsLeastSize)
{
    const SegueEditorModel model(editorRequest());
    EXPECT_EQ(model.trackADurationSeconds(), 0.0);
    EXPECT_EQ(model.trackBDurationSeconds(), 0.0);
    const SegueTimelineModel timeline = model.timelineModel();
    EXPECT_EQ(timeline.maxStartA, 0.0);
    EXPECT_DOUBLE_EQ(timeline.audioEndA, 0.15);
    EXPECT_DOUBLE_EQ(timeline.trackA.width, 0.15);
    EXPECT_DOUBLE_EQ(timeline.trackB.width, 0.15);
    EXPECT_FALSE(timeline.trackOverlay);
    EXPECT_FALSE(model.canPreview());
}

// The length is the larger of the measured duration and the duration text, where "3:30" reads as 3
// * 60 + 30 = 210 s. A measurement of 212 s wins over that text, while one of 200 s loses to it.
TEST(SegueEditorDerived, aLengthIsTheMeasuredOneOrTheDurationTextWhenItSaysMore)
{
    struct Case {
        const char* what;
        std::optional<QString> text;
        std::optional<double> measured;
        double length;
    };
    // A text with three fields is not read as a duration: "1:03:30" gives 0, not 3810 s. Without a
    // measurement, such a track counts as having no length.
    const Case cases[] = {
        {"3:30 measured 212 s", QStringLiteral("3:30"), 212.0, 212.0},
        {"3:30 without analysis", QStringLiteral("3:30"), std::nullopt, 210.0},
        {"3:30 measured 200 s", QStringLiteral("3:30"), 200.0, 210.0},
        {"a text with hours", QStringLiteral("1:03:30"), std::nullopt, 0.0},
        {"no text, measured", std::nullopt, 95.5, 95.5},
    };
    for (const Case& c : cases) {
        SegueEditorRequest request = editorRequest();
        request.trackB.duration = c.text;
        SegueEditorModel model(std::move(request));
        // Cases without a measurement skip this call, so the model has to answer from the text
        // alone.
        if (c.measured) {
            model.setAnalysisB(analysisOf(*c.measured));
        }
        EXPECT_DOUBLE_EQ(model.trackBDurationSeconds(), c.length) << c.what;
    }
}

// One arrangement of an editor with a 30 s track A and a 200 s track B, with the spans it must
// lead to. In transition mode the four numbers are tied together: total = tail + head - overlap,
// and track B's offset = tail - overlap.
struct SpanCase {
    const char* what;
    std::function<void(SegueEditorModel&)> arrange;
    double tail;
    double head;
    double total;
    double trackBOffset;
};

TEST(SegueEditorDerived, visibleSpansFollowTheOverlapAndTheZoom)
{
    // An overlap of 6 gives 18 + 18 - 6 = 30 with track B at 18 - 6 = 12. A gap counts as a
    // negative overlap, so a gap of 5 gives 17 + 17 + 5 = 39 with track B at 17 + 5 = 22. In
    // overlay mode the total is the overlay's start, its audible length and 6 s more: 10 + 30 + 6
    // = 46, and the longer track B starts at 0.
    const SpanCase cases[] = {
        {"overlap 6 at zoom 1", [](auto& m) { m.setOverlapSeconds(6); }, 18, 18, 30, 12},
        {"a gap of 5", [](auto& m) { m.setOverlapSeconds(-5); }, 17, 17, 39, 22},
        {"zoom 4 with overlap 0", [](auto& m) { m.setTimelineZoom(4); }, 4, 4, 8, 4},
        {"zoom 0.5 with overlap 0", [](auto& m) { m.setTimelineZoom(0.5); }, 30, 30, 60, 30},
        {"overlay start 10 with 30 s audible",
            [](auto& m) {
                m.setMode(Mode::overlay);
                m.setOverlayStartSeconds(10);
            },
            4, 46, 46, 0},
    };
    for (const SpanCase& c : cases) {
        auto model = analysedEditor(30, 200);
        c.arrange(*model);
        EXPECT_DOUBLE_EQ(model->visibleTailSeconds(), c.tail) << c.what;
        EXPECT_DOUBLE_EQ(model->visibleHeadSeconds(), c.head) << c.what;
        EXPECT_DOUBLE_EQ(model->totalVisibleSeconds(), c.total) << c.what;
        // The layout must repeat the editor's own total. The two part when the total falls below
        // the timeline's least length of 0.1 s.
        const SegueTimelineModel timeline = model->timelineModel();
        EXPECT_DOUBLE_EQ(timeline.totalVisibleSeconds, c.total) << c.what;
        EXPECT_DOUBLE_EQ(timeline.trackB.offset, c.trackBOffset) << c.what;
    }
}

// The end trim moves the transition point to 200 - 5 = 195. Track A's window reaches back from
// there by the 18 s tail, to 177, and track B's runs from its trim of 2 s over the 18 s head, to
// 20. Track B's offset is 18 - 6 = 12, so the start trim changes what is read from the file and
// not where the window lies.
TEST(SegueEditorDerived, trackAEndsAtTheTransitionPointAndTrackBStartsAfterItsTrim)
{
    auto model = analysedEditor(200, 120);
    model->setOverlapSeconds(6);
    model->setTrimTrackAEndSeconds(5);
    model->setTrimTrackBStartSeconds(2);
    const SegueTimelineModel timeline = model->timelineModel();
    EXPECT_DOUBLE_EQ(timeline.audioEndA, 195);
    EXPECT_DOUBLE_EQ(timeline.trackA.fileEnd, 195);
    EXPECT_DOUBLE_EQ(timeline.trackA.fileStart, 177);
    EXPECT_DOUBLE_EQ(timeline.trackA.offset + timeline.trackA.width, 18);
    EXPECT_DOUBLE_EQ(timeline.trackB.fileStart, 2);
    EXPECT_DOUBLE_EQ(timeline.trackB.fileEnd, 20);
    EXPECT_DOUBLE_EQ(timeline.trackB.offset, 12);
    EXPECT_EQ(timeline.settings, model->currentSettings());

    // A track A shorter than the visible tail still ends at the transition point.
    auto shortA = analysedEditor(10, 120);
    // The tail is 18 s again, but the file holds just 10 s. The window keeps its right edge at 18
    // and starts later, at 18 - 10 = 8, instead of reading from before the file's start.
    shortA->setOverlapSeconds(6);
    const SegueTimelineModel shortTimeline = shortA->timelineModel();
    EXPECT_DOUBLE_EQ(shortTimeline.trackA.fileStart, 0);
    EXPECT_DOUBLE_EQ(shortTimeline.trackA.offset, 8);
    EXPECT_DOUBLE_EQ(shortTimeline.trackA.offset + shortTimeline.trackA.width, 18);
}

// Track A is 30 s long with sound from 1 s to 27 s. Transition mode keeps the trailing silence, so
// the end stays at 30. Overlay mode cuts the silence on both sides, which leaves 27 - 1 = 26 s
// audible, placed from the overlay start at 10 s.
TEST(SegueEditorDerived, trackAEndsWithItsFileInTransitionModeAndWithItsSoundInOverlayMode)
{
    auto model = analysedEditor(30, 200);
    model->setAnalysisA(analysisOf(30, 1, 27));
    EXPECT_DOUBLE_EQ(model->timelineModel().audioEndA, 30);

    model->setMode(Mode::overlay);
    model->setOverlayStartSeconds(10);
    EXPECT_DOUBLE_EQ(model->overlayAudibleSeconds(), 26);
    const SegueTimelineModel timeline = model->timelineModel();
    EXPECT_DOUBLE_EQ(timeline.audioEndA, 27);
    EXPECT_DOUBLE_EQ(timeline.audioStartA, 1);
    EXPECT_DOUBLE_EQ(timeline.trackA.fileStart, 1);
    EXPECT_DOUBLE_EQ(timeline.trackA.fileEnd, 27);
    EXPECT_DOUBLE_EQ(timeline.trackA.offset, 10);
    EXPECT_DOUBLE_EQ(timeline.totalVisibleSeconds, 10 + 26 + 6);
}

// The timeline's trackA window stands for the track on top in overlay mode, not for the request's
// track A. With lengths of 200 s and 20 s the two change places, so code that reads the window
// must ask isTrackBOverlay() which track it shows.
TEST(SegueEditorDerived, inOverlayModeTheShorterKnownTrackLiesOnTop)
{
    auto model = analysedEditor(30, 200);
    model->setMode(Mode::overlay);
    model->setOverlayStartSeconds(10);
    EXPECT_FALSE(model->isTrackBOverlay());
    SegueTimelineModel timeline = model->timelineModel();
    EXPECT_DOUBLE_EQ(timeline.trackA.offset, 10);
    EXPECT_DOUBLE_EQ(timeline.trackA.duration, 30);
    EXPECT_DOUBLE_EQ(timeline.trackB.offset, 0);

    auto shorterB = analysedEditor(200, 20);
    shorterB->setMode(Mode::overlay);
    EXPECT_TRUE(shorterB->isTrackBOverlay());
    EXPECT_DOUBLE_EQ(shorterB->timelineModel().trackA.duration, 20) << "the A side is track B";

    // A track B of unknown length is never on top.
    auto unknownB = analysedEditor(30, -1);
    unknownB->setMode(Mode::overlay);
    EXPECT_FALSE(unknownB->isTrackBOverlay());
}

// The limit is track A's length plus an allowance of at least 60 s. With a track B of 100 s the
// allowance is 100 s for a song and 120 s for an imaging item; with one of 5 s both get the 60 s.
// With no lengths known the limit is 0 + 60.
TEST(SegueEditorDerived, anImagingTrackAMayOverlapFurther)
{
    struct Case {
        PlayoutItem::PlayoutItemType typeA;
        double lengthB;
        double maxOverlap;
    };
    const Case cases[] = {
        {PlayoutItem::PlayoutItemType::imaging, 5, 100 + 60},
        {PlayoutItem::PlayoutItemType::imaging, 100, 100 + 120},
        {PlayoutItem::PlayoutItemType::song, 100, 100 + 100},
        {PlayoutItem::PlayoutItemType::song, 5, 100 + 60},
    };
    for (const Case& c : cases) {
        SegueEditorRequest request = editorRequest();
        request.trackA.itemType = c.typeA;
        auto model = analysedEditor(100, c.lengthB, std::move(request));
        EXPECT_DOUBLE_EQ(model->maxOverlapSeconds(), c.maxOverlap) << c.lengthB;
    }
    EXPECT_DOUBLE_EQ(SegueEditorModel(editorRequest()).maxOverlapSeconds(), 60) << "nothing known";
}

TEST(SegueEditorDerived, theThirdItemHasAWindowOnlyOnceAnalysedAndOnlyInTransitionMode)
{
    SegueEditorRequest request = editorRequest();
    request.incomingOverlayPartner = editorItem(QStringLiteral("Partner"));
    request.incomingOverlayOffsetSeconds = 3;
    // The helper leaves the third item marked as loading, which is enough to hold back the preview
    // although tracks A and B are both analysed.
    auto model = analysedEditor(200, 200, std::move(request));
    model->setOverlapSeconds(6);
    EXPECT_FALSE(model->timelineModel().trackOverlay) << "still loading";
    EXPECT_FALSE(model->canPreview());

    model->setAnalysisIncomingOverlayPartner(analysisOf(8, 0.5));
    model->setLoadingIncomingOverlayPartner(false);
    EXPECT_TRUE(model->canPreview());
    const std::optional<SegueTimelineModel::TrackWindow> window = model->timelineModel().trackOverlay;
    // Stops the test here when there is no window, because the lines below dereference the
    // optional.
    ASSERT_TRUE(window);
    // Track B starts at 18 - 6 = 12, and the third item 3 s later, at 15. It plays from 0.5 to 8
    // in its file, 7.5 s in all, so its window ends at 22.5 on a timeline of 30 s.
    EXPECT_DOUBLE_EQ(window->offset, 12 + 3) << "its start after track B's";
    EXPECT_DOUBLE_EQ(window->fileStart, 0.5);
    EXPECT_DOUBLE_EQ(window->fileEnd, 8) << "it ends with its sound, before the timeline does";

    model->setMode(Mode::overlay);
    EXPECT_FALSE(model->timelineModel().trackOverlay);
}

// The limit is 200 + 100 = 300, so an overlap of 250 is accepted as it is. The spans stop at 120 s
// each, which makes the raw total 120 + 120 - 250 = -10. The layout replaces that with 0.1, and
// the playhead shows at 0, so neither gets a negative length to work with.
TEST(SegueEditorDerived, anOverlapLongerThanBothSpansLeavesTheLeastTimeline)
{
    auto model = analysedEditor(200, 100);
    model->setOverlapSeconds(250);
    EXPECT_EQ(model->overlapSeconds(), 250);
    EXPECT_DOUBLE_EQ(model->visibleTailSeconds(), 120);
    EXPECT_DOUBLE_EQ(model->totalVisibleSeconds(), -10);
    EXPECT_DOUBLE_EQ(model->timelineModel().totalVisibleSeconds, 0.1);
    EXPECT_EQ(model->displayedPlayheadSeconds(), 0);
}

class PlayingPreview final : public SeguePreviewPlayhead {
public:
    bool isPlaying() const override { return playing; }
    double timelinePositionSeconds() const override { return position; }

    bool playing = false;
    double position = 0;
};

// A playing preview takes precedence over the editor's own playhead, and both are held to the
// timeline: 50 shows as 30 and -1 shows as 0.
TEST(SegueEditorDerived, thePlayheadShowsWithinTheTimeline)
{
    auto model = analysedEditor(200, 100);
    model->setOverlapSeconds(6); // a timeline of 30 s
    PlayingPreview preview;
    model->setPreviewPlayhead(&preview);
    model->setPlayheadSeconds(50);
    EXPECT_EQ(model->displayedPlayheadSeconds(), 30);

    preview.playing = true;
    preview.position = 12;
    EXPECT_EQ(model->displayedPlayheadSeconds(), 12) << "a playing preview shows where it is";
    preview.position = -1;
    EXPECT_EQ(model->displayedPlayheadSeconds(), 0);
    // Detaching brings back the editor's own playhead, still shown at 30. It also leaves the model
    // without a pointer to the local preview, which is destroyed before the model.
    model->setPreviewPlayhead(nullptr);
    EXPECT_EQ(model->displayedPlayheadSeconds(), 30);
}

// The trim limits keep 0.15 s of a track. For track A that is 20 - 2 - 3 - 0.15 = 14.85, taken
// from the full length although the sound ends at 18. For track B the 4 s of silence take the
// place of the 1 s default trim and are not added to it: 10 - 4 - 0.15 = 5.85.
TEST(SegueEditorDerived, limitsOfTrimsAndPlayableLengthsCountTheDefaultTrims)
{
    SegueEditorRequest request = editorRequest();
    request.trackA.defaultTrimStartSeconds = 2;
    request.trackA.defaultTrimEndSeconds = 3;
    request.trackB.defaultTrimStartSeconds = 1;
    SegueEditorModel model(std::move(request));
    model.setAnalysisA(analysisOf(20, 0, 18));
    model.setAnalysisB(analysisOf(10, 4)); // four seconds of leading silence
    EXPECT_DOUBLE_EQ(model.maxTrimTrackAEndSeconds(), 20 - 2 - 3 - 0.15) << "A's trailing silence is not counted";
    EXPECT_DOUBLE_EQ(model.maxTrimTrackBStartSeconds(), 10 - 4 - 0.15) << "B's leading silence is counted";
    model.setTrimTrackAEndSeconds(5);
    // Playable lengths subtract the default trims and the edited trim: 20 - 2 - 3 - 5 = 10 for
    // track A. Track B's leading silence, which lowered its trim limit, does not shorten its
    // playable length of 10 - 1 = 9.
    EXPECT_DOUBLE_EQ(model.trackAPlayableSeconds(), 20 - 2 - 3 - 5);
    EXPECT_DOUBLE_EQ(model.trackBPlayableSeconds(), 10 - 1);

    // On long tracks a fixed limit of 30 s takes over, far below what the 600 s would allow.
    auto longTracks = analysedEditor(600, 600);
    EXPECT_EQ(longTracks->maxTrimTrackAEndSeconds(), 30);
    EXPECT_EQ(longTracks->maxTrimTrackBStartSeconds(), 30);
}

} // namespace
} // namespace kestovane::test
