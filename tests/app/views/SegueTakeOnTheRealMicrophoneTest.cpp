// The segue editor opened from the log records through the real microphone service and files its
// take in the real voice-track library, through the adapters the application hands the log pane.

#include "../../microphone/FakeCaptureInput.h"
#include "../../playout/PlaybackFixture.h"
#include "../../segues/SegueVoiceTakeFakes.h"

#include "EventLoopWait.h"
#include "PcmTestSignals.h"
#include "ScriptedAlertService.h"
#include "app/VoiceTrackLibraryTakes.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneCapturePath.h"
#include "microphone/MicrophoneService.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"
#include "recording/MicrophoneVoiceTakes.h"
#include "recording/VoiceTrackManager.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"
#include "segues/views/SegueEditorWindow.h"
#include "segues/views/SegueVoiceTakeControls.h"

#include <QPointer>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Runs the real service on a fake input, so the test supplies the sound, and makes setIsRunning
// public so that no device has to be started.
class FedMicrophoneService : public MicrophoneService {
public:
    FedMicrophoneService()
        : MicrophoneService(fakeInputOptions())
    {
    }
    // The unchecked cast holds only while fakeInputOptions() makes the main input a
    // FakeCaptureInput.
    FakeCaptureInput& input() { return static_cast<FakeCaptureInput&>(captureInput(CaptureMicrophone::main)); }
    using MicrophoneService::setIsRunning;
};

class SegueTakeOnTheRealMicrophoneTest : public PlaybackFixture {
protected:
    SegueTakeOnTheRealMicrophoneTest()
    {
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        microphone.configure(&engine, &settings);
        microphone.setIsRunning(true);
        PlayoutLogSegueEditing& editing = panel.segueEditing();
        // The adapters have to be in place before the editor is opened at the end of this
        // constructor, as the editor's request is built from them.
        editing.microphoneService = &takes;
        editing.voiceTrackManager = &library;
        editing.audioSettings = &settings;
        panel.setSegueEditorWindow([this](SegueEditorRequest request) { editor = new SegueEditorWindow(std::move(request)); });
        engine.setItems({song("A", 0.1f, 4), song("B", 0.1f, 4), song("C", 0.1f, 4)});
        // Row 1 is B and the item handed over is A, so the editor works on the segue from A into
        // B.
        editing.openSegueEditor(1, std::nullopt, engine.items().at(0));
    }
    // The editor uses the members below, so it is deleted here, before any of them is destroyed.
    // Had it closed and deleted itself, the pointer would be null and the delete would do nothing.
    ~SegueTakeOnTheRealMicrophoneTest() override { delete editor.data(); }

    void speak(double seconds)
    {
        // A block holds 441 stereo frames, 882 samples or 10 ms at 44100. One second gives 100
        // blocks, and the running frame number keeps the sine unbroken between them.
        std::vector<float> block(882);
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i) {
            for (int f = 0; f < 441; ++f) {
                block[std::size_t(f) * 2] = block[std::size_t(f) * 2 + 1] = sineSample(300, 0.3, std::int64_t(i) * 441 + f, 44100);
            }
            microphone.input().feed(block, 1.0 + i / 100.0);
        }
        // The capture path works through the blocks on its own, so a take stopped before it is
        // idle could lack its end.
        microphone.capturePath().waitUntilIdle();
    }

    SavedSegueStore store;
    QWidget window;
    PlayoutLogView panel{engine, store, &window};
    ScriptedAlerts alerts;
    FedMicrophoneService microphone;
    MicrophoneVoiceTakes takes{&microphone};
    VoiceTrackManager manager;
    VoiceTrackLibraryTakes library{manager};
    QPointer<SegueEditorWindow> editor;
};

TEST_F(SegueTakeOnTheRealMicrophoneTest, AKeptTakeIsInTheLibraryAndInTheLogOverTrackB)
{
    ASSERT_TRUE(editor);
    ASSERT_NE(editor->voiceTakeControls(), nullptr) << "the record control shows";
    // Queued before recording, because stopping the take asks what to do with it.
    alerts->scriptedButtons.push_back(SegueVoiceTake::saveButton);
    QPushButton& record = editor->voiceTakeControls()->button();
    record.click();
    ASSERT_EQ(editor->model().voiceTrackStatusText().contains("Could not"), false)
        << editor->model().voiceTrackStatusText().toStdString();
    speak(1.0);
    // Feeding sound does not move the test's clock, so it is advanced by the same second before
    // the second press stops the take.
    clock.advance(1.0);
    record.click();
    ASSERT_TRUE(processEventsUntil([&] { return manager.items().size() == 1 && engine.items().size() == 4; }))
        << editor->model().voiceTrackStatusText().toStdString();

    EXPECT_NEAR(manager.items()[0].durationSeconds, 1.0, 0.05);
    const QStringList titles = titlesOf(engine.items());
    EXPECT_EQ(titles.at(0), "A");
    EXPECT_EQ(titles.at(2), "B");
    // The take was put in front of B, so the log now reads A, take, B, C.
    EXPECT_TRUE(engine.items().at(1).isVoiceTrack);
    EXPECT_TRUE(engine.hasOverlaySegue(1)) << "laid over track B";
    EXPECT_EQ(engine.items().at(1).url.toLocalFile(), manager.storedFilePath(manager.items()[0]));
}

TEST_F(SegueTakeOnTheRealMicrophoneTest, AStartWhileAnotherTakeRecordsIsRefusedWithTheMicrophonesText)
{
    // This take is started on the service directly, so the editor knows nothing of it until its
    // own start is refused.
    ASSERT_EQ(microphone.startVoiceTrackRecording(home.file("other-take.caf")), std::nullopt);
    editor->voiceTakeControls()->button().click();
    EXPECT_EQ(editor->model().voiceTrackStatusText(),
        "Could not record: " + AudioInputError::of(AudioInputError::alreadyRecording).message);
}

} // namespace
} // namespace kestovane::test
