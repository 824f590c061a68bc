// The recorder on the real microphone service, its inputs fed by the test: a spoken take lands in
// the library at its length, and a take with no voice is filed but said to be silent.

#include "../microphone/MicrophoneFixture.h"
#include "VoiceTrackFixture.h"

#include "PcmTestSignals.h"
#include "microphone/MicrophoneCapturePath.h"
#include "platform/foundation/SerialQueue.h"
#include "recording/VoiceTrackRecorder.h"

#include <QDir>

namespace kestovane::test {
namespace {

class VoiceTrackRecorderMicrophoneTest : public MicrophoneFixture {
protected:
    VoiceTrackRecorderMicrophoneTest()
    {
        recorder.setMicrophoneService(&service);
        recorder.setManager(&manager);
    }

    void speak(double seconds)
    {
        const int frames = 441;
        std::vector<float> block(std::size_t(frames) * 2);
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i) {
            for (int f = 0; f < frames; ++f) {
                block[std::size_t(f) * 2] = block[std::size_t(f) * 2 + 1] = sineSample(300, 0.3, std::int64_t(i) * frames + f, 44100);
            }
            service.input(0).feed(block, 1.0 + i / 100.0);
            if (i % 50 == 49) {
                service.capturePath().waitUntilIdle();
            }
        }
        service.capturePath().waitUntilIdle();
    }

    // Lets the writer's queue and the main thread finish the take.
    void waitForTheLibrary()
    {
        for (int i = 0; i < 1000 && recorder.isFinalizing(); ++i) {
            service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
            processEvents();
        }
    }

    VoiceTrackManager manager;
    VoiceTrackRecorder recorder;
};

TEST_F(VoiceTrackRecorderMicrophoneTest, ASpokenTakeLandsInTheLibraryAtItsLength)
{
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
    speak(3.0);
    clock.advance(3.0);
    recorder.stopRecording("Weather");
    waitForTheLibrary();

    EXPECT_EQ(recorder.statusText(), "Saved VT: Weather");
    ASSERT_EQ(manager.items().size(), 1);
    EXPECT_NEAR(manager.items()[0].durationSeconds, 3.0, 0.05);
    EXPECT_TRUE(QFileInfo::exists(manager.storedFilePath(manager.items()[0])));
}

TEST_F(VoiceTrackRecorderMicrophoneTest, ATakeWithoutVoiceIsFiledAndSaidToBeSilent)
{
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    recorder.stopRecording("Quiet");
    waitForTheLibrary();

    EXPECT_EQ(recorder.statusText(), "Saved VT: Quiet (no microphone audio was captured)");
    EXPECT_EQ(manager.items().size(), 1);
}

// The microphone's recording ends on its own mid-take (its device was unplugged): the recorder
// stops at once, says why, files nothing (the fragment's file goes too, so no later start-up
// files it), and the next take records normally once the microphone is back.
TEST_F(VoiceTrackRecorderMicrophoneTest, ATakeCutByALostMicrophoneStopsAtOnceAndFilesNothing)
{
    std::optional<AudioInputError> aborted;
    QObject::connect(&service.voiceTrackRecordingBox(), &VoiceTrackRecordingBox::recordingAborted, &recorder,
        [&](const AudioInputError& error) { aborted = error; });
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording());
    speak(1.0);
    clock.advance(1.0);

    emit service.input(0).stopped(QStringLiteral("The recording ended (Entity killed)"));
    ASSERT_TRUE(aborted.has_value());
    EXPECT_EQ(aborted->code, AudioInputError::captureEnded);
    EXPECT_FALSE(recorder.isRecording()) << "told at once, not at the presenter's Stop";
    EXPECT_FALSE(recorder.isFinalizing());
    EXPECT_EQ(recorder.statusText(), QStringLiteral("Microphone lost: the take was stopped"));
    service.voiceTrackRecordingBox().writeQueue().waitUntilIdle();
    processEvents();
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_TRUE(QDir(VoiceTrackRecorder::takesInProgressFolder()).entryList(QDir::Files).isEmpty());

    recorder.stopRecording("Too late"); // the presenter's Stop finds nothing to stop
    EXPECT_EQ(recorder.statusText(), QStringLiteral("Microphone lost: the take was stopped"));

    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.statusText().toStdString();
    speak(1.0);
    clock.advance(1.0);
    recorder.stopRecording("Again");
    waitForTheLibrary();
    EXPECT_EQ(recorder.statusText(), "Saved VT: Again");
    EXPECT_EQ(manager.items().size(), 1);
}

TEST_F(VoiceTrackRecorderMicrophoneTest, ASecondTakeWhileTheSegueEditorRecordsIsRefused)
{
    ASSERT_EQ(service.startVoiceTrackRecording(home.file("segue-take.caf")), std::nullopt);
    recorder.startRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.statusText(), "Could not start VT recording: A voice track recording is already in progress.");
}

} // namespace
} // namespace kestovane::test
