// applySettings with inputs the test drives (no sound server): which microphone records, what
// stops, what the readouts and the engine show.

#include "MicrophoneFixture.h"
#include "PcmTestSignals.h"

#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneCapturePath.h"
#include "microphone/SettingsSnapshot.h"

namespace kestovane::test {
namespace {

// Drives the microphone service through two fake inputs and checks what it reports and what the
// engine plays after a settings change, a refused start, a mute or a recording that stops. Stereo
// tone blocks go in on the test's thread with chosen timestamps, a worker processes them, and its
// results reach the readouts once the main thread's events run. A settings change arrives either
// through a coalesced notification, which settle() delivers, or through a direct applySettings
// call. Expectations made before those steps would see the old state.
std::vector<float> tone(double amplitude, int frames = 441, long long first = 0)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        interleaved[std::size_t(f) * 2] = interleaved[std::size_t(f) * 2 + 1] = sineSample(1000, amplitude, first + f);
    }
    return interleaved;
}

class CaptureConfigurationTest : public MicrophoneFixture {
protected:
    FakeCaptureInput& input(int i) { return service.input(i); }

    // `seconds` of 10 ms blocks from `start` on, then their results on the main thread.
    void talk(int mic, double amplitude, double start, double seconds)
    {
        // Feeds faster than real time: 0.3 s becomes 30 blocks stamped 10 ms apart, with a wait
        // after every 20th so the worker's backlog stays short.
        for (int i = 0; i < int(seconds * 100); ++i) {
            input(mic).feed(tone(amplitude, 441, i * 441), start + i / 100.0);
            if (i % 20 == 19) {
                service.capturePath().waitUntilIdle();
            }
        }
        // The worker has to finish before events run; in the other order, results it posts late
        // would stay queued and the readouts would be stale.
        service.capturePath().waitUntilIdle();
        processEvents();
    }
    void settle()
    {
        clock.advance(0); // the coalesced settings notification
        processEvents();
    }
};

TEST_F(CaptureConfigurationTest, SwitchingInputOffStopsCaptureRestsTheReadoutsAndUnducksTheEngine)
{
    talk(0, 0.3, 1.0, 0.5);
    ASSERT_TRUE(service.isSignalActive());
    // Stops the test if speech never ducked the program, since the 1.0 expected below would then
    // prove nothing.
    ASSERT_LT(programDuckingSettled(), 0.3f);

    settings.setInputEnabled(false);
    // Double show has to go off as well, or the second microphone would keep recording, as the
    // next test relies on.
    settings.setDoubleShowEnabled(false);
    settle();
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(input(0).isRunning());
    EXPECT_FALSE(input(1).isRunning());
    EXPECT_EQ(service.statusText(), QStringLiteral("Input disabled"));
    EXPECT_EQ(service.rmsDBFS(), -80);
    EXPECT_FALSE(service.isSignalActive());
    EXPECT_EQ(service.inputFormatLabel(), QStringLiteral("Unknown"));
    EXPECT_EQ(engine.microphoneDuckingMultiplier(), 1.0f);
    EXPECT_EQ(programDuckingSettled(), 1.0f);
    EXPECT_TRUE(service.lastInputDeviceKey().isEmpty());
}

TEST_F(CaptureConfigurationTest, ADoubleShowWithOnlyTheSecondMicrophoneRecordsThatOne)
{
    settings.setInputEnabled(false);
    settle();
    EXPECT_FALSE(input(0).isRunning());
    EXPECT_TRUE(input(1).isRunning());
    EXPECT_TRUE(service.isRunning());
    talk(1, 0.3, 1.0, 0.3);
    EXPECT_GT(service.rmsDBFS(), -40) << "the shared readouts follow the second microphone";
    EXPECT_GT(service.secondRMSDBFS(), -40);
}

TEST_F(CaptureConfigurationTest, AProcessingChangeKeepsTheStreamAndTheDuckingWhileForceReopensIt)
{
    talk(0, 0.3, 1.0, 0.3);
    ASSERT_LT(programDuckingSettled(), 0.3f);
    // The fake counts every start() call, so an unchanged number proves that the stream was not
    // reopened.
    const int starts = input(0).starts;

    settings.setMicHighEQDB(5);
    settle();
    EXPECT_EQ(input(0).starts, starts);
    EXPECT_LT(programDuckingSettled(), 0.3f) << "a settings change made while talking keeps the program down";
    EXPECT_FLOAT_EQ(service.processor(false).settings().highGain, MicProcessorState::settingsFor(makeSettingsSnapshot(settings)).highGain);

    service.applySettings(true);
    EXPECT_EQ(input(0).starts, starts + 1);
    EXPECT_TRUE(input(0).isRunning());
}

