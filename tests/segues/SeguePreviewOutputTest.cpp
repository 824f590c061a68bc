// The preview volume read from the audio settings' preferences, and the track gains applied by
// the players' taps, as heard on the offline output.

#include "SeguePreviewTestSupport.h"

#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "segues/SeguePreviewGainTapBox.h"

namespace kestovane::test {
namespace {

using SeguePreviewOutput = SeguePreviewRig;

// Each value is checked twice, once as the engine's own reading and once as the volume both
// players get from a start, so a start that bypassed the reading would be noticed.
TEST_F(SeguePreviewOutput, thePreviewVolumeIsTheStoredPercentHeldToZeroToOne)
{
    struct Case {
        const char* name;
        // A variant, because the stored type matters: the text "50" is not converted but ignored
        // and gives full volume, while a double and an integer 80 both give 0.8. An invalid
        // variant stands for an absent value.
        QVariant stored;
        float volume;
    };
    const Case cases[] = {
        {"50", 50.0, 0.5f},
        {"150", 150.0, 1.0f},
        {"-20", -20.0, 0.0f},
        {"absent", QVariant(), 1.0f},
        {"a text", QStringLiteral("50"), 1.0f},
        {"80 stored as a double", 80.0, 0.8f},
        {"80 stored as an integer", qint64(80), 0.8f},
    };
    UserDefaults& defaults = UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set(QStringLiteral("previewVolumef"), c.stored);
        EXPECT_FLOAT_EQ(engine->previewOutputVolume(), c.volume);
        startAt(5.0, transition(3.0));
        EXPECT_FLOAT_EQ(engine->playerA().volume(), c.volume);
        EXPECT_FLOAT_EQ(engine->playerB().volume(), c.volume);
    }
}

TEST_F(SeguePreviewOutput, theVolumeSetInTheAudioSettingsIsTheOneHeard)
{
    AudioSettings settings(UserDefaults::standard());
    // Goes through the settings' own setter and not the key, so the test fails if the two sides
    // disagree on the key or on the scale. 50 percent must halve the tone's measured level.
    settings.setPreviewVolume(50);
    startAt(5.0, transition(3.0));
    ASSERT_TRUE(engine->isPlayerAPositioned());
    EXPECT_NEAR(playAndMeasure(engine->playerA()), 0.5 * kToneRms, 0.01);
}

TEST_F(SeguePreviewOutput, trackGainsAreAppliedToTheDecodedAudioOfAAndB)
{
    struct Case {
        const char* name;
        double gain;
        bool tapped;
        double rmsRatio;
    };
    // A gain of 1.0004 is close enough to 1 to need no tap, and a value that is not a number falls
    // back to unity without one. Zero and negative gains do get a tap, as silence has to be
    // produced by it: -3 acts as 0 and doesn't invert the tone.
    const Case cases[] = {
        {"1.0004 leaves the level alone", 1.0004, false, 1.0},
        {"0 silences", 0.0, true, 0.0},
        {"negative silences", -3.0, true, 0.0},
        {"not a number plays at unity", kNaN, false, 1.0},
        {"0.5 halves", 0.5, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegueSettings settings = transition(3.0);
        settings.trackAGain = c.gain;
        startAt(5.0, settings);
        EXPECT_EQ(engine->playerA().processingTap() != nullptr, c.tapped);
        // The gain was set for A alone, so a tap here would mean that it had reached the wrong
        // player.
        EXPECT_EQ(engine->playerB().processingTap(), nullptr);
        EXPECT_NEAR(playAndMeasure(engine->playerA()), c.rmsRatio * kToneRms, 0.005);
    }
}

TEST_F(SeguePreviewOutput, aLoudGainIsLimitedToTenAndSoftClippedBelowFullScale)
{
    SegueSettings settings = transition(3.0);
    settings.trackBGain = 2.0;
    startAt(14.0, settings); // inside the overlap: B is under way at 0.5 + 3 - 1 = 2.5 s
    ASSERT_TRUE(engine->isPlayerBPositioned());
    const double rms = playAndMeasure(engine->playerB());
    // A gain of 2 is 20 * log10(2) = 6.02 dB. The tolerance of 0.5 dB leaves room for the little
    // that soft clipping takes off the peaks.
    EXPECT_NEAR(20 * std::log10(rms / kToneRms), 6.0, 0.5);
    EXPECT_LT(peakOfLast(0.2), 0.999f);
    EXPECT_GT(peakOfLast(0.2), 0.985f);

    settings.trackBGain = 25.0;
    startAt(14.0, settings);
    auto tap = std::dynamic_pointer_cast<SeguePreviewGainTapBox>(engine->playerB().processingTap());
    ASSERT_TRUE(tap);
    // 25 is held to 10 in the tap itself, so the limit is read from there; the clipped sound alone
    // could hardly tell the two apart.
    EXPECT_EQ(tap->gain(), 10.0f);
    // The rms of a full-scale sine is about 0.707 and that of a square wave equals its peak, so a
    // value above 0.9 shows the flattened tops.
    EXPECT_GT(playAndMeasure(engine->playerB()), 0.9) << "a tone at ten times its level is nearly square";
    EXPECT_LE(peakOfLast(0.2), 0.999f) << "soft clipping stops at its ceiling";
}

} // namespace
} // namespace kestovane::test
