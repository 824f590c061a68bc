/*
 * Checks how an edit reaches a preview that is already running, and how the shortcut notification
 * and the space bar toggle it. Edits go in through the window's model and leave a refresh pending;
 * the test clock is then moved by hand until the refresh comes due, and the engine's position
 * tells whether it restarted and from where. Nothing deferred can be expected to have happened
 * before the clock has been advanced or its due work run. The space bar fixture builds on the
 * refresh fixture and feeds key events through the application, so that event filters see them
 * before the target widget does.
 */
#include "SegueEditorWindowTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueSpacePreviewInterceptor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>

namespace kestovane::test {
namespace {

class SegueEditorRefreshTest : public SegueEditorWindowRig {
protected:
    // A preview playing from second 5, one second in.
    SegueEditorWindow& playing()
    {
        // The playhead is set before the start because a start begins there, so after the one
        // second the preview stands near second 6. The reference dies with the window: once a test
        // has closed it and flushed the deletes, it must not be used.
        SegueEditorWindow& window = open();
        window.setPlayheadSeconds(5.0);
        startPreview(window);
        clock.advance(1.0);
        return window;
    }
    double position(SegueEditorWindow& window) { return window.previewEngine().timelinePositionSeconds(); }
};

// The edits fall at 0, 0.05, 0.10 and 0.15 s. At 0.25 s only 0.10 s has passed since the last one,
// so the refresh is still pending; at 0.28 s it is 0.13 s and the 0.12 s delay has run out.
// Counted from the first edit, the delay would have ended at 0.12 s, before the fourth edit.
TEST_F(SegueEditorRefreshTest, aBurstOfEditsRestartsThePreviewOnceFromWhereTheLastEditCaughtIt)
{
    SegueEditorWindow& window = playing();
    for (double gain : {1.2, 1.4, 1.6}) {
        window.model().setTrackAGain(gain);
        clock.advance(0.05);
    }
    window.model().setTrackAGain(1.8);
    // Read after the edit and before the clock moves, so it is the exact point the restart has to
    // return to.
    const double atLastEdit = position(window);
    clock.advance(0.1);
    EXPECT_TRUE(window.hasPendingPreviewRefresh()) << "0.12 s counts from the last edit, not the first";
    // The old preview plays on while the refresh waits; 0.1 s of clock must show as more than 0.05
    // s of progress.
    EXPECT_GT(position(window), atLastEdit + 0.05);
    clock.advance(0.03);
    clock.runDue();
    EXPECT_FALSE(window.hasPendingPreviewRefresh());
    EXPECT_TRUE(window.previewEngine().isPlaying());
    // Without a restart the position would by now be about 0.13 s past the last edit, well outside
    // the 0.03 s allowed.
    EXPECT_NEAR(position(window), atLastEdit, 0.03) << "the restart resumes where the last edit caught it";
}

TEST_F(SegueEditorRefreshTest, editsWhileStoppedAreClampedAndScheduleNothing)
{
    SegueEditorWindow& window = open();
    window.model().setTrackAGain(25.0);
    EXPECT_EQ(window.model().trackAGain(), 10.0);
    EXPECT_FALSE(window.hasPendingPreviewRefresh());
    EXPECT_FALSE(window.previewEngine().isPlaying());
}

// The clock is not advanced between the edit and runDue(), so a mode change that waited 0.12 s as
// a gain edit does would still be pending afterwards.
TEST_F(SegueEditorRefreshTest, aModeChangeRefreshesOnTheNextTurn)
{
    SegueEditorWindow& window = playing();
    window.model().setMode(SegueSettings::Mode::overlay);
    EXPECT_TRUE(window.hasPendingPreviewRefresh());
    clock.runDue();
    EXPECT_FALSE(window.hasPendingPreviewRefresh());
    EXPECT_TRUE(window.previewEngine().isPlaying());
}

TEST_F(SegueEditorRefreshTest, closingOrTogglingWithARefreshPendingCancelsIt)
{
    for (const bool close : {true, false}) {
        SegueEditorWindow& window = playing();
        window.model().setTrackBGain(2.0);
        ASSERT_TRUE(window.hasPendingPreviewRefresh());
        // A QPointer turns null when its object is destroyed, so the engine's end can be checked
        // after the window reference has become invalid.
        QPointer<SeguePreviewEngine> engine = &window.previewEngine();
        if (close) {
            window.close();
            flushDeletes();
            EXPECT_TRUE(engine.isNull());
        } else {
            window.togglePreview();
            EXPECT_FALSE(window.hasPendingPreviewRefresh());
        }
        // One second is far beyond the 0.12 s delay. In the closing pass the window is already
        // gone, so a refresh still scheduled would run here against a deleted object; that is also
        // why the check below is limited to the other pass.
        clock.advance(1.0);
        if (!close) {
            EXPECT_FALSE(window.previewEngine().isPlaying()) << "the cancelled refresh never restarts it";
            window.close();
        }
    }
}

TEST_F(SegueEditorRefreshTest, aRefreshWhoseAnalysisWentMissingClearsItselfAndLeavesThePreview)
{
    SegueEditorWindow& window = playing();
    window.model().setTrackAGain(2.0);
    // The gain edit comes first so that a refresh is already pending when B's analysis disappears.
    // When it comes due it has to give up its pending state without stopping what plays. A restart
    // at 0.12 s would have gone back to the edit and reached just 0.08 s past `before` by 0.2 s,
    // short of the 0.1 s demanded.
    window.model().setAnalysisB(std::nullopt);
    const double before = position(window);
    clock.advance(0.2);
    EXPECT_FALSE(window.hasPendingPreviewRefresh());
    EXPECT_TRUE(window.previewEngine().isPlaying());
    EXPECT_GT(position(window), before + 0.1) << "no restart";
}

TEST_F(SegueEditorRefreshTest, theShortcutReachesOnlyTheEditorWhoseWindowIsTheObject)
{
    SegueEditorWindow& first = open();
    SegueEditorWindow& second = open();
    // The posted object says which window the shortcut is meant for. A null object and a foreign
    // widget match neither editor; posting the same editor twice starts its preview and then stops
    // it.
    auto post = [this](QObject* object) {
        NotificationCenter::defaultCenter().post(NotificationName::previewShortcutRequested, object);
        clock.runDue();
    };
    post(nullptr);
    QWidget stranger;
    post(&stranger);
    EXPECT_FALSE(first.previewEngine().isPlaying());
    EXPECT_FALSE(second.previewEngine().isPlaying());
    post(&second);
    EXPECT_FALSE(first.previewEngine().isPlaying());
    EXPECT_TRUE(second.previewEngine().isPlaying());
    post(&second);
    EXPECT_FALSE(second.previewEngine().isPlaying());
}

// --- The space bar ---------------------------------------------------------------------------------

class SegueSpaceBarTest : public SegueEditorRefreshTest {
protected:
    // Sends the pair of events Qt gives a focused widget for a key: first ShortcutOverride, then
    // KeyPress. Space carries the text " ", without which a line edit would have nothing to type
    // and its staying empty would prove nothing. The events may live on the stack because
    // sendEvent() delivers them before it returns and does not take ownership.
    static bool send(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, QString(), repeat);
        QApplication::sendEvent(&target, &override);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        QApplication::sendEvent(&target, &press);
        return override.isAccepted() || press.isAccepted();
    }
};

TEST_F(SegueSpaceBarTest, spaceTogglesFromAnyFocusWithAnyModifiersAndNoControlSeesIt)
{
    SegueEditorWindow& window = open();
    QApplication::setActiveWindow(&window);
    // Both controls are children of the editor, so they belong to its window and are freed with
    // it.
    auto* field = new QLineEdit(&window);
    auto* slider = new QSlider(&window);
    int clicks = 0;
    QObject::connect(&window.saveButton(), &QPushButton::clicked, [&] { ++clicks; });
    struct Case {
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{field, Qt::NoModifier}, {slider, Qt::ShiftModifier}, {&window.saveButton(), Qt::ControlModifier},
        {&window.cancelButton(), Qt::AltModifier}, {&window.canvas(), Qt::KeypadModifier}};
    // Flips with each press, so the five targets must give playing, stopped, playing, stopped,
    // playing. A target that let the space through would break the alternation at its own row.
    bool playing = false;
    for (const Case& c : cases) {
        send(*c.target, Qt::Key_Space, c.modifiers);
        clock.runDue();
        playing = !playing;
        EXPECT_EQ(window.previewEngine().isPlaying(), playing) << c.target->metaObject()->className();
    }
    EXPECT_TRUE(field->text().isEmpty()) << "the field never types the space";
    EXPECT_EQ(clicks, 0) << "the button never sees the space";
}

TEST_F(SegueSpaceBarTest, holdingSpaceTogglesOnceNotWithEveryRepeat)
{
    SegueEditorWindow& window = open();
    QApplication::setActiveWindow(&window);
    send(window.previewButton(), Qt::Key_Space);
    clock.runDue();
    // These presses carry the auto-repeat flag that marks a held key. Five is odd: one start
    // followed by five more toggles would end with the preview stopped.
    for (int repeat = 0; repeat < 5; ++repeat) {
        send(window.previewButton(), Qt::Key_Space, Qt::NoModifier, true);
    }
    EXPECT_TRUE(window.previewEngine().isPlaying());
}

TEST_F(SegueSpaceBarTest, onlyTheActiveEditorTakesSpaceAndOtherKeysPass)
{
    SegueEditorWindow& first = open();
    SegueEditorWindow& second = open();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    send(first.canvas(), Qt::Key_Space);
    EXPECT_FALSE(first.previewEngine().isPlaying()) << "another window active: its Space is its own";

    QApplication::setActiveWindow(&second);
    // The active window decides, not the widget that receives the key. If the second editor also
    // acted on the press sent to the first one's canvas, it would be toggled twice and end up
    // stopped.
    send(first.canvas(), Qt::Key_Space);
    send(second.canvas(), Qt::Key_Space);
    EXPECT_FALSE(first.previewEngine().isPlaying());
    EXPECT_TRUE(second.previewEngine().isPlaying());

    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
        send(second.canvas(), key);
    }
    EXPECT_TRUE(second.previewEngine().isPlaying());
    send(second.cancelButton(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_EQ(saves.size(), 0u) << "Escape still cancels";
}

TEST_F(SegueSpaceBarTest, aClosedEditorLeavesNoFilterBehind)
{
    SegueEditorWindow& window = open();
    QPointer<SegueSpacePreviewInterceptor> interceptor = &window.spaceInterceptor();
    window.close();
    flushDeletes();
    EXPECT_TRUE(interceptor.isNull());
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    // A filter left on the application would swallow this space before the field could type it.
    QTest::keyClick(&field, Qt::Key_Space);
    EXPECT_EQ(field.text(), " ");
}

} // namespace
} // namespace kestovane::test
