// A voice take recorded in a real segue editor opened from the log lands in the log.

#include "../PlaybackFixture.h"
#include "../../segues/SegueVoiceTakeFakes.h"

#include "ScriptedAlertService.h"
#include "audio/AudioSettings.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"
#include "segues/views/SegueEditorWindow.h"
#include "segues/views/SegueVoiceTakeControls.h"

#include <QPointer>
#include <QPushButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class PlayoutLogVoiceTakeTest : public PlaybackFixture {
protected:
    ~PlayoutLogVoiceTakeTest() override { delete editor.data(); }

    SavedSegueStore store;
    QWidget window;
    PlayoutLogView panel{engine, store, &window};
    ScriptedAlerts alerts;
    FakeVoiceTakeRecorder recorder;
    FakeVoiceTakeLibrary library{home.file(QStringLiteral("VoiceTracks"))};
    AudioSettings inputSettings;
    QPointer<SegueEditorWindow> editor;
};

TEST_F(PlayoutLogVoiceTakeTest, theTakeGoesInAfterTrackAAndIsLaidOverTrackB)
{
    inputSettings.setInputEnabled(true);
    PlayoutLogSegueEditing& editing = panel.segueEditing();
    editing.microphoneService = &recorder;
    editing.voiceTrackManager = &library;
    editing.audioSettings = &inputSettings;
    panel.setSegueEditorWindow([this](SegueEditorRequest request) {
        editor = new SegueEditorWindow(std::move(request));
    });
    engine.setItems({song("A", 0.1f, 4), song("B", 0.1f, 4), song("C", 0.1f, 4)});
    editing.openSegueEditor(1, std::nullopt, engine.items().at(0));
    ASSERT_TRUE(editor);
    ASSERT_NE(editor->voiceTakeControls(), nullptr);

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
    EXPECT_TRUE(engine.hasOverlaySegue(1)) << "laid over track B";
    EXPECT_EQ(engine.items().at(1).url, editor->model().recordedVoiceTrackItem()->url);
}

} // namespace
