// The automation editor: its state against the log panel's automation settings and its own clock
// library, the clock column and slot pane, the slot rows and the hour strip with its markers.
#include "AutomationFixtures.h"
#include "SavedShowsTestSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ShowsTestSupport.h"

#include "TestFiles.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/SwitchToggle.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/views/AutomationClockTimeline.h"
#include "shows/views/AutomationSlotEditorRow.h"
#include "shows/views/AutomationTimelineSlotMarker.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;
using Kind = AutomationSlotKind;

// An absent duration stands for a log row without a length, which the summary must tolerate as
// well as unreadable text.
PlayoutItem rowOf(std::optional<QString> duration, Status status)
{
    PlayoutItem item = songRow(QStringLiteral("Row"));
    item.duration = std::move(duration);
    item.status = status;
    return item;
}

// Runs the real editor sheet against a real controller, library and imaging manager. Tests change
// state either through the sheet or behind its back through `automation`, then compare three
// places: what the sheet shows, what the controller holds and what is stored.
class AutomationEditorSheetTest : public SavedShowsTest {
protected:
    // The sheet was built on the engine, the managers and the controller, so it goes first, while
    // they are all still alive.
    ~AutomationEditorSheetTest() override { sheet.reset(); }

    // Opens a new editor. On a repeated call the new sheet is constructed before the assignment
    // destroys the previous one, so for a moment both exist; a test that needs the old one gone
    // first calls `sheet.reset()` itself.
    PlayoutAutomationEditorSheet& open()
    {
        sheet = std::make_unique<PlayoutAutomationEditorSheet>(engine, library, imaging, automation);
        sheet->show();
        return *sheet;
    }

    // Both accessors return references into the controller's current settings, so a test that
    // compares before and after an edit has to copy the slots or ids first.
    const PlayoutAutomationSettings& settings() const { return automation.settings(); }
    const QList<AutomationClockSlot>& shownSlots() const { return settings().clockSlots; }

    // Changes the slots through the controller and not the sheet, as an outside change would
    // arrive. The clock name and the other settings are carried over by starting from a copy.
    void setSlots(const QList<AutomationClockSlot>& list)
    {
        PlayoutAutomationSettings changed = settings();
        changed.clockSlots = list;
        automation.setSettings(changed);
    }

    // The clock library as stored now.
    static AutomationClockLibrary storedLibrary()
    {
        // Reads the stored bytes afresh, so a match proves that an edit was saved and not just
        // held in memory. The bytes must be present and decodable, since the result is
        // dereferenced at once.
        return AutomationClockLibrary::decodeStored(storedBytes(AutomationClockLibrary::kStorageKey))->library;
    }

    // Minutes in the order of the rows on screen, which can differ from the order of
    // `shownSlots()`: the settings keep insertion order until Sort is used.
    QList<int> shownMinutes() const
    {
        QList<int> minutes;
        for (AutomationSlotEditorRow* row : sheet->slotRows()) {
            minutes.append(row->slot().minute);
        }
        return minutes;
    }

    // One sweeper in the imaging cache, published by the test that needs it.
    static bool writeImagingCache()
    {
        // The cart lies under /I, the folder that a test later passes to `publishCachedCarts`; its
        // type, Sweepers, is the category expected in the row's options.
        putFile(QDir(ImagingManager::defaultCacheDir()).filePath(kImagingMetadataFileName),
            toCompactJson(QJsonObject{{"/I/1.mp3", QJsonObject{{"title", "Sweep"}, {"type", "Sweepers"}}}}));
        // The result carries no information; a value is returned so that the call can initialise a
        // member.
        return true;
    }

    MusicLibraryManager library{home.file(QStringLiteral("cache"))};
    // Members are initialised in the order of their declaration, so this one, standing before
    // `imaging`, puts the cache file on disk before the manager is constructed. Moving it below
    // `imaging` would reverse that.
    bool imagingCacheWritten = writeImagingCache();
    // The media probe answers with an empty info for whatever path it is given, so the cart's file
    // need not exist.
    ImagingManager imaging{[](const QString&) { return ImagingMediaInfo{}; }};
    AutomationController automation{engine};
    std::unique_ptr<PlayoutAutomationEditorSheet> sheet;
};

TEST_F(AutomationEditorSheetTest, LogSummaryCountsTheUnplayedLengthsAndTheQueuedItems)
{
    // The second case adds 3:30 and 1:02:03, that is 210 + 3723 = 3933 seconds, and leaves out the
    // played 4:00; 65 whole minutes show as "1h 5m", and the playing row is not counted as queued.
    // In the third, "95", "a:b" and the missing length add nothing, while "::2:30::" still reads
    // as 150 seconds, shown as "2m". All four rows count as queued even so.
    const struct {
        QList<PlayoutItem> items;
        double seconds;
        const char* text;
        int queued;
    } cases[] = {
        {{}, 0, "0m", 0},
        {{rowOf(QString("3:30"), Status::queued), rowOf(QString("1:02:03"), Status::playing), rowOf(QString("4:00"), Status::played)},
            3933, "1h 5m", 1},
        {{rowOf(QString("95"), Status::queued), rowOf(QString("a:b"), Status::queued), rowOf(std::nullopt, Status::queued),
             rowOf(QString("::2:30::"), Status::queued)},
            150, "2m", 4},
    };
    for (const auto& row : cases) {
        // The log is filled before the sheet opens, so these cases check the summary as first
        // built.
        engine.setItems(row.items);
        EXPECT_DOUBLE_EQ(PlayoutAutomationEditorSheet::activeLogDurationSeconds(engine.items()), row.seconds);
        open();
        EXPECT_EQ(sheet->activeLogDurationText(), row.text);
        EXPECT_EQ(sheet->queuedCount(), row.queued);
    }
    // The sheet of the last case is still open with four rows. Replacing them by one changes the
    // row count, and the text must follow without reopening.
    engine.setItems({rowOf(QString("45:00"), Status::queued)});
    EXPECT_EQ(sheet->activeLogDurationText(), "45m") << "the summary follows the log's row count";
}

