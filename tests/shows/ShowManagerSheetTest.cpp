/*
 * Drives the show manager sheet through its real widgets and checks the fields, the list, the file
 * and the playing log. Opening a sheet loads the saved shows and selects the latest one, which
 * fills the name and icon; the buttons then act on the selection and the fields together. Save and
 * update take the current log from the engine, and loading puts a show's rows back into it.
 * Results of writes reach the feedback label once the store has finished them, so tests wait on
 * the store before reading a failure or the file.
 */
#include "SavedShowsTestSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ShowsTestSupport.h"

#include "platform/foundation/AppPaths.h"
#include "platform/views/SymbolPickerView.h"
#include "shows/ShowManagerModel.h"
#include "shows/views/ShowManagerSheet.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

// Holds at most one sheet beside the engine and clock of the base fixture, with helpers that read
// the widgets' state as plain values.
class ShowManagerSheetTest : public SavedShowsTest {
protected:
    // The sheet is built on the base fixture's engine, so it has to be destroyed while that engine
    // still exists.
    ~ShowManagerSheetTest() override { sheet.reset(); }

    // A new sheet, shown, as the Shows button opens it.
    ShowManagerSheet& open()
    {
        // Opening again replaces the previous sheet, so a reference returned by an earlier call is
        // then dangling.
        sheet = std::make_unique<ShowManagerSheet>(engine);
        sheet->show();
        return *sheet;
    }

    void typeName(const QString& name)
    {
        // With everything selected, insert replaces the old text instead of adding to it.
        sheet->nameField()->selectAll();
        sheet->nameField()->insert(name);
    }

    // Which of Save, Update, Update Name/Icon, Load and Delete are enabled, as "SUMLD" with "-" for
    // a disabled one.
    QString enabledButtons() const
    {
        QString flags;
        const std::pair<QPushButton*, QChar> buttons[] = {{sheet->saveButton(), u'S'}, {sheet->updateButton(), u'U'},
            {sheet->updateMetadataButton(), u'M'}, {sheet->loadButton(), u'L'}, {sheet->deleteButton(), u'D'}};
        // The order of the pairs fixes the position of each letter: with no usable name but a show
        // selected the result is "---LD".
        for (const auto& [button, flag] : buttons) {
            flags += button->isEnabled() ? flag : u'-';
        }
        return flags;
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (int row = 0; row < sheet->showList()->count(); ++row) {
            names += sheet->showList()->item(row)->text();
        }
        return names;
    }

    QString selectedName() const
    {
        const QList<QListWidgetItem*> selected = sheet->showList()->selectedItems();
        // An empty text means that nothing is selected.
        return selected.isEmpty() ? QString() : selected.first()->text();
    }

    std::unique_ptr<ShowManagerSheet> sheet;
};

} // namespace

