// The microphone service on a private pulseaudio daemon: a null sink's monitor is the
// microphone, fed by a tone the test plays into that sink.

#include "AllocationCounter.h"
#include "PulseDaemonFixture.h"
#include "MonitorListener.h"
#include "TonePlayer.h"

#include "audio/AudioSettings.h"
#include "microphone/AudioInputError.h"
#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneCaptureInput.h"
#include "microphone/MicrophoneService.h"
#include "microphone/ProcessedMonitorOutput.h"
#include "microphone/SettingsSnapshot.h"
#include "microphone/views/MicrophoneStripRow.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"

#include <map>
#include <mutex>

namespace kestovane::test {
namespace {

// A record stream whose handler runs marked as an audio thread, so allocations there are counted.
class MarkedCaptureInput final : public MicrophoneCaptureInput {
public:
    MarkedCaptureInput(const QString& name, const QString& address)
        : m_inner(name, address)
    {
        // Signals are passed on, so whoever holds the wrapper hears of a moved or ended stream as
        // if it held the inner input itself.
        connect(&m_inner, &MicrophoneCaptureInput::sourceChanged, this, &MicrophoneCaptureInput::sourceChanged);
        connect(&m_inner, &MicrophoneCaptureInput::stopped, this, &MicrophoneCaptureInput::stopped);
    }
    bool start(const QString& sourceId, BlockHandler handler) override
    {
        // Counts attempts, including those that fail. An unchanged count proves that a settings
        // change did not reopen the stream.
        ++starts;
        return m_inner.start(redirectTo.isEmpty() ? sourceId : redirectTo, [handler = std::move(handler)](const AudioCaptureStream::Block& block) {
            // The mark lasts exactly as long as the handler, so what the sound library allocates
            // around the call is not charged to it.
            AudioThreadMark mark;
            handler(block);
        });
    }
    void stop() override { m_inner.stop(); }
    bool isRunning() const override { return m_inner.isRunning(); }
    QString sourceId() const override { return m_inner.sourceId(); }
    QString errorText() const override { return m_inner.errorText(); }
    bool sourceWasMissing() const override { return m_inner.sourceWasMissing(); }
    void acceptSource() override { m_inner.acceptSource(); }
    int starts = 0;
    // When set, every start asks the server for this source instead.
    QString redirectTo;

private:
    SoundServerCaptureInput m_inner;
};

class DeviceRecordingSink final : public MicrophoneCaptureSink {
public:
    // Keeps a frame total per microphone and no samples. The tag that comes with the buffer picks
    // the total, so wrongly tagged blocks would show up as missing on one side.
    void receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone microphone) override
    {
        // Buffers may arrive on another thread than the one on which the test reads the totals.
        std::lock_guard guard(lock);
        frames[microphone] += buffer.frameLength();
    }
    std::int64_t framesOf(CaptureMicrophone microphone)
    {
        std::lock_guard guard(lock);
        // Asking for a microphone that has delivered nothing adds an entry of 0 to the map, so
        // this function also needs the lock.
        return frames[microphone];
    }
    std::mutex lock;
    std::map<CaptureMicrophone, std::int64_t> frames;
};

// The RMS in dBFS that the chain makes of a 1 kHz tone of this amplitude, once settled.
double chainLevelOfTone(const AudioSettings& settings, double amplitude)
{
    // The same snapshot conversion and chain that the tests compare the service with, but run
    // directly, without a sound server. The compressor and gains change the level, so the tone's
    // own RMS, about −23 dBFS at amplitude 0.1, would be the wrong expectation.
    MicProcessorState chain;
    chain.updateSettings(makeSettingsSnapshot(settings));
    std::vector<float> left(441), right(441);
    double sum = 0;
    int counted = 0;
    // 300 blocks of 441 frames are 3 s. The first 200 let the chain settle and only the last
    // second is measured.
    for (int b = 0; b < 300; ++b) {
        for (int i = 0; i < 441; ++i) {
            // The tone is written anew for each block because process overwrites it, and b * 441 +
            // i keeps its phase running across blocks.
            left[std::size_t(i)] = right[std::size_t(i)] = float(amplitude * std::sin(2 * M_PI * 1000.0 * double(b * 441 + i) / 44100.0));
        }
        float* channels[2] = {left.data(), right.data()};
        chain.process(channels, 2, 441);
        if (b >= 200) {
            for (int i = 0; i < 441; ++i) {
                sum += double(left[std::size_t(i)]) * left[std::size_t(i)] + double(right[std::size_t(i)]) * right[std::size_t(i)];
            }
            // Both channels go into the sum, so both are counted: 88200 samples in the end.
            counted += 2 * 441;
        }
    }
    return 20 * std::log10(std::sqrt(sum / counted));
}

// Sets up a daemon, a playout engine and a service whose inputs the tests can reach. SetUp leaves
// the service unconfigured, so a test can adjust settings, start tones or add sinks before
// configure opens the stream.
class MicrophoneDeviceTest : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        // Each null sink brings a source named after it with ".monitor" appended, and those
        // sources serve as the microphones.
        return {{QStringLiteral("mic_sink"), QStringLiteral("Studio Mic")}, {QStringLiteral("second_mic_sink"), QStringLiteral("Guest Mic")}};
    }

    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip in the base SetUp only leaves that function; without this return the service
        // would be built although the test does not run.
        if (IsSkipped()) {
            return;
        }
        engineOutput.start();
        MicrophoneService::Options options;
        options.serverAddress = daemon.address();
        options.makeInput = [this](CaptureMicrophone microphone) {
            auto input = std::make_unique<MarkedCaptureInput>(
                microphone == CaptureMicrophone::main ? QStringLiteral("Microphone 1") : QStringLiteral("Microphone 2"), daemon.address());
            // The service takes ownership and the test keeps a plain pointer, valid only while the
            // service keeps the input. Index 0 is the main microphone and 1 the second.
            inputs[microphone == CaptureMicrophone::second ? 1 : 0] = input.get();
            return input;
        };
        service = std::make_unique<MicrophoneService>(options);
        settings.setInputDeviceUID(QStringLiteral("mic_sink.monitor"));
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        // 12 dB of ducking is the multiplier 10^(−12/20) ≈ 0.251 that the tests wait for.
        settings.setMicDuckingStrength(12);
    }

    void TearDown() override
    {
        // The service goes first, while its daemon still runs and the settings and engine it was
        // given still exist.
        service.reset();
        PulseDaemonTest::TearDown();
    }

    bool settledNear(double dbfs)
    {
        // The level has to come within 1.5 dB of the target while the signal flag is set; the wait
        // ends after 8 s.
        return waitUntil([&] { return std::abs(service->rmsDBFS() - dbfs) < 1.5 && service->isSignalActive(); }, 8.0);
    }

    // The order of these members matters: settings is built on defaults and engineOutput on
    // engine. Members are destroyed in reverse, so the service, declared last, goes before what it
    // uses.
    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    OfflineAudioOutput engineOutput{engine.audioGraph(), clock};
    MarkedCaptureInput* inputs[2] = {nullptr, nullptr};
    std::unique_ptr<MicrophoneService> service;
};

