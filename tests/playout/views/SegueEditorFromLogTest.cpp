// The real segue editor opened from the log: the chip opens it, and what it saves lands on the
// rows it was opened for.

#include "../PlaybackFixture.h"

#include "EventLoopWait.h"
#include "analysis/AudioAnalysisRequests.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueEditorWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class SegueEditorFromLogTest : public PlaybackFixture {
protected:
    SegueEditorFromLogTest()
    {
        // The members are already built when this body runs, so the pointer has its object; the
        // destructor takes it back before the member dies.
        AudioAnalysisRequests::setShared(&requests);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&panel);
        window.resize(560, 720);
        // The window opens as it normally would and is also noted here, which gives a test its
        // handle and the destructor something to delete.
        panel.setSegueEditorWindow([this](SegueEditorRequest request) {
            editors.push_back(openSegueEditorWindow(std::move(request)));
        });
    }
    ~SegueEditorFromLogTest() override
    {
        // An editor that has already gone left a null QPointer, and deleting null does nothing.
        for (const QPointer<SegueEditorWindow>& editor : editors) {
            delete editor.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AudioAnalysisRequests::setShared(nullptr);
    }

    // The chip lies in the thin row under the log row: one full row down, then half a segue row to
    // its middle, 60 pixels in from the left.
    QPoint chipPoint(int row) const
    {
        const QRect entry = panel.list().entryRect(engine.items().at(row).id);
        return QPoint(entry.left() + 60, entry.top() + PlayoutLogDelegate::rowHeight + PlayoutLogDelegate::segueRowHeight / 2);
    }
    // Needs an editor already opened, since back() on an empty vector is undefined. It runs events
    // until both tracks have loaded; a timeout fails the test but still returns the window.
    SegueEditorWindow& lastEditor()
    {
        SegueEditorWindow& editor = *editors.back();
        const SegueEditorModel& model = editor.model();
        EXPECT_TRUE(processEventsUntil([&] { return !model.loadingA() && !model.loadingB(); }));
        return editor;
    }

    AudioAnalysisRequests requests{home.file(QStringLiteral("data/AudioAnalysisCache-v3.json"))};
    SavedSegueStore store;
    QWidget window;
    // Both a child of the window and a member: declared later, it is destroyed first and leaves
    // its parent, so the window does not delete it again.
    PlayoutLogView panel{engine, store, &window};
    std::vector<QPointer<SegueEditorWindow>> editors;
};

TEST_F(SegueEditorFromLogTest, aHandOverEditedFromItsChipIsSavedOnTheRow)
{
    engine.setItems({song("A", 0.1f, 6), song("B", 0.1f, 6), song("C", 0.1f, 6)});
    window.show();
    EXPECT_TRUE(panel.list().delegate().isSegueEditingEnabled());

    QTest::mouseClick(panel.list().viewport(), Qt::LeftButton, Qt::NoModifier, chipPoint(0));
    ASSERT_EQ(editors.size(), 1u);
    SegueEditorWindow& editor = lastEditor();
    EXPECT_EQ(editor.model().trackA().title, "A");
    EXPECT_EQ(editor.model().trackB().title, "B");
    editor.model().setOverlapSeconds(2.5);
    editor.saveButton().click();
    // The deletion after a save is deferred until this delivers it. From here on the reference
    // editor dangles and only the QPointer can be asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors.back().isNull());
    EXPECT_EQ(engine.items().at(0).segueToNext.overlapSeconds, 2.5);
}

TEST_F(SegueEditorFromLogTest, anOverlayOpenedFromEditOverlaySavesItsStart)
{
    PlayoutItem sweeper = song("sweeper", 0.1f, 3);
    sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
    // Differs from the 3.5 set in the editor, so a save that wrote nothing back would show.
    sweeper.segueToNext.overlayStartSeconds = 1.0;
    engine.setItems({sweeper, song("song", 0.1f, 8)});
    window.show();

    panel.segueEditing().openOverlayEditor(engine.items().at(0).id);
    ASSERT_EQ(editors.size(), 1u);
    SegueEditorWindow& editor = lastEditor();
    EXPECT_EQ(editor.model().mode(), SegueSettings::Mode::overlay);
    editor.model().setOverlayStartSeconds(3.5);
    editor.saveButton().click();
    EXPECT_EQ(engine.items().at(0).title, "sweeper");
    EXPECT_EQ(engine.items().at(0).segueToNext.overlayStartSeconds, 3.5);
}

} // namespace
