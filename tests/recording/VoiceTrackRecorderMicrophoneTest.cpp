// The recorder on the real microphone service, its inputs fed by the test: a spoken take lands in
// the library at its length, and a take with no voice is filed but said to be silent.

#include "../microphone/MicrophoneFixture.h"
#include "VoiceTrackFixture.h"

#include "PcmTestSignals.h"
#include "microphone/MicrophoneCapturePath.h"
#include "platform/foundation/SerialQueue.h"
#include "recording/VoiceTrackRecorder.h"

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

TEST_F(VoiceTrackRecorderMicrophoneTest, ASecondTakeWhileTheSegueEditorRecordsIsRefused)
{
    ASSERT_EQ(service.startVoiceTrackRecording(home.file("segue-take.caf")), std::nullopt);
    recorder.startRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.statusText(), "Could not start VT recording: A voice track recording is already in progress.");
}

} // namespace
} // namespace kestovane::test