TEST_F(MicrophoneDeviceTest, AToneIsMeasuredThroughTheChainDucksTheProgramAndSilenceReleasesIt)
{
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f); // −20 dBFS
    const double expected = chainLevelOfTone(settings, 0.1);
    // Read before configure, so the handler's first blocks are covered as well as the settled
    // stream.
    const auto allocationsBefore = audioThreadAllocationCount();
    service->configure(&engine, &settings);
    ASSERT_TRUE(service->isRunning()) << service->statusText().toStdString();
    ASSERT_TRUE(settledNear(expected)) << "rms " << service->rmsDBFS() << " expected " << expected;
    EXPECT_EQ(service->activeInputDeviceName(), QStringLiteral("Monitor of Studio Mic"));
    EXPECT_EQ(service->lastInputDeviceKey(), QStringLiteral("mic_sink.monitor"));
    EXPECT_EQ(service->inputFormatLabel(), QStringLiteral("44100 Hz \u00b7 2 ch \u00b7 non-interleaved"));
    // The multiplier is waited for separately, since the level can be right before the dip has
    // reached its full depth.
    ASSERT_TRUE(waitUntil([&] { return std::abs(engine.currentDuckingMultiplier() - 0.251f) < 0.01f; }));
    EXPECT_EQ(service->statusText(), QStringLiteral("Mic live, program ducked"));
    EXPECT_EQ(audioThreadAllocationCount(), allocationsBefore) << "the capture handler allocated";
    EXPECT_EQ(service->capturePath().droppedBlocks(), 0);

    // The player goes on sending silence, so the release comes from the level and not from a
    // stream that ended.
    tone.setAmplitude(0);
    // Compared exactly: the program must return to full gain, not merely close to it.
    ASSERT_TRUE(waitUntil([&] { return !service->isTalkoverActive() && engine.currentDuckingMultiplier() == 1.0f; }));
    EXPECT_FALSE(service->isSignalActive());
}

