/*
 * Plays pads on a wall that renders offline against a manual clock, then judges them by the
 * recorded samples. A test loads a clip onto a pad, presses it, advances the clock, which also
 * runs pending events, and reads the recording. Index files reveal which file frame sounded, flat
 * files reveal the gain, and a tone serves where a level is followed by its peaks. Nothing is
 * rendered until the clock advances, so checks made straight after a press see only what the
 * manager does at once.
 */
#include "HotspotRig.h"

#include "platform/audio/MediaPlayer.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

class HotspotPlaybackTest : public HotspotRig {
protected:
    // The rig leaves the manager empty until makeManager() runs; loading a pad or reading the
    // output before that would use a null pointer.
    HotspotPlaybackTest() { makeManager(); }

    // Reads the record as the wall holds it now. A slot returned by loadPad is a copy and does not
    // follow later updates.
    const HotspotSlot& pad(int index) { return manager->padSlots().at(index); }
    bool sounding(int index) { return manager->isPlaying(pad(index).id); }
};

// What a press on a one-second index file plays: the first and last file frames heard and how
// many frames sounded.
TEST_F(HotspotPlaybackTest, APressPlaysTheClipBetweenItsTrims)
{
    struct Case {
        const char* name;
        double trimStart;
        // Counted back from the end of the file, not a position in it.
        double trimEnd;
        std::int64_t firstFileFrame;
        std::int64_t lastFileFrame; // -1: nothing plays
    };
    // Expected frames are seconds times 48000, with the end point excluded: trims of 0.25 on both
    // sides leave 0.25 s to 0.75 s, so frames 12000 to 35999. The last 50 ms are 2400 frames,
    // starting at 48000 - 2400 = 45600. Trims of 0.6 and 0.4 add up to the whole second and leave
    // nothing to play.
    const Case cases[] = {
        {"whole file", 0, 0, 0, 47999},
        {"start and end trims", 0.25, 0.25, 12000, 35999},
        {"start beyond the end plays the last 50 ms", 5, 0, 45600, 47999},
        {"negative trims play the whole file", -1, -2, 0, 47999},
        {"trims covering the file", 0.6, 0.4, -1, -1},
        {"end trim beyond the file", 0, 3, -1, -1},
    };
    const QUrl url = indexFile("index.wav", 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses pad 0, so both trims are set each time and none is left over from the
        // case before.
        const HotspotSlot slot = loadPad(0, url, [&c](HotspotSlot& s) {
            s.trimStart = c.trimStart;
            s.trimEnd = c.trimEnd;
        });
        // From here frame 0 is the first frame of this case, which is why the searches below start
        // at 0.
        output().clearRecording();
        const std::int64_t from = 0;
        testing::internal::CaptureStdout();
        press(slot);
        // Checked before the clock moves: whether the pad plays or is refused is settled inside
        // the press.
        EXPECT_EQ(sounding(0), c.lastFileFrame >= 0);
        advance(1.5);
        // Trims that leave nothing to play are refused silently, unlike a file that cannot be
        // read.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(sounding(0)) << "stopped at its end";
        EXPECT_EQ(manager->progressOf(slot.id), 0.0);
        // firstSound() gives -1 when nothing sounded, and sample(-1) would count as a failure of
        // its own.
        if (c.lastFileFrame < 0) {
            EXPECT_EQ(firstSound(from), -1);
            continue;
        }
        ASSERT_GE(firstSound(from), 0);
        EXPECT_EQ(fileFrameOf(sample(firstSound(from))), c.firstFileFrame);
        EXPECT_EQ(fileFrameOf(sample(lastSound())), c.lastFileFrame) << "ends on the frame of its right trim";
        // With both ends already matched, the count shows what lies between them: 35999 - 12000 +
        // 1 = 24000 frames for the trimmed case.
        EXPECT_EQ(soundingFrames(from), c.lastFileFrame - c.firstFileFrame + 1) << "no gap, nothing twice";
    }
}

TEST_F(HotspotPlaybackTest, APressSoundsWithinOneBlockOfThePress)
{
    const HotspotSlot slot = loadPad(0, indexFile("index.wav", 1.0));
    // The output runs idle for a while first, so the press meets a graph that is already
    // rendering.
    advance(0.3);
    output().clearRecording();
    const std::int64_t pressFrame = output().renderedFrames();
    press(slot);
    advance(0.1);
    const std::int64_t heard = firstSound();
    ASSERT_GE(heard, 0);
    // The recording was cleared just before the press, so this index is itself the delay in
    // frames. The press frame serves only the failure message.
    EXPECT_LE(heard, output().blockFrames()) << "started " << heard << " frames after the press (recording began at " << pressFrame << ")";
}

