// The Voice Tracks tab's main column: the header and its recorder bar, the take rows and their
// colours, the row menus and what they do (deleting takes the log still queues asks once), the
// empty states and the drag into the log.

#include "VoiceTrackTabSupport.h"
#include "recording/VoiceTrackLogRefresh.h"

#include "PixelChecks.h"
#include "Screenshot.h"
#include "ScriptedAlertService.h"
#include "library/views/voicetracks/VoiceTrackCategoryEditorSheet.h"
#include "library/views/voicetracks/VoiceTrackTableModel.h"
#include "recording/views/VoiceTrackEditorSheet.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "playout/AddToLogRules.h"
#include "playout/views/PlayoutLogDropHandler.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace kestovane::test {
namespace {

// Separators become "-", so a comparison also checks the grouping. A submenu counts as one entry
// under its own title and is not opened.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

QAction* findAction(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        // The search goes depth first and tests an entry before its submenu, so an item such as
        // "Sport" is found inside "Category" by its text alone. The first match wins, and null
        // means no menu level has it.
        if (QAction* inner = action->menu() ? findAction(*action->menu(), text) : nullptr) {
            return inner;
        }
    }
    return nullptr;
}

class VoiceTrackTakeTableTest : public VoiceTrackTabTest {
protected:
    // Runs the menu item of the take's row menu.
    void choose(const QString& title, const QString& item)
    {
        // The menu is built anew for each choice, so it reflects the selection at that moment.
        // Triggering the action runs its handler without opening the menu on screen.
        std::unique_ptr<QMenu> menu(view->makeRowMenu(track(title), view.get()));
        QAction* action = findAction(*menu, item);
        // An ASSERT leaves only this helper. The calling test carries on, but is marked as failed.
        ASSERT_NE(action, nullptr) << item.toStdString();
        action->trigger();
    }
    PlayoutItem logRow(const QString& title)
    {
        PlayoutItem item;
        // A plain music row for the log. Only the path is set, and no file is created for it.
        item.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
        item.title = title;
        return item;
    }

    // Answers are queued here before the action that asks, and each alert shown is recorded. The
    // record adds up over the whole test.
    ScriptedAlerts alerts;
};

TEST_F(VoiceTrackTakeTableTest, TheHeaderFollowsTheSidebar)
{
    load({{"Headlines", "News"}, {"Link"}}, {"News", "Sport"});
    // The lookup yields an optional copy, so the changed icon reaches the library only through
    // updateCategory.
    VoiceTrackCategory news = *manager->category("News");
    news.iconSymbol = "quote.bubble.fill";
    manager->updateCategory(news);
    // The counts cover 2, 1 and 0, and only 1 takes the singular "take". News shows the icon it
    // was just given, while the untouched Sport shows the same microphone as the two built-in
    // entries.
    const struct {
        std::optional<QString> category;
        QString title;
        QString count;
        QString symbol;
    } cases[] = {
        {std::nullopt, "All Voice Tracks", "2 takes ready", "mic.fill"},
        {QString("News"), "News", "1 take ready", "quote.bubble.fill"},
        {QString("Uncategorized"), "Uncategorized", "1 take ready", "mic.fill"},
        {QString("Sport"), "Sport", "0 takes ready", "mic.fill"},
    };
    for (const auto& c : cases) {
        model().setSelectedCategory(c.category);
        EXPECT_EQ(view->headerTitleLabel()->text(), c.title);
        EXPECT_EQ(view->headerCountLabel()->text(), c.count);
        EXPECT_EQ(model().headerSymbol(), c.symbol) << c.title.toStdString();
    }
}