TEST_F(MicrophoneDeviceTest, ProcessingChangesKeepTheStreamAndAnUnknownDeviceRecordsTheDefault)
{
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    service->configure(&engine, &settings);
    ASSERT_TRUE(settledNear(chainLevelOfTone(settings, 0.1)));
    // The device lists arrive from the server in their own time. Both outputs must be known before
    // the start count is noted.
    ASSERT_TRUE(waitUntil([&] { return service->deviceDirectory()->outputDevices().size() == 2; }));
    const int starts = inputs[0]->starts;

    settings.setMicCompressionRatio(6);
    // The new ratio reaches the running chain some time after the setting changes, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return service->processor(false).settings().ratio == 6.0f; }));
    EXPECT_EQ(inputs[0]->starts, starts);
    EXPECT_TRUE(service->isProgramDucked()) << "the change was made while the tone plays";
    EXPECT_EQ(service->activeMonitorDeviceName(), QStringLiteral("mic_sink")) << "an empty monitor id shows the default output";

    // Adds a source that is not a sink's monitor, which makes it the only proper replacement for
    // the unknown id set next.
    daemon.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Desk Mic"));
    settings.setInputDeviceUID(QStringLiteral("no_such_source"));
    EXPECT_TRUE(waitUntil([&] {
        return service->isRunning() && inputs[0]->sourceId() == QStringLiteral("desk_mic") && service->lastInputDeviceKey() == QStringLiteral("desk_mic");
    })) << "the server's one real input, not a monitor: " << service->statusText().toStdString();
}

// What an unplugged microphone must never do: record the program (the server moves its stream to
// the monitor of the sink the program plays on), duck it, or show it as signal.
struct NeverOnProgram {
    // The flags are only ever set, never cleared, so even a change too short for the polling waits
    // to notice stays on record.
    bool talkover = false;
    bool ducked = false;
    bool signal = false;
    explicit NeverOnProgram(MicrophoneService& service)
    {
        QObject::connect(&service, &MicrophoneService::isTalkoverActiveChanged, &service, [&] { talkover |= service.isTalkoverActive(); });
        QObject::connect(&service, &MicrophoneService::isProgramDuckedChanged, &service, [&] { ducked |= service.isProgramDucked(); });
        QObject::connect(&service, &MicrophoneService::isSignalActiveChanged, &service, [&] { signal |= service.isSignalActive(); });
    }
};

