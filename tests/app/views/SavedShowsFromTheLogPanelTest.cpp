// The operator's road through saved shows in the assembled application: Shows in the log panel,
// save the log, update and rename the show, load it back, delete it, and find it again after a
// restart.

#include "../AppFixture.h"

#include "app/views/ContentView.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "shows/ShowManagerModel.h"
#include "shows/views/ShowManagerSheet.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kestovane::test {
namespace {

// The helpers work on the log by title and on the sheet through its own controls, so the test
// takes the operator's path and reads the result from the engine.
class SavedShowsFromTheLogPanelTest : public AppTest {
protected:
    static QStringList titles(const PlayoutEngine& engine)
    {
        QStringList names;
        for (const PlayoutItem& item : engine.items()) {
            names += item.title;
        }
        return names;
    }

    // The path is built from the title, as in /music/Intro.mp3, and no such file is created; the
    // test compares titles only.
    static PlayoutItem row(const QString& title)
    {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
        item.title = title;
        item.duration = QStringLiteral("3:00");
        return item;
    }

    // Presses Shows and gives the sheet it opened.
    static ShowManagerSheet* pressShows(ContentView& content)
    {
        // Earlier sheets may still be children of the content after they are closed, so the new
        // one is found by comparing the children before and after the press. If none was added,
        // the result is null.
        const QList<ShowManagerSheet*> before = content.findChildren<ShowManagerSheet*>();
        content.logPane()->header().showsButton()->click();
        processEvents();
        for (ShowManagerSheet* sheet : content.findChildren<ShowManagerSheet*>()) {
            if (!before.contains(sheet)) {
                return sheet;
            }
        }
        return nullptr;
    }

    static void type(ShowManagerSheet& sheet, const QString& name)
    {
        // Selecting everything first makes the insertion replace the old name instead of adding to
        // it.
        sheet.nameField()->selectAll();
        sheet.nameField()->insert(name);
    }
};

TEST_F(SavedShowsFromTheLogPanelTest, SaveUpdateRenameLoadDeleteAndFindTheShowAfterARestart)
{
    {
        auto app = makeApp();
        PlayoutEngine& engine = app->playoutEngine();
        ContentView content(*app);
        content.show();
        ASSERT_TRUE(content.logPane()->header().showsButton()->isEnabled());
        engine.setItems({row("Intro"), row("Request 1")});

        ShowManagerSheet* sheet = pressShows(content);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        type(*sheet, "Sunday Requests");
        sheet->saveButton()->click();
        // The log grows to three rows before the update, and the item count after the restart
        // shows that the update stored them.
        engine.setItems({row("Intro"), row("Request 1"), row("Request 2")});
        sheet->updateButton()->click();
        type(*sheet, "Sunday Request Hour");
        sheet->updateMetadataButton()->click();
        EXPECT_EQ(sheet->showList()->item(0)->text(), "Sunday Request Hour");
        sheet->doneButton()->click();
        processEvents();

        // Each press makes a new sheet that reads the file again.
        const struct {
            ShowLoadMode mode;
            QStringList expected;
        } loads[] = {
            {ShowLoadMode::replaceAll, {"Intro", "Request 1", "Request 2"}},
            {ShowLoadMode::appendToEnd, {"Intro", "Request 1", "Request 2", "Intro", "Request 1", "Request 2"}},
            {ShowLoadMode::replaceQueuedKeepPlayed, {"Intro", "Request 1", "Request 2"}},
        };
        // Each load works on the log the previous one left, so the order matters. Replacing gives
        // 3 rows, appending makes 3 + 3 = 6, and the last mode drops all six, as none has been
        // played, and puts the 3 back.
        for (const auto& load : loads) {
            ShowManagerSheet* next = pressShows(content);
            ASSERT_NE(next, nullptr);
            // Updating and renaming changed the one saved show and did not add a second.
            EXPECT_EQ(next->showList()->count(), 1);
            next->loadModeButton(load.mode)->click();
            next->loadButton()->click();
            processEvents();
            EXPECT_EQ(titles(engine), load.expected);
        }
    }

    // A restart: a new application finds the show, and deleting it empties the list.
    auto app = makeApp();
    // The first application and its content went out of scope with the block above, so what is
    // found now comes from what was saved.
    ContentView content(*app);
    content.show();
    ShowManagerSheet* sheet = pressShows(content);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->showList()->count(), 1);
    // The name is already filled in although nothing was clicked in the list, so the sheet opens
    // with the show selected.
    EXPECT_EQ(sheet->nameField()->text(), "Sunday Request Hour");
    EXPECT_EQ(sheet->model().store().shows().first().items.size(), 3);
    sheet->deleteButton()->click();
    EXPECT_EQ(sheet->showList()->count(), 0);
    sheet->doneButton()->click();
    processEvents();
    // A fresh sheet shows that the deletion was stored and not just taken out of the open list.
    ShowManagerSheet* empty = pressShows(content);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->showList()->count(), 0);
}

} // namespace
} // namespace kestovane::test