TEST_F(VoiceTrackTakeTableTest, TheRecordButtonStartsWhenAllowedAndAlwaysStopsATake)
{
    load({});
    view->show();
    using Permission = MicrophoneService::PermissionState;
    // Only the first combination enables the button. Input switched off, permission denied and
    // permission not yet known each disable it on their own.
    const struct {
        bool inputEnabled;
        Permission permission;
        bool holdFinish; // the take stays finalising after stop
        bool enabled;
    } idle[] = {
        {true, Permission::authorized, false, true},
        {false, Permission::authorized, false, false},
        {true, Permission::denied, false, false},
        {true, Permission::unknown, false, false},
    };
    for (const auto& c : idle) {
        settings.setInputEnabled(c.inputEnabled);
        microphone.setPermissionState(c.permission);
        // The label stays "Record" even when the button is disabled, as "Stop" belongs to a
        // running take.
        EXPECT_EQ(view->recordButton()->text(), "Record");
        EXPECT_EQ(view->recordButton()->isEnabled(), c.enabled) << c.inputEnabled << int(c.permission);
    }

    // The loop ended with the permission unknown, so both conditions are restored before the
    // button is clicked.
    settings.setInputEnabled(true);
    microphone.setPermissionState(Permission::authorized);
    processEvents();
    // The button stays under the hand from Record to Stop and through the filing.
    const auto buttonPlace = [&] {
        // Pending layout work is done first, so the rectangle is the settled one. It is taken in
        // the view's coordinates, which shows a shift of the button inside the bar or of the bar
        // itself.
        processEvents();
        return QRect(view->recordButton()->mapTo(view.get(), QPoint()), view->recordButton()->size());
    };
    const QRect idlePlace = buttonPlace();
    view->recordButton()->click();
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_EQ(buttonPlace(), idlePlace) << "recording";
    // Both conditions for starting are withdrawn in the middle of the take, and Stop must still
    // work.
    settings.setInputEnabled(false);
    microphone.setPermissionState(Permission::denied);
    EXPECT_EQ(view->recordButton()->text(), "Stop");
    EXPECT_TRUE(view->recordButton()->isEnabled()) << "a take being recorded can always be stopped";
    // The clock shows whole seconds rounded down, so 2.5 reads "0:02".
    clock.advance(2.5);
    EXPECT_TRUE(view->elapsedLabel()->isVisible());
    EXPECT_EQ(view->elapsedLabel()->text(), "0:02");
    EXPECT_EQ(view->recorderBar()->toolTip(), recorder.statusText());

    // With no finish prepared, the source leaves the take pending after Stop. That holds the
    // recorder in its finalising state long enough to check it.
    source.nextFinish.reset();
    view->recordTitleField()->setText("Traffic at eight");
    view->recordButton()->click();
    EXPECT_TRUE(view->recordTitleField()->text().isEmpty()) << "emptied at the moment of stop";
    ASSERT_TRUE(recorder.isFinalizing());
    // Input and permission are given back, so the filing is the only reason left for the button to
    // be disabled.
    settings.setInputEnabled(true);
    microphone.setPermissionState(Permission::authorized);
    EXPECT_EQ(view->recordButton()->text(), "Record");
    EXPECT_FALSE(view->recordButton()->isEnabled()) << "disabled while the take is filed";
    EXPECT_TRUE(view->finalizingIndicator()->isVisible());
    EXPECT_EQ(buttonPlace(), idlePlace) << "filing the take";
    // Delivers the finish that was held back and then releases the take's path. The recorder is
    // idle and the take filed only after this pair.
    source.completeFinish({});
    source.release(source.startedPaths.last());
    ASSERT_FALSE(recorder.isFinalizing());
    ASSERT_EQ(manager->items().size(), 1);
    EXPECT_EQ(manager->items().first().title, "Traffic at eight");
    EXPECT_TRUE(view->recordButton()->isEnabled());

    // A prepared finish makes the next Stop complete at once, so the second take is in the library
    // right after the click.
    source.nextFinish = VoiceTakeRecorder::Finished{};
    view->recordButton()->click();
    clock.advance(1);
    view->recordButton()->click();
    ASSERT_EQ(manager->items().size(), 2);
    // The field was emptied by the first Stop and nothing was typed since, so this take arrives
    // without a title. It is first because the newest take leads.
    EXPECT_TRUE(manager->items().first().title.startsWith("Voice Track ")) << "an empty title gets the library's own";
}

