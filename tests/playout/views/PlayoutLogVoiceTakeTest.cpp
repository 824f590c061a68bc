// A voice take recorded in a real segue editor opened from the log lands in the log.

#include "../PlaybackFixture.h"
#include "../../segues/SegueVoiceTakeFakes.h"

#include "EventLoopWait.h"
#include "ScriptedAlertService.h"
#include "audio/AudioSettings.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"
#include "segues/views/SegueEditorWindow.h"
#include "segues/views/SegueModeSection.h"
#include "segues/views/SegueVoiceTakeControls.h"

#include <QPointer>
#include <QPushButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Mode = SegueSettings::Mode;

// Fixture that runs the real log panel and editor window with a fake microphone and take library.
// The tests first wire these up with openTakesInTheEditorWindow, then open a segue, work the
// editor's buttons and read the result from the engine's log.
class PlayoutLogVoiceTakeTest : public PlaybackFixture {
protected:
    // The body runs before the members are destroyed, so an editor still open goes while the
    // recorder, library and settings it was opened with exist. Deleting a null pointer does
    // nothing, which covers an editor already closed.
    ~PlayoutLogVoiceTakeTest() override { delete editor.data(); }

    SavedSegueStore store;
    QWidget window;
    // Declared after the store and the window, so it is destroyed before them.
    PlayoutLogView panel{engine, store, &window};
    ScriptedAlerts alerts;
    FakeVoiceTakeRecorder recorder;
    FakeVoiceTakeLibrary library{home.file(QStringLiteral("VoiceTracks"))};
    AudioSettings inputSettings;
    // Becomes null by itself when the window is deleted, which the tests use to see that saving
    // has closed it.
    QPointer<SegueEditorWindow> editor;

    // The log's segue editing with a microphone and a take library, opening its editor window here.
    PlayoutLogSegueEditing& openTakesInTheEditorWindow()
    {
        inputSettings.setInputEnabled(true);
        PlayoutLogSegueEditing& editing = panel.segueEditing();
        editing.microphoneService = &recorder;
        editing.voiceTrackManager = &library;
        editing.audioSettings = &inputSettings;
        // Replaces the way the panel opens its editor. The request is moved into the new window,
        // and the pointer stays null until a segue is opened.
        panel.setSegueEditorWindow([this](SegueEditorRequest request) {
            editor = new SegueEditorWindow(std::move(request));
        });
        return editing;
    }
};

TEST_F(PlayoutLogVoiceTakeTest, theTakeGoesInAfterTrackAAndIsLaidOverTrackB)
{
    PlayoutLogSegueEditing& editing = openTakesInTheEditorWindow();
    engine.setItems({song("A", 0.1f, 4), song("B", 0.1f, 4), song("C", 0.1f, 4)});
    // Row 1 is track B and the item passed is track A before it, so the take belongs between them.
    editing.openSegueEditor(1, std::nullopt, engine.items().at(0));
    ASSERT_TRUE(editor);
    ASSERT_NE(editor->voiceTakeControls(), nullptr);

    // Queued before the clicks, so the answer is ready when the take asks its question.
    alerts->scriptedButtons.push_back(SegueVoiceTake::segueOnlyButton);
    QPushButton& record = editor->voiceTakeControls()->button();
    record.click();
    record.click();
    ASSERT_TRUE(editor->model().recordedVoiceTrackItem());
    const QStringList titles = titlesOf(engine.items());
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles.at(0), "A");
    EXPECT_EQ(titles.at(1), "VT: A into B");
    EXPECT_EQ(titles.at(2), "B");
    // Index 1 is now the take, so this is the segue from the take into track B at index 2.
    EXPECT_TRUE(engine.hasOverlaySegue(1)) << "laid over track B";
    EXPECT_EQ(engine.items().at(1).url, editor->model().recordedVoiceTrackItem()->url);
}

// Through the editor window's own buttons: "Overlay" (before or after the take), "Record" twice,
// "Save Segue". The saved log airs track A laid over track B from 1 s, the take on track B from
// 2 s, and track B beneath both, ducked 45 % under the take.
TEST_F(PlayoutLogVoiceTakeTest, aTakeSavedInAnOverlaySegueAirsWithBothTracks)
{
    PlayoutLogSegueEditing& editing = openTakesInTheEditorWindow();
    // Both orders must end in the same log and the same sound. The panel and engine are shared by
    // the rounds, so each one starts by emptying the log.
    for (const bool overlayFirst : {true, false}) {
        SCOPED_TRACE(overlayFirst ? "Overlay, then the take" : "the take, then Overlay");
        engine.stop();
        engine.clearLog();
        renderFor(0.05);
        // The songs have different steady levels, so the mean of the output tells which are
        // sounding: 0.1 for A, 0.2 for B, 0.3 for both unducked.
        engine.setItems({song("A", 0.1f, 1), song("B", 0.2f, 5), song("C", 0.05f, 1)});
        editing.openSegueEditor(1, std::nullopt, engine.items().at(0));
        ASSERT_TRUE(editor);
        QPushButton& overlay = editor->modeSection().overlayButton();
        if (overlayFirst) {
            overlay.click();
        }
        alerts->scriptedButtons.push_back(SegueVoiceTake::segueOnlyButton);
        QPushButton& record = editor->voiceTakeControls()->button();
        record.click();
        record.click();
        // Finalizing ends through the event loop, so the test must let events run before it goes
        // on to save.
        ASSERT_TRUE(processEventsUntil([this] { return !editor->model().isFinalizingVoiceTrack(); }));
        if (!overlayFirst) {
            overlay.click();
        }
        ASSERT_EQ(editor->model().mode(), Mode::overlay);
        editor->model().setOverlayStartSeconds(1.0);
        editor->model().setIncomingOverlayStartSeconds(2.0);
        editor->saveButton().click();
        processEventsUntil([this] { return editor.isNull(); }, 2000);
        // Clears the pointer even if the wait ran out, so the next round's check can only pass on
        // a newly opened editor.
        delete editor.data();

        ASSERT_EQ(titlesOf(engine.items()), QStringList({"A", "VT: A into B", "B", "C"}));
        EXPECT_TRUE(engine.hasOverlaySegue(0));
        EXPECT_TRUE(engine.hasOverlaySegue(1));
        // The frame count includes earlier rounds, so the listening windows are measured from
        // here.
        const std::int64_t start = heardFrames();
        engine.play();
        renderFor(5.5);
        EXPECT_NEAR(heardBetween(start, 0.2, 0.8).mean, 0.2, 0.01) << "track B";
        const SegueSettings a = engine.items().at(0).segueToNext;
        // The expected level follows the saved settings. A reduction of 0.5 would give 0.1 + 0.2 *
        // 0.5 = 0.2, and no ducking gives 0.3.
        const double ducked = a.overlayDuckingEnabled ? 1.0 - a.overlayDuckingReduction : 1.0;
        EXPECT_NEAR(heardBetween(start, 1.2, 1.8).mean, 0.1 + 0.2 * ducked, 0.01) << "track A over track B, ducked as set";
        const auto underTake = heardBetween(start, 2.5, 3.5);
        // 0.2 * 0.55 = 0.11. The take adds nothing to the expected mean, so it is recognised by
        // the spread instead.
        EXPECT_NEAR(underTake.mean, 0.2 * 0.55, 0.01) << "track B ducked under the take";
        EXPECT_GT(underTake.spread, 0.2) << "the take";
        EXPECT_NEAR(heardBetween(start, 4.2, 4.8).mean, 0.2, 0.01) << "track B on its own again";
    }
}

} // namespace