TEST_F(HotspotPlaybackTest, APressOnASoundingPadRestartsItAtFullGain)
{
    const HotspotSlot slot = loadPad(0, indexFile("index.wav", 2.0), [](HotspotSlot& s) { s.trimStart = 0.5; });
    press(slot);
    advance(0.6);
    // The pad keeps its default fade of 1.5 s, so after 0.5 s the volume is down to about two
    // thirds, clearly under the 0.9 checked below.
    manager->fadeOut(pad(0));
    advance(0.5);
    EXPECT_GT(manager->progressOf(slot.id), 0.5);
    ASSERT_LT(manager->playerOf(slot.id)->volume(), 0.9f);

    output().clearRecording();
    press(pad(0));
    // The restart resets the progress within the press, before the clock moves.
    EXPECT_EQ(manager->progressOf(slot.id), 0.0);
    advance(0.2);
    const std::int64_t first = firstSound();
    ASSERT_GE(first, 0);
    EXPECT_EQ(fileFrameOf(sample(first)), 24000) << "from its start point";
    // The index file codes the frame number in the sample value, so a gain left over from the fade
    // would decode to another frame. 4800 frames are 0.1 s.
    EXPECT_EQ(fileFrameOf(sample(first + 4800)), 24000 + 4800) << "at full gain, the fade forgotten";
    EXPECT_TRUE(sounding(0));
}

// Gains measured on a flat file of level 0.5: what sounds is 0.5 times the pad's gain. The end
// fade is set at each 0.05 s tick and reaches the audio in the next block, so the gain heard lies
// between the line at that moment and the line one tick and one block earlier.
TEST_F(HotspotPlaybackTest, TheEndFadeFallsLinearlyToTheEndPoint)
{
    struct Case {
        const char* name;
        double clipSeconds;
        double endFadeSeconds;
        double fadeLength; // what the fade lasts
        std::vector<double> secondsBeforeEnd;
    };
    // A fade of 5 s on a 1 s clip is shortened to the clip, so the level falls from the first
    // moment. A length of 0 becomes 0.1 s, which avoids a hard cut.
    const Case cases[] = {
        {"1 s on 10 s", 10.0, 1.0, 1.0, {2.0, 1.2, 0.9, 0.75, 0.5, 0.25, 0.1}},
        {"longer than the clip spans it", 1.0, 5.0, 1.0, {0.9, 0.75, 0.5, 0.25}},
        {"0 lasts 0.1 s", 1.0, 0.0, 0.1, {0.3, 0.16, 0.09, 0.04}},
    };
    // 0.05 s plus 512 / 48000 gives about 0.061 s. Half a second before the end of a 1 s fade, the
    // gain may therefore lie between 0.5 and 0.561, plus the small tolerance.
    const double lag = HotspotManager::kProgressInterval + 512.0 / kRate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HotspotSlot slot = loadPad(1, flatFile(QString::fromLatin1(c.name) + ".wav", c.clipSeconds), [&c](HotspotSlot& s) {
            s.endFadeEnabled = true;
            s.endFadeSeconds = c.endFadeSeconds;
        });
        // Taken before the press and on a clock that only advance() moves, so this is the exact
        // start of the play. The recording runs on across the cases, and sampleAt() finds each
        // moment by its clock time.
        const double start = clock.monotonicSeconds();
        press(slot);
        advance(c.clipSeconds + 0.2);
        EXPECT_FALSE(sounding(1)) << "stops at its end point";
        // Held at 1 before the fade begins and at 0 after the end point: 2.0 s before the end of a
        // 1 s fade gives 1, not 2.
        const auto line = [&c](double secondsBeforeEnd) { return std::clamp(secondsBeforeEnd / c.fadeLength, 0.0, 1.0); };
        for (const double x : c.secondsBeforeEnd) {
            const double gain = sampleAt(start + c.clipSeconds - x) / 0.5;
            EXPECT_GE(gain, line(x) - 0.002) << x << " s before the end";
            EXPECT_LE(gain, line(x + lag) + 0.002) << x << " s before the end";
        }
        EXPECT_EQ(sampleAt(start + c.clipSeconds + 0.05), 0.0f);
    }
}