TEST_F(ShowManagerSheetTest, WithNoShowsOnlySaveCanBeUsedOnceANameIsTyped)
{
    ShowManagerSheet& view = open();
    EXPECT_GE(view.minimumWidth(), 860);
    EXPECT_GE(view.minimumHeight(), 560);
    EXPECT_EQ(view.countLabel()->text(), "0");
    EXPECT_EQ(view.showList()->count(), 0);
    EXPECT_TRUE(view.nameField()->text().isEmpty());
    EXPECT_EQ(view.model().draftIcon(), "music.note.list");
    EXPECT_EQ(view.iconPicker()->symbol(), "music.note.list");
    EXPECT_TRUE(view.doneButton()->isEnabled());
    EXPECT_TRUE(view.doneButton()->isDefault());
    EXPECT_EQ(enabledButtons(), "-----");
    EXPECT_FALSE(view.summaryBox()->isVisible());
    EXPECT_FALSE(view.feedbackLabel()->isVisible());

    typeName("Overnight");
    EXPECT_EQ(enabledButtons(), "S----");
    // Opening the sheet and typing a name must not create the file; that waits for a real save.
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(ShowManagerSheetTest, SavingUpdatingAndDeletingFollowTheFieldsAndTheSelection)
{
    // Two rows in the log now and a single one before the update further down let the stored item
    // count tell which log was captured.
    engine.setItems({songRow("Opener"), songRow("Closer")});
    ShowManagerSheet& view = open();
    // The picker's cells follow the order of iconOptions(), so the position of a symbol there
    // finds its cell.
    view.iconPicker()->cell(ShowManagerModel::iconOptions().indexOf("moon.stars.fill"))->click();
    typeName("  Morning Drive  ");
    view.saveButton()->click();
    view.model().store().waitForWrites();

    ASSERT_EQ(view.model().store().shows().size(), 1);
    EXPECT_EQ(view.model().store().shows().first().name, "Morning Drive");
    EXPECT_EQ(view.model().store().shows().first().iconSymbol, "moon.stars.fill");
    // Saving a new show puts the trimmed name back into the field, which the update further down
    // does not do.
    EXPECT_EQ(view.nameField()->text(), "Morning Drive");
    EXPECT_EQ(selectedName(), "Morning Drive");
    EXPECT_EQ(view.feedbackLabel()->text(), "Saved new show \"Morning Drive\".");
    EXPECT_EQ(view.countLabel()->text(), "1");
    // The new show is selected after saving, which enables the four buttons that need a selection.
    EXPECT_EQ(enabledButtons(), "SUMLD");
    EXPECT_TRUE(view.summaryBox()->isVisible());
    // The text is compared up to the date, whose form is left open.
    EXPECT_TRUE(view.summaryLabel()->text().startsWith("Items: 2\nEstimated Duration: Unknown\nUpdated: "));

    // A blank name disables the three save buttons.
    typeName("   ");
    EXPECT_EQ(enabledButtons(), "---LD");

    // Updating keeps the typed spaces in the field and stores the trimmed name.
    clock.advance(10);
    engine.setItems({songRow("Only")});
    // The spaces are typed again to show that the field and the stored name may differ after an
    // update.
    typeName("  Morning Drive  ");
    view.updateButton()->click();
    view.model().store().waitForWrites();
    EXPECT_EQ(view.feedbackLabel()->text(), "Updated show with the current playout log.");
    EXPECT_EQ(view.nameField()->text(), "  Morning Drive  ");
    EXPECT_EQ(fileArray().first().toObject()["name"].toString(), "Morning Drive");
    EXPECT_EQ(fileArray().first().toObject()["items"].toArray().size(), 1);

    typeName("Evening Drive");
    view.iconPicker()->cell(ShowManagerModel::iconOptions().indexOf("clock"))->click();
    view.updateMetadataButton()->click();
    view.model().store().waitForWrites();
    EXPECT_EQ(view.feedbackLabel()->text(), "Saved metadata changes.");
    EXPECT_EQ(listedNames(), QStringList({"Evening Drive"}));
    EXPECT_EQ(fileArray().first().toObject()["iconSymbol"].toString(), "clock");
    EXPECT_EQ(fileArray().first().toObject()["items"].toArray().size(), 1);

    // Deleting the only show leaves the fields, so it can be saved again.
    view.deleteButton()->click();
    view.model().store().waitForWrites();
    EXPECT_EQ(view.feedbackLabel()->text(), "Deleted \"Evening Drive\".");
    EXPECT_EQ(view.showList()->count(), 0);
    // With the last show gone nothing can be selected, so four buttons turn off while Save stays
    // on for the name still in the field.
    EXPECT_FALSE(view.model().selectedShowID());
    EXPECT_EQ(view.nameField()->text(), "Evening Drive");
    EXPECT_EQ(view.model().draftIcon(), "clock");
    EXPECT_EQ(enabledButtons(), "S----");
    EXPECT_EQ(fileArray().size(), 0);
}

TEST_F(ShowManagerSheetTest, OpeningSelectsTheLatestShowAndTheListDrivesTheFields)
{
    QJsonObject drive = storedShow("Drive", 50, 2);
    drive["iconSymbol"] = "bolt.fill";
    // Stored out of date order (10, 50, 30), so the listed order has to come from sorting.
    putShows({storedShow("Old", 10), drive, storedShow("Middle", 30)});
    ShowManagerSheet& view = open();
    EXPECT_EQ(listedNames(), QStringList({"Drive", "Middle", "Old"}));
    EXPECT_EQ(view.countLabel()->text(), "3");
    EXPECT_EQ(selectedName(), "Drive");
    EXPECT_EQ(view.nameField()->text(), "Drive");
    EXPECT_EQ(view.iconPicker()->symbol(), "bolt.fill");

    // Another show replaces unsaved edits.
    typeName("Drive, edited");
    // Row 2 is Old. Selecting it discards the edited name without asking.
    view.showList()->item(2)->setSelected(true);
    EXPECT_EQ(view.nameField()->text(), "Old");
    EXPECT_EQ(view.model().draftIcon(), "radio");

    // A cleared selection keeps the fields and hides the summary.
    view.showList()->clearSelection();
    EXPECT_FALSE(view.model().selectedShowID());
    EXPECT_EQ(view.nameField()->text(), "Old");
    EXPECT_EQ(view.model().draftIcon(), "radio");
    EXPECT_FALSE(view.summaryBox()->isVisible());
    EXPECT_EQ(enabledButtons(), "S----");

    // Deleting one of several selects the first that is left.
    view.showList()->item(1)->setSelected(true);
    view.deleteButton()->click();
    EXPECT_EQ(listedNames(), QStringList({"Drive", "Old"}));
    EXPECT_EQ(selectedName(), "Drive");
    EXPECT_EQ(view.nameField()->text(), "Drive");
}

TEST_F(ShowManagerSheetTest, EstimatedDurationAddsTheRowsLengths)
{
    // Builds rows that carry nothing but a length; an absent value stands for a row without one.
    const auto rows = [](std::initializer_list<std::optional<QString>> durations) {
        QList<ShowSnapshotItem> items;
        for (const std::optional<QString>& duration : durations) {
            ShowSnapshotItem item;
            item.duration = duration;
            items.append(item);
        }
        return items;
    };
    // A length needs two or three readable pieces. Empty or unreadable pieces are dropped first,
    // so "3:45:" and "3:xx:45" both give 225 seconds, but "inf:00" and " 3:45" keep one piece and
    // count for nothing, as does "45". Four pieces count for nothing as well, leaving 30 seconds
    // from "0:30". Rounding 3599.6 seconds up gives 3600, which must carry into the hour.
    const struct {
        QList<ShowSnapshotItem> items;
        const char* expected;
    } cases[] = {
        {rows({"3:45", "4:15"}), "08:00"},
        {rows({"1:02:03"}), "1:02:03"},
        {rows({"59:59.6"}), "1:00:00"},
        {rows({"45", std::nullopt}), "Unknown"},
        {rows({"3:45:"}), "03:45"},
        {rows({"3:xx:45"}), "03:45"},
        {rows({"1:2:3:4", "0:30"}), "00:30"},
        {rows({"inf:00"}), "Unknown"},
        {rows({" 3:45"}), "Unknown"}, // read as the log reads its lengths: no blanks inside a piece
        {{}, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowManagerSheet::estimatedDurationText(c.items), c.expected);
    }
}

TEST_F(ShowManagerSheetTest, LoadingPutsTheShowIntoThePlayingLogInEachMode)
{
    // The modes differ in what happens to On Air and Next. Replacing all drops both and ends
    // playback, appending keeps both, and replacing the queue keeps the playing row and drops
    // Next.
    const struct {
        ShowLoadMode mode;
        QStringList expectedTitles;
        bool stillPlaying;
    } cases[] = {
        {ShowLoadMode::replaceAll, {"Show 1", "Show 2"}, false},
        {ShowLoadMode::appendToEnd, {"On Air", "Next", "Show 1", "Show 2"}, true},
        {ShowLoadMode::replaceQueuedKeepPlayed, {"On Air", "Show 1", "Show 2"}, true},
    };
    // The show starts with no rows; the store then fills it from real snapshots, so the file has
    // the form the store itself writes.
    putShows({storedShow("Show ", 10, 0)});
    {
        ShowLibraryStore store;
        store.load();
        store.updateShow(store.shows().first().id, "Show", "radio",
            {ShowSnapshotItem(songRow("Show 1")), ShowSnapshotItem(songRow("Show 2"))});
        store.waitForWrites();
    }
    // Read after that update, so a later difference could only come from loading the show.
    const QJsonValue storedDate = fileArray().first().toObject()["updatedAt"];
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Playback needs real audio files, and four seconds leave On Air still playing after the
        // half second below.
        engine.setItems({playableSong("On Air"), playableSong("Next")});
        engine.play();
        clock.advance(0.5);
        ASSERT_TRUE(engine.isPlaying());

        ShowManagerSheet& view = open();
        view.loadModeButton(c.mode)->click();
        EXPECT_EQ(view.model().loadMode(), c.mode);
        view.loadButton()->click();

        // Loading closes the sheet, so each mode opens a new one.
        EXPECT_FALSE(view.isVisible());
        EXPECT_EQ(titlesOf(engine.items()), c.expectedTitles);
        EXPECT_EQ(engine.isPlaying(), c.stillPlaying);
        if (c.stillPlaying) {
            EXPECT_EQ(engine.items().first().status, Status::playing);
        }
        EXPECT_EQ(fileArray().first().toObject()["updatedAt"], storedDate);
        // The engine is shared by all three modes, so it is stopped before the next one sets its
        // rows.
        engine.stop();
        clock.advance(0.1);
    }
}

