// The on-air monitor never leaves the studio silent: the players are silenced for it only while it
// really plays on a device.

#include "ProgramMixFixture.h"

#include "platform/audio/MixerNode.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"

namespace kestovane::test {
namespace {

// Switches the on-air monitor through the settings, directly or by way of the confidence solo,
// then checks that the players' volume follows what the service reports as really playing. The
// fixture's engine, settings and service are shared by the helpers and the tests, and configure()
// comes before the first settings change. Playing drives heardVolume() to 0, while a monitor that
// cannot play leaves it at the operator's level and puts the reason in the status text. Fades need
// run() to pass time before their end state can be checked.
class OnAirMonitorTest : public ProgramMixFixture {
protected:
    float heardVolume() const { return engine.programOutput().programOutputVolume(); }

    // The monitor on a device output of a sound server that does not exist: the null device.
    void monitorOnAnUnreachableServer()
    {
        BroadcastService::MixOutputs outputs = offlineOutputs();
        outputs.makeMonitorOutput = nullptr;
        outputs.monitorOptions.serverAddress = QStringLiteral("unix:") + home.file(QStringLiteral("no-server/native"));
        // An hour between attempts keeps a reconnect from falling within the test.
        outputs.monitorOptions.reconnectSeconds = 3600;
        service.setMixOutputs(std::move(outputs));
    }
};

TEST_F(OnAirMonitorTest, ThePlayersAreSilencedOnlyWhileTheMonitorPlays)
{
    configure();
    const MixerNode& local = engine.audioGraph().mainMixer();
    settings.setOnAirMonitorEnabled(true);
    EXPECT_TRUE(service.isOnAirMonitorPlaying());
    EXPECT_EQ(heardVolume(), 0.0f) << "the monitor plays the mix in place of the local output";
    EXPECT_EQ(local.outputVolume(), 0.0f);
    EXPECT_EQ(service.statusText(), BroadcastService::kNotConnectedStatus);
    // Kept to compare identity: after the switch-off the same output object must still carry the
    // mix, not a replacement.
    const AudioOutput* monitor = service.mixOutput();

    settings.setOnAirMonitorEnabled(false);
    EXPECT_FALSE(service.isOnAirMonitorPlaying());
    EXPECT_EQ(heardVolume(), 1.0f) << "a monitor that stops gives the players back at once";
    EXPECT_EQ(local.outputVolume(), 1.0f) << "the local output fades in";
    EXPECT_EQ(service.mixOutput(), monitor) << "the monitor plays on until its fade-out is heard";
    // The extra 0.05 s carries the run past the end of the fade, so the monitor's volume can be
    // compared with exactly 0.
    run(BroadcastService::kHandOverFadeSeconds + 0.05);
    EXPECT_TRUE(service.mixOutput()->isRunning()) << "the mix goes on at volume 0";
    EXPECT_EQ(service.monitorVolume(), 0.0f);
}

TEST_F(OnAirMonitorTest, AMonitorOnTheNullDeviceSaysWhyAndLeavesThePlayersAudible)
{
    monitorOnAnUnreachableServer();
    configure();
    settings.setOnAirMonitorEnabled(true);
    EXPECT_FALSE(service.isOnAirMonitorPlaying());
    EXPECT_TRUE(service.statusText().startsWith(BroadcastService::kMonitorUnavailablePrefix)) << service.statusText().toStdString();
    EXPECT_TRUE(service.statusText().contains(QStringLiteral("No sound server is reachable"))) << service.statusText().toStdString();
    EXPECT_EQ(heardVolume(), 1.0f);

    // The volume was 1.0 just before, so the 0 below can come only from this mute and not from the
    // monitor.
    settings.setMainMuted(true);
    EXPECT_EQ(heardVolume(), 0.0f) << "a mute of the operator's own still holds";
}

TEST_F(OnAirMonitorTest, HearOnAirRestoresTheSnapshotAndEndsItselfWhenTheMonitorCannotPlay)
{
    configure();
    // A level other than full, so that a restored volume (80 gives 0.8) can be told from a reset
    // to 1.0.
    settings.setMainVolume(80);
    settings.setConfidenceSolo(true);
    ASSERT_TRUE(service.isOnAirMonitorPlaying());
    EXPECT_EQ(heardVolume(), 0.0f);
    settings.setConfidenceSolo(false);
    EXPECT_FALSE(settings.mainMuted());
    EXPECT_FALSE(settings.onAirMonitorEnabled());
    run(BroadcastService::kHandOverFadeSeconds + 0.05); // the local output fades back in, the monitor leaves
    EXPECT_FLOAT_EQ(heardVolume(), 0.8f);

    // Swapped in only after the first solo has ended and faded, so the second solo starts from the
    // same settings and differs only in its output.
    monitorOnAnUnreachableServer();
    settings.setConfidenceSolo(true);
    EXPECT_FALSE(settings.confidenceSoloOn()) << "the solo would have left the studio silent";
    EXPECT_FALSE(settings.mainMuted());
    EXPECT_FLOAT_EQ(heardVolume(), 0.8f);
    EXPECT_TRUE(service.statusText().startsWith(BroadcastService::kMonitorUnavailablePrefix));
}

} // namespace
} // namespace kestovane::test
