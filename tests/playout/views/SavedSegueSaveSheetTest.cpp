// The "Save Segue" sheet: ticking, counting, what it hands back, how each item is shown, and the
// record the log panel stores from it.

#include "../PlaybackFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogSelection.h"
#include "playout/views/PlayoutLogView.h"
#include "playout/views/SavedSegueSaveListModel.h"
#include "playout/views/SavedSegueSaveRowPresentation.h"
#include "playout/views/SavedSegueSaveSheet.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The fixed duration gives each item a known length unless a test replaces it.
ShowSnapshotItem snapshotItem(const QString& title)
{
    ShowSnapshotItem item(songRow(title));
    item.duration = QStringLiteral("3:00");
    return item;
}

// Titles count from 1 while list positions count from 0, so position 4 holds "Item 5". Nothing is
// ticked at the start unless a test fills in initiallySelectedIDs.
SavedSegueSaveDraft draftOf(int count)
{
    SavedSegueSaveDraft draft;
    draft.suggestedName = QStringLiteral("Suggested");
    for (int i = 1; i <= count; ++i) {
        draft.snapshots.append(snapshotItem(QStringLiteral("Item %1").arg(i)));
    }
    return draft;
}

// Clicks the item at a log position in the sheet's list, as the operator does.
void clickItem(SavedSegueSaveSheet& sheet, int position)
{
    QListView& list = *sheet.list();
    const QModelIndex index = list.model()->index(position, 0);
    // An item scrolled out of view has a rectangle outside the viewport, and a click at its centre
    // would miss it.
    list.scrollTo(index);
    // Sent to the viewport, because that is the widget in which an item view receives its mouse
    // events and in whose coordinates visualRect answers.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
}

