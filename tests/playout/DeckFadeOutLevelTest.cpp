// What a deck is heard at while it fades out to be emptied (the skip, the clean-up of a finished
// deck): the fade starts from the level the deck is heard at, whatever makes it up (fade-out,
// fade-in, overlap curve, ducking), never rises and reaches silence on the ramp's schedule. And
// fades are heard before any output settings are attached.

#include "PlaybackFixture.h"
#include "playout/engine/ProgramOutput.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

class DeckFadeOutLevelTest : public PlaybackFixture {
protected:
    // The largest rise from one heard frame to the next over [from, to).
    float largestRise(std::int64_t from, std::int64_t to) const
    {
        float rise = 0.0f;
        for (std::int64_t frame = std::max<std::int64_t>(from, 1); frame < to; ++frame) {
            rise = std::max(rise, std::fabs(heardLeft(frame)) - std::fabs(heardLeft(frame - 1)));
        }
        return rise;
    }
    std::int64_t framesFor(double seconds) const { return std::llround(seconds * kRate); }
    // An 8 s row hands over to the skipped one with a 3 s cross-fade whose incoming side starts at
    // `incomingStart` and fades in over `fadeIn`; plays until `into` seconds into the cross-fade.
    void playIntoCrossFade(double incomingStart, double fadeIn, double into)
    {
        PlayoutItem outgoing = song("outgoing", 0.5f, 8);
        outgoing.segueToNext.overlapSeconds = 3.0;
        outgoing.segueToNext.trackAVolumeEnd = 0.0;
        outgoing.segueToNext.trackBVolumeStart = incomingStart;
        outgoing.segueToNext.trackBFadeInSeconds = fadeIn;
        engine.appendItems({outgoing, song("incoming", 0.25f, 8), song("next", 0.0f, 10)});
        engine.play();
        renderFor(5.0 + into);
    }
};

TEST_F(DeckFadeOutLevelTest, ASkipNeverSwellsAndReachesSilenceOnTheRampsSchedule)
{
    // Every row sounds at a positive constant, so what is heard is the sum of the deck levels; the
    // row after the skipped one is silent.
    const struct {
        const char* name;
        std::function<void()> logAndPlay; // plays up to the moment of the skip
        double skipFade;                  // the ramp's length
        std::function<void()> duringSkip = {};
    } cases[] = {
        {"at full level", [this] {
             engine.appendItems({song("on air", 0.5f, 10), song("next", 0.0f, 10)});
             engine.play();
             renderFor(1.0);
         }, 1.1},
        {"during a fade-out", [this] {
             PlayoutItem row = song("on air", 0.5f, 10);
             row.segueToNext.trackAFadeOutSeconds = 4.0; // from 6 s on
             engine.appendItems({row, song("next", 0.0f, 10)});
             engine.play();
             renderFor(8.0); // half way down
         }, 4.0},
        {"early in a cross-fade, the incoming row still rising",
            [this] { playIntoCrossFade(0.0, 2.0, 0.5); }, 1.1},
        {"late in a cross-fade, the outgoing row nearly gone", [this] { playIntoCrossFade(0.2, 0.0, 2.5); }, 1.1},
        {"under ducking that is released during the skip", [this] {
             engine.appendItems({song("on air", 0.5f, 10), song("next", 0.0f, 10)});
             engine.play();
             engine.setMicrophoneDuckingMultiplier(0.4f);
             engine.programOutput().updateDuckingTarget(0.05);
             renderFor(1.0);
         }, 1.1, [this] {
             engine.setMicrophoneDuckingMultiplier(1.0f);
             engine.programOutput().updateDuckingTarget(0.05);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearLog();
        c.logAndPlay();
        const std::int64_t skippedAt = heardFrames();
        const float before = std::fabs(heardLeft(skippedAt - 1));
        ASSERT_GT(before, 0.01f);

        engine.skipToNext();
        renderFor(0.2);
        if (c.duringSkip) {
            c.duringSkip();
        }
        renderFor(c.skipFade + 0.1);

        EXPECT_LE(largestRise(skippedAt, heardFrames()), 1e-6f) << "the heard level rose after the skip";
        // A step's level is reached within the block rendered after it: checked one step later.
        for (const int step : {10, 20, 29}) {
            const std::int64_t due = skippedAt + framesFor(c.skipFade * (step + 1) / PlayoutEngine::deckFadeOutSteps);
            EXPECT_LE(std::fabs(heardLeft(due)), before * (1.0f - step / 30.0f) + 1e-4f) << "step " << step;
        }
        EXPECT_EQ(heardLeft(skippedAt + framesFor(c.skipFade + 0.05)), 0.0f) << "silent once the ramp is done";
        EXPECT_EQ(engine.currentItem()->title, "next");
    }
}

TEST_F(DeckFadeOutLevelTest, TheCleanUpFadeStartsFromTheLevelHeardAndOnlyGoesDown)
{
    // The outgoing row still sounds on the other deck, under its overlap curve and its fade-out,
    // when the incoming row ends (it is shorter than the overlap): the clean-up fade takes it from
    // there to silence over 1.5 s.
    PlayoutItem outgoing = song("outgoing", 0.5f, 8);
    outgoing.segueToNext.overlapSeconds = 4.0;
    outgoing.segueToNext.trackAVolumeEnd = 0.0;
    outgoing.segueToNext.trackAFadeOutSeconds = 5.0; // from 3 s on
    PlayoutItem shortRow = song("short", 0.0f, 2);
    shortRow.segueToNext.overlapSeconds = 0.0;
    engine.appendItems({outgoing, shortRow, song("last", 0.0f, 4)});
    engine.play();
    renderFor(6.0); // the short row ends 2 s into the 4 s curve
    const std::int64_t endedAt = heardFrames();
    const float before = std::fabs(heardLeft(endedAt - 1));
    EXPECT_GT(before, 0.05f);
    renderFor(1.6);
    EXPECT_LE(largestRise(endedAt - framesFor(0.05), heardFrames()), 1e-6f);
    EXPECT_EQ(heardSecondsAgo(0.05), 0.0f);
    EXPECT_EQ(statuses(), QStringList({"outgoing=played", "short=played", "last=playing"}));
}

class FadeWithoutSettingsTest : public ProgramOutputFixture {};

TEST_F(FadeWithoutSettingsTest, AFadeIsHeardBeforeSettingsAreAttachedAndTheirDefaultsTakeOverWithoutAJump)
{
    PlayoutItem row = songRow("row");
    row.url = QUrl::fromLocalFile(constantFile("row.wav", 0.5f, 6));
    row.duration = QStringLiteral("0:06");
    row.segueToNext.trackAFadeOutSeconds = 4.0; // from 2 s on
    engine.appendItems({row});
    engine.play();
    clock.advance(3.0);
    const float fading = output.recorded()[std::size_t(2 * (output.recordedFrames() - 1))];
    EXPECT_NEAR(fading, 0.5f * 0.75f, 0.01f) << "a quarter of the way down";

    engine.programOutput().setAudioSettings(&settings);
    clock.advance(0.01);
    const float attached = output.recorded()[std::size_t(2 * (output.recordedFrames() - 1))];
    EXPECT_NEAR(attached, fading, 0.005f);
    clock.advance(1.0);
    EXPECT_NEAR(output.recorded()[std::size_t(2 * (output.recordedFrames() - 1))], 0.5f * 0.5f, 0.01f);
}

} // namespace