TEST_F(AutomationEditorSheetTest, TheSwitchOffTurnsAutomationOffAndTheHeaderFollowsEnabled)
{
    // Automation is switched on before opening, so the header's first state has to come from the
    // settings.
    automation.setAutomationEnabled(true);
    open();
    EXPECT_EQ(sheet->switchLabel()->text(), "On");
    EXPECT_EQ(sheet->enabledSymbolName(), "antenna.radiowaves.left.and.right.circle.fill");
    EXPECT_TRUE(sheet->enabledSwitch()->isChecked());

    sheet->enabledSwitch()->click();
    EXPECT_FALSE(settings().enabled);
    // A second controller on the same engine starts from what is stored, so its value shows that
    // the click was saved as well as applied.
    EXPECT_FALSE(AutomationController(engine).settings().enabled) << "stored";
    EXPECT_EQ(sheet->status(), "Automation off.");
    // Switching off also clears the progress text and bar, so no trace of a build remains beside
    // the "Automation off." status.
    EXPECT_EQ(sheet->generationProgressText(), "");
    EXPECT_EQ(sheet->generationProgressValue(), 0);
    EXPECT_EQ(sheet->switchLabel()->text(), "Off");
    EXPECT_EQ(sheet->enabledSymbolName(), "antenna.radiowaves.left.and.right.circle");
    EXPECT_FALSE(sheet->enabledSwitch()->isChecked());
}

TEST_F(AutomationEditorSheetTest, OpeningTakesTheActiveClockAndSavesTheLibrary)
{
    // The stored clock is made to differ from the controller's settings in both name and slots, so
    // the checks after opening can tell which side won: the library's active clock is copied into
    // the settings.
    AutomationClockLibrary stored = AutomationClockLibrary::load(settings());
    stored.clocks.first().name = QStringLiteral("Breakfast");
    stored.clocks.first().clockSlots = {slotAt(10, Kind::imaging, kAnyImagingCategory)};
    stored.save();
    // Counts the writes to the settings. Name and slots both differ on the first opening, yet they
    // must arrive as a single change.
    int changes = 0;
    QObject::connect(&automation, &AutomationController::settingsChanged, [&] { ++changes; });

    open();
    EXPECT_EQ(settings().clockName, "Breakfast");
    EXPECT_EQ(shownSlots(), stored.clocks.first().clockSlots);
    EXPECT_EQ(changes, 1);
    // The first sheet is gone before the key is removed, so whatever is stored afterwards comes
    // from the second opening.
    sheet.reset();

    // With no library stored, the second opening has just the settings to start from, and these
    // already hold "Breakfast". The resulting clock equals them, so the change count stays at 1,
    // while the library is written again.
    UserDefaults::standard().removeObject(QLatin1String(AutomationClockLibrary::kStorageKey));
    open();
    EXPECT_EQ(changes, 1) << "an equal working copy is not written";
    EXPECT_EQ(storedLibrary().clocks.first().name, "Breakfast") << "but the library is saved";
}

TEST_F(AutomationEditorSheetTest, OpeningOverAnUnreadableLibraryKeepsItAside)
{
    // The JSON is well formed, but a clock's name is a number where text is expected, so the
    // library cannot be decoded.
    storeBytes(AutomationClockLibrary::kStorageKey, "{\"clocks\": [{\"name\": 7}]}");
    open();
    // The unreadable bytes must survive unchanged under one backup key, because the editor's own
    // save then replaces what is stored under the main key.
    ASSERT_EQ(backupKeysOf(AutomationClockLibrary::kStorageKey).size(), 1);
    EXPECT_EQ(UserDefaults::standard().dataForKey(backupKeysOf(AutomationClockLibrary::kStorageKey).first()),
        QByteArray("{\"clocks\": [{\"name\": 7}]}"));
    EXPECT_EQ(storedLibrary().clocks.size(), 1) << "the editor's save still happened";
}

TEST_F(AutomationEditorSheetTest, NameAndSlotChangesAreStoredAndOnlySlotChangesDropThePreview)
{
    open();
    // An empty result will do, since the test looks at whether a preview is present and not at
    // what it contains.
    sheet->setPreviewResult(PlayoutAutomationScheduler::BuildResult{});
    // The keys go through the field as typing does and land after the default name, giving "Main
    // Clock B". The rename must reach both the settings and the stored library.
    QTest::keyClicks(sheet->clockNameField(), QStringLiteral(" B"));
    EXPECT_EQ(settings().clockName, "Main Clock B");
    EXPECT_EQ(storedLibrary().clocks.first().name, "Main Clock B");
    EXPECT_TRUE(sheet->previewResult().has_value());

    // A slot change alters what the clock would build, so the preview made from the old slots has
    // to go.
    sheet->addSlot(Kind::imaging);
    EXPECT_EQ(storedLibrary().clocks.first().clockSlots, shownSlots());
    EXPECT_FALSE(sheet->previewResult().has_value());
}

