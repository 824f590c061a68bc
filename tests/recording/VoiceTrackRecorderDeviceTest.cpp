// The recorder end to end on a private pulseaudio daemon: a null sink's monitor is the microphone,
// a tone played into that sink is the voice, and the take lands in the library at its length.

#include "../microphone/TonePlayer.h"
#include "PulseDaemonFixture.h"
#include "VoiceTrackFixture.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackRecorder.h"

namespace kestovane::test {
namespace {

// Sets up the whole chain from a private sound server to the library: the service captures the
// sink's monitor, the recorder takes its audio from the service, and the manager files the result.
// The test must configure the service with the engine and settings before it starts a take.
class VoiceTrackRecorderDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("mic_sink"), QStringLiteral("Studio Mic")}};
    }

    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the daemon's address is used.
        if (IsSkipped()) {
            return;
        }
        engineOutput.start();
        MicrophoneService::Options options;
        options.serverAddress = daemon.address();
        service = std::make_unique<MicrophoneService>(options);
        // PulseAudio offers what is played into a sink as a source named after the sink with
        // .monitor added.
        settings.setInputDeviceUID(QStringLiteral("mic_sink.monitor"));
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        manager = std::make_unique<VoiceTrackManager>();
        recorder.setMicrophoneService(service.get());
        recorder.setManager(manager.get());
    }

    void TearDown() override
    {
        // The service is a client of the daemon, so it is destroyed before the base fixture is
        // torn down.
        service.reset();
        PulseDaemonTest::TearDown();
    }

    // Members are built in this order: settings needs defaults, and engineOutput needs the
    // engine's audio graph.
    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    OfflineAudioOutput engineOutput{engine.audioGraph(), clock};
    std::unique_ptr<MicrophoneService> service;
    std::unique_ptr<VoiceTrackManager> manager;
    VoiceTrackRecorder recorder;
};

TEST_F(VoiceTrackRecorderDeviceTest, AThreeSecondTakeLandsInTheLibraryAtAboutThreeSeconds)
{
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    service->configure(&engine, &settings);
    ASSERT_TRUE(service->isRunning()) << service->statusText().toStdString();
    // Recording starts once the tone is being heard, so the start-up delay of the capture does not
    // eat into the take.
    ASSERT_TRUE(waitUntil([&] { return service->isSignalActive(); }, 8.0));

    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
    // The condition is never true, so this waits out the full three seconds of real time.
    waitUntil([] { return false; }, 3.0);
    recorder.stopRecording("On the hour");
    ASSERT_TRUE(waitUntil([&] { return !recorder.isFinalizing(); }, 10.0));

    EXPECT_EQ(recorder.statusText(), "Saved VT: On the hour");
    ASSERT_EQ(manager->items().size(), 1);
    // The take is timed by real waiting on a live daemon, hence the wide tolerance of half a
    // second.
    EXPECT_NEAR(manager->items()[0].durationSeconds, 3.0, 0.5);
}

} // namespace
} // namespace kestovane::test