TEST_F(CaptureConfigurationTest, AnInputTheServerRefusesGivesTheAttachErrorAsTheStatus)
{
    struct Case {
        int refusing;
        QString status;
    };
    for (const Case& c : {Case{0, QStringLiteral("The selected microphone couldn't be attached.")},
             Case{1, QStringLiteral("The selected second microphone couldn't be attached.")}}) {
        // Both inputs are already running, so the forced apply is what makes the service call
        // start() again and meet the refusal.
        input(c.refusing).refuse = true;
        service.applySettings(true);
        EXPECT_EQ(service.statusText(), c.status);
        EXPECT_FALSE(service.isRunning());
        // A refused start() leaves the fake's running flag untouched, so false on both means the
        // service stopped them, including the one that didn't refuse.
        EXPECT_FALSE(input(0).isRunning() || input(1).isRunning());
        EXPECT_EQ(programDuckingSettled(), 1.0f);
        input(c.refusing).refuse = false;
        service.applySettings(false);
        EXPECT_TRUE(service.isRunning()) << "the next apply starts again";
    }
}

TEST_F(CaptureConfigurationTest, ARecordingThatEndsByItselfTakesTheFailurePath)
{
    talk(0, 0.3, 1.0, 0.3);
    emit input(0).stopped(QStringLiteral("The recording ended (gone)"));
    // No events run between the signal and this check, so the failure has to be handled within the
    // emit.
    EXPECT_EQ(service.statusText(), QStringLiteral("The recording ended (gone)"));
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.rmsDBFS(), -80);
    EXPECT_EQ(programDuckingSettled(), 1.0f);
}

TEST_F(CaptureConfigurationTest, MutingKeepsTheMetersMovingButTakesTalkoverAndTheSinksAway)
{
    settings.setDoubleShowEnabled(false);
    settings.setInputMuted(true);
    settle();
    struct CountingSink : MicrophoneCaptureSink {
        void receiveMicrophoneBuffer(const PcmBuffer&, CaptureMicrophone) override { ++blocks; }
        // Atomic because sinks are called while the worker processes blocks, whereas the test
        // reads the count on its own thread.
        std::atomic<int> blocks{0};
    };
    auto sink = std::make_shared<CountingSink>();
    service.captureSinkBox().add(sink);
    talk(0, 0.3, 1.0, 0.5);
    EXPECT_GT(service.rmsDBFS(), -40);
    EXPECT_EQ(sink->blocks, 0);
    EXPECT_FALSE(service.isTalkoverActive());
    EXPECT_EQ(programDuckingSettled(), 1.0f);
}

TEST_F(CaptureConfigurationTest, PublicationsPostedBeforeAStopDoNotMoveTheRestedMeters)
{
    // Feeds by hand instead of through talk(), which would run the events and deliver the
    // publications before the stop.
    for (int i = 0; i < 30; ++i) {
        input(0).feed(tone(0.3, 441, i * 441), 1.0 + i / 100.0);
    }
    service.capturePath().waitUntilIdle();
    settings.setInputEnabled(false);
    settings.setDoubleShowEnabled(false);
    // Applied directly so that the stop comes first; the events run afterwards then deliver
    // publications that are already out of date.
    service.applySettings(false);
    processEvents();
    EXPECT_EQ(service.rmsDBFS(), -80);
    EXPECT_FALSE(service.isTalkoverActive());
}

TEST_F(CaptureConfigurationTest, ASecondConfigureReplacesTheSettingsObserver)
{
    UserDefaults otherDefaults{home.file(QStringLiteral("config/other.json"))};
    AudioSettings other{otherDefaults};
    // The second settings object has its input off, so the status changes at once, without
    // settle().
    service.configure(&engine, &other);
    EXPECT_EQ(service.statusText(), QStringLiteral("Input disabled"));
    settings.setMicHighEQDB(7); // the first settings object no longer drives the service
    settings.setInputEnabled(true);
    settle();
    EXPECT_EQ(service.statusText(), QStringLiteral("Input disabled"));
    other.setInputEnabled(true);
    settle();
    EXPECT_TRUE(service.isRunning());
}

} // namespace
} // namespace kestovane::test