// Goes twice through losing and regaining the only real microphone, first chosen by name and then
// as the system default. A voice recording runs each time, so the end of the take is covered too.
TEST_F(MicrophoneDeviceTest, AnUnpluggedOnlyMicrophoneIsDisconnectedNeverReplacedByTheProgramAndComesBack)
{
    // The program plays loud into the default sink; the microphone is the only real input.
    TonePlayer program(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.5f);
    // Holds the module number of the source now loaded; it is needed to unplug it and is renewed
    // when it is plugged in again.
    int mic = daemon.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Desk Mic"));
    for (const QString& chosen : {QStringLiteral("desk_mic"), QString()}) {
        SCOPED_TRACE(chosen.isEmpty() ? "system default" : "chosen by name");
        settings.setInputDeviceUID(chosen);
        service->configure(&engine, &settings);
        ASSERT_TRUE(waitUntil([&] { return service->isRunning() && inputs[0]->sourceId() == QStringLiteral("desk_mic"); }))
            << inputs[0]->sourceId().toStdString();
        const QString take = home.file(QStringLiteral("take.caf"));
        ASSERT_EQ(service->startVoiceTrackRecording(take), std::nullopt);
        // Installed before the unplugging, so that a change during the server's switch-over is
        // caught.
        NeverOnProgram watch(*service);

        daemon.unloadModule(mic);
        ASSERT_TRUE(waitUntil([&] { return service->statusText() == QStringLiteral("Microphone disconnected"); }, 8.0))
            << service->statusText().toStdString();
        std::optional<VoiceTrackFinish> finished;
        // The result comes through a callback that need not have run when this call returns, so it
        // lands in an optional that is then waited for.
        service->voiceTrackRecordingBox().finishRecording([&](const VoiceTrackFinish& result) { finished = result; });
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        ASSERT_TRUE(finished->error);
        // The take ends with an error that names the lost capture, so a cut-short recording cannot
        // pass for a complete one.
        EXPECT_EQ(finished->error->code, AudioInputError::captureEnded);
        EXPECT_FALSE(watch.talkover || watch.ducked || watch.signal) << "the program was heard as the microphone";
        EXPECT_EQ(engine.currentDuckingMultiplier(), 1.0f);
        EXPECT_FALSE(service->isRunning());
        EXPECT_NE(service->activeInputDeviceName(), QStringLiteral("Monitor of Studio Mic"));
        // Where the presenter looks: the strip says the microphone is gone, not "Mic armed", and a
        // microphone chosen by name keeps its name.
        const MicrophoneStripRow row(*service, settings, false);
        // The row is built once and asked again after the return, when it has to show the new
        // state without being rebuilt.
        EXPECT_EQ(row.statusText(), QStringLiteral("Microphone disconnected"));
        EXPECT_EQ(row.stateBadgeText(), QStringLiteral("Lost"));
        EXPECT_EQ(service->activeInputDeviceName(), chosen.isEmpty() ? QStringLiteral("System Default") : QStringLiteral("Desk Mic"));

        // The source returns under its old name and nothing is configured again: the service has
        // to find it by itself. The next pass unloads the module loaded here.
        mic = daemon.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Desk Mic"));
        ASSERT_TRUE(waitUntil([&] { return service->isRunning() && inputs[0]->sourceId() == QStringLiteral("desk_mic"); }))
            << service->statusText().toStdString();
        EXPECT_EQ(service->statusText(), QStringLiteral("Mic armed"));
        EXPECT_EQ(row.stateBadgeText(), QStringLiteral("Standby"));
    }
}

TEST_F(MicrophoneDeviceTest, AnUnpluggedMicrophoneFallsBackToAnotherRealInputAndSaysSo)
{
    TonePlayer program(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.5f);
    // A second real input that stays loaded through both passes. Nothing feeds it, so after the
    // fallback there must be no signal, talkover or ducking.
    daemon.loadNullSource(QStringLiteral("line_in"), QStringLiteral("Line In"));
    const MicrophoneStripRow row(*service, settings, false);
    // The microphone chosen by name, and the system default while the desk microphone is it.
    for (const QString& chosen : {QStringLiteral("desk_mic"), QString()}) {
        SCOPED_TRACE(chosen.isEmpty() ? "system default" : "chosen by name");
        const int mic = daemon.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Desk Mic"));
        // Makes the desk microphone the server's default, so that in the second pass the empty id
        // leads to it and not to the line input.
        daemon.pactl({QStringLiteral("set-default-source"), QStringLiteral("desk_mic")});
        settings.setInputDeviceUID(chosen);
        service->configure(&engine, &settings);
        ASSERT_TRUE(waitUntil([&] {
            // The status is part of the condition because the first pass ends with the text about
            // Line In. If that still stood, the wait after the unplugging would succeed at once.
            return service->isRunning() && inputs[0]->sourceId() == QStringLiteral("desk_mic") && service->statusText() == QStringLiteral("Mic armed");
        })) << service->statusText().toStdString();
        NeverOnProgram watch(*service);

        daemon.unloadModule(mic);
        ASSERT_TRUE(waitUntil([&] { return service->statusText() == QStringLiteral("Microphone disconnected, using Line In"); }, 8.0))
            << service->statusText().toStdString();
        // Asks the stream itself, because a status text alone would not prove which source is
        // being recorded.
        EXPECT_EQ(inputs[0]->sourceId(), QStringLiteral("line_in"));
        EXPECT_TRUE(service->isRunning());
        EXPECT_EQ(row.statusText(), QStringLiteral("Microphone disconnected, using Line In"));
        EXPECT_EQ(service->activeInputDeviceName(), QStringLiteral("Line In"));
        EXPECT_FALSE(watch.talkover || watch.ducked || watch.signal);
    }
}

