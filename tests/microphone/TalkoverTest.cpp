/*
 * Checks how talk on two microphones lowers the program and lets it back up. The tests hand talk
 * states to the service through updateTalkover, whose second argument picks the microphone, and
 * then read the result at three points: the multiplier the engine was given, the level once the
 * ramp has settled, and the status the service publishes. Settings and clock are shared by the
 * steps of a test, so a step that talks is followed by one that releases before the next case
 * starts from full level.
 */
#include "MicrophoneFixture.h"

#include "playout/DuckingRamp.h"

#include <algorithm>
#include <cmath>

namespace kestovane::test {
namespace {

using TalkoverTest = MicrophoneFixture;

TEST_F(TalkoverTest, TheStrengthDucksTheProgramWithAFloorOfMinus20Decibels)
{
    // The multiplier is 10^(-dB/20): 6 dB gives 10^-0.3 = 0.501. From 20 dB on it stays at 0.1, so
    // 24 dB has the same row value as 20 dB.
    const struct {
        double strengthDB;
        float multiplier;
    } cases[] = {{0, 1.0f}, {3, 0.708f}, {6, 0.501f}, {12, 0.251f}, {18, 0.126f}, {20, 0.1f}, {24, 0.1f}};
    for (const auto& c : cases) {
        settings.setMicDuckingStrength(c.strengthDB);
        EXPECT_NEAR(CapturelessMicrophoneService::duckingMultiplier(c.strengthDB), c.multiplier, 0.0005) << c.strengthDB;

        service.updateTalkover(true, false);
        EXPECT_NEAR(engine.microphoneDuckingMultiplier(), c.multiplier, 0.0005) << c.strengthDB;
        EXPECT_NEAR(programDuckingSettled(), c.multiplier, 0.0005) << c.strengthDB;
        // At 0 dB the multiplier is 1, so the talk leaves the program unducked.
        EXPECT_EQ(service.isProgramDucked(), c.multiplier < 1) << c.strengthDB;

        service.updateTalkover(false, false);
        EXPECT_EQ(engine.microphoneDuckingMultiplier(), 1.0f);
        EXPECT_EQ(programDuckingSettled(), 1.0f) << "the program comes back when the talk ends";
        EXPECT_FALSE(service.isProgramDucked());
    }
}

TEST_F(TalkoverTest, TheFadeTimesTheRampBothWays)
{
    // A fade below 10 ms is raised to 10 ms, which keeps the gain from jumping; a longer one
    // passes unchanged.
    EXPECT_EQ(CapturelessMicrophoneService::duckingFade(0.001), 0.01);
    EXPECT_EQ(CapturelessMicrophoneService::duckingFade(0.2), 0.2);
    for (const double fade : {0.01, 0.08, 0.4}) {
        settings.setMicDuckingFade(fade);
        // Talking comes first, so that the release starts from a settled dip.
        for (const bool talking : {true, false}) {
            service.updateTalkover(talking, false);
            // The engine is asked for the configured fade, even where its own shortest ramp is
            // longer.
            EXPECT_EQ(engine.lastCombinedDuckingDuration(), fade);
            // No strength is set here: 0.251 is the multiplier of 12 dB, 10^(-0.6).
            const float target = talking ? 0.251f : 1.0f;
            // The engine ramps over its shortest ramp at least.
            const double ramp = std::max(fade, DuckingRamp::minimumSeconds);
            clock.advance(ramp * 0.6);
            EXPECT_GT(std::fabs(engine.currentDuckingMultiplier() - target), 0.001f) << fade << " still on its way";
            // The remaining 40 % plus a microsecond, so that rounding in the clock cannot leave
            // the ramp just short of its end.
            clock.advance(ramp * 0.4 + 1e-6);
            EXPECT_NEAR(engine.currentDuckingMultiplier(), target, 0.0005) << fade;
        }
    }
}

TEST_F(TalkoverTest, OneMicrophoneStoppingLeavesTheProgramDuckedWhileTheOtherTalks)
{
    // Both orders are tried, since the outcome must not depend on which microphone falls silent
    // first.
    for (const bool secondStopsFirst : {false, true}) {
        service.updateTalkover(true, false);
        service.updateTalkover(true, true);
        ASSERT_NEAR(programDuckingSettled(), 0.251f, 0.0005);

        int talkoverChanges = 0;
        // Connected after both microphones have started, so the change to active is not counted.
        const auto counting = QObject::connect(&service, &MicrophoneService::isTalkoverActiveChanged, [&] { ++talkoverChanges; });
        service.updateTalkover(false, secondStopsFirst);
        EXPECT_NEAR(engine.microphoneDuckingMultiplier(), 0.251f, 0.0005);
        EXPECT_NEAR(programDuckingSettled(), 0.251f, 0.0005) << "the program stays under the voice still talking";

        // Both microphones publish in turns: the quiet one and the talking one.
        for (int round = 0; round < 3; ++round) {
            service.publishMeters(false, false, secondStopsFirst, -70, -60);
            service.publishMeters(true, true, !secondStopsFirst, -20, -8);
        }
        EXPECT_TRUE(service.isTalkoverActive());
        EXPECT_EQ(talkoverChanges, 0) << "the talkover readout does not flicker between the two microphones";
        EXPECT_EQ(service.statusText(), QStringLiteral("Mic live, program ducked"));
        // The lambda holds a reference to this pass's counter, and the release below changes the
        // state again.
        QObject::disconnect(counting);

        service.updateTalkover(false, !secondStopsFirst);
        EXPECT_FALSE(service.isTalkoverActive());
        EXPECT_EQ(programDuckingSettled(), 1.0f) << "the program comes back once both have stopped";
    }
}

TEST_F(TalkoverTest, ReappliedSettingsKeepTheProgramDuckedWhileAMicrophoneTalks)
{
    const auto applySettingsTalkover = [this] {
        // The second argument forces the release; it is true when the settings leave no microphone
        // live.
        service.applyTalkover(service.isAnyMicTalking(), !CapturelessMicrophoneService::isAnyMicLive(settings));
    };
    service.updateTalkover(true, true);
    ASSERT_NEAR(programDuckingSettled(), 0.251f, 0.0005);

    settings.setMicDuckingStrength(6);
    applySettingsTalkover();
    EXPECT_TRUE(service.isTalkoverActive());
    EXPECT_NEAR(programDuckingSettled(), 0.501f, 0.0005) << "a settings change while the operator talks keeps the dip";

    // Muting the talking microphone clears its flag: the program comes back and stays up when the
    // microphone is unmuted, until it talks again.
    settings.setSecondInputMuted(true);
    applySettingsTalkover();
    EXPECT_FALSE(service.isTalkoverActive());
    EXPECT_EQ(programDuckingSettled(), 1.0f);
    settings.setSecondInputMuted(false);
    applySettingsTalkover();
    EXPECT_EQ(programDuckingSettled(), 1.0f);
    service.updateTalkover(true, true);
    // The 6 dB set above still applies, hence 0.501 and not 0.251.
    EXPECT_NEAR(programDuckingSettled(), 0.501f, 0.0005);

    // With no microphone live the release is forced, over 0.05 s.
    settings.setInputMuted(true);
    settings.setSecondInputMuted(true);
    applySettingsTalkover();
    EXPECT_EQ(engine.microphoneDuckingMultiplier(), 1.0f);
    EXPECT_EQ(engine.lastCombinedDuckingDuration(), 0.05);
    EXPECT_EQ(programDuckingSettled(), 1.0f);
    EXPECT_FALSE(service.isProgramDucked());
}

TEST_F(TalkoverTest, WithoutAnAudibleDipTheProgramStaysUpAndTheStatusSaysMicLive)
{
    // The talk is reported in all three rows, but the program dips in the last alone: ducking must
    // be on and its strength above 0 dB.
    const struct {
        bool duckingEnabled;
        double strengthDB;
        const char* status;
    } cases[] = {{false, 12, "Mic live"}, {true, 0, "Mic live"}, {true, 12, "Mic live, program ducked"}};
    for (const auto& c : cases) {
        settings.setMicDuckingEnabled(c.duckingEnabled);
        settings.setMicDuckingStrength(c.strengthDB);
        service.updateTalkover(true, false);
        service.publishMeters(true, true, false, -20, -8);
        EXPECT_TRUE(service.isTalkoverActive()) << "the publication shows the talk";
        EXPECT_EQ(service.statusText(), QString::fromUtf8(c.status)) << c.duckingEnabled << " " << c.strengthDB;
        const bool ducked = QString::fromUtf8(c.status).contains(QStringLiteral("ducked"));
        EXPECT_EQ(service.isProgramDucked(), ducked);
        EXPECT_EQ(programDuckingSettled() < 1.0f, ducked);
        service.updateTalkover(false, false);
        // Called for its settling, not its value: the next row then starts from full level.
        programDuckingSettled();
    }
}

TEST_F(TalkoverTest, WithoutSettingsTheTalkoverOperationsDoNothing)
{
    // Without settings there is no strength or fade to read, so both entry points must leave the
    // engine at 1.0.
    service.configure(&engine, nullptr);
    service.updateTalkover(true, false);
    service.applyTalkover(true, false);
    EXPECT_FALSE(service.isTalkoverActive());
    EXPECT_EQ(engine.microphoneDuckingMultiplier(), 1.0f);
}

} // namespace
} // namespace kestovane::test
