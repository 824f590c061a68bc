// Saved segues previewed offline: clips start together against one anchor, each at its timeline
// offset to the sample, shaped by ramps and ducking, and the preview ends with the timeline.

#include "PreviewRig.h"

#include <QFile>

namespace kestovane::test {
namespace {

// 0.08 s at 48000 frames a second. The tests add this to the graph's current frame to predict the
// exact frame of the first sound, so it has to match the previewer's own lead.
constexpr std::int64_t kLeadFrames = 3840; // the clips start 0.08 s after the call

// Two overlapping clips serve most of these tests. A runs over 0 to 2.0 s of the timeline from the
// start of its file; B runs over 1.0 to 2.5 s from 0.5 s into its file, so B's file time is the
// timeline minus 0.5. A test predicts the anchor frame, renders, and compares recorded samples
// with the value that the file holds at the matching frame.
class SavedSeguePreviewTest : public PreviewRig {
protected:
    SavedSeguePreviewTest()
    {
        // Clip A counts on the left channel, clip B on the right, so each can be followed in the mix.
        a.id = QUuid::createUuid();
        a.url = indexFile(QStringLiteral("a.wav"), 3.0, Channels::leftOnly);
        a.timelineStart = 0;
        a.timelineEnd = 2.0;
        a.sourceStart = 0;
        a.sourceEnd = 2.0;
        b.id = QUuid::createUuid();
        b.url = indexFile(QStringLiteral("b.wav"), 3.0, Channels::rightOnly);
        b.timelineStart = 1.0;
        b.timelineEnd = 2.5;
        b.sourceStart = 0.5;
        b.sourceEnd = 2.0;
        // Fades B from full level to silence between 2.0 and 2.2 s on the timeline, leaving 0.3 s
        // in which it is still scheduled but must stay silent.
        b.volumeRamps = {{2.0, 2.2, 1.0, 0.0, true}};
        // B ducks A to half while it plays over it; the same list goes to both clips.
        const QList<SavedSeguePreviewDuckingRange> ducking{{b.id, 1.0, 2.0, 0.5, 0.1}};
        // The range carries B's id. That is how B can be given the same list and still stay at
        // full level, while A drops to half.
        a.duckingRanges = ducking;
        b.duckingRanges = ducking;
    }

    // Frame n of an index file holds (n + 1) / kIndexScale. The added 1 keeps frame 0 from looking
    // like silence. At half gain, frame 72000 is expected as 0.5 * 72001 / kIndexScale.
    static float indexSample(std::int64_t fileFrame, float gain = 1.0f) { return gain * float(double(fileFrame + 1) / kIndexScale); }
    // Rounds instead of truncating, since a product such as 1.4 * kRate may land just under the
    // whole frame and would lose one.
    static std::int64_t at(double seconds) { return std::llround(seconds * kRate); }

