// The single-file preview, rendered offline: which frames of a file are heard, and how play,
// pause, resume, stop and the segment's end move the previewer between idle, playing and paused.

#include "PreviewRig.h"

#include <QFile>

#include <optional>

namespace kestovane::test {
namespace {

using AudioPreviewerTest = PreviewRig;

// Plays one file with different start and end times and reads from the recording which of its
// frames were heard. Each round runs past the end of the segment, so it also checks that the
// previewer returns to idle by itself and calls the completion exactly once.
TEST_F(AudioPreviewerTest, segmentIsCutToTheFileAndItsEndCallsTheCompletionOnce)
{
    const QUrl url = indexFile(QStringLiteral("one-second.wav"), 1.0);
    struct Case {
        double start;
        std::optional<double> end;
        std::int64_t firstFrame;
        std::int64_t frames;
    };
    // At 48000 frames a second, 0.25 to 0.5 s is 12000 frames from frame 12000. In the last case
    // the start is frame 36000 and only 12000 frames remain, however late the end is.
    const Case cases[] = {
        {-1.0, std::nullopt, 0, kRate},           // a negative start plays from 0
        {0.25, 0.5, kRate / 4, kRate / 4},        // start and end in file frames
        {0.5, 0.25, kRate / 2, kRate / 2},        // an end not after the start plays to the end
        {0.5, 0.5, kRate / 2, kRate / 2},
        {0.75, 9.0, 3 * kRate / 4, kRate / 4},    // an end past the file stops at the file's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end.value_or(-1));
        // The rounds share one recording, and without clearing it firstSound() would find the
        // previous round's audio.
        output().clearRecording();
        int completions = 0;
        previewer->play(url, c.start, c.end, [&] { ++completions; });
        EXPECT_EQ(previewer->currentlyPlayingURL(), url);
        EXPECT_TRUE(previewer->isPlaying());
        advance(1.5);

        const std::int64_t first = firstSound();
        // firstSound() gives -1 when nothing was heard, which must not be used as a frame number
        // below.
        ASSERT_GE(first, 0);
        EXPECT_EQ(fileFrameAt(first), c.firstFrame);
        EXPECT_EQ(soundingFrames(), c.frames);
        // The right first frame, the right count and the right last frame together show that the
        // run is unbroken.
        EXPECT_EQ(fileFrameAt(first + c.frames - 1), c.firstFrame + c.frames - 1) << "frames were skipped or repeated";
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
        EXPECT_FALSE(previewer->isPlaying());
        EXPECT_EQ(previewer->currentPlaybackTime(), 0.0);
    }
}

TEST_F(AudioPreviewerTest, startAtOrPastTheEndEndsAtOnceWithoutSound)
{
    const QUrl url = indexFile(QStringLiteral("one-second.wav"), 1.0);
    // 1.0 is exactly the file's length, the first start with nothing left to play. 1e300 s does
    // not fit a 64-bit frame number, so the start has to be limited before it is converted.
    for (double start : {1.0, 30.0, 1e300}) {
        SCOPED_TRACE(start);
        int completions = 0;
        previewer->play(url, start, std::nullopt, [&] { ++completions; });
        EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
        // Already 1 before any time is rendered: with nothing to play, the completion runs without
        // waiting for audio. The check after advancing makes sure it is not called a second time.
        EXPECT_EQ(completions, 1);
        advance(0.2);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(previewer->isPlaying());
    }
    EXPECT_EQ(firstSound(), -1);
}

TEST_F(AudioPreviewerTest, fileThatCannotBeOpenedSaysWhyAndLeavesThePreviewerIdle)
{
    const QUrl good = indexFile(QStringLiteral("good.wav"), 2.0);
    const QString brokenPath = home.file(QStringLiteral("broken.wav"));
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Begins with the mark of a WAV file, but no valid header follows.
    broken.write("RIFF this is no audio at all");
    broken.close();

    // Something has to be sounding first, because a failed play must also end the preview that
    // came before it.
    previewer->play(good, 0);
    advance(0.2);
    testing::internal::CaptureStdout();
    previewer->play(QUrl::fromLocalFile(brokenPath), 0);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(printed.rfind("AudioPreviewer: Playback failed: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    EXPECT_FALSE(previewer->isPlaying());
    // Counted from after the failure, so only the fade-out of the good file may still be heard.
    const std::int64_t from = recordedFrames();
    advance(0.5);
    EXPECT_LE(soundingFrames(from), stopRampFrames()) << "the preview that sounded before was not stopped";
}

TEST_F(AudioPreviewerTest, pauseKeepsFileAndPositionAndToggleResumesOnlyNearThePausedTime)
{
    const QUrl url = indexFile(QStringLiteral("three-seconds.wav"), 3.0);
    previewer->pause();
    EXPECT_FALSE(previewer->pausedPreview().has_value()) << "pause with nothing playing";

    struct Case {
        const char* what;
        double toggleStart;
        std::optional<double> toggleEnd;
        double expectedStart;
    };
    // Each round is paused at 1.0 s. A toggle from 0.8 is near enough and resumes at 1.0, not at
    // 0.8, while 0.7 is too far away and is taken as a new start. 0.9 would be near enough, but
    // the paused segment had no end and this one ends at 2.5.
    const Case cases[] = {
        {"0.2 s away resumes", 0.8, std::nullopt, 1.0},
        {"0.3 s away starts afresh", 0.7, std::nullopt, 0.7},
        {"another end starts afresh", 0.9, 2.5, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        previewer->togglePlayback(url, 0);
        advance(1.01); // the last tick falls at 1.0 s
        // The position is 1.0 by now, yet a toggle from 0 pauses: while playing, the request is
        // matched with where the segment started, not with where it has got to.
        previewer->togglePlayback(url, 0); // the same button again: pause
        EXPECT_FALSE(previewer->isPlaying());
        EXPECT_EQ(previewer->currentlyPlayingURL(), url);
        EXPECT_NEAR(previewer->currentPlaybackTime(), 1.0, 1e-9);
        advance(0.5);
        EXPECT_NEAR(previewer->currentPlaybackTime(), 1.0, 1e-9) << "the ticker ran on while paused";
        ASSERT_TRUE(previewer->pausedPreview().has_value());

        // Marks where the recording stands, so the search for the first sound skips what was heard
        // before the pause.
        const std::int64_t from = recordedFrames();
        previewer->togglePlayback(url, c.toggleStart, c.toggleEnd);
        EXPECT_TRUE(previewer->isPlaying());
        EXPECT_NEAR(previewer->currentlyPlayingStartTime(), c.expectedStart, 1e-9);
        EXPECT_FALSE(previewer->pausedPreview().has_value());
        advance(0.3);
        const std::int64_t first = firstSound(from);
        ASSERT_GE(first, 0);
        EXPECT_EQ(fileFrameAt(first), std::llround(c.expectedStart * kRate));
        // Returns to idle, so that the next round's first toggle starts the file instead of
        // pausing it.
        previewer->stop();
    }
}

TEST_F(AudioPreviewerTest, repeatingThePlayingSegmentChangesNothingButAPausedOneStartsAgain)
{
    const QUrl url = indexFile(QStringLiteral("two-seconds.wav"), 2.0);
    int completions = 0;
    previewer->play(url, 0.2, std::nullopt, [&] { ++completions; });
    advance(0.5);
    const double position = previewer->currentPlaybackTime();
    // Half a millisecond away from the running start of 0.2, close enough to count as the same
    // segment, so the call leaves the playback alone.
    previewer->play(url, 0.2005);
    EXPECT_EQ(previewer->currentPlaybackTime(), position);
    advance(0.3);
    // 0.5 s and 0.3 s of rendering give 0.8 s of sound, 38400 frames. A restart would have left a
    // gap or a fade in it.
    EXPECT_EQ(soundingFrames(), std::llround(0.8 * kRate)) << "the segment was interrupted";

    previewer->pause();
    const std::int64_t from = recordedFrames();
    // The same start as before, but the segment is now paused, so play begins again at 0.2 s,
    // frame 9600, and does not resume at the paused position.
    previewer->play(url, 0.2);
    advance(0.1);
    EXPECT_EQ(fileFrameAt(firstSound(from)), std::llround(0.2 * kRate));
    // Plays past the end of the file. The restarted segment was given no completion, so a count of
    // 0 also shows that the first play's callback was not carried over.
    advance(2.0);
    EXPECT_EQ(completions, 0) << "the first play's completion went with its stop";
}

TEST_F(AudioPreviewerTest, completionOfAStoppedSegmentNeverEndsTheNewerPreviewOfTheSameFile)
{
    const QUrl url = indexFile(QStringLiteral("two-seconds.wav"), 2.0);
    int completions = 0;
    previewer->play(url, 0, std::nullopt, [&] { ++completions; });
    advance(0.3);
    // Stops the first segment (its completion is handled later) and starts another range.
    previewer->play(url, 0.5, 1.5, [&] { ++completions; });
    // Gives the stopped segment's late completion the chance to arrive. The URL is the same for
    // both segments, so comparing files could not tell that it belongs to the old one.
    processEvents();
    EXPECT_EQ(previewer->currentlyPlayingURL(), url);
    EXPECT_TRUE(previewer->isPlaying());
    advance(0.5);
    EXPECT_EQ(previewer->currentlyPlayingURL(), url);
    EXPECT_EQ(completions, 0);
    // Brings the new segment to 1.1 s, past its length of 1.0 s. The single completion that
    // follows is therefore its own.
    advance(0.6);
    EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    EXPECT_EQ(completions, 1);

    previewer->play(url, 0, std::nullopt, [&] { ++completions; });
    previewer->stop();
    // Longer than the whole file, so a completion still waiting on the stopped segment would have
    // shown up.
    advance(2.5);
    EXPECT_EQ(completions, 1) << "stop called a completion";
}

TEST_F(AudioPreviewerTest, positionTicksWhilePlayingAndStopsWhenAnotherFileStarts)
{
    const QUrl first = indexFile(QStringLiteral("first.wav"), 2.0);
    const QUrl second = indexFile(QStringLiteral("second.wav"), 2.0);
    previewer->play(first, 0.5);
    advance(0.25);
    EXPECT_NEAR(previewer->currentPlaybackTime(), 0.75, 1e-9);
    previewer->play(second, 0.0);
    // The new file's start shows at once, before a tick, and nothing of the first file's 0.75
    // remains.
    EXPECT_EQ(previewer->currentPlaybackTime(), 0.0);
    advance(0.1);
    EXPECT_NEAR(previewer->currentPlaybackTime(), 0.1, 1e-9);
    previewer->stop();
    // A ticker still running after the stop would move the position away from 0 here.
    advance(0.2);
    EXPECT_EQ(previewer->currentPlaybackTime(), 0.0);
}

TEST_F(AudioPreviewerTest, volumeIsClampedAppliedToTheAudioAndWrittenBackToTheSettings)
{
    attachSettings();
    processEvents();
    // Percent goes in, a gain from 0 to 1 reaches the output, and the limited percent is stored:
    // 150 gives a gain of 1.0 and a stored 100.
    struct Case {
        float percent;
        float outputVolume;
        float stored;
    };
    const Case cases[] = {{150, 1.0f, 100}, {-5, 0.0f, 0}, {40, 0.4f, 40}, {50, 0.5f, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        previewer->setVolume(c.percent);
        // Lets the notification from the settings come back before checking, so a stored value
        // that upset the volume again would be seen.
        processEvents();
        EXPECT_FLOAT_EQ(previewer->outputVolume(), c.outputVolume);
        EXPECT_FLOAT_EQ(settings->previewVolume(), c.stored);
    }
    // The opposite direction: a change made in the settings reaches the previewer without a call
    // to setVolume.
    settings->setPreviewVolume(25);
    processEvents();
    EXPECT_FLOAT_EQ(previewer->outputVolume(), 0.25f) << "the settings' notification is followed";

    previewer->setVolume(50);
    const QUrl url = indexFile(QStringLiteral("level.wav"), 1.0);
    previewer->play(url, 0.5);
    advance(0.2);
    const std::int64_t frame = firstSound() + 2000;
    // The segment starts at file frame 24000, so 2000 frames later the file holds 26001 /
    // kIndexScale, and the volume of 50 halves it.
    EXPECT_FLOAT_EQ(sample(frame, 0), 0.5f * float(double(kRate / 2 + 2000 + 1) / kIndexScale));
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// A stop or a pause ramps the cue to silence over 10 ms, as the pads do, never a cut: on a
// steady level no step between two frames is steeper than the ramp, and the ramp ends in time.
TEST_F(AudioPreviewerTest, stopAndPauseRampToSilenceWithoutAStep)
{
    // A constant level has no steps of its own, so every difference between neighbouring frames
    // comes from the fade.
    constexpr float kLevel = 0.5f;
    const QString path = home.file(QStringLiteral("steady.wav"));
    ASSERT_TRUE(writeFloatWav(path, kRate, generateFrames(3 * kRate, [](std::int64_t, int) { return kLevel; })));
    const QUrl url = QUrl::fromLocalFile(path);
    const std::int64_t rampFrames = stopRampFrames();
    const struct {
        const char* what;
        // Holds the member function to call, so stop and pause go through exactly the same
        // measurements.
        void (AudioPreviewer::*end)();
    } cases[] = {{"stop", &AudioPreviewer::stop}, {"pause", &AudioPreviewer::pause}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output().clearRecording();
        previewer->play(url, 0);
        advance(0.5);
        // The fade has to begin at the full level, or the slope and length measured below would
        // mean nothing.
        ASSERT_EQ(sample(recordedFrames() - 1, 0), kLevel);
        // One frame before the fade, so that a sudden drop at its very first frame counts as a
        // step.
        const std::int64_t from = recordedFrames() - 1;
        (previewer.get()->*c.end)();
        // The state changes inside the call, while the audio is still fading out.
        EXPECT_FALSE(previewer->isPlaying()) << "stopped for the caller at once";
        advance(0.2);

        // A fade of 480 frames from 0.5 falls by about 0.00104 per frame, with one percent allowed
        // for rounding. A plain cut would be a single step of 0.5.
        EXPECT_LE(steepestStep(from), kLevel / float(rampFrames) * 1.01f) << "a step steeper than the ramp";
        EXPECT_LE(soundingFrames(from), rampFrames + 1) << "the ramp outlasted 10 ms";
        // Both ways of ending must reach exact silence, not just a low level.
        EXPECT_EQ(sample(recordedFrames() - 1, 0), 0.0f);
    }
}

} // namespace
} // namespace kestovane::test