TEST_F(HotspotPlaybackTest, FadeOutFallsOverItsLengthAndASecondOneGoesOnFromTheLevelReached)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 5.0), [](HotspotSlot& s) { s.fadeOutSeconds = 0; });
    press(slot);
    advance(0.5);
    const double fadeStart = clock.monotonicSeconds();
    manager->fadeOut(pad(0));
    // The 0.1 s fade, one more step in which the pad is stopped, and a millisecond so that the
    // last timer is surely due.
    advance(0.1 + HotspotManager::kFadeStepInterval + 1e-3);
    EXPECT_FALSE(sounding(0)) << "a fade of 0 lasts 0.1 s (and one step)";
    EXPECT_NEAR(sampleAt(fadeStart + 0.02) / 0.5, 1.0, 0.01);
    // The first step comes after 0.033 s and the second after 0.067 s, so at 0.05 s about two
    // thirds is heard. At 0.02 s no step has happened yet and the gain is still full.
    EXPECT_NEAR(sampleAt(fadeStart + 0.05) / 0.5, 0.5, 0.2) << "one step of a third in each 1/30 s";
    EXPECT_EQ(sampleAt(fadeStart + 0.11), 0.0f);
    EXPECT_EQ(manager->progressOf(slot.id), 0.0);

    HotspotSlot slower = pad(0);
    slower.fadeOutSeconds = 1.0;
    manager->updateSlot(slower);
    press(pad(0));
    advance(0.5);
    const double first = clock.monotonicSeconds();
    manager->fadeOut(pad(0));
    advance(0.5);
    const double second = clock.monotonicSeconds();
    manager->fadeOut(pad(0));
    advance(0.5);
    EXPECT_NEAR(sampleAt(first + 0.25) / 0.5, 0.75, 0.04);
    EXPECT_NEAR(sampleAt(second) / 0.5, 0.5, 0.04);
    // The first fade reached 0.5 after half of its second. The new one takes a full second from
    // there, so 0.45 s later 0.5 * 0.55 = 0.275 is left. Starting again from full gain would give
    // 0.55, and carrying on the first fade 0.05.
    EXPECT_NEAR(sampleAt(second + 0.45) / 0.5, 0.5 * 0.55, 0.04) << "the second fade starts from the level reached";
    // One second after the first Fade Out the pad still sounds, so the second one has replaced its
    // end time.
    EXPECT_TRUE(sounding(0));
    advance(0.6);
    EXPECT_FALSE(sounding(0));
}

TEST_F(HotspotPlaybackTest, SwitchingTheWallOffFadesEverySoundingPadOut)
{
    const HotspotSlot first = loadPad(0, flatFile("first.wav", 5.0), [](HotspotSlot& s) { s.fadeOutSeconds = 0.5; });
    // A different level and a different fade length let the mixed recording show which pad is
    // heard when: this one is gone after about 0.1 s, the other after 0.5 s.
    const HotspotSlot second = loadPad(1, flatFile("second.wav", 5.0, 0.25f), [](HotspotSlot& s) { s.fadeOutSeconds = 0; });
    press(first);
    press(second);
    advance(0.5);
    const std::int64_t offAt = recordedFrames();
    manager->setIsEnabled(false);
    advance(0.7);
    EXPECT_FALSE(sounding(0));
    EXPECT_FALSE(sounding(1));
    EXPECT_EQ(peak(offAt + std::llround(0.6 * kRate), kRate / 10), 0.0f) << "silent after the longer fade";
    // After 0.25 s the second pad is already silent, so the sample is the first pad alone at half
    // its level.
    EXPECT_NEAR(sample(offAt + kRate / 4), 0.5f * 0.5f, 0.05f) << "the first pad halfway down its own fade";
    float largestStep = 0;
    for (std::int64_t frame = offAt + 1; frame < recordedFrames(); ++frame) {
        largestStep = std::max(largestStep, std::fabs(sample(frame) - sample(frame - 1)));
    }
    // Stopping the second pad outright would show as a jump of 0.25 between neighbouring samples.
    // The bound, about 0.083, is a third of that.
    EXPECT_LT(largestStep, 0.25f / 3) << "no pad is cut";
}

TEST_F(HotspotPlaybackTest, FadeOutOnASilentPadLeavesItStopped)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 1.0));
    // The pad was not pressed, so there is nothing to fade; the request must neither start it nor
    // leave progress behind.
    manager->fadeOut(slot);
    advance(0.2);
    EXPECT_FALSE(sounding(0));
    EXPECT_EQ(manager->progressOf(slot.id), 0.0);
    EXPECT_EQ(firstSound(), -1);
}