// With the whole sound server gone nothing records: the strip says the microphone is lost (not
// "Mic armed" on a stream that waits for a server), and it records again once the server is back.
TEST_F(MicrophoneDeviceTest, WithTheSoundServerGoneTheMicrophoneIsLostUntilItIsBack)
{
    service->configure(&engine, &settings);
    const MicrophoneStripRow row(*service, settings, false);
    // Nothing plays into the sink, so the running microphone is armed and not live.
    ASSERT_TRUE(waitUntil([&] { return service->isRunning() && service->statusText() == QStringLiteral("Mic armed"); }))
        << service->statusText().toStdString();
    EXPECT_EQ(row.stateBadgeText(), QStringLiteral("Standby"));

    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return service->statusText() == QStringLiteral("Microphone disconnected"); }, 10.0))
        << service->statusText().toStdString();
    EXPECT_FALSE(service->isRunning());
    EXPECT_EQ(row.stateBadgeText(), QStringLiteral("Lost"));
    EXPECT_EQ(row.statusText(), QStringLiteral("Microphone disconnected"));

    // The same sinks are created again, which restores the chosen source under its old id.
    // configure is not called a second time.
    ASSERT_TRUE(daemon.start(initialSinks())) << daemon.failure().toStdString();
    // Allows more time than the other waits, as the connection to the server has to be made again
    // before the stream can start.
    EXPECT_TRUE(waitUntil([&] { return service->isRunning() && service->statusText() == QStringLiteral("Mic armed"); }, 15.0))
        << service->statusText().toStdString();
    EXPECT_EQ(row.stateBadgeText(), QStringLiteral("Standby"));
}