TEST_F(VoiceTrackTakeTableTest, RowsShowTheTrimmedLengthAndPaintTheirLayers)
{
    load({{"Trimmed", "News", 10, 1, 2}, {"Spaces", "   "}, {"Focused", "News"}, {"Also selected", "News"}, {"Hovered", "News"},
             {"Plain", "News"}},
        {"News"});
    VoiceTrackCategory news = *manager->category("News");
    news.colorHex = "#3B82F6";
    manager->updateCategory(news);
    VoiceTrackTableModel& rows = *view->tableModel();
    EXPECT_EQ(rows.data(rows.index(0, VoiceTrackTableModel::lengthColumn), Qt::DisplayRole).toString(), "0:07");
    EXPECT_EQ(rows.data(rows.index(1, VoiceTrackTableModel::categoryColumn), Qt::DisplayRole).toString(), "Uncategorized");
    // A category of only spaces counts as none and gets the default purple, not the blue that News
    // was given.
    EXPECT_EQ(rows.data(rows.index(1, 0), VoiceTrackTableModel::CategoryColorRole).value<QColor>(), namedColor(NamedColor::purple));

    // The two rows are neighbours, so the range holds just them. The Shift-click leaves "Focused"
    // as the focused take and the other one as merely selected.
    model().selectTrack(id("Also selected"), false);
    model().selectTrack(id("Focused"), true);
    // The hover is set through the model, so the picture does not depend on where the real pointer
    // is.
    model().updateHoveredTrack(id("Hovered"), true);
    view->show();
    processEvents();
    const QImage shot = saveScreenshot(*view, "voice-tracks-take-table");
    QTableView* table = view->table();
    const QColor base = namedColor(NamedColor::panelBackground);
    const QColor blue("#3B82F6");
    const auto layer = [](QColor color, double alpha) {
        color.setAlphaF(float(alpha));
        return color;
    };
    // The tint of 12 percent of the category colour over the panel is the ground of each News row.
    // The focus, selection and hover layers are expected on top of it, not on the bare panel.
    const QColor tinted = composited(layer(blue, 0.12), base);
    const auto pixel = [&](int row, int x) {
        // A negative x stands for a point 140 pixels into the category cell. Otherwise x counts
        // from the left edge of the viewport, where 1 falls on the coloured bar. The point lies 3
        // pixels below the top of the row and is mapped to the view, because the picture shows the
        // whole view.
        const QRect cell = table->visualRect(rows.index(row, VoiceTrackTableModel::categoryColumn));
        const QPoint at = table->viewport()->mapTo(view.get(), QPoint(x < 0 ? cell.left() + 140 : x, cell.top() + 3));
        return shot.pixelColor(at);
    };
    const struct {
        const char* title;
        QColor expected;
    } cases[] = {
        {"Plain", tinted},
        {"Focused", composited(layer(blue, 0.3), tinted)},
        {"Also selected", composited(layer(blue, 0.2), tinted)},
        {"Hovered", composited(namedColor(NamedColor::primaryLabel, 0.04), tinted)},
    };
    for (const auto& c : cases) {
        const int row = model().filteredIndex(id(c.title));
        EXPECT_TRUE(closeColours(pixel(row, -1), c.expected)) << c.title << " " << pixel(row, -1).name().toStdString()
                                                               << " expected " << c.expected.name().toStdString();
        // The bar keeps the full category colour in each of the four states, as no layer is
        // blended over it.
        EXPECT_TRUE(closeColours(pixel(row, 1), blue)) << c.title << ": the bar";
    }
}

TEST_F(VoiceTrackTakeTableTest, ARowMenuActsOnTheSelectionOnlyWhenItsTakeIsPartOfIt)
{
    load(fiveTakes());
    model().selectTrack(id("Take 1"), false);
    // Selects Takes 1 to 3. Take 5 then lies outside the selection and Take 2 inside it, which are
    // the two menus compared.
    model().selectTrack(id("Take 3"), true);
    const QSet<QUuid> selected = model().selectedIDs();

    std::unique_ptr<QMenu> alone(view->makeRowMenu(track("Take 5"), view.get()));
    EXPECT_EQ(actionTexts(*alone), (QStringList{"Add to Playout Log", "Preview", "-", "Edit Voice Track", "-", "Category", "-",
                                       "Delete Voice Track"}));
    std::unique_ptr<QMenu> several(view->makeRowMenu(track("Take 2"), view.get()));
    // For several takes the add and delete entries change their wording and Edit is left out,
    // while Preview and Category remain.
    EXPECT_EQ(actionTexts(*several),
        (QStringList{"Add Selected to Playout Log", "Preview", "-", "Category", "-", "Delete Selected"}));
    EXPECT_EQ(model().selectedIDs(), selected) << "opening a menu leaves the selection";

    choose("Take 5", "Edit Voice Track");
    ASSERT_NE(view->trackEditor(), nullptr);
    // Closes the editor again, so that the sheet is not left open when the view is torn down.
    view->trackEditor()->reject();
}

