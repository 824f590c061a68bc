/*
 * Checks the copy from the settings object to the plain snapshot that the processors take. Values
 * are written through the setters, one snapshot is made, and each field is compared with what was
 * set. The fixture's constructor has already switched both inputs and the double show on, so those
 * fields are checked without being set here. A new microphone setting needs a line in both halves
 * of the test.
 */
#include "MicrophoneFixture.h"

#include "microphone/SettingsSnapshot.h"

namespace kestovane::test {
namespace {

using SettingsSnapshotTest = MicrophoneFixture;

// Every field gets a value of its own, so a field copied from its neighbour shows.
TEST_F(SettingsSnapshotTest, CopiesEachMicrophoneSettingIntoItsOwnField)
{
    settings.setInputDeviceUID(QStringLiteral("usb-mic"));
    settings.setInputMonitorDeviceUID(QStringLiteral("headphones"));
    settings.setInputMonitorEnabled(true);
    settings.setOnAirMonitorEnabled(true);
    // The two microphones get different sizes, gains and device ids, so a mix-up between main and
    // second shows.
    settings.setInputBufferSize(AudioInputBufferSize::frames512);
    settings.setInputGainDB(4);
    settings.setSecondInputDeviceUID(QStringLiteral("guest-mic"));
    // The main input stays unmuted from the fixture, so the two mute fields must come out
    // different.
    settings.setSecondInputMuted(true);
    settings.setSecondInputBufferSize(AudioInputBufferSize::frames128);
    settings.setSecondInputGainDB(-5);
    settings.setMicBoostDB(7);
    settings.setMicCompressionEnabled(false);
    settings.setMicCompressionThresholdDB(-22);
    settings.setMicCompressionRatio(4.5);
    settings.setMicCompressionAttack(0.02);
    settings.setMicCompressionRelease(0.25);
    settings.setMicCompressionKneeDB(9);
    settings.setMicCompressionMakeupDB(2);
    settings.setMicCompressionMix(80);
    settings.setMicOutputBoostDB(3);
    settings.setMicLimiterEnabled(false);
    settings.setMicLimiterCeilingDB(-2);
    settings.setMicLimiterRelease(0.15);
    settings.setMicLowEQDB(-1);
    settings.setMicMidEQDB(-2);
    settings.setMicHighEQDB(-3);
    settings.setMicReverbMix(12);
    settings.setMicReverbTime(0.7);
    // The ducking values replace the fixture's (on, 12 and 0.08), so the checks below can't pass
    // on what was there before.
    settings.setMicDuckingEnabled(false);
    settings.setMicDuckingStrength(9);
    settings.setMicDuckingFade(0.3);

    const SettingsSnapshot s = makeSettingsSnapshot(settings);
    EXPECT_EQ(s.inputUID, QStringLiteral("usb-mic"));
    EXPECT_EQ(s.monitorUID, QStringLiteral("headphones"));
    // This one, doubleShowEnabled and secondInputEnabled are true through the fixture's setup.
    EXPECT_TRUE(s.enabled);
    EXPECT_FALSE(s.muted);
    EXPECT_TRUE(s.monitorEnabled);
    EXPECT_TRUE(s.onAirMonitorEnabled);
    EXPECT_EQ(s.bufferSize, AudioInputBufferSize::frames512);
    // Compared exactly: a gain stays in dB, without conversion to a linear factor.
    EXPECT_EQ(s.gainDB, 4);
    EXPECT_TRUE(s.doubleShowEnabled);
    EXPECT_EQ(s.secondInputUID, QStringLiteral("guest-mic"));
    EXPECT_TRUE(s.secondInputEnabled);
    EXPECT_TRUE(s.secondInputMuted);
    EXPECT_EQ(s.secondInputBufferSize, AudioInputBufferSize::frames128);
    EXPECT_EQ(s.secondInputGainDB, -5);
    EXPECT_EQ(s.boostDB, 7);
    EXPECT_FALSE(s.compressionEnabled);
    EXPECT_EQ(s.compressionThresholdDB, -22);
    EXPECT_EQ(s.compressionRatio, 4.5);
    EXPECT_EQ(s.compressionAttack, 0.02);
    EXPECT_EQ(s.compressionRelease, 0.25);
    EXPECT_EQ(s.compressionKneeDB, 9);
    EXPECT_EQ(s.compressionMakeupDB, 2);
    // Percentages keep their scale too: 80 arrives as 80, not 0.8, and the reverb mix below as 12.
    // Code that reads the snapshot has to do the scaling itself.
    EXPECT_EQ(s.compressionMix, 80);
    EXPECT_EQ(s.outputBoostDB, 3);
    EXPECT_FALSE(s.limiterEnabled);
    EXPECT_EQ(s.limiterCeilingDB, -2);
    EXPECT_EQ(s.limiterRelease, 0.15);
    EXPECT_EQ(s.lowEQDB, -1);
    EXPECT_EQ(s.midEQDB, -2);
    EXPECT_EQ(s.highEQDB, -3);
    EXPECT_EQ(s.reverbMix, 12);
    EXPECT_EQ(s.reverbTime, 0.7);
    EXPECT_FALSE(s.duckingEnabled);
    EXPECT_EQ(s.duckingStrength, 9);
    EXPECT_EQ(s.duckingFade, 0.3);
}

} // namespace
} // namespace kestovane::test