// A microphone that comes back while the presenter talks starts afresh: its first block with the
// voice reports talkover and ducks the program, where the talkover flag of the stream before (which
// never fell) left the dip to the next meter publication.
TEST_F(MicrophoneDeviceTest, AMicrophoneBackWhileThePresenterTalksDucksTheProgram)
{
    TonePlayer voice(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    service->configure(&engine, &settings);
    // Waits for the flag and the full depth of the dip, so the loss happens in the middle of a
    // complete duck.
    ASSERT_TRUE(waitUntil([&] { return service->isProgramDucked() && std::abs(engine.currentDuckingMultiplier() - 0.251f) < 0.01f; }));

    // Unloading the sink also removes its monitor, which is the source being recorded.
    daemon.unloadModule(daemon.moduleOfSink(QStringLiteral("mic_sink"))); // mid-word
    ASSERT_TRUE(waitUntil([&] { return !service->isRunning(); })) << service->statusText().toStdString();
    // The program must come back to full gain although the voice never fell silent before the
    // stream ended.
    ASSERT_TRUE(waitUntil([&] { return engine.currentDuckingMultiplier() == 1.0f; }));

    // The first block heard after the return ducks, as at a first start: when the meters first
    // show the voice, the program is ducked already.
    std::optional<bool> duckedAtFirstSignal;
    QObject::connect(service.get(), &MicrophoneService::isSignalActiveChanged, service.get(), [&] {
        // The change signal also fires when the signal goes away, so the current value is checked
        // as well.
        if (!duckedAtFirstSignal && service->isSignalActive()) {
            duckedAtFirstSignal = service->isProgramDucked();
        }
    });
    daemon.loadNullSink({QStringLiteral("mic_sink"), QStringLiteral("Studio Mic")});
    // A new player on the new sink, since the one the first player was feeding has been unloaded.
    TonePlayer back(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    ASSERT_TRUE(waitUntil([&] { return service->isRunning() && service->isTalkoverActive() && duckedAtFirstSignal; }, 8.0))
        << service->statusText().toStdString();
    EXPECT_TRUE(*duckedAtFirstSignal) << "the first words went out over the full program";
    EXPECT_TRUE(waitUntil([&] { return std::abs(engine.currentDuckingMultiplier() - 0.251f) < 0.01f; }))
        << "talkover shown without the dip: " << engine.currentDuckingMultiplier();
    EXPECT_TRUE(waitUntil([&] { return service->statusText() == QStringLiteral("Mic live, program ducked"); }))
        << service->statusText().toStdString();
}

TEST_F(MicrophoneDeviceTest, AMonitorChosenByItsIdIsRecordedAndNoSourceAtAllStopsCapture)
{
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    service->configure(&engine, &settings);
    // A monitor may be recorded when it is chosen by its id, as SetUp does; it is only ruled out
    // as a replacement.
    ASSERT_TRUE(waitUntil([&] { return service->activeInputDeviceName() == QStringLiteral("Monitor of Studio Mic"); }));

    daemon.unloadModule(daemon.moduleOfSink(QStringLiteral("mic_sink")));
    // The stream's end and the server's device lists arrive in either order; what the operator is
    // left with is a stopped microphone that says why.
    ASSERT_TRUE(waitUntil([&] { return !service->isRunning() && service->statusText() == QStringLiteral("Microphone disconnected"); }))
        << service->statusText().toStdString();
    // −80 is the resting value of the meter, so the last level heard does not remain on display.
    EXPECT_EQ(service->rmsDBFS(), -80);
    EXPECT_TRUE(waitUntil([&] { return engine.currentDuckingMultiplier() == 1.0f; }));

    // With the same sink name the source has its old id again, and the service resumes on it
    // without a call from the test.
    daemon.loadNullSink({QStringLiteral("mic_sink"), QStringLiteral("Studio Mic")});
    EXPECT_TRUE(waitUntil([&] { return service->isRunning() && inputs[0]->sourceId() == QStringLiteral("mic_sink.monitor"); }));
}

// The device lists can be a moment behind the server: a source they still name may already be gone
// when the microphone starts on it. That is an unplugged microphone, not one that failed to open.
TEST_F(MicrophoneDeviceTest, AStartOnASourceTheServerHasJustLostSaysDisconnected)
{
    service->configure(&engine, &settings);
    ASSERT_TRUE(waitUntil([&] { return service->activeInputDeviceName() == QStringLiteral("Monitor of Studio Mic"); }));

    // From here a start asks for a source the server does not have, while the service still
    // believes in mic_sink.monitor. This imitates a device list that lags behind.
    inputs[0]->redirectTo = QStringLiteral("source_that_just_went");
    inputs[0]->stop();
    // An unrelated sink changes the server's device lists while the input is stopped.
    daemon.loadNullSink({QStringLiteral("other_sink"), QStringLiteral("Other")});
    ASSERT_TRUE(waitUntil([&] { return !service->isRunning(); })) << service->statusText().toStdString();
    EXPECT_EQ(service->statusText(), QStringLiteral("Microphone disconnected"));
}

TEST_F(MicrophoneDeviceTest, TwoMicrophonesReachTheSinksTaggedAndWhole)
{
    TonePlayer first(daemon.address(), QStringLiteral("mic_sink"), 300, 0.3f);
    TonePlayer second(daemon.address(), QStringLiteral("second_mic_sink"), 500, 0.3f);
    // The second microphone has its own switches for double show, input and mute, and its own
    // device id; they are set before configure.
    settings.setDoubleShowEnabled(true);
    settings.setSecondInputEnabled(true);
    settings.setSecondInputMuted(false);
    settings.setSecondInputDeviceUID(QStringLiteral("second_mic_sink.monitor"));
    // The test shares ownership of the sink, so the totals can be read while the service is
    // delivering to it.
    auto sink = std::make_shared<DeviceRecordingSink>();
    service->captureSinkBox().add(sink);
    service->configure(&engine, &settings);
    ASSERT_TRUE(waitUntil([&] { return service->lastSecondInputDeviceKey() == QStringLiteral("second_mic_sink.monitor"); }));
    // The totals are noted only once the second microphone is attached, so the frames counted from
    // here on come from both running together.
    const auto startMain = sink->framesOf(CaptureMicrophone::main);
    const auto startSecond = sink->framesOf(CaptureMicrophone::second);
    // More than 44100 frames is over a second of audio, required of each microphone separately.
    ASSERT_TRUE(waitUntil([&] { return sink->framesOf(CaptureMicrophone::main) - startMain > 44100; }));
    ASSERT_TRUE(waitUntil([&] { return sink->framesOf(CaptureMicrophone::second) - startSecond > 44100; }));
    EXPECT_EQ(service->capturePath().droppedBlocks(), 0);
    EXPECT_TRUE(service->isSecondSignalActive());
}

using MicrophoneNoServerTest = KestovaneTest;

TEST_F(MicrophoneNoServerTest, WithoutAServerTheAttachErrorIsTheStatusAndTheReadoutsRest)
{
    {
        UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
        AudioSettings settings{defaults};
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        MicrophoneService::Options options;
        // A socket path inside the test's own home where no server listens, so a daemon on the
        // machine is not picked up.
        options.serverAddress = QStringLiteral("unix:") + home.file(QStringLiteral("no-server"));
        MicrophoneService service(options);
        // No playout engine is passed: configure has to manage without a program to duck. The
        // checks follow without a wait, so the error must be in place when it returns.
        service.configure(nullptr, &settings);
        EXPECT_EQ(service.statusText(), QStringLiteral("The selected microphone couldn't be attached."));
        EXPECT_FALSE(service.isRunning());
        EXPECT_EQ(service.rmsDBFS(), -80);
    }
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// A third null sink is the presenter's headphones; its own monitor tells what they hear.
class MonitorDeviceTest : public MicrophoneDeviceTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        // The headphones are added after the two microphone sinks, which keep their places in the
        // list.
        return MicrophoneDeviceTest::initialSinks() << PulseDaemon::Sink{QStringLiteral("phones_sink"), QStringLiteral("Headphones")};
    }
};

TEST_F(MonitorDeviceTest, ThePresenterHearsTheProcessedVoiceOnTheMonitorDevice)
{
    TonePlayer tone(daemon.address(), QStringLiteral("mic_sink"), 1000, 0.1f);
    // Listens before the service starts, and counts the frames that carry sound and not merely the
    // time that passes.
    MonitorListener phones(daemon.address(), QStringLiteral("phones_sink"));
    ASSERT_TRUE(phones.started());
    settings.setInputMonitorDeviceUID(QStringLiteral("phones_sink"));
    settings.setInputMonitorEnabled(true);
    service->configure(&engine, &settings);
    // 22050 sounding frames are half a second of voice.
    ASSERT_TRUE(waitUntil([&] { return phones.soundFrames() > 22050; }, 8.0)) << "the monitor device heard nothing";
    ProcessedMonitorOutput& monitor = service->monitorOutput();
    ASSERT_NE(monitor.deviceOutput(), nullptr);
    EXPECT_EQ(monitor.deviceOutput()->activeDevice(), QStringLiteral("phones_sink"));
    // The queue to the device is bounded, which bounds the delay the presenter hears; 1024 frames
    // above the limit are tolerated.
    EXPECT_LE(monitor.pendingFrames(CaptureMicrophone::main), ProcessedMonitorOutput::kMaximumPendingFrames + 1024);

    settings.setInputMonitorEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !monitor.isEnabled(); }));
    // Frames still waiting are dropped when monitoring ends; otherwise they would sound after the
    // switch, or be played as old speech at the next start.
    EXPECT_EQ(monitor.pendingFrames(CaptureMicrophone::main), 0);
    const auto heard = phones.soundFrames();
    waitUntil([] { return false; }, 0.3); // lets 0.3 s of the device pass
    // 0.3 s is about 13230 frames. Fewer than 4410, a tenth of a second, may still sound, which
    // leaves room for what was already on its way to the device.
    EXPECT_LT(phones.soundFrames() - heard, 4410) << "switched off, the voice stops at once";
    EXPECT_TRUE(monitor.deviceOutput()->isRunning()) << "the stream stays";

    settings.setInputMonitorEnabled(true);
    // Noted anew after switching on, so the half second required next cannot be made up of frames
    // heard earlier.
    const auto resumed = phones.soundFrames();
    ASSERT_TRUE(waitUntil([&] { return phones.soundFrames() > resumed + 22050; }, 8.0));

    // The underruns are printed and recorded but not asserted, since they depend on how busy the
    // machine is.
    const DeviceAudioOutput::Underruns underruns = monitor.underruns();
    std::cout << "monitor underruns over the run: ring dry " << underruns.ringDryRuns << " (" << underruns.ringDryFrames
              << " frames), server underflows " << underruns.serverUnderflows << '\n';
    // RecordProperty puts the counts into the test report, where runs can be compared.
    RecordProperty("monitor_ring_dry_runs", int(underruns.ringDryRuns));
    RecordProperty("monitor_server_underflows", int(underruns.serverUnderflows));
}

} // namespace
} // namespace kestovane::test