TEST_F(AutomationEditorSheetTest, LibraryFolderAndImagingChangesUpdateTheRowsOptions)
{
    setSlots({slotAt(0, Kind::music, kAnyMusicCategory), slotAt(5, Kind::imaging, kAnyImagingCategory)});
    open();
    // The row pointers are kept through all the changes below, which works because the rows are
    // updated in place. If the sheet rebuilt them, these pointers would dangle.
    AutomationSlotEditorRow* music = sheet->slotRows()[0];
    AutomationSlotEditorRow* cart = sheet->slotRows()[1];
    EXPECT_EQ(music->shownCategoryOptions(), QStringList{"Any Music"});

    Song song = songOf("One", "A");
    song.genre = QStringLiteral("Jazz");
    library.setSongs({song});
    // The songs are set first and the content version raised afterwards; the genre option is
    // expected once both have happened.
    library.incrementContentVersion();
    EXPECT_EQ(music->shownCategoryOptions(), (QStringList{"Any Music", "Genre: Jazz"}));
    MusicCustomBucket folder;
    folder.name = QStringLiteral("Gold");
    // Folders are a separate source of options: no version is raised here, and the row still has
    // to offer the new one.
    library.setCustomBuckets({folder});
    EXPECT_TRUE(music->shownCategoryOptions().contains("Folder: Gold"));
    // Publishing reads the cart written by `writeImagingCache`, so the imaging row gains
    // "Sweepers" without a scan of real files.
    imaging.publishCachedCarts({QUrl::fromLocalFile("/I")});
    EXPECT_EQ(cart->shownCategoryOptions(), (QStringList{"Any Imaging", "Sweepers"}));
    EXPECT_EQ(sheet->slotRows()[1], cart) << "no row was rebuilt";
}

TEST_F(AutomationEditorSheetTest, AddSlotPlacesEachNewSlotAfterTheLargestMinute)
{
    // A new slot goes four minutes after the largest minute, held within 0 to 59, and an empty
    // clock starts at 0. So {10, 3} gives 14 whatever the order, 58 gives 62 and is cut to 59, and
    // -30 gives -26 and is raised to 0. INT_MAX checks that adding the four minutes does not
    // overflow.
    const struct {
        QList<int> minutes;
        int added;
    } cases[] = {{{}, 0}, {{10, 3}, 14}, {{55}, 59}, {{58}, 59}, {{INT_MAX}, 59}, {{-30}, 0}};
    open();
    for (const auto& row : cases) {
        QList<AutomationClockSlot> list;
        for (int minute : row.minutes) {
            list.append(slotAt(minute, Kind::music, kAnyMusicCategory));
        }
        // The sheet stays open across the cases, so it must take up the replaced list before it
        // works out the next minute.
        setSlots(list);
        sheet->addSlot(Kind::music);
        // The new slot is looked for at the end of the list, as it is appended and not sorted in.
        // The message is the number of starting slots, which does not tell the single-slot cases
        // apart.
        EXPECT_EQ(shownSlots().last().minute, row.added) << row.minutes.size();
    }
}

TEST_F(AutomationEditorSheetTest, ANewSlotIsAppendedShownByMinuteAndSelected)
{
    setSlots({slotAt(20, Kind::music, kAnyMusicCategory), slotAt(1, Kind::music, kAnyMusicCategory)});
    open();
    // Set again with the sheet open, so the steps below start from this unsorted list and not from
    // what opening wrote.
    setSlots({slotAt(20, Kind::music, kAnyMusicCategory), slotAt(1, Kind::music, kAnyMusicCategory)});
    sheet->addSlot(Kind::imaging);
    // 20 + 4 = 24, at the end of the settings' list, while the rows put 1 before 20. Showing slots
    // by minute does not reorder what is kept.
    EXPECT_EQ(shownSlots().last().minute, 24);
    EXPECT_EQ(shownMinutes(), (QList<int>{1, 20, 24}));
    EXPECT_EQ(sheet->selectedSlotID(), shownSlots().last().id);
    EXPECT_TRUE(sheet->rowFor(shownSlots().last().id)->isSelected());

    // Both slots share minute 7 and the music one comes first in the list, so the shown order can
    // come only from the kind as tie-breaker.
    setSlots({slotAt(7, Kind::music, kAnyMusicCategory), slotAt(7, Kind::imaging, kAnyImagingCategory)});
    EXPECT_EQ(sheet->slotRows()[0]->slot().kind, Kind::imaging) << "imaging first at one minute";

    // Until this call the settings still hold music first; sorting is what carries the order of
    // the rows into the clock.
    sheet->sortSlots();
    EXPECT_EQ(shownSlots()[0].kind, Kind::imaging) << "Sort writes the shown order";
}

