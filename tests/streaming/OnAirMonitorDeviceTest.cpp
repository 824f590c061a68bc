// The on-air monitor on a real sound-server device: a private pulseaudio daemon with two null
// sinks, whose monitors record what the program mix played there. The playout engine renders on
// the null device, so whatever the sinks hear came through the mix.

#include "../platform/audio/FloatWavWriter.h"
#include "MonitorListener.h"
#include "OnAirMonitorRig.h"
#include "PulseDaemonFixture.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastService.h"

#include <cmath>
#include <numbers>

namespace kestovane::test {
namespace {

constexpr int kRate = 48000;

class OnAirMonitorDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("studio_sink"), QStringLiteral("Studio Output")}};
    }

    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        rig.start(daemon.address());
    }

    void playTone()
    {
        const QString path = home.file(QStringLiteral("tone.wav"));
        ASSERT_TRUE(writeFloatWav(path, kRate, generateFrames(std::int64_t(20 * kRate), [](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(n) / kRate));
        })));
        engine.deckA()->replaceCurrentItem(path);
        ASSERT_TRUE(waitUntil([&] { return engine.deckA()->status() == MediaPlayer::Status::readyToPlay; }));
        engine.programOutput().installProgramAudioTaps();
        engine.deckA()->play();
    }

    OnAirMonitorRig rig{home};
    AudioSettings& settings = rig.settings;
    PlayoutEngine& engine = rig.engine;
    BroadcastService& service = rig.service;
};

TEST_F(OnAirMonitorDeviceTest, HearOnAirPlaysTheMixOnTheProgramDeviceAndFollowsIt)
{
    MonitorListener mainMonitor(daemon.address(), QStringLiteral("main_sink"));
    MonitorListener studioMonitor(daemon.address(), QStringLiteral("studio_sink"));
    ASSERT_TRUE(mainMonitor.started() && studioMonitor.started());
    settings.setMainDeviceUID(QStringLiteral("main_sink"));
    settings.setMainVolume(90);
    playTone();

    settings.setConfidenceSolo(true);
    ASSERT_TRUE(service.isOnAirMonitorPlaying()) << service.statusText().toStdString();
    EXPECT_EQ(engine.deckA()->volume(), 0.0f) << "the players are silent while the monitor plays";
    ASSERT_TRUE(waitUntil([&] { return mainMonitor.soundFrames() >= kRate / 4; }, 8.0)) << "the program device heard nothing";
    EXPECT_EQ(service.activeOutputDeviceUID(), QStringLiteral("main_sink"));

    settings.setMainDeviceUID(QStringLiteral("studio_sink"));
    ASSERT_TRUE(waitUntil([&] { return studioMonitor.soundFrames() >= kRate / 4; }, 8.0)) << "the monitor did not follow";
    EXPECT_EQ(service.activeOutputDeviceUID(), QStringLiteral("studio_sink"));
    const auto* device = dynamic_cast<const DeviceAudioOutput*>(service.mixOutput());
    ASSERT_NE(device, nullptr);
    const auto rendered = device->graph()->currentFrame();
    service.applyOutputDevice(QStringLiteral("studio_sink"));
    EXPECT_TRUE(device->isRunning()) << "the same id again changes nothing";
    ASSERT_TRUE(waitUntil([&] { return device->graph()->currentFrame() > rendered + kRate / 10; }));

    settings.setConfidenceSolo(false);
    EXPECT_FALSE(service.isOnAirMonitorPlaying());
    EXPECT_FALSE(settings.mainMuted()) << "the snapshot came back";
    EXPECT_FLOAT_EQ(engine.deckA()->volume(), 0.9f) << "the players are heard again at once";
    EXPECT_EQ(service.monitorVolume(), 0.0f);
}

} // namespace
} // namespace kestovane::test
