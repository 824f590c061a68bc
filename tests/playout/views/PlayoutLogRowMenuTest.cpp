// The row context menu: its entries per row, the stretch a saved segue takes, and that every
// entry acts on the row that was clicked, even after the log moved on.

#include "../PlaybackFixture.h"

#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSegueSegments.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"
#include "playout/views/SavedSegueSaveSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Separators are left out, so the expected lists hold only what a user can choose.
QStringList entryTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            texts.append(action->text());
        }
    }
    return texts;
}

// The text has to match exactly, and only the first match is run. Qt ignores a trigger on a
// disabled action, so the caller has to check the effect; a missing entry fails the test but lets
// it go on.
void choose(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// No value and an empty list both give no titles. Where the difference matters, the optional
// itself has to be tested.
QStringList snapshotTitles(const std::optional<QList<ShowSnapshotItem>>& items)
{
    QStringList titles;
    for (const ShowSnapshotItem& item : items.value_or(QList<ShowSnapshotItem>())) {
        titles.append(item.title);
    }
    return titles;
}

// The menus are built by the panel and used without being opened: a test asks for the menu of a
// row, reads its texts or triggers an entry, and then looks at the engine or the panel's save
// draft. The caller owns each menu, so a test can keep one while the log changes underneath it.
// The window is not shown here; the one test that needs a real click shows it itself.
class PlayoutLogRowMenuTest : public PlaybackFixture {
protected:
    PlayoutLogRowMenuTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&panel);
    }

    QUuid id(int row) const { return engine.items().at(row).id; }
    QStringList titles() const { return titlesOf(engine.items()); }

    SavedSegueStore store;
    QWidget window;
    PlayoutLogView panel{engine, store, &window};
};

TEST_F(PlayoutLogRowMenuTest, EntriesFollowTheRowKindAndItsFlags)
{
    PlayoutItem voiceTrack = songRow("vt");
    voiceTrack.isVoiceTrack = true;
    PlayoutItem overlayTrack = voiceTrack;
    // The copy carries the voice track's id, and two items with one id could not be told apart by
    // the menu or the selection.
    overlayTrack.id = QUuid::createUuid();
    overlayTrack.segueToNext.mode = SegueSettings::Mode::overlay;
    overlayTrack.voiceTrackDuckingEnabled = true;
    overlayTrack.stopAfter = true;
    engine.setItems({songRow("song"), voiceTrack, overlayTrack, songRow("carrier")});
    // The function does nothing; that one is set is enough to enable "Edit Overlay". Taking it
    // away below leaves the entry in first place but disabled.
    panel.setSegueEditorWindow([](SegueEditorRequest) {});

    EXPECT_EQ(entryTexts(*panel.rowContextMenu(0)),
        QStringList({"Save Segue Segment", "Enable Stop Point", "Remove from Log"}));
    EXPECT_EQ(entryTexts(*panel.rowContextMenu(1)),
        QStringList({"Save Segue Segment", "Enable Stop Point", "Enable VT Ducking", "Remove from Log"}));
    EXPECT_EQ(entryTexts(*panel.rowContextMenu(2)), QStringList({"Edit Overlay", "Save Segue Segment",
                                                        "Disable Stop Point", "Disable VT Ducking", "Remove from Log"}));
    panel.setSegueEditorWindow({});
    EXPECT_FALSE(panel.rowContextMenu(2)->actions().first()->isEnabled()) << "no editor window yet";

    panel.selection().selectItem(id(0), false, false);
    // The last argument adds to the selection as Ctrl does. Rows 0 and 3 are now selected, and the
    // rows between them are not.
    panel.selection().selectItem(id(3), false, true);
    EXPECT_EQ(entryTexts(*panel.rowContextMenu(3)).first(), "Save Selected as Segue");
    EXPECT_EQ(entryTexts(*panel.rowContextMenu(1)).first(), "Save Segue Segment") << "a row outside the selection";
    panel.selection().selectOnly(id(1));
    EXPECT_EQ(entryTexts(*panel.rowContextMenu(1)).first(), "Save Segue Segment") << "a selection of one";

    QList<int> menuRows;
    // The callback is replaced, so the click only notes its row and brings up no menu.
    panel.list().onContextMenu = [&menuRows](int row, const QPoint&) { menuRows.append(row); };
    window.resize(560, 600);
    window.show();
    const QPoint onRow2 = panel.list().entryRect(id(2)).topLeft() + QPoint(120, 20);
    // The event needs the same point twice, in viewport coordinates and on the screen.
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, onRow2, panel.list().viewport()->mapToGlobal(onRow2));
    QApplication::sendEvent(panel.list().viewport(), &secondary);
    EXPECT_EQ(menuRows, QList<int>({2})) << "a secondary click opens the menu of the row under it";
}