// Keeps the order of the items, so comparing the titles checks the order as well as the content.
QStringList titlesOf(const QList<ShowSnapshotItem>& items)
{
    QStringList titles;
    for (const ShowSnapshotItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

// Ticks by button and by click, then saves, with the count and the save button checked along the
// way.
TEST(SavedSegueSaveSheetTest, TicksCountOnlyListedItemsAndComeBackInLogOrder)
{
    SavedSegueSaveDraft draft = draftOf(7);
    // A fresh id that matches none of the seven items.
    draft.initiallySelectedIDs = {QUuid::createUuid()};
    QList<QPair<QString, QStringList>> saved;
    // Writes into a list declared before the sheet, so the list outlives the callback that refers
    // to it.
    SavedSegueSaveSheet sheet(draft, [&saved](const QString& name, const QList<ShowSnapshotItem>& items) {
        saved.append({name, titlesOf(items)});
    });
    // Checks the model's signals and indexes at each change during the test, and aborts on the
    // first inconsistency.
    QAbstractItemModelTester tester(sheet.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    sheet.show();
    EXPECT_EQ(sheet.countText(), "0 of 7 selected") << "an id that names no item counts for nothing";
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_TRUE(sheet.saveButton()->isDefault());

    sheet.selectAllButton()->click();
    EXPECT_EQ(sheet.countText(), "7 of 7 selected");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    EXPECT_TRUE(sheet.model()->isTicked(6));
    // The view draws its tick from this role, so it has to agree with isTicked.
    EXPECT_EQ(sheet.model()->index(6).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    sheet.clearButton()->click();
    EXPECT_EQ(sheet.countText(), "0 of 7 selected");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    // Called directly, because clicking a disabled button does nothing. The sheet itself must
    // refuse an empty selection.
    sheet.save();
    EXPECT_TRUE(saved.isEmpty()) << "nothing ticked, nothing saved";

    // Clicked out of order on purpose: positions 4 and 1 remain ticked and must come back as "Item
    // 2", "Item 5".
    clickItem(sheet, 4);
    clickItem(sheet, 1);
    clickItem(sheet, 6);
    clickItem(sheet, 6); // a second click unticks
    EXPECT_EQ(sheet.countText(), "2 of 7 selected");
    EXPECT_EQ(titlesOf(sheet.selectedSnapshots()), QStringList({"Item 2", "Item 5"}));
    sheet.nameField()->setText(QStringLiteral("  My Segue "));
    sheet.saveButton()->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).first, "  My Segue ") << "the name as typed; the store trims it";
    EXPECT_EQ(saved.at(0).second, QStringList({"Item 2", "Item 5"}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(SavedSegueSaveSheetTest, ALongLogIsListedThroughAModelNotAWidgetPerItem)
{
    SavedSegueSaveDraft draft = draftOf(2000);
    // Ticks the last item, far outside the visible part, so the count cannot depend on what has
    // been drawn.
    draft.initiallySelectedIDs = {draft.snapshots.at(1999).id};
    // No save callback, since this test never saves.
    SavedSegueSaveSheet sheet(draft, {});
    sheet.show();
    EXPECT_EQ(sheet.model()->rowCount(), 2000);
    // Lets the view measure one item and use its size for all, which keeps a long list quick to
    // lay out.
    EXPECT_TRUE(sheet.list()->uniformItemSizes());
    // The limit leaves room for the sheet's own controls but is far below one widget for each of
    // the 2000 items.
    EXPECT_LT(sheet.findChildren<QWidget*>().size(), 40) << "no widget per item";
    EXPECT_EQ(sheet.countText(), "1 of 2000 selected");

    sheet.list()->setFocus();
    // The Space key acts on the current item, so it has to be set before the key is sent.
    sheet.list()->setCurrentIndex(sheet.model()->index(1999));
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    EXPECT_EQ(sheet.countText(), "0 of 2000 selected") << "Space unticks the current item";
}

TEST(SavedSegueSaveSheetTest, EachItemShowsItsKindSubtitleAndTags)
{
    // Sets each field the presentation depends on and turns ducking off, so a "Duck" tag comes
    // only from the cases that switch it on.
    const auto item = [](const QString& type, bool voiceTrack, std::optional<QString> artist,
                          std::optional<QString> duration) {
        ShowSnapshotItem snapshot = snapshotItem(QStringLiteral("t"));
        snapshot.itemType = type;
        snapshot.isVoiceTrack = voiceTrack;
        snapshot.voiceTrackDuckingEnabled = false;
        snapshot.artist = std::move(artist);
        snapshot.duration = std::move(duration);
        return snapshot;
    };
    ShowSnapshotItem gain = item("song", false, QStringLiteral("Ann"), QStringLiteral("3:00"));
    gain.segueToNext.trackBGain = 0.8;
    // Not a voice track, so its "Duck" tag has to come from the overlay's ducking setting.
    ShowSnapshotItem overlay = item("imaging", false, std::nullopt, QStringLiteral("0:05"));
    overlay.segueToNext.mode = SegueSettings::Mode::overlay;
    overlay.segueToNext.overlayDuckingEnabled = true;
    ShowSnapshotItem ducked = item("song", true, QStringLiteral("Host"), std::nullopt);
    ducked.voiceTrackDuckingEnabled = true;

    // Symbol and colour are chosen separately: a voice track always gets the microphone, while the
    // item type decides between accent and orange. The subtitle joins artist, kind and duration
    // with slashes. A missing or blank artist is left out, but a missing duration keeps its place
    // as "--:--". Tags keep a fixed order, such as "VT" before "Duck" and "Duck" before "Overlay".
    const struct {
        const char* name;
        ShowSnapshotItem item;
        const char* symbol;
        NamedColor color;
        const char* subtitle;
        QStringList tags;
    } cases[] = {
        {"song", item("song", false, QStringLiteral("Ann"), QStringLiteral("3:00")), "music.note", NamedColor::accent,
            "Ann / Song / 3:00", {}},
        {"imaging, blank artist", item("imaging", false, QStringLiteral("  \n"), QStringLiteral("0:05")), "waveform",
            NamedColor::orange, "Imaging / 0:05", {}},
        {"voice track song", item("song", true, std::nullopt, QStringLiteral("1:00")), "mic.fill", NamedColor::accent,
            "Song / 1:00", {"VT"}},
        {"voice track imaging", item("imaging", true, std::nullopt, QStringLiteral("1:00")), "mic.fill",
            NamedColor::orange, "Imaging / 1:00", {"VT"}},
        {"no duration, ducking", ducked, "mic.fill", NamedColor::accent, "Host / Song / --:--", {"VT", "Duck"}},
        {"gain", gain, "music.note", NamedColor::accent, "Ann / Song / 3:00", {"Gain"}},
        {"ducked overlay", overlay, "waveform", NamedColor::orange, "Imaging / 0:05", {"Duck", "Overlay"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const SavedSegueSaveRowPresentation look = presentSaveRow(row.item);
        EXPECT_EQ(look.symbol, row.symbol);
        EXPECT_EQ(look.symbolColor, row.color);
        EXPECT_EQ(look.subtitle, row.subtitle);
        EXPECT_EQ(look.tags, row.tags);
    }
}

// Puts five rows in a shown log panel: a song, a sweeper overlaid on the carrier song after it,
// that carrier, a voice track and a last song. The tests open the sheet from a row's menu, as an
// operator would, and read the store afterwards.
class SaveSegueFromTheLogTest : public PlaybackFixture {
protected:
    SaveSegueFromTheLogTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&panel);
        PlayoutItem sweeper = imagingRow("Station Sweeper");
        sweeper.duration = QStringLiteral("0:04");
        // The mode sits on the segue to the next row, which ties the sweeper at row 1 to the
        // carrier song at row 2.
        sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
        sweeper.segueToNext.overlayDuckingEnabled = true;
        PlayoutItem link = songRow("Evening Link", "Host");
        link.isVoiceTrack = true;
        link.voiceTrackDuckingEnabled = true;
        PlayoutItem opener = songRow("Midnight City Lights", "The Night Drivers");
        opener.duration = QStringLiteral("3:41");
        opener.segueToNext.trackAGain = 1.3;
        PlayoutItem carrier = songRow("Carrier Song", "Overlay Artist");
        carrier.duration = QStringLiteral("4:02");
        // The order matters, because the tests address the rows by number. The last artist is only
        // spaces, which covers the blank case in a real log.
        engine.setItems({opener, sweeper, carrier, link, songRow("Last Song", "   ")});
        window.show();
    }

    // Selects the row alone before asking for its menu, so a selection from an earlier call cannot
    // leak into the sheet. The menu is gone when this returns, while the sheet stays open in the
    // panel.
    void openSheetForRow(int row)
    {
        panel.selection().selectOnly(engine.items().at(row).id);
        const std::unique_ptr<QMenu> menu = panel.rowContextMenu(row);
        for (QAction* action : menu->actions()) {
            // Found by its exact text. If the text changes, nothing is triggered and the check
            // below fails.
            if (action->text() == QStringLiteral("Save Segue Segment")) {
                action->trigger();
            }
        }
        ASSERT_TRUE(panel.saveSegueSheet());
    }

    SavedSegueStore store;
    QWidget window;
    // Declared last, so it is destroyed before the window and store it was given.
    PlayoutLogView panel{engine, store, &window};
};

TEST_F(SaveSegueFromTheLogTest, SaveStoresOneRecordNewestFirstAndCancelStoresNothing)
{
    // Cancels on a different row first, so the single record found later can only come from the
    // second sheet.
    openSheetForRow(3);
    panel.saveSegueSheet()->cancelButton()->click();
    EXPECT_TRUE(store.segues().isEmpty());

    openSheetForRow(0);
    SavedSegueSaveSheet& sheet = *panel.saveSegueSheet();
    EXPECT_EQ(sheet.countText(), "3 of 5 selected") << "the song and the overlay pair after it";
    // An emptied name is stored under the default "Saved Segue".
    sheet.nameField()->clear();
    sheet.saveButton()->click();
    ASSERT_EQ(store.segues().size(), 1);
    EXPECT_EQ(store.segues().at(0).name, "Saved Segue");
    EXPECT_EQ(titlesOf(store.segues().at(0).items),
        QStringList({"Midnight City Lights", "Station Sweeper", "Carrier Song"}));

    // A second store reads the same file while the first is still alive, so the record cannot have
    // been waiting for the first to close.
    SavedSegueStore fromFile(store.storageURL());
    ASSERT_EQ(fromFile.segues().size(), 1) << "written to the file at once";
    EXPECT_EQ(fromFile.segues().at(0).name, "Saved Segue");
}

TEST_F(SaveSegueFromTheLogTest, TheSheetOnScreen)
{
    openSheetForRow(0);
    SavedSegueSaveSheet& sheet = *panel.saveSegueSheet();
    // A fixed size keeps the picture and the layout check comparable between runs.
    sheet.resize(520, 560);
    saveScreenshot(sheet, QStringLiteral("save-segue-sheet"));
    // Joins the faults into one text, so a failure prints each of them on its own line.
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // Closes the sheet without saving while the panel that opened it still exists.
    sheet.reject();
}

} // namespace