    SavedSeguePreviewClip a;
    SavedSeguePreviewClip b;
};

TEST_F(SavedSeguePreviewTest, clipsStartAtTheirOffsetsToTheSampleWithTheirRampsAndDucking)
{
    // Taken before the call, as the lead counts from the graph's frame at the moment of playing.
    const std::int64_t anchor = previewer->graph().currentFrame() + kLeadFrames;
    // B is passed first on purpose, so the order checked below can only come from sorting.
    previewer->playSavedSeguePreview({b, a}, 2.5, 0.0);
    EXPECT_TRUE(previewer->isPlaying());
    EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    ASSERT_EQ(previewer->savedSeguePreviewClips().size(), 2);
    EXPECT_EQ(previewer->savedSeguePreviewClips().first().id, a.id) << "clips are sorted by timeline start";

    double latest = 0;
    // 30 steps of 0.1 s make 3.0 s, more than the lead and the 2.5 s timeline together. The
    // highest position is kept because the position is back at 0 once the preview has ended.
    for (int step = 0; step < 30; ++step) {
        advance(0.1);
        latest = std::max(latest, previewer->currentPlaybackTime());
    }
    EXPECT_LE(latest, 2.5);

    EXPECT_EQ(firstSound(0, 0), anchor);
    EXPECT_EQ(fileFrameAt(anchor, 0), 0);
    // Before B enters, A is at full gain and its file time equals the timeline.
    EXPECT_EQ(sample(anchor + at(0.5), 0), indexSample(at(0.5)));
    EXPECT_EQ(sample(anchor + at(1.5), 0), indexSample(at(1.5), 0.5f)) << "A is ducked to half under B";
    EXPECT_EQ(soundingFrames(anchor + at(2.0), 0), 0) << "A sounded past its timeline end";

    EXPECT_EQ(firstSound(0, 1), anchor + at(1.0)) << "B did not start at its offset to the sample";
    // The first frame of B heard is its file's frame at 0.5 s, not frame 0.
    EXPECT_EQ(fileFrameAt(anchor + at(1.0), 1), at(0.5)) << "B starts at its source start";
    // 1.9 s is 0.9 s into B, so the file time is 0.5 + 0.9 = 1.4 s. The moment lies inside the
    // ducking range but before the fade at 2.0, so full level shows that B is not ducked.
    EXPECT_EQ(sample(anchor + at(1.9), 1), indexSample(at(1.4))) << "B is ducked by its own range";
    // 0.05 s after the fade has ended and 0.25 s before the clip does, so silence here can come
    // only from the ramp holding its last value.
    const std::int64_t heldSilent = anchor + at(2.25);
    EXPECT_EQ(soundingFrames(heldSilent, 1), 0) << "B's fade-out held at 0 after its end";
    // Shows that B did sound on into the fade, so the silence above is not that of a clip which
    // stopped early.
    EXPECT_GT(soundingFrames(anchor + at(2.0), 1), 0);

    EXPECT_FALSE(previewer->isPlaying()) << "the preview did not stop with the timeline";
    EXPECT_EQ(previewer->currentPlaybackTime(), 0.0);
    EXPECT_EQ(previewer->savedSeguePreviewClips().size(), 2) << "the clips are kept for a seek";
    EXPECT_EQ(previewer->savedSeguePreviewDuration(), 2.5);
}

TEST_F(SavedSeguePreviewTest, seekStartsClipsUnderwayInTheMiddleOfTheirSource)
{
    previewer->playSavedSeguePreview({a, b}, 2.5, 0.0);
    advance(3.0);
    ASSERT_FALSE(previewer->isPlaying());

    const std::int64_t anchor = previewer->graph().currentFrame() + kLeadFrames;
    // Feeds the clips and duration kept from the finished run back in with a new start, which is
    // what they are kept for.
    previewer->playSavedSeguePreview(previewer->savedSeguePreviewClips(), previewer->savedSeguePreviewDuration(), 1.5);
    EXPECT_EQ(previewer->currentPlaybackTime(), 1.5);
    advance(0.3);
    // A's file time equals the timeline, so 1.5 s in it is at 1.5 s of its file, and inside the
    // ducking range. The level is halved, so the sample is compared instead of the file frame.
    EXPECT_EQ(sample(anchor, 0), indexSample(at(1.5), 0.5f)) << "A, ducked, from 1.5 s into its source";
    // The timeline is 0.5 s past B's start and B's source begins at 0.5 s, which makes 1.0 s of
    // the file.
    EXPECT_EQ(fileFrameAt(anchor, 1), at(1.0)) << "B from 0.5 s into its segment";
    // The frame before the anchor is silent, so a clip joined midway does not sound early.
    EXPECT_EQ(sample(anchor - 1, 0), 0.0f);
}

TEST_F(SavedSeguePreviewTest, startPositionIsPulledIntoTheTimeline)
{
    struct Case {
        double duration;
        double start;
        double expected;
    };
    // The start may come no closer than 0.02 s to the end: 10.0 becomes 2.5 - 0.02 = 2.48. For a
    // 0.01 s timeline that limit would be -0.01, so the floor of 0 wins.
    for (const Case& c : {Case{2.5, 10.0, 2.48}, Case{2.5, -3.0, 0.0}, Case{0.01, 5.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.duration << " from " << c.start);
        previewer->playSavedSeguePreview({a, b}, c.duration, c.start);
        EXPECT_NEAR(previewer->currentPlaybackTime(), c.expected, 1e-12);
        previewer->stop();
    }
}

TEST_F(SavedSeguePreviewTest, clipsThatCannotPlayAreLeftOutAndNothingPlayableStopsThePreview)
{
    // Two different failures: this file does not exist, while the broken one exists but cannot be
    // read as audio.
    SavedSeguePreviewClip missing = a;
    missing.id = QUuid::createUuid();
    missing.url = QUrl::fromLocalFile(home.file(QStringLiteral("gone.wav")));
    SavedSeguePreviewClip broken = a;
    broken.id = QUuid::createUuid();
    const QString brokenPath = home.file(QStringLiteral("broken.wav"));
    QFile file(brokenPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio");
    file.close();
    broken.url = QUrl::fromLocalFile(brokenPath);

    testing::internal::CaptureStdout();
    previewer->playSavedSeguePreview({missing, broken, b}, 2.5, 0.0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("AudioPreviewer: Saved segue preview clip failed: ", 0), 0u) << printed;
    // Three clips were passed and two cannot play, yet only the unreadable one is reported.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << "a missing file is dropped without a line";
    EXPECT_TRUE(previewer->isPlaying()) << "the clip that can play plays";
    // Of the three clips only the missing one is dropped; the one that failed to load still
    // counts.
    EXPECT_EQ(previewer->savedSeguePreviewClips().size(), 2);

    // Nothing playable, or no duration: whatever sounded stops and nothing starts.
    for (const auto& [clips, duration] : {std::pair{QList<SavedSeguePreviewClip>{}, 2.5}, std::pair{QList{a}, 0.0},
             std::pair{QList{missing}, 2.5}}) {
        // Starts a sounding preview in each round, so that the call after it has something to
        // stop.
        previewer->play(a.url, 0);
        previewer->playSavedSeguePreview(clips, duration, 0);
        EXPECT_FALSE(previewer->isPlaying());
        EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    }
    const std::int64_t from = recordedFrames();
    advance(0.5);
    // A stop fades out instead of cutting, so a few frames may still sound, but never more than
    // one ramp's worth.
    EXPECT_LE(soundingFrames(from, 0), stopRampFrames()) << "only the stop's ramp";
    EXPECT_LE(soundingFrames(from, 1), stopRampFrames());
}

TEST_F(SavedSeguePreviewTest, singleFilePreviewEndsASavedSegueAndTheOtherWayRound)
{
    previewer->playSavedSeguePreview({a, b}, 2.5, 0.0);
    advance(0.5);
    // B's file sounds only on the right channel, so whatever is still heard on the left must be
    // left over from clip A.
    previewer->play(b.url, 0);
    const std::int64_t from = recordedFrames();
    advance(0.3);
    EXPECT_LE(soundingFrames(from, 0), stopRampFrames()) << "clip A went on under the single-file preview";

    // The other way round: A sounds only on the left, so the right channel shows whether the
    // single file is still going.
    previewer->playSavedSeguePreview({a}, 2.0, 0.0);
    EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    const std::int64_t later = recordedFrames();
    advance(0.3);
    EXPECT_LE(soundingFrames(later, 1), stopRampFrames()) << "the single file went on under the saved segue";
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// A saved segue stopped mid-clip ramps out over the stop's 10 ms like the single-file preview.
TEST_F(SavedSeguePreviewTest, aStopRampsTheClipsOutWithoutAStep)
{
    previewer->playSavedSeguePreview({a}, 2.0, 0.0);
    advance(0.5);
    // Begins at the last frame before the stop, so the step from full level into the ramp is
    // measured too.
    const std::int64_t from = recordedFrames() - 1;
    const float level = sample(from, 0);
    // On a silent clip the checks below would pass without proving anything.
    ASSERT_GT(level, 0.0f);
    previewer->stop();
    advance(0.2);
    // The clip counts on while it ramps, so the ramp starts up to a frame's count above `level`.
    const float highest = level + float(stopRampFrames() / kIndexScale);
    // A straight ramp falls by highest / stopRampFrames() per frame. The 1.01 leaves room for
    // rounding, and the last term covers the clip's own rise of one count per frame.
    EXPECT_LE(steepestStep(from), highest / float(stopRampFrames()) * 1.01f + float(1.0 / kIndexScale)) << "a step steeper than the ramp";
    // One more than the ramp, because the range includes the sounding frame before the stop.
    EXPECT_LE(soundingFrames(from, 0), stopRampFrames() + 1);
    EXPECT_EQ(sample(recordedFrames() - 1, 0), 0.0f);
}

} // namespace
} // namespace kestovane::test