// A Fade Out during the end fade: the two rules run side by side, and the lower level wins, so
// the tone never comes back up between them.
TEST_F(HotspotPlaybackTest, FadeOutDuringTheEndFadeNeverRaisesTheLevel)
{
    const HotspotSlot slot = loadPad(0, toneFile("tone.wav", 3.0), [](HotspotSlot& s) {
        s.endFadeEnabled = true;
        s.endFadeSeconds = 2.0; // from 1 s to 3 s: slope 0.5 per second
        s.fadeOutSeconds = 1.0;
    });
    press(slot);
    advance(1.5);
    manager->fadeOut(pad(0)); // from 0.75 to 0 in 1 s: slope 0.75 per second
    // This brings the play to 2.7 s. The Fade Out reaches zero at 2.5 s, when the end fade alone
    // would still stand at 0.25, so the pad must stop before its clip ends at 3 s.
    advance(1.2);
    EXPECT_FALSE(sounding(0));

    const std::int64_t block = 1024; // about one cycle of steps of either rule
    const double steeperSlope = 0.75 * 0.5; // per second, in sample units (tone amplitude 0.5)
    // One block plus a tick of 0.05 s at the steeper slope, 0.375 * 0.071, and 0.01 of slack:
    // about 0.037 per block.
    const double largestStep = steeperSlope * (double(block) / kRate + 0.05) + 0.01;
    // Single samples of a tone swing with the wave, so the level is taken as a peak. At 1000 Hz a
    // cycle has 48 frames, and a block holds about 21 cycles.
    float previous = peak(frameAt(1.5) - block, block);
    for (std::int64_t from = frameAt(1.5); from + block <= frameAt(2.5); from += block) {
        const float level = peak(from, block);
        EXPECT_LE(level, previous + 0.005f) << "rose at " << double(from) / kRate << " s";
        EXPECT_LE(previous - level, largestStep) << "jumped at " << double(from) / kRate << " s";
        previous = level;
    }
}

TEST_F(HotspotPlaybackTest, AVolumeChangedDuringPlayGoesOnFromTheBaseGainInTheEndFade)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 2.0), [](HotspotSlot& s) {
        s.endFadeEnabled = true;
        s.endFadeSeconds = 1.0;
    });
    const double start = clock.monotonicSeconds();
    press(slot);
    advance(0.5);
    HotspotSlot quieter = pad(0);
    quieter.volume = 50;
    manager->updateSlot(quieter);
    advance(1.6);
    EXPECT_NEAR(sampleAt(start + 0.8) / 0.5, 0.5, 1e-3) << "the new volume at once";
    // The end fade begins at 1.0 s, so at 1.2 s its line stands at 0.8 of the starting gain of 1.
    // Scaled by the new volume it would be 0.4; instead the level rises above the 0.5 heard
    // before.
    EXPECT_NEAR(sampleAt(start + 1.2) / 0.5, 0.8, 0.05) << "the end fade goes on from the gain the play started with";
}

TEST_F(HotspotPlaybackTest, AVeryShortClipsProgressStaysAtOrBelowHalf)
{
    const HotspotSlot slot = loadPad(0, flatFile("short.wav", 0.05));
    double largest = 0;
    // The largest value is collected from the signal, because the progress is back at zero once
    // the clip has ended.
    QObject::connect(manager.get(), &HotspotManager::playbackProgressChanged, [&] { largest = std::max(largest, manager->progressOf(slot.id)); });
    press(slot);
    advance(0.3);
    EXPECT_FALSE(sounding(0));
    EXPECT_LE(largest, 0.5);
}

TEST_F(HotspotPlaybackTest, ProgressFollowsThePlayhead)
{
    const HotspotSlot slot = loadPad(0, flatFile("flat.wav", 2.0), [](HotspotSlot& s) { s.trimStart = 1.0; });
    press(slot);
    advance(0.4);
    // One second is left after the trim, so 0.4 s of play is 0.4 of progress, counted from the
    // start point and not from the start of the file. The tolerance is a little more than one
    // progress tick of 0.05 s.
    EXPECT_NEAR(manager->progressOf(slot.id), 0.4, 0.06);
}

TEST_F(HotspotPlaybackTest, AnUnreadableFilePrintsItsLineAndStaysStopped)
{
    const QUrl url = garbageFile("broken.wav");
    const HotspotSlot slot = loadPad(0, url);
    testing::internal::CaptureStdout();
    press(slot);
    // The capture spans the press and the events after it, so a failure reported late, or reported
    // twice, is caught as well.
    advance(0.2);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string expected = "Hotspots: Playback failed for " + url.toString().toStdString() + ": ";
    // rfind() at position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(output.rfind(expected, 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_FALSE(sounding(0));
}

TEST_F(HotspotPlaybackTest, AMissingFileOrAForeignUrlIsNotOpened)
{
    for (const QUrl url : {QUrl::fromLocalFile(home.file("gone.wav")), QUrl("http://example.com/a.mp3")}) {
        HotspotSlot slot = pad(2);
        slot.url = url;
        testing::internal::CaptureStdout();
        // The changed record goes straight to play() without updateSlot(), so play() works from
        // the record it is given. The output is read without moving the clock: the refusal happens
        // within the call, before a player exists.
        manager->play(slot);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.rfind("Hotspots: Playback failed for " + url.toString().toStdString() + ": ", 0), 0u) << output;
        EXPECT_FALSE(sounding(2));
        EXPECT_EQ(manager->playerOf(slot.id), nullptr);
    }
}

} // namespace
} // namespace kestovane::test