TEST_F(VoiceTrackTakeTableTest, RowActionsAddPreviewAndFile)
{
    load({{"Take 1", nullptr, 10, 2, 3}, {"Take 2", "News"}, {"Take 3"}, {"Take 4"}}, {"News", "Sport"});
    UserDefaults::standard().setBool(RuleKey::noConsecutiveImaging, true);
    // Selects Takes 2 to 4 from the bottom up and leaves Take 1 outside, so the steps below can
    // use both kinds of row menu.
    model().selectTrack(id("Take 4"), false);
    model().selectTrack(id("Take 2"), true);
    choose("Take 3", "Add Selected to Playout Log");
    EXPECT_EQ(logTitles(), (QStringList{"Take 2", "Take 3", "Take 4"})) << "table order, no rules";

    // Take 1 is not part of the selection, so the menu acts on it alone. A preview from the menu
    // plays once and leaves the tab's preview mode off.
    choose("Take 1", "Preview");
    ASSERT_EQ(previewer.plays.size(), 1u);
    EXPECT_EQ(previewer.plays[0].url, storedURL("Take 1"));
    EXPECT_EQ(previewer.plays[0].start, 0.0) << "the whole file, trims aside";
    EXPECT_FALSE(previewer.plays[0].end.has_value());
    EXPECT_FALSE(model().isPreviewMode());

    // The entry sits in the Category submenu. Chosen on Take 3, it files all three selected takes.
    choose("Take 3", "Sport");
    EXPECT_EQ(track("Take 2").categoryName, QString("Sport"));
    EXPECT_EQ(track("Take 3").categoryName, QString("Sport"));
    EXPECT_EQ(track("Take 4").categoryName, QString("Sport"));
    // Chosen on Take 2 but checked on Take 3, which shows that the whole selection is cleared. The
    // category is then absent, not an empty name.
    choose("Take 2", "None");
    EXPECT_FALSE(track("Take 3").categoryName.has_value());

    view->show();
    choose("Take 1", "New Category...");
    VoiceTrackCategoryEditorSheet* sheet = view->categoryEditor();
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->setText("Weather");
    sheet->saveButton()->click();
    EXPECT_TRUE(manager->category("Weather").has_value());
    EXPECT_FALSE(track("Take 1").categoryName.has_value()) << "a new category files nothing";
}

TEST_F(VoiceTrackTakeTableTest, DeletingTakesTheLogQueuesAsksOnceAndTakesTheirRowsToo)
{
    load(fiveTakes());
    engine.insertItem(logRow("Song"), 0);
    for (const char* title : {"Take 2", "Take 3", "Take 4"}) {
        // Inserting at the current size appends, so the log reads Song, Take 2, Take 3, Take 4.
        engine.insertItem(manager->makePlayoutItem(track(title)), int(engine.items().size()));
    }
    model().selectTrack(id("Take 1"), false);
    model().selectTrack(id("Take 3"), true);

    // The answer has to be queued first, because the question is asked and answered while the menu
    // action runs.
    alerts->scriptedButtons.push_back("Cancel");
    // The selection mixes Take 1, which the log does not hold, with Takes 2 and 3, which it does.
    // Cancel protects only the queued ones.
    choose("Take 2", "Delete Selected");
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented[0].request.title, "Voice track in use");
    EXPECT_EQ(titlesOf(manager->items()), (QStringList{"Take 2", "Take 3", "Take 4", "Take 5"}))
        << "Take 1 is not in the log and goes at once";
    EXPECT_EQ(logTitles(), (QStringList{"Song", "Take 2", "Take 3", "Take 4"}));

    model().selectTrack(id("Take 2"), false);
    model().selectTrack(id("Take 4"), true);
    // The path is read before the deletion, since afterwards the take can no longer be looked up
    // by its title.
    const QString takeFile = manager->storedFilePath(track("Take 3"));
    alerts->scriptedButtons.push_back("Delete");
    choose("Take 3", "Delete Selected");
    // The total includes the cancelled question from before, so 2 means that this deletion asked
    // only once.
    EXPECT_EQ(alerts->presented.size(), 2) << "one question for the three";
    EXPECT_EQ(titlesOf(manager->items()), QStringList{"Take 5"});
    EXPECT_EQ(logTitles(), QStringList{"Song"});
    EXPECT_FALSE(QFile::exists(takeFile));
    EXPECT_EQ(model().selectedID(), id("Take 5")) << "the selection moves to a take still listed";
}

