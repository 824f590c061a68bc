// Recording a voice take into the segue: starting, the elapsed time, finishing and deciding, the
// take as the third track, and what closing the editor does to a take.
#include "SegueEditorWindowTestSupport.h"
#include "SegueVoiceTakeFakes.h"

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ScriptedAlertService.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/AppPaths.h"
#include "platform/views/NamedColor.h"
#include "segues/SegueVoiceTake.h"
#include "segues/views/SegueVoiceTakeControls.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

using Permission = VoiceTakeRecorder::PermissionState;

// Opens the editor with the fake microphone and library in its request and gathers in handedOn the
// takes that the editor passes to its caller. The fakes are shared by the windows a test opens, so
// tests that loop over cases reset what the previous case left behind.
class SegueVoiceTakeTest : public SegueEditorWindowRig {
protected:
    // The request carries bare pointers to fixture members and a callback that captures the
    // fixture, so it must not be used once the fixture is gone.
    SegueEditorRequest recordingRequest(SegueEditorRequest base)
    {
        base.microphoneService = &recorder;
        base.voiceTrackManager = &library;
        base.audioSettings = &audioSettings;
        base.onVoiceTrackRecorded = [this](const PlayoutItem& take) { handedOn.push_back(take); };
        return base;
    }
    SegueEditorWindow& openRecording(SegueEditorRequest base) { return open(recordingRequest(std::move(base))); }
    SegueEditorWindow& openRecording() { return openRecording(request()); }

    static SegueVoiceTake& take(SegueEditorWindow& window) { return *window.voiceTake(); }
    static SegueVoiceTakeControls& controls(SegueEditorWindow& window) { return *window.voiceTakeControls(); }
    static QString status(SegueEditorWindow& window) { return window.model().voiceTrackStatusText(); }
    // Records a take of the fake's length and stops it; the decision alert answers `answer`.
    void recordTake(SegueEditorWindow& window, const QString& answer)
    {
        // The answer is queued before the stop because the fake recorder normally finishes inside
        // the second click, and the question can then be asked before that click returns. The
        // second on the clock is only the editor's elapsed time; the file lasts takeSeconds, 2 s
        // unless a test changes it.
        alerts->scriptedButtons.push_back(answer);
        controls(window).button().click();
        clock.advance(1.0);
        controls(window).button().click();
    }
    void waitForTakeAnalysis(SegueEditorWindow& window)
    {
        // The take's analysis arrives through the event loop and not through the test clock, so
        // advancing the clock alone would not end the finalising state.
        EXPECT_TRUE(processEventsUntil([&] { return !window.model().isFinalizingVoiceTrack(); }));
    }

    ScriptedAlerts alerts;
    FakeVoiceTakeRecorder recorder;
    FakeVoiceTakeLibrary library{home.file(QStringLiteral("VoiceTracks"))};
    AudioSettings audioSettings;
    std::vector<PlayoutItem> handedOn;
};