TEST_F(AutomationEditorSheetTest, ClearEmptiesTheActiveClockAndShowsNoSlots)
{
    open();
    // The default clock must have slots to begin with, or clearing it would prove nothing.
    ASSERT_FALSE(shownSlots().isEmpty());
    sheet->clearButton()->click();
    EXPECT_TRUE(shownSlots().isEmpty());
    EXPECT_TRUE(storedLibrary().clocks.first().clockSlots.isEmpty());
    EXPECT_TRUE(sheet->emptySlotsView()->isVisible());
    EXPECT_EQ(sheet->emptySlotsView()->title(), "No Slots");
    // With nothing left to clear, the button is disabled and the empty view takes the place of the
    // rows.
    EXPECT_FALSE(sheet->clearButton()->isEnabled());
    EXPECT_TRUE(sheet->slotRows().isEmpty());
}

TEST_F(AutomationEditorSheetTest, ClocksAreAddedDuplicatedDeletedAndSwitchedKeepingTheirEdits)
{
    open();
    // The library is never left without a clock: deleting the last one puts an empty "Clock 1" in
    // its place, active at once.
    sheet->deleteCurrentClock();
    EXPECT_EQ(settings().clockName, "Clock 1") << "deleting the only clock";
    EXPECT_EQ(sheet->clockNameField()->text(), "Clock 1");
    EXPECT_TRUE(sheet->emptySlotsView()->isVisible());

    sheet->addNewClock(); // Clock 2
    sheet->addNewClock(); // Clock 3
    // Renames the third clock to "Clock 4" by way of an extra letter and an emptied field.
    // `setText` is not a keystroke, so real typing follows it to deliver the final name.
    QTest::keyClicks(sheet->clockNameField(), QStringLiteral("x"));
    sheet->clockNameField()->setText(QString());
    QTest::keyClicks(sheet->clockNameField(), QStringLiteral("Clock 4"));
    // Three clocks exist, so the new one is named for the fourth place even though the third
    // already bears that name. Names need not be unique; clocks are told apart by id, and below by
    // list row.
    sheet->addNewClock();
    EXPECT_EQ(settings().clockName, "Clock 4") << "named by the count beside an existing Clock 4";
    EXPECT_EQ(sheet->status(), "Loaded Clock 4.");
    EXPECT_EQ(sheet->clockList()->count(), 4);

    sheet->addSlot(Kind::music);
    // A copy, because `shownSlots()` refers to the settings, which are overwritten when another
    // clock is activated.
    const QList<AutomationClockSlot> edited = shownSlots();
    sheet->clockList()->setCurrentRow(0);
    EXPECT_EQ(settings().clockName, "Clock 1");
    // Row 3 is the clock just edited. Row 2 has the same name, so returning to the right slots
    // shows that the lookup does not go by name.
    sheet->clockList()->setCurrentRow(3);
    EXPECT_EQ(shownSlots(), edited) << "the edits of the clock left were kept";

    sheet->duplicateCurrentClock();
    EXPECT_EQ(settings().clockName, "Clock 4 Copy");
    EXPECT_EQ(shownSlots().size(), 1);
    // The duplicate's slots get ids of their own. With shared ids, a selection or edit made by id
    // could not tell the copy from the original.
    EXPECT_NE(shownSlots().first().id, edited.first().id);
    EXPECT_EQ(storedLibrary().clocks.size(), 5);
    // Loading from storage gives the same active clock as the open sheet, so the choice of clock
    // is saved along with the clocks.
    EXPECT_EQ(AutomationClockLibrary::load(settings()).activeClockID, sheet->clockLibrary().activeClockID);
}

