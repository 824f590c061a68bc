/*
 * Runs the volume curve of a segue over the two decks and checks the factor, the player volume and
 * the captured gain it leaves on them. The fixture loads a constant-level file on both decks; a
 * test then starts a curve through programOutput(), moves the test clock and reads the factors
 * back from the engine. The engine lives for a whole test, so later rounds of a loop start from
 * what the round before left.
 */
#include "ProgramOutputFixture.h"
#include "playout/engine/ProgramOutput.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Deck = PlayoutEngine::Deck;

// Track A is the outgoing side and track B the incoming one, whichever decks they are on: with
// Deck::b outgoing, the A values drive deck B. The defaults make a full cross-fade.
SegueSettings crossFade(double seconds, double aStart = 1.0, double aEnd = 0.0, double bStart = 0.0, double bEnd = 1.0)
{
    SegueSettings segue;
    segue.overlapSeconds = seconds;
    segue.trackAVolumeStart = aStart;
    segue.trackAVolumeEnd = aEnd;
    segue.trackBVolumeStart = bStart;
    segue.trackBVolumeEnd = bEnd;
    return segue;
}

class OverlapVolumeCurveTest : public ProgramOutputFixture {
protected:
    OverlapVolumeCurveTest()
    {
        engine.programOutput().setAudioSettings(&settings);
        load(engine.deckA(), constantFile("a.wav", 0.5f, 5.0));
        load(engine.deckB(), constantFile("b.wav", 0.5f, 5.0));
    }

    float curveFactor(Deck deck) const
    {
        return deck == Deck::a ? engine.deckAVolumeMultiplier() : engine.deckBVolumeMultiplier();
    }
    MediaPlayer* player(Deck deck) const { return deck == Deck::a ? engine.deckA() : engine.deckB(); }
};

} // namespace

TEST_F(OverlapVolumeCurveTest, TheCurveMovesBothDecksLinearlyOverTheOverlapAndEndsOnItsEndValues)
{
    for (const Deck outgoing : {Deck::a, Deck::b}) {
        const Deck incoming = outgoing == Deck::a ? Deck::b : Deck::a;
        engine.programOutput().startOverlapVolumeCurve(crossFade(3.0), outgoing);
        // The start values are in place as soon as the call returns, before the clock moves.
        EXPECT_EQ(curveFactor(outgoing), 1.0f);
        EXPECT_EQ(curveFactor(incoming), 0.0f);
        EXPECT_EQ(player(incoming)->volume(), 0.0f);
        EXPECT_TRUE(engine.programOutput().isOverlapCurveRunning());

        clock.advance(1.5);
        // Half of 3 s gives 0.5. The factor moves by a third per second, so 0.011 lets the last
        // step lie about 33 ms back.
        EXPECT_NEAR(curveFactor(outgoing), 0.5f, 0.011f);
        EXPECT_NEAR(curveFactor(incoming), 0.5f, 0.011f);
        EXPECT_FLOAT_EQ(player(outgoing)->volume(), curveFactor(outgoing));

        // Now 3.1 s in, past the end of the curve, so the end values must be exact.
        clock.advance(1.6);
        EXPECT_EQ(curveFactor(outgoing), 0.0f);
        EXPECT_EQ(curveFactor(incoming), 1.0f);
        EXPECT_EQ(player(outgoing)->volume(), 0.0f);
        EXPECT_EQ(engine.programOutput().programCaptureState().gain(outgoing == Deck::a ? u"A" : u"B"), 0.0f);
        EXPECT_FALSE(engine.programOutput().isOverlapCurveRunning());
    }
}

TEST_F(OverlapVolumeCurveTest, ShortOverlapsRunNoCurveAndSegueVolumesAreHeldWithinRange)
{
    // An overlap of 0.05 s runs no curve and puts both decks at full volume; 0.06 s runs one.
    // Start values are held to 0...1, so 1.4 gives 1 and -0.2 gives 0, while NaN gives 0.
    const struct {
        SegueSettings segue;
        bool curve;
        float outgoing;
        float incoming;
    } cases[] = {
        {crossFade(0.05), false, 1.0f, 1.0f},
        {crossFade(0.06), true, 1.0f, 0.0f},
        {crossFade(2.0, 1.4, 0.0, -0.2, 1.0), true, 1.0f, 0.0f},
        {crossFade(2.0, std::nan(""), 0.0, 0.3, 1.0), true, 0.0f, 0.3f},
    };
    for (const auto& row : cases) {
        // Neither 0 nor 1, so a factor that the call leaves untouched shows up, also in the row
        // without a curve.
        engine.setDeckAVolumeMultiplier(0.7f);
        engine.programOutput().startOverlapVolumeCurve(row.segue, Deck::a);
        EXPECT_EQ(engine.programOutput().isOverlapCurveRunning(), row.curve) << row.segue.overlapSeconds;
        EXPECT_EQ(engine.deckAVolumeMultiplier(), row.outgoing) << row.segue.overlapSeconds;
        EXPECT_EQ(engine.deckBVolumeMultiplier(), row.incoming) << row.segue.overlapSeconds;
        EXPECT_EQ(engine.deckB()->volume(), row.incoming) << row.segue.overlapSeconds;
    }
}

// A fade and a curve on the same deck each keep their own factor: the heard volume and the
// captured gain are their product, and the start of a curve does not undo a fade-in.
TEST_F(OverlapVolumeCurveTest, ACurveThatStartsDuringAFadeInLeavesTheFadeAlone)
{
    engine.programOutput().addProgramCaptureSink(sink);
    engine.deckA()->play();
    engine.programOutput().setDeckFadeMultiplier(Deck::b, 0.0f); // deck B starts under a fade-in
    engine.deckB()->play();
    // Track B stays at 1.0 throughout, which leaves the fade as the one thing that moves deck B's
    // volume.
    engine.programOutput().startOverlapVolumeCurve(crossFade(2.0, 1.0, 0.0, 1.0, 1.0), Deck::a);
    EXPECT_EQ(engine.deckBManualVolumeMultiplier(), 0.0f);
    EXPECT_EQ(engine.deckB()->volume(), 0.0f);
    EXPECT_EQ(engine.programOutput().programCaptureState().gain(u"B"), 0.0f);

    // A stand-in fade-in of 1 s that writes only its factor.
    const double fadeStart = clock.monotonicSeconds();
    const TimerId fade = clock.every(0.03, [&] {
        engine.programOutput().setDeckFadeMultiplier(Deck::b, float(clock.monotonicSeconds() - fadeStart));
    });
    for (int i = 0; i < 10; ++i) {
        renderFor(0.03);
        EXPECT_FLOAT_EQ(engine.deckB()->volume(), engine.deckBManualVolumeMultiplier()) << i;
        EXPECT_FLOAT_EQ(engine.deckA()->volume(), engine.deckAVolumeMultiplier()) << i;
    }
    clock.cancel(fade);
    // The fade reaches about 0.3 after ten steps of 0.03 s, so samples stay near 0.15. A curve
    // start that reset the fade would let 0.5 through.
    for (float sample : sink->left("B")) {
        ASSERT_LE(sample, 0.5f * 0.31f);
    }
}