TEST_F(ShowManagerSheetTest, TheOperatorIsToldWhenShowsCouldNotBeRead)
{
    QJsonObject broken = storedShow("broken", 30);
    broken.remove("iconSymbol");
    putShows({storedShow("one", 10), broken, storedShow("two", 20)});

    // The sheet is opened inside the captured call because loading the broken file prints; the
    // pointer carries it out of the lambda.
    ShowManagerSheet* view = nullptr;
    printedLines([&] { view = &open(); });
    EXPECT_EQ(listedNames(), QStringList({"two", "one"}));
    const QStringList aside = filesMovedAside(storePath());
    ASSERT_EQ(aside.size(), 1);
    // The label gives the bare file name, while the store's own path is complete.
    EXPECT_EQ(view->feedbackLabel()->text(),
        "Some saved shows could not be read; the original file was kept as " + QFileInfo(aside.first()).fileName());
    EXPECT_TRUE(view->feedbackLabel()->isVisible());
}

TEST_F(ShowManagerSheetTest, AFailedSaveIsReportedAndTheShowStaysListedWhileTheSheetIsOpen)
{
    ShowManagerSheet& view = open();
    // The application's folder replaced by a regular file: nothing can be written below it.
    const QString folder = AppPaths::kestovaneFolder();
    // The folder is swapped after the sheet has opened, so loading succeeds and the failures come
    // from the writes alone.
    QDir(folder).removeRecursively();
    putFile(folder, "not a folder");
    typeName("Sunday Requests");
    const QStringList lines = printedLines([&] {
        view.saveButton()->click();
        view.model().store().waitForWrites();
    });

    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Failed to persist saved shows: "));
    EXPECT_TRUE(view.feedbackLabel()->text().startsWith("Could not save: ")) << view.feedbackLabel()->text().toStdString();
    // The failed save is not undone in the list, which lets the operator try again with the same
    // show.
    EXPECT_EQ(listedNames(), QStringList({"Sunday Requests"}));

    // Renaming and deleting write the file too, so each must end in the failure text and not in
    // its own success message.
    typeName("Renamed");
    printedLines([&] {
        view.updateMetadataButton()->click();
        view.model().store().waitForWrites();
    });
    EXPECT_TRUE(view.feedbackLabel()->text().startsWith("Could not save: "));
    printedLines([&] {
        view.deleteButton()->click();
        view.model().store().waitForWrites();
    });
    EXPECT_TRUE(view.feedbackLabel()->text().startsWith("Could not save: "));
}