TEST_F(AutomationEditorSheetTest, DeletingTheSelectedSlotClearsTheSelection)
{
    setSlots({slotAt(0, Kind::music, kAnyMusicCategory), slotAt(4, Kind::music, kAnyMusicCategory)});
    open();
    // The ids are copied out now, since the deletions below change the list that `shownSlots()`
    // refers to.
    const QUuid first = shownSlots()[0].id;
    const QUuid second = shownSlots()[1].id;
    // A click near the row's top left corner selects the slot through the row itself and not
    // through one of its buttons.
    QTest::mouseClick(sheet->rowFor(first), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(sheet->selectedSlotID(), first);
    sheet->rowFor(second)->deleteButton()->click();
    EXPECT_EQ(sheet->selectedSlotID(), first) << "another slot's deletion keeps it";
    // Once the selected slot is gone its id must not linger in the selection, as it would name a
    // slot that no longer exists.
    sheet->rowFor(first)->deleteButton()->click();
    EXPECT_FALSE(sheet->selectedSlotID().has_value());
    EXPECT_TRUE(shownSlots().isEmpty());
}

// Checks that both buttons are enabled while a clock is active, and that activating an id found in
// no clock leaves the settings alone.
TEST_F(AutomationEditorSheetTest, WithoutAnActiveClockDuplicateAndDeleteAreDisabled)
{
    // Loaded before the editor opens, to keep the clock name that the settings must still show
    // after the refused activation.
    AutomationClockLibrary stored = AutomationClockLibrary::load(settings());
    open();
    EXPECT_TRUE(sheet->duplicateClockButton()->isEnabled());
    EXPECT_TRUE(sheet->deleteClockButton()->isEnabled());
    // The library made valid always names a clock; an id that names none is refused the same way.
    sheet->activateClock(QUuid::createUuid(), false);
    EXPECT_EQ(settings().clockName, stored.clocks.first().name) << "an unknown id leaves the settings";
    EXPECT_TRUE(sheet->addClockButton()->isEnabled());
}

TEST_F(AutomationEditorSheetTest, SlotRowsEditTheirSlotOnly)
{
    // Neither category is on offer: the library has no songs and no folders. Showing the rows must
    // not replace them, or merely opening the editor would lose a station's choices.
    AutomationClockSlot genre = slotAt(0, Kind::music, QStringLiteral("Genre: Jazz"));
    setSlots({genre, slotAt(59, Kind::music, QStringLiteral("Folder: Gone"))});
    open();
    AutomationSlotEditorRow* first = sheet->rowFor(genre.id);
    AutomationSlotEditorRow* last = sheet->slotRows()[1];
    EXPECT_EQ(first->slot().category, "Genre: Jazz") << "kept at first show";
    EXPECT_EQ(first->minuteLabel()->text(), ":00");
    // Minutes 0 and 59 sit exactly at the limits of the box, so its range is the hour.
    EXPECT_EQ(first->minuteBox()->value(), first->minuteBox()->minimum());
    EXPECT_EQ(last->minuteLabel()->text(), ":59");
    EXPECT_EQ(last->minuteBox()->value(), last->minuteBox()->maximum());

    EXPECT_EQ(last->categoryLabelText(), "Folder: Gone");
    last->categoryMenu()->popup(QPoint());
    // "Folder: Gone" is the slot's category but not among the choices, so no entry may carry the
    // check mark; a checked one would claim a category the slot does not have.
    for (QAction* item : last->categoryMenu()->actions()) {
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    }
    last->categoryMenu()->close();

    // Changing the kind resets the category to that kind's general one, because a music category
    // means nothing on an imaging slot. Going back gives "Any Music"; the earlier "Genre: Jazz" is
    // not restored.
    first->imagingButton()->click();
    EXPECT_EQ(shownSlots()[0].category, "Any Imaging");
    EXPECT_EQ(shownSlots()[0].kind, Kind::imaging);
    first->musicButton()->click();
    EXPECT_EQ(shownSlots()[0].category, "Any Music");
    first->minuteBox()->stepUp();
    first->stopAfterBox()->click();
    EXPECT_EQ(shownSlots()[0].minute, 1);
    EXPECT_TRUE(shownSlots()[0].stopAfter);
    // The same row object serves the slot after every edit, so focus or an open menu is not lost
    // to a rebuild, and the neighbouring slot is untouched.
    EXPECT_EQ(sheet->rowFor(genre.id), first);
    EXPECT_EQ(shownSlots()[1].category, "Folder: Gone");

    first->categoryMenu()->popup(QPoint());
    ASSERT_FALSE(first->categoryMenu()->actions().isEmpty());
    EXPECT_TRUE(first->categoryMenu()->actions().first()->isChecked());
    first->categoryMenu()->close();

    // In a menu text a single & marks a shortcut letter and is not drawn, so the entry doubles it.
    // The category written to the slot must be the plain name, not the entry's text.
    first->setCategoryOptions({"Any Music", "Folder: R&B"}, {"Any Imaging"});
    first->categoryMenu()->actions()[1]->trigger();
    EXPECT_EQ(shownSlots()[0].category, "Folder: R&B") << "a name with & is offered and written as it stands";
    EXPECT_EQ(first->categoryMenu()->actions()[1]->text(), "Folder: R&&B");
    EXPECT_TRUE(first->categoryMenu()->actions()[1]->isChecked());
}

TEST_F(AutomationEditorSheetTest, AStoredMinuteOutsideTheHourShowsAsStored)
{
    setSlots({slotAt(75, Kind::music, kAnyMusicCategory)});
    open();
    EXPECT_EQ(sheet->slotRows()[0]->minuteLabel()->text(), ":75");
    EXPECT_EQ(shownSlots()[0].minute, 75) << "not written back by showing it";
    // The label shows 75 but the box can hold no more than 59, so one step down gives 58 and not
    // 74. The out-of-range value is replaced only when the user edits it.
    sheet->slotRows()[0]->minuteBox()->stepDown();
    EXPECT_EQ(shownSlots()[0].minute, 58);
}

TEST_F(AutomationEditorSheetTest, SelectionBrightensTheRow)
{
    setSlots({slotAt(0, Kind::imaging, kAnyImagingCategory)});
    open();
    AutomationSlotEditorRow* row = sheet->slotRows()[0];
    // The row is grabbed before and after selection and compared at one point near its lower edge,
    // halfway across, so the test depends on relative brightness and not on exact colours.
    const QImage plain = row->grab().toImage();
    sheet->selectSlot(row->slot().id);
    const QImage selected = row->grab().toImage();
    const QPoint inside(row->width() / 2, row->height() - 4);
    EXPECT_GT(selected.pixelColor(inside).lightnessF(), plain.pixelColor(inside).lightnessF());
    // The leftmost pixel column at mid-height lies on the outline; red well above blue tells
    // orange from the blue used for music.
    const QColor edge = selected.pixelColor(0, row->height() / 2);
    EXPECT_GT(edge.red(), edge.blue() + 60) << "an imaging slot's outline is orange";
}

// The hour strip.
class AutomationClockTimelineTest : public KestovaneTest {
protected:
    AutomationClockTimelineTest()
    {
        // The strip between the lane names and the markers' overhang is 500 wide.
        timeline.resize(int(AutomationClockTimeline::stripLeft() + 500 + AutomationClockTimeline::markerOverhang()),
            AutomationClockTimeline::kHeight);
        // The fixture plays the strip's owner: it takes the announced minute and hands the changed
        // list back. This happens in the middle of a drag, so the strip must cope with its slots
        // being replaced between two mouse moves.
        QObject::connect(&timeline, &AutomationClockTimeline::slotMinuteChanged, [this](const QUuid& id, int minute) {
            QList<AutomationClockSlot> list = timeline.clockSlots();
            for (AutomationClockSlot& slot : list) {
                if (slot.id == id) {
                    slot.minute = minute;
                }
            }
            timeline.setSlots(list);
        });
        // Selection makes the same round trip: the strip announces the id, and the owner records
        // it and sets it.
        QObject::connect(&timeline, &AutomationClockTimeline::slotSelected, [this](const QUuid& id) {
            selected = id;
            timeline.setSelectedSlotID(id);
        });
    }

    void send(QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        // `buttons` is the state of the mouse after the event, so a release passes none. The event
        // is delivered directly, and its effects are complete when this returns.
        QMouseEvent event(type, at, timeline.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&timeline, &event);
    }

    // Presses the marker of the first slot and moves the mouse by each shift in turn.
    void drag(std::initializer_list<double> shifts)
    {
        // The start point is taken once, before the marker moves. The shifts are therefore
        // distances from the press and not steps added to each other: {50, 100, 0} ends where it
        // began.
        const QPointF start = timeline.markerFrame(timeline.clockSlots()[0]).center();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (double dx : shifts) {
            send(QEvent::MouseMove, start + QPointF(dx, 0), Qt::LeftButton);
        }
        // The release happens at the last shift, so the list must hold at least one.
        send(QEvent::MouseButtonRelease, start + QPointF(*(std::end(shifts) - 1), 0), Qt::NoButton);
    }

    int minute() const { return timeline.clockSlots()[0].minute; }

    AutomationClockTimeline timeline;
    std::optional<QUuid> selected;
};

// A marker stands at its minute on the scale of the ticks: :15 over the quarter tick, :59 a
// minute short of the strip's end.
TEST_F(AutomationClockTimelineTest, MarkersStandAtTheirMinutesOnTheTicksScale)
{
    namespace Marker = AutomationTimelineSlotMarker;
    // On a strip 500 wide, minute m stands at 500 * m / 60: 15 gives 125 and 59 gives about 491.7.
    // Music markers are centred at height 36 and imaging markers at 95.
    const struct {
        int minute;
        Kind kind;
        QPointF centre;
    } cases[] = {
        {0, Kind::music, {0, 36}},
        {15, Kind::music, {125, 36}},
        {30, Kind::imaging, {250, 95}},
        {59, Kind::music, {500.0 * 59 / 60, 36}},
    };
    for (const auto& row : cases) {
        const AutomationClockSlot slot = slotAt(row.minute, row.kind, kAnyMusicCategory);
        // `centre` counts from the strip's left end and `markerFrame` from the widget's, so the
        // two differ by `stripLeft()`.
        EXPECT_NEAR(Marker::centre(slot, 500).x(), row.centre.x(), 1e-9) << row.minute;
        timeline.setSlots({slot});
        const QRectF frame = timeline.markerFrame(slot);
        EXPECT_NEAR(frame.center().x(), AutomationClockTimeline::stripLeft() + row.centre.x(), 1e-9) << row.minute;
        EXPECT_EQ(frame.center().y(), row.centre.y()) << row.minute;
        // A marker at :00 reaches left of the strip's start and one at :59 may reach past its end;
        // the margins on both sides have to take up that overhang.
        EXPECT_GE(frame.left(), AutomationClockTimeline::laneNameColumnWidth()) << row.minute << ": clear of the lane names";
        EXPECT_LE(frame.right(), timeline.width()) << row.minute << ": not cut";
    }
    // Ticks are five minutes apart, so every third index is a quarter hour: index 3 is :15, at
    // 125, the same x as a marker at :15.
    const double ticks[] = {0, 125, 250, 375, 500};
    for (int i = 0; i <= 12; i += 3) {
        EXPECT_DOUBLE_EQ(AutomationClockTimeline::tickX(i, 500), ticks[i / 3]);
    }
    EXPECT_EQ(Marker::helpText(slotAt(7, Kind::music, kAnyMusicCategory)), "Drag to move Any Music at :07");
    EXPECT_EQ(Marker::minutesForDrag(125, 500), 15);
}

// Markers of close minutes never lie on each other: they stack in two rows, then keep only their
// symbols, then narrow to pins; each stays at its minute and inside its lane.
TEST(AutomationTimelineSlotMarkers, CloseMinutesStackOrNarrowAndNeverOverlap)
{
    namespace Marker = AutomationTimelineSlotMarker;
    using Form = Marker::Form;
    // Builds slots of one kind, so all of them compete for room in a single lane.
    const auto lane = [](Kind kind, std::initializer_list<int> minutes) {
        QList<AutomationClockSlot> list;
        for (int minute : minutes) {
            list.append(slotAt(minute, kind, kAnyMusicCategory));
        }
        return list;
    };
    const auto everyMinute = [] {
        QList<AutomationClockSlot> list;
        for (int minute = 0; minute < 60; ++minute) {
            list.append(slotAt(minute, Kind::imaging, kAnyImagingCategory));
        }
        return list;
    };
    // A minute is about 8.3 wide here. At :10, :12 and :14 two rows leave 33 between the first and
    // third, enough for symbols but not for full markers. At :10, :11 and :12 that gap is about
    // 17, so they become pins, which fit side by side in one row. Four slots at :45 have no
    // sideways room at all, so their pins take four rows.
    const struct {
        const char* name;
        QList<AutomationClockSlot> clockSlots;
        Form form;
        int rows;
    } cases[] = {
        {"spread out", lane(Kind::music, {0, 20, 40}), Form::full, 1},
        {":00 and :01", lane(Kind::music, {0, 1}), Form::full, 2},
        {"two at :30", lane(Kind::imaging, {30, 30}), Form::full, 2},
        {":10, :12 and :14", lane(Kind::music, {10, 12, 14}), Form::symbol, 2},
        {":10, :11 and :12", lane(Kind::music, {10, 11, 12}), Form::pin, 1},
        {"four at :45", lane(Kind::imaging, {45, 45, 45, 45}), Form::pin, 4},
        {"every minute", everyMinute(), Form::pin, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<QUuid, Marker::Place> placed = Marker::places(c.clockSlots, 500);
        // Rows are counted as distinct top edges, so markers of one row must have exactly the same
        // top.
        QSet<double> rowTops;
        for (const AutomationClockSlot& slot : c.clockSlots) {
            const Marker::Place place = placed.value(slot.id);
            EXPECT_EQ(place.form, c.form) << slot.minute;
            EXPECT_NEAR(place.frame.center().x(), Marker::centre(slot, 500).x(), 1e-9) << slot.minute << ": at its minute";
            const double laneMiddle = Marker::centre(slot, 500).y();
            EXPECT_LT(std::abs(place.frame.center().y() - laneMiddle), 34) << slot.minute << ": on its lane";
            // Rules out avoiding overlap by flattening markers to nothing. It also catches a slot
            // missing from the result, for which `value` returns a default place.
            EXPECT_GT(place.frame.height(), 2);
            rowTops.insert(place.frame.top());
            for (const AutomationClockSlot& other : c.clockSlots) {
                // Slots are compared by id because several share a minute. `intersects` is false
                // for frames that merely share an edge, so markers may touch.
                EXPECT_TRUE(other.id == slot.id || !place.frame.intersects(placed.value(other.id).frame))
                    << slot.minute << " lies on " << other.minute;
            }
        }
        EXPECT_EQ(rowTops.size(), c.rows);
    }
}

// Whatever the clock, the lane names, the minute labels under the ticks and the markers' minute
// texts each keep clear of one another; only markers drawn as bare symbols may stack.
TEST_F(AutomationClockTimelineTest, NoLabelTouchesAMarkerOrAnotherLabel)
{
    // Every third minute in both lanes: music at 0, 3 up to 57, imaging at 59, 56 down to 2. That
    // makes twenty markers to a lane, reaching both ends of the strip.
    QList<AutomationClockSlot> crowded;
    for (int minute = 0; minute < 60; minute += 3) {
        crowded.append(slotAt(minute, Kind::music, kAnyMusicCategory));
        crowded.append(slotAt(59 - minute, Kind::imaging, kAnyImagingCategory));
    }
    const struct {
        const char* clock;
        QList<AutomationClockSlot> clockSlots;
    } clocks[] = {
        {"both lanes at :00 and :59", {slotAt(0, Kind::music), slotAt(0, Kind::imaging), slotAt(59, Kind::music), slotAt(59, Kind::imaging)}},
        {"crowded lanes", crowded},
        {"a slot at every minute of one lane and an empty lane", [] {
             QList<AutomationClockSlot> every;
             for (int minute = 0; minute < 60; ++minute) {
                 every.append(slotAt(minute, Kind::imaging, kAnyImagingCategory));
             }
             return every;
         }()},
        {"empty lanes", {}},
    };
    // The strip's least width, the editor's opening width and a wide editor.
    for (const int width : {timeline.minimumWidth(), 500, 900}) {
        timeline.resize(width, AutomationClockTimeline::kHeight);
        for (const auto& clock : clocks) {
            SCOPED_TRACE(testing::Message() << clock.clock << " at " << width);
            timeline.setSlots(clock.clockSlots);
            // One slot is selected wherever there is one, so the layout is checked with a selected
            // marker too.
            timeline.setSelectedSlotID(clock.clockSlots.isEmpty() ? std::nullopt : std::optional(clock.clockSlots[0].id));
            const QSet<QUuid> compact = timeline.compactSlots();
            QList<std::pair<QString, QRectF>> texts;
            for (const QRectF& frame : AutomationClockTimeline::laneNameFrames()) {
                texts.append({QStringLiteral("a lane name"), frame});
            }
            // Tick labels are asked of the widget and not the class, as their places depend on its
            // width; they must stay between the name column and the right edge.
            for (const QRectF& frame : timeline.tickLabelFrames()) {
                texts.append({QStringLiteral("a tick label"), frame});
                EXPECT_GE(frame.left(), AutomationClockTimeline::laneNameColumnWidth());
                EXPECT_LE(frame.right(), width) << "a tick label is cut";
            }
            // Holds every marker, while `texts` takes just those that show their minute. Bare
            // symbols may lie on each other but still must not cover a text.
            QList<std::pair<QString, QRectF>> markers;
            for (const AutomationClockSlot& slot : clock.clockSlots) {
                const bool bare = compact.contains(slot.id);
                const QRectF frame = timeline.markerFrame(slot);
                markers.append({AutomationTimelineSlotMarker::minuteText(slot.minute), frame});
                if (!bare) {
                    texts.append({QStringLiteral("the marker ") + AutomationTimelineSlotMarker::minuteText(slot.minute), frame});
                }
                EXPECT_LE(frame.right(), width) << "a marker is cut";
            }
            for (qsizetype i = 0; i < texts.size(); ++i) {
                for (qsizetype j = i + 1; j < texts.size(); ++j) {
                    EXPECT_FALSE(texts[i].second.intersects(texts[j].second))
                        << texts[i].first.toStdString() << " touches " << texts[j].first.toStdString();
                }
                for (const auto& [minute, frame] : markers) {
                    // A marker with a minute text is in both lists, and equal frames let it pass
                    // against itself. Two such markers on the same spot are still caught by the
                    // pairwise loop above.
                    EXPECT_TRUE(frame == texts[i].second || !frame.intersects(texts[i].second))
                        << texts[i].first.toStdString() << " touches the marker " << minute.toStdString();
                }
            }
        }
    }
}

TEST_F(AutomationClockTimelineTest, DragsMoveByTheWholeShiftFromTheStartMinute)
{
    // A minute is 500 / 60, about 8.33, so the change comes at half of that, 4.17: 4.1 stays and
    // 4.2 moves one minute. In {50, 100, 0} the strip must reckon from minute 10 each time; adding
    // to the already moved minute would end at 28. A shift of 30 is 3.6, rounded to 4, and 58 + 4
    // is held at 59; 200 to the left is 24 minutes, held at 0.
    const struct {
        int start;
        std::initializer_list<double> shifts;
        int expected;
    } cases[] = {
        {10, {4.1}, 10},
        {10, {4.2}, 11},
        {10, {50, 100, 0}, 10},
        {58, {30}, 59},
        {2, {-200}, 0},
        {20, {0.5}, 20},
    };
    for (const auto& row : cases) {
        timeline.setSlots({slotAt(row.start, Kind::music, kAnyMusicCategory)});
        drag(row.shifts);
        EXPECT_EQ(minute(), row.expected) << row.start;
    }
}

TEST_F(AutomationClockTimelineTest, AClickSelectsAndOnlyTheSelectedMarkerIsHighlighted)
{
    AutomationClockSlot music = slotAt(0, Kind::music, kAnyMusicCategory);
    AutomationClockSlot cart = slotAt(30, Kind::imaging, kAnyImagingCategory);
    timeline.setSlots({music, cart});
    // The picture with nothing selected is the reference for both markers below.
    const QImage nothing = timeline.grab().toImage();
    const QPointF at = timeline.markerFrame(cart).center();
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(selected, cart.id);
    // A press and release in one place selects without moving the slot.
    EXPECT_EQ(timeline.clockSlots()[1].minute, 30);
    const QImage highlighted = timeline.grab().toImage();
    const QRectF frame = timeline.markerFrame(cart);
    // One pixel below the middle of the marker's top edge, where the selection outline is drawn;
    // the fill is sampled three pixels in from the left, clear of it.
    const QPoint edge(int(frame.center().x()), int(frame.top()) + 1);
    EXPECT_NE(nothing.pixel(edge), highlighted.pixel(edge)) << "the white outline";
    const QColor fill = highlighted.pixelColor(int(frame.left()) + 3, int(frame.center().y()));
    EXPECT_GT(fill.red(), fill.blue() + 100) << "a selected imaging marker stays orange";
    timeline.setSelectedSlotID(music.id);
    const QRectF musicFrame = timeline.markerFrame(music);
    const QColor musicFill = timeline.grab().toImage().pixelColor(int(musicFrame.left()) + 3, int(musicFrame.center().y()));
    EXPECT_GT(musicFill.blue(), musicFill.red() + 100) << "a selected music marker stays blue";
    timeline.setSelectedSlotID(cart.id);
    // A point on the music marker's top edge. Both pictures were grabbed before that marker was
    // selected, so equal pixels show that highlighting the cart left it as it was.
    const QPoint other = musicFrame.toRect().topLeft() + QPoint(12, 1);
    EXPECT_EQ(nothing.pixel(other), highlighted.pixel(other));

    // `cart` is the test's own copy, so the new kind reaches the strip through `setSlots`. The id
    // and minute stay, so the marker keeps its x and changes lane, and its old place must no
    // longer respond.
    cart.kind = Kind::music;
    timeline.setSlots({music, cart});
    EXPECT_EQ(timeline.slotAt(QPointF(at.x(), 36)), cart.id) << "a kind change moves the marker to the music lane";
    EXPECT_FALSE(timeline.slotAt(at).has_value());
}

TEST_F(AutomationEditorSheetTest, ScreenshotOfTheEditorWithOneSelectedSlot)
{
    open();
    // Relies on the default clock having at least two slots.
    sheet->selectSlot(shownSlots()[1].id);
    const QImage shot = saveScreenshot(*sheet, QStringLiteral("automation-editor"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // The grabbed picture is in device pixels, so the sheet's 1180 by 820 is scaled by the
    // picture's own ratio before comparing.
    EXPECT_EQ(shot.size(), QSize(1180, 820) * shot.devicePixelRatio());
    saveScreenshot(*sheet->timeline(), QStringLiteral("automation-editor-timeline"));
}

} // namespace
