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

#include <atomic>
#include <cmath>
#include <memory>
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
        std::unique_ptr<AudioOutput> local;
        if (localOnMainSink()) {
            DeviceAudioOutput::Options options;
            options.serverAddress = daemon.address();
            options.streamName = QStringLiteral("Program");
            local = std::make_unique<DeviceAudioOutput>(engine.audioGraph(), QStringLiteral("main_sink"), options);
        }
        rig.start(daemon.address(), std::move(local));
    }
    // Whether the engine plays on main_sink as the application's program output does (else on
    // the null device, so that the sinks hear only the mix).
    virtual bool localOnMainSink() const { return false; }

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
    ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying(); })) << service.statusText().toStdString();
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
    EXPECT_TRUE(waitUntil([&] { return service.monitorVolume() == 0.0f; })) << "the monitor fades out after the hand-back";
}

// The engine plays on the same device as the monitor, each with the program output's buffers.
class HearOnAirHandOverTest : public OnAirMonitorDeviceTest {
protected:
    bool localOnMainSink() const override { return true; }
};

// The longest stretch of main_sink without the tone, from the moment it is armed.
class GapListener {
public:
    explicit GapListener(const QString& address)
    {
        AudioCaptureStream::Options options;
        options.serverAddress = address;
        options.sampleRate = kRate;
        m_capture = std::make_unique<AudioCaptureStream>(options);
        m_started = m_capture->start(QStringLiteral("main_sink.monitor"), [this](const AudioCaptureStream::Block& block) {
            for (int frame = 0; frame < block.frames; ++frame) {
                const bool quiet = std::abs(block.samples[frame * block.channels]) < 0.02f;
                m_run = quiet ? m_run + 1 : 0;
                if (m_armed.load(std::memory_order_relaxed)) {
                    m_longest.store(std::max(m_longest.load(std::memory_order_relaxed), m_run), std::memory_order_relaxed);
                }
            }
            m_frames.fetch_add(block.frames, std::memory_order_relaxed);
        });
    }
    bool started() const { return m_started; }
    void arm()
    {
        m_longest.store(0);
        m_armed.store(true);
    }
    double longestGapSeconds() const { return double(m_longest.load()) / kRate; }
    std::int64_t frames() const { return m_frames.load(); }

private:
    std::unique_ptr<AudioCaptureStream> m_capture;
    std::int64_t m_run = 0; // capture thread only
    std::atomic<bool> m_armed{false};
    std::atomic<std::int64_t> m_longest{0};
    std::atomic<std::int64_t> m_frames{0};
    bool m_started = false;
};

TEST_F(HearOnAirHandOverTest, SwitchingHearOnAirOnAndOffLeavesNoGapOnTheProgramDevice)
{
    GapListener listener(daemon.address());
    ASSERT_TRUE(listener.started());
    settings.setMainDeviceUID(QStringLiteral("main_sink"));
    playTone();
    const auto waitHeard = [&](double seconds) {
        const std::int64_t until = listener.frames() + std::int64_t(seconds * kRate);
        return waitUntil([&] { return listener.frames() >= until; }, seconds + 8.0);
    };
    ASSERT_TRUE(waitHeard(1.5));

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        listener.arm();
        settings.setOnAirMonitorEnabled(on);
        ASSERT_TRUE(waitUntil([&] { return service.isOnAirMonitorPlaying() == on; }));
        ASSERT_TRUE(waitHeard(2.0));
        // A sine at 0.5 dips below the floor for a few frames at each crossing; a gap is longer.
        EXPECT_LT(listener.longestGapSeconds(), 0.005) << "the program dropped out for " << listener.longestGapSeconds() << " s";
    }
    EXPECT_FALSE(dynamic_cast<const DeviceAudioOutput*>(service.mixOutput())) << "the monitor output went after the hand-back";
}

} // namespace
} // namespace kestovane::test