TEST_F(SegueVoiceTakeTest, startingChecksTheMicrophoneInOrderAndRecordsIntoThePrivateFolder)
{
    // The Record button is disabled while audio input is off, and a click on a disabled button
    // does nothing.
    audioSettings.setInputEnabled(true);
    struct Case {
        const char* what;
        std::function<void(SegueEditorRequest&)> setUp;
        QString status;
    };
    // Each case breaks one condition while the others hold, so the status can come from that
    // condition alone. The last one comes from the recorder itself, whose message is put after
    // "Could not record: ".
    const Case cases[] = {
        {"no microphone", [](SegueEditorRequest& r) { r.microphoneService = nullptr; }, "Microphone unavailable"},
        {"permission denied", [this](SegueEditorRequest&) { recorder.permission = Permission::denied; },
            "Mic permission required"},
        {"capture not running", [this](SegueEditorRequest&) { recorder.running = false; }, "Enable audio input first"},
        {"already recording", [this](SegueEditorRequest&) { recorder.startError = VoiceTakeError::alreadyRecording(); },
            "Could not record: A voice track recording is already in progress."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one recorder, so the previous case's fault is undone before the next is
        // set up.
        recorder.permission = Permission::authorized;
        recorder.running = true;
        recorder.startError.reset();
        SegueEditorRequest opening = recordingRequest(request());
        // Runs before the window is opened because the first case changes the request itself.
        c.setUp(opening);
        SegueEditorWindow& window = open(opening);
        // Called on the take and not through the button, so the take's own checks are tested
        // whatever state the controls are in.
        take(window).startSegueVoiceTrack();
        EXPECT_EQ(status(window), c.status);
        EXPECT_FALSE(window.model().isRecordingVoiceTrack());
        EXPECT_FALSE(window.model().voiceTrackTempURL());
    }

    // The last case left its start error behind, which would refuse this recording as well.
    recorder.startError.reset();
    SegueEditorWindow& window = openRecording();
    controls(window).button().click();
    EXPECT_EQ(status(window), "Recording into this segue...");
    EXPECT_TRUE(window.model().isRecordingVoiceTrack());
    EXPECT_EQ(controls(window).captionLabel().text(), "0:00");
    EXPECT_EQ(controls(window).button().text(), "Stop");
    const QFileInfo file(recorder.startedPaths.last());
    EXPECT_EQ(file.absolutePath(), QFileInfo(AppPaths::temporary()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith("kestovane-segue-vt-") && file.fileName().endsWith(".caf"));
    // The prefix "kestovane-segue-vt-" has 19 characters and a UUID without braces has 36, so
    // mid(19, 36) is exactly the UUID.
    EXPECT_EQ(file.fileName().mid(19, 36), file.fileName().mid(19, 36).toUpper()) << "the UUID in upper case";
    EXPECT_EQ(window.model().voiceTrackTempURL(), QUrl::fromLocalFile(file.filePath()));
}

TEST_F(SegueVoiceTakeTest, theElapsedTimeRunsWhileRecordingAndStopShowsTheTakeBeingFinalised)
{
    // Seconds are cut and not rounded, so 59.9 stays "0:59". Minutes run on past the hour, so 3600
    // gives "60:00", and a negative time or NaN reads as zero.
    const struct {
        double seconds;
        const char* text;
    } formats[] = {{0, "0:00"}, {59.9, "0:59"}, {61, "1:01"}, {3600, "60:00"}, {-4, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
    for (const auto& f : formats) {
        EXPECT_EQ(SegueVoiceTake::formatVoiceTrackElapsed(f.seconds), f.text) << f.seconds;
    }

    audioSettings.setInputEnabled(true);
    SegueEditorWindow& window = openRecording();
    controls(window).button().click();
    // 75.4 s is one minute and 15.4 s, shown as "1:15".
    clock.advance(75.4);
    EXPECT_EQ(controls(window).captionLabel().text(), "1:15");
    EXPECT_EQ(controls(window).captionLabel().palette().color(QPalette::WindowText), namedColor(NamedColor::red));
    saveScreenshot(window, QStringLiteral("segue-editor-recording-take"));
    EXPECT_EQ(layoutGeometryFaults(window).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // Holding the answer back keeps the take between stop and decision, so the finalising state
    // can be looked at; otherwise the click would run straight on to the question.
    recorder.answerLater = true;
    const double atStop = window.model().voiceTrackRecordingDuration();
    controls(window).button().click();
    EXPECT_EQ(controls(window).captionLabel().text(), "Record VT");
    EXPECT_EQ(status(window), "Finalizing take...");
    EXPECT_EQ(controls(window).button().text(), "Record");
    EXPECT_FALSE(controls(window).button().isEnabled()) << "until the take is decided";
    // A timer could go on ticking without changing the duration, so the number of pending timers
    // is compared as well. It may fall, since others can run out during that second, but it must
    // not grow.
    const int ticks = clock.pendingTimerCount();
    clock.advance(1.0);
    EXPECT_EQ(window.model().voiceTrackRecordingDuration(), atStop) << "the elapsed timer stopped";
    EXPECT_LE(clock.pendingTimerCount(), ticks);

    // Has to be queued first, because the question is asked as a result of pendingFinish.
    alerts->scriptedButtons.push_back(SegueVoiceTake::segueOnlyButton);
    recorder.pendingFinish();
    waitForTakeAnalysis(window);
    EXPECT_TRUE(controls(window).button().isEnabled());
}

TEST_F(SegueVoiceTakeTest, finishingAndTheDecisionSayWhereTheTakeEndsUp)
{
    audioSettings.setInputEnabled(true);
    using Finish = FakeVoiceTakeRecorder::Finish;
    struct Case {
        const char* what;
        Finish finish;
        QString answer;
        std::optional<QString> libraryFailure;
        QString status;
        bool added;
        const char* fileEndsIn; // "library", "clips", "temporary" or "gone"
    };
    // A library failure leaves the file in the temporary folder, so the recording is not lost with
    // the error. For the failing finish the fake writes no file at all, so "gone" means there that
    // none is left over. When the returned path does not exist, the file at the path given to the
    // start is used in its place.
    const Case cases[] = {
        {"save", Finish::atStartPath, SegueVoiceTake::saveButton, {}, "Saved and added as third track", true, "library"},
        {"segue only", Finish::atStartPath, SegueVoiceTake::segueOnlyButton, {}, "Added as third track", true, "clips"},
        {"discard", Finish::atStartPath, SegueVoiceTake::discardButton, {}, "Take discarded", false, "gone"},
        {"returned file missing: the start's file", Finish::returnedPathMissing, SegueVoiceTake::segueOnlyButton, {},
            "Added as third track", true, "clips"},
        {"library failing", Finish::atStartPath, SegueVoiceTake::saveButton, QStringLiteral("disk full"),
            "Could not add VT: disk full", false, "temporary"},
        {"finishing failing", Finish::error, {}, {}, "VT failed: Voice track finalization timed out.", false, "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.finish = c.finish;
        library.failure = c.libraryFailure;
        // Takes and alerts pile up over the cases, and the counts below are meant for one case.
        handedOn.clear();
        alerts->presented.clear();
        SegueEditorWindow& window = openRecording();
        recordTake(window, c.answer);
        waitForTakeAnalysis(window);
        EXPECT_EQ(status(window), c.status);
        EXPECT_EQ(handedOn.size(), c.added ? 1u : 0u);
        EXPECT_EQ(window.model().recordedVoiceTrackItem().has_value(), c.added);
        // A finish that fails has no take to decide on, so no question is asked.
        EXPECT_EQ(alerts->presented.size(), c.finish == Finish::error ? 0 : 1);
        if (!alerts->presented.isEmpty()) {
            const AlertRequest& asked = alerts->presented.last().request;
            EXPECT_EQ(asked.title, "Save this voice track?");
            EXPECT_EQ(asked.buttons, QStringList({"Save to Voice Tracks", "Use in Segue Only", "Discard"}));
            EXPECT_EQ(alerts->presented.last().window, &window);
        }
        const QString temporaryFile = recorder.startedPaths.last();
        const QString where = c.fileEndsIn;
        // The recorder's own path keeps a file in just one outcome; a save or a segue-only answer
        // moves it away, and a discard deletes it.
        EXPECT_EQ(QFileInfo::exists(temporaryFile), where == "temporary");
        if (c.added) {
            const QString kept = handedOn.front().url.toLocalFile();
            EXPECT_TRUE(QFileInfo::exists(kept));
            // Unsaved takes go into the PlayoutClips subfolder and saved ones directly into the
            // library's folder, so the path tells which method was used.
            EXPECT_EQ(kept.contains("/PlayoutClips/"), where == "clips");
            EXPECT_EQ(handedOn.front().title.trimmed(), "VT: Alpha into Bravo");
        }
        EXPECT_EQ(library.saved.size(), where == "library" ? 1 : 0);
        library.saved.clear();
    }

    // Neither the returned path nor the start's path has a file here, so the fallback finds
    // nothing either. The reason's wording is left open; it only has to be there.
    recorder.finish = Finish::nothingWritten;
    SegueEditorWindow& window = openRecording();
    recordTake(window, SegueVoiceTake::saveButton);
    waitForTakeAnalysis(window);
    EXPECT_TRUE(status(window).startsWith("VT failed: ")) << status(window).toStdString();
    EXPECT_GT(status(window).size(), QStringLiteral("VT failed: ").size()) << "with the reason";
}

TEST_F(SegueVoiceTakeTest, withoutALibraryTheTakeIsLeftWhereItIs)
{
    SegueEditorRequest opening = recordingRequest(request());
    opening.voiceTrackManager = nullptr;
    SegueEditorWindow& window = open(opening);
    EXPECT_EQ(window.voiceTakeControls(), nullptr) << "no control without a library";
    // Without a library the window has no record button, so the take is started and stopped
    // directly.
    take(window).startSegueVoiceTrack();
    take(window).stopSegueVoiceTrack();
    EXPECT_EQ(status(window), "Voice track manager unavailable");
    EXPECT_FALSE(window.model().isFinalizingVoiceTrack());
    // The finished recording is neither moved nor deleted when there is nowhere to put it.
    EXPECT_TRUE(QFileInfo::exists(recorder.startedPaths.last()));
    EXPECT_TRUE(handedOn.empty());
}

TEST_F(SegueVoiceTakeTest, anAddedTakeIsTheThirdTrackWithItsWaveformAndAPlayingPreviewPicksItUp)
{
    audioSettings.setInputEnabled(true);
    SegueEditorRequest opening = request();
    opening.incomingOverlayOffsetSeconds = 90; // no partner: only the start is given
    SegueEditorWindow& window = openRecording(opening);
    // The height with two lanes, for comparison with the 328 once the take adds a third.
    EXPECT_EQ(window.canvas().height(), 290);
    // The preview has to be playing before the take comes in, since only then is there a running
    // preview to pick it up.
    window.setPlayheadSeconds(9.0);
    startPreview(window);

    recordTake(window, SegueVoiceTake::segueOnlyButton);
    ASSERT_EQ(handedOn.size(), 1u);
    EXPECT_EQ(window.model().recordedVoiceTrackItem()->url, handedOn.front().url);
    EXPECT_EQ(window.model().incomingOverlayStartSeconds(), 10.0) << "90 s held to track B's 10 s";
    // Checked before any events are processed: the take is already the third track while its
    // waveform is still being read.
    EXPECT_TRUE(window.model().loadingIncomingOverlayPartner());
    EXPECT_EQ(window.canvas().height(), 328) << "the third lane opens at once";
    waitForTakeAnalysis(window);
    EXPECT_TRUE(window.model().analysisIncomingOverlayPartner()) << "the take's waveform";
    EXPECT_EQ(window.canvas().lanes().size(), 3u);
    EXPECT_TRUE(window.hasPendingPreviewRefresh()) << "at once, on the next turn";
    // The refresh waits on the test clock, which processing events does not move, so it is run by
    // hand. The preview must still be playing afterwards.
    clock.runDue();
    EXPECT_TRUE(window.previewEngine().isPlaying());

    // The first take went in as an unsaved clip and this one is saved, so the second replaces the
    // first as the third track while the first one's file stays on disk.
    recordTake(window, SegueVoiceTake::saveButton);
    waitForTakeAnalysis(window);
    ASSERT_EQ(handedOn.size(), 2u) << "a second take is handed on again";
    EXPECT_EQ(window.model().recordedVoiceTrackItem()->url, handedOn.back().url);
    EXPECT_NE(handedOn.front().url, handedOn.back().url);
    EXPECT_TRUE(QFileInfo::exists(handedOn.front().url.toLocalFile())) << "the first take is not withdrawn";
}

TEST_F(SegueVoiceTakeTest, aTakeBringsItsOwnDuckingIntoTheBoxAndSaveKeepsItUnlessTheOperatorChangesIt)
{
    audioSettings.setInputEnabled(true);
    // These values differ from the 0.45 and 0.25 s that come with a take, so the box shows which
    // of the two it was filled from.
    SegueSettings ducked;
    ducked.overlayDuckingEnabled = true;
    ducked.overlayDuckingReduction = 0.75;
    ducked.overlayDuckingFadeSeconds = 0.05;
    SegueSettings laidOver = ducked;
    laidOver.mode = SegueSettings::Mode::overlay;
    const struct {
        const char* what;
        bool withPartner;
        SegueSettings existing;
        std::function<void(SegueEditorModel&)> operatorEdit;
        double boxReduction; // the box once the take is in, ticked
        double savedReduction; // negative: saved unticked
    } cases[] = {
        {"a transition that never had an overlay", false, {}, [](SegueEditorModel&) {}, 0.45, 0.45},
        {"a transition whose own ducking was 75 %", false, ducked, [](SegueEditorModel&) {}, 0.45, 0.45},
        {"an attached overlay that ducked by 75 %", true, {}, [](SegueEditorModel&) {}, 0.45, 0.45},
        {"the operator unticks the box", false, {}, [](SegueEditorModel& m) { m.setOverlayDuckingEnabled(false); },
            0.45, -1},
        {"the operator sets 30 %", false, {}, [](SegueEditorModel& m) { m.setOverlayDuckingReduction(0.3); }, 0.45, 0.3},
        // Track A laid over track B: the box is track A's own ducking, which the take leaves.
        {"overlay mode", false, laidOver, [](SegueEditorModel&) {}, 0.75, 0.75},
    };
    // Gives the attached overlay its 75 %, for the case with a partner, whose own transition
    // settings are left at their defaults.
    itemX.segueToNext = ducked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The saves of earlier cases would spoil the count of one below.
        saves.clear();
        SegueEditorWindow& window = openRecording(request(c.withPartner, c.existing));
        recordTake(window, SegueVoiceTake::segueOnlyButton);
        waitForTakeAnalysis(window);
        SegueEditorModel& model = window.model();
        EXPECT_TRUE(model.overlayDuckingEnabled());
        EXPECT_EQ(model.overlayDuckingReduction(), c.boxReduction);
        // The fade goes with the reduction: 0.25 s belongs to the take's 0.45, and 0.05 s to the
        // 0.75 that overlay mode keeps.
        EXPECT_EQ(model.overlayDuckingFadeSeconds(), c.boxReduction == 0.45 ? 0.25 : 0.05);
        // The edit comes after the take has filled the box and before the save, so it shows that
        // the operator's choice wins over the take's.
        c.operatorEdit(model);
        model.saveSegue();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves.back().settings.overlayDuckingEnabled, c.savedReduction >= 0);
        // An unticked box is saved as disabled, and the reduction stored beside it is not checked.
        if (c.savedReduction >= 0) {
            EXPECT_EQ(saves.back().settings.overlayDuckingReduction, c.savedReduction);
        }
    }
}

TEST_F(SegueVoiceTakeTest, theStartIsHeldToTheLimitOfTheTrackBeneath)
{
    // With 90 s asked for, a track of 3:20, which is 200 s, still holds the start to 60. One of 2
    // s allows 4, more than its own length, and an unknown length gives 20.
    const struct {
        std::optional<QString> durationB;
        double start;
    } cases[] = {{QStringLiteral("3:20"), 60}, {QStringLiteral("0:02"), 4}, {std::nullopt, 20}};
    audioSettings.setInputEnabled(true);
    for (const auto& c : cases) {
        SegueEditorRequest opening = request();
        opening.trackB = editorItem(QStringLiteral("Unread"), c.durationB); // no file: the text gives the length
        opening.incomingOverlayOffsetSeconds = 90;
        SegueEditorWindow& window = openRecording(opening);
        recordTake(window, SegueVoiceTake::segueOnlyButton);
        // Read before the analysis has finished, because the start is fixed as soon as the take is
        // added.
        EXPECT_EQ(window.model().incomingOverlayStartSeconds(), c.start) << c.durationB.value_or("none").toStdString();
        waitForTakeAnalysis(window);
    }
    // Titles are put in as they are: an empty one leaves two spaces in a row, and the spaces
    // around " A " are kept.
    EXPECT_EQ(SegueVoiceTake::takeTitle(editorItem(QString()), editorItem(QStringLiteral("B"))), "VT:  into B");
    EXPECT_EQ(SegueVoiceTake::takeTitle(editorItem(QStringLiteral(" A ")), editorItem(QString())), "VT:  A  into ");
}

TEST_F(SegueVoiceTakeTest, inputSwitchedOffMidTakeDisablesStopAndClosingStillFinishesAndDeletesTheTake)
{
    audioSettings.setInputEnabled(true);
    // The Cancel button and closing the window must clean up the take alike, so both passes expect
    // the same.
    for (const bool byCancel : {false, true}) {
        SegueEditorWindow& window = openRecording();
        QPushButton& button = controls(window).button();
        button.click();
        ASSERT_TRUE(recorder.recording);
        // Stop is disabled from here on, so closing the window is the way left to end the take.
        audioSettings.setInputEnabled(false);
        EXPECT_FALSE(button.isEnabled()) << "the button's rule holds during a take";
        // Both changes are announced to the open window. Regaining permission must not enable the
        // button while the input is off, and the second call also restores the state that the next
        // pass needs.
        recorder.setPermission(Permission::denied);
        recorder.setPermission(Permission::authorized);
        EXPECT_FALSE(button.isEnabled());
        // The recorder is shared by both passes, so the count is compared with its value just
        // before closing.
        const int finishesBefore = recorder.finishCalls;
        if (byCancel) {
            window.cancelButton().click();
        } else {
            window.close();
        }
        // The closed window is deleted at this point, so `window` and `button` must not be used
        // below.
        flushDeletes();
        EXPECT_EQ(recorder.finishCalls, finishesBefore + 1);
        EXPECT_FALSE(recorder.recording) << "the microphone is free for the next take";
        EXPECT_FALSE(QFileInfo::exists(recorder.startedPaths.last())) << "the unfinished take's file is deleted";
        EXPECT_TRUE(handedOn.empty());
        EXPECT_TRUE(alerts->presented.isEmpty());
        // The next pass needs an enabled Record button again.
        audioSettings.setInputEnabled(true);
    }
}

TEST_F(SegueVoiceTakeTest, closingWhileFinalisingStillAsksAndHandsTheTakeToTheLog)
{
    audioSettings.setInputEnabled(true);
    SegueEditorWindow& window = openRecording();
    // recordTake is not used because it would queue an answer, and this question has to stay open
    // until the window is gone.
    controls(window).button().click();
    clock.advance(1.0);
    controls(window).button().click();
    ASSERT_EQ(alerts->pending.size(), 1u) << "the question is waiting";
    window.close();
    flushDeletes();
    // Makes sure the window is really destroyed before the answer comes; otherwise the hand-over
    // could still depend on it.
    ASSERT_TRUE(windows.back().isNull());
    ASSERT_TRUE(alerts->answerPending(SegueVoiceTake::segueOnlyButton));
    ASSERT_EQ(handedOn.size(), 1u) << "the log still receives the take";
    EXPECT_TRUE(QFileInfo::exists(handedOn.front().url.toLocalFile()));
    flushDeletes();

    // Closed before the microphone has finished: the question comes over the application's window.
    recorder.answerLater = true;
    SegueEditorWindow& second = openRecording();
    // The first click starts the take and the second stops it; with the answer held back, no
    // question has been asked when the window closes.
    controls(second).button().click();
    controls(second).button().click();
    second.close();
    flushDeletes();
    alerts->scriptedButtons.push_back(SegueVoiceTake::saveButton);
    // The recorder still holds the answer, so the take can be completed after its window has been
    // deleted.
    recorder.pendingFinish();
    EXPECT_EQ(alerts->presented.last().window, nullptr);
    // Both halves of the test add to handedOn, but the first take was used in the segue only, so
    // the library has just the second.
    EXPECT_EQ(handedOn.size(), 2u);
    EXPECT_EQ(library.saved.size(), 1);
}

TEST_F(SegueVoiceTakeTest, recordingIsOfferedOnlyWithAMicrophoneALibraryAndSomeoneToHandTheTakeTo)
{
    SegueEditorWindow& offered = openRecording();
    ASSERT_NE(offered.voiceTakeControls(), nullptr);
    // isHidden tells whether the control itself was hidden, whereas isVisible would also depend on
    // its window being shown.
    EXPECT_FALSE(offered.voiceTakeControls()->isHidden());

    SegueEditorRequest overlayItem = recordingRequest(request());
    overlayItem.onVoiceTrackRecorded = nullptr; // the editor of an overlay item
    EXPECT_EQ(open(overlayItem).voiceTakeControls(), nullptr);
    EXPECT_EQ(open(request()).voiceTakeControls(), nullptr) << "the application passes no services yet";
}

} // namespace
} // namespace kestovane::test