TEST_F(VoiceTrackTakeTableTest, EmptyStatesTellASearchWithoutMatchFromAnEmptyCategory)
{
    load({{"Headlines", "News"}}, {"News", "Sport"});
    view->show();
    EXPECT_FALSE(view->emptyState()->isVisible());
    // The text is set in the field itself, so this also covers its way into the model's filter.
    view->searchField()->setText("zebra");
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptyStateTitle(), "No Matching Voice Tracks");
    ASSERT_TRUE(view->clearSearchButton()->isVisible());
    processEvents();
    saveScreenshot(*view, "voice-tracks-no-match");
    view->clearSearchButton()->click();
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->clearSearchButton()->isVisible());

    model().setSelectedCategory(QString("Sport"));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptyStateTitle(), "No Voice Tracks Yet");
    // Spaces do not narrow the list, yet they choose the wording for a search. The empty category
    // therefore changes its message although its rows stay the same.
    model().setSearchText("  ");
    EXPECT_EQ(view->emptyStateTitle(), "No Matching Voice Tracks") << "spaces count as a search";
}

TEST_F(VoiceTrackTakeTableTest, ADraggedRowIsSelectedAloneAndDropsIntoTheLogAsAVoiceTrackRow)
{
    load(fiveTakes());
    engine.insertItem(logRow("First"), 0);
    engine.insertItem(logRow("Last"), 1);
    view->show();
    // Take 2, the row to be dragged, starts as part of a selection of three, so the drag has to
    // reduce the selection to that one row.
    model().selectTrack(id("Take 1"), false);
    model().selectTrack(id("Take 3"), true);
    std::unique_ptr<QMimeData> dragged;
    // A real drag would wait in its own event loop for a drop. This runner only keeps the data,
    // which the test drops by hand later.
    view->setDragRunner([&](std::unique_ptr<QMimeData> data, QWidget*) { dragged = std::move(data); });

    QTableView* table = view->table();
    const QPoint start = table->visualRect(table->model()->index(1, 0)).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
    // A move shorter than the platform's drag distance counts as a click, so the pointer goes 4
    // pixels beyond it.
    const QPoint away = start + QPoint(QApplication::startDragDistance() + 4, 0);
    // A move event names no button of its own. The left button appears in the held buttons
    // instead, which is what marks the move as part of a drag.
    QMouseEvent move(QEvent::MouseMove, away, table->viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, away);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(model().selectedIDs(), ids({"Take 2"}));

    QWidget logWindow;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    PlayoutLogDropHandler handler(engine, logWindow);
    // The text carried by the drop is handed over for index 1, between "First" and "Last". The
    // drop event only points at the dragged data, which must stay alive until here.
    handler.insertDroppedProviders({PlayoutLogDropHandler::takePlainText(drop)}, 1);
    processEvents();
    EXPECT_EQ(logTitles(), (QStringList{"First", "Take 2", "Last"}));
    EXPECT_EQ(engine.items()[1].url, manager->makePlayoutItem(track("Take 2")).url);
    EXPECT_TRUE(engine.items()[1].isVoiceTrack) << "a voice-track row, as Add to Log makes it";
    EXPECT_FALSE(engine.items()[1].voiceTrackDuckingEnabled);

    // It follows a later trim edit of its take, as a row sent with Add to Log does.
    VoiceTrackItem trimmed = track("Take 2");
    trimmed.title = "Take 2 trimmed";
    trimmed.trimStartSeconds = 1;
    trimmed.trimEndSeconds = 1;
    manager->updateTrack(trimmed);
    // The library is updated first and the log refreshed from it afterwards. The take is looked up
    // by its new title, since the old one no longer exists.
    refreshLogAfterTrackEdit(*manager, engine, track("Take 2 trimmed"));
    EXPECT_EQ(logTitles(), (QStringList{"First", "Take 2 trimmed", "Last"}));
    // One second off each end leaves 3 of the take's 5 seconds. The expected value comes from
    // makePlayoutItem, so the refreshed row must equal a freshly added one.
    EXPECT_EQ(engine.items()[1].duration, manager->makePlayoutItem(track("Take 2 trimmed")).duration);

    // Deleting the take asks first.
    alerts->scriptedButtons.push_back("Cancel");
    // Calls the model directly instead of going through a row menu, so the question belongs to the
    // deletion itself. After Cancel all five takes and the log row remain.
    model().deleteTracks({track("Take 2 trimmed")});
    EXPECT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(logTitles(), (QStringList{"First", "Take 2 trimmed", "Last"}));
    EXPECT_EQ(manager->items().size(), 5);
}

} // namespace
} // namespace kestovane::test