// The items are selected in the order 3, 0, 1, so a name built from the click order would read "3
// > 0". All five rows go into the draft, and the three chosen ones are only marked in it.
TEST_F(PlayoutLogRowMenuTest, SavingASelectionDraftsTheWholeLogWithTheChosenItemsInLogOrder)
{
    engine.setItems(numberedSongs(5));
    panel.selection().selectItem(id(3), false, false);
    panel.selection().selectItem(id(0), false, true);
    panel.selection().selectItem(id(1), false, true);
    choose(*panel.rowContextMenu(0), QStringLiteral("Save Selected as Segue"));

    ASSERT_TRUE(panel.savedSegueSaveDraft());
    // The reference points into the panel's optional and is good only until the sheet is closed,
    // which clears the draft.
    const SavedSegueSaveDraft& draft = *panel.savedSegueSaveDraft();
    EXPECT_EQ(draft.snapshots.size(), 5);
    EXPECT_EQ(draft.initiallySelectedIDs, QSet<QUuid>({id(0), id(1), id(3)}));
    EXPECT_EQ(draft.suggestedName, "0 > 1") << "the first two in log order, not in click order";
    ASSERT_TRUE(panel.saveSegueSheet());
    EXPECT_EQ(panel.saveSegueSheet()->nameField()->text(), "0 > 1");
    EXPECT_EQ(panel.saveSegueSheet()->windowModality(), Qt::WindowModal);
    panel.saveSegueSheet()->reject();
    EXPECT_FALSE(panel.savedSegueSaveDraft()) << "closing the sheet clears the draft";
}

// A plain row takes its follower along, so row 3 gives S3 and S4. An overlay belongs to the item
// below it, so X1 and S2 come as a pair from either of them, and S0 in front of the pair takes
// both.
TEST_F(PlayoutLogRowMenuTest, ASegmentIsTheRowWithTheNeighboursThatPlayTogetherWithIt)
{
    PlayoutItem overlay = imagingRow("X1");
    overlay.segueToNext.mode = SegueSettings::Mode::overlay;
    engine.setItems({songRow("S0"), overlay, songRow("S2"), songRow("S3"), songRow("S4")});
    const struct {
        const char* name;
        int row;
        QStringList titles;
    } cases[] = {
        {"a row carrying an overlay", 1, {"X1", "S2"}},
        {"the carrier below an overlay", 2, {"X1", "S2"}},
        {"a song followed by an overlay pair", 0, {"S0", "X1", "S2"}},
        {"a plain row", 3, {"S3", "S4"}},
        {"the last row alone", 4, {"S4"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(snapshotTitles(segueSegmentSnapshotItems(engine, row.row)), row.titles);
        // With an empty selection the clicked row decides, so the result is the same segment.
        EXPECT_EQ(snapshotTitles(segueSnapshotItems(engine, {}, row.row)), row.titles) << "nothing selected";
    }
    EXPECT_EQ(suggestedSegueName(*segueSegmentSnapshotItems(engine, 4)), "S4");
    EXPECT_EQ(suggestedSegueName({}), "Saved Segue");
    // Rows run from 0 to 4, so 5 is one past the end and gives no value instead of an empty list.
    EXPECT_FALSE(segueSnapshotItems(engine, {}, 5));
}

// The menu is built while "d" is at row 3. Once "a" has been played and removed, "d" is at row 2
// and row 3 holds "e", so an entry that remembered the row number would set the stop point on "e".
TEST_F(PlayoutLogRowMenuTest, EntriesActOnTheClickedItemAfterPlayedRowsLeftTheLog)
{
    setRemovePlayed(true);
    engine.appendItems({song("a", 0.1f, 1), song("b", 0.1f, 4), song("c", 0.1f, 4), song("d", 0.1f, 4), song("e", 0.1f, 4)});
    engine.play();
    const std::unique_ptr<QMenu> menu = panel.rowContextMenu(3);
    renderFor(1.5);
    ASSERT_EQ(titles(), QStringList({"b", "c", "d", "e"})) << "the played row was removed while the menu was open";
    choose(*menu, QStringLiteral("Enable Stop Point"));
    QStringList stopping;
    for (const PlayoutItem& item : engine.items()) {
        if (item.stopAfter) {
            stopping.append(item.title);
        }
    }
    EXPECT_EQ(stopping, QStringList({"d"}));
    engine.stop();

    panel.selection().selectItem(id(0), false, false);
    // The second argument extends the selection as Shift does, so b, c and d are selected when the
    // menu of "c" is used.
    panel.selection().selectItem(id(2), true, false);
    choose(*panel.rowContextMenu(1), QStringLiteral("Remove from Log"));
    EXPECT_EQ(titles(), QStringList({"b", "d", "e"})) << "only the clicked row of the selection";
    const std::unique_ptr<QMenu> stale = panel.rowContextMenu(0);
    // This takes away "b", the item the menu was built for. Row 0 is now "d", which an entry going
    // by row number would remove.
    engine.removeItems({0});
    choose(*stale, QStringLiteral("Remove from Log"));
    EXPECT_EQ(titles(), QStringList({"d", "e"})) << "a row that already left removes nothing else";
}

} // namespace