TEST_F(ShowManagerSheetTest, ScreenshotWithThreeShows)
{
    QJsonObject drive = storedShow("Morning Drive with Alex & Sam", 90, 12);
    drive["iconSymbol"] = "sun.max.fill";
    QJsonArray rows = drive["items"].toArray();
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows[i].toObject();
        // Twelve rows run from 3:10 to 3:54 in steps of four seconds. They add up to 12 x 180 +
        // 120 + 264 = 2544 seconds, the 42:24 expected at the end.
        row["duration"] = QStringLiteral("3:%1").arg(10 + i * 4);
        // Qt's JSON values are copies, so the changed row goes back into the array and the array
        // back into the show.
        rows[i] = row;
    }
    drive["items"] = rows;
    // Markup in a name, the ampersand above and the unknown symbol below put awkward content into
    // the pictures.
    QJsonObject overnight = storedShow("Overnight <b>Automation</b>", 50, 200);
    overnight["iconSymbol"] = "moon.stars.fill";
    QJsonObject unknownIcon = storedShow("Holiday Special", 30, 24);
    unknownIcon["iconSymbol"] = "no.such.symbol";
    putShows({drive, overnight, unknownIcon});

    ShowManagerSheet& view = open();
    view.resize(900, 640);
    typeName("Morning Drive with Alex & Sam (edited)");
    view.loadModeButton(ShowLoadMode::appendToEnd)->click();
    // Pending layout and paint events have to run before the picture is taken, and again after
    // each resize.
    processEvents();
    saveScreenshot(view, QStringLiteral("show-manager-sheet"));
    view.resize(view.minimumSize());
    processEvents();
    saveScreenshot(view, QStringLiteral("show-manager-sheet-smallest"));
    // Checked at the minimum size, where the controls have the least room.
    EXPECT_EQ(layoutGeometryFaults(view).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    EXPECT_EQ(view.summaryLabel()->text().section('\n', 1, 1), "Estimated Duration: 42:24");
}
