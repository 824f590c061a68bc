/*
 * Drives a LibrariesPage widget through its buttons and reads back the texts it would show. SetUp
 * builds the page over two models; a test then changes the folders or the `music` activity and
 * refreshes, or clicks a button, before it looks for a label or button by its text. Scripted
 * panels give the folder and file answers, so what a panel will answer must be set before the
 * click that asks for it.
 */
#include "SettingsFixture.h"

#include "Screenshot.h"
#include "ScriptedFolderPanel.h"
#include "settings/LibrariesPageModel.h"
#include "settings/views/LibrariesPage.h"
#include "platform/views/FilePanel.h"
#include "EventLoopWait.h"

#include "platform/views/ElidedLabel.h"

#include <QFile>

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace kestovane::test {
namespace {

class LibrariesPageTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        window = std::make_unique<SettingsWindowModel>(defaults, &audioSettings, countingHooks());
        window->appear();
        LibrariesPageHooks hooks;
        // Keeps the list of the latest import request in place of a scan; a second request would
        // overwrite the first.
        hooks.scanMusicFolders = [this](const QList<QUrl>& folders) { imported = folders; };
        model = std::make_unique<LibrariesPageModel>(*window, hooks);
        // The two callbacks return the activity records as they are when called, so a test can
        // assign `music` after the page exists and have refresh() pick it up.
        page = std::make_unique<LibrariesPage>(*window, *model, defaults, [this] { return music; },
            [this] { return imaging; });
        page->resize(720, 640);
    }

    // Matches the exact text and does not look at visibility. `index` picks among buttons with the
    // same title, as with "Rescan" on both cards. Past the last match value() gives a null
    // pointer, which is how the tests assert that a button does not exist.
    QPushButton* button(const QString& text, int index = 0) const
    {
        QList<QPushButton*> matches;
        for (QPushButton* candidate : page->findChildren<QPushButton*>()) {
            if (candidate->text() == text) {
                matches.append(candidate);
            }
        }
        return matches.value(index);
    }

    bool showsText(const QString& text) const
    {
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // isVisibleTo() asks whether the label would show if the page did, so the page need
            // not be on screen, while a label hidden by the page still counts as absent.
            if (label->text() == text && label->isVisibleTo(page.get())) {
                return true;
            }
        }
        for (ElidedLabel* label : page->findChildren<ElidedLabel*>()) {
            if (label->text() == text && label->isVisibleTo(page.get())) {
                return true;
            }
        }
        return false;
    }

    LibraryActivity music;
    LibraryActivity imaging;
    QList<QUrl> imported;
    // Members are destroyed in reverse order, so the page goes first, then the models it was built
    // from, then the records its callbacks reach through `this`.
    std::unique_ptr<SettingsWindowModel> window;
    std::unique_ptr<LibrariesPageModel> model;
    std::unique_ptr<LibrariesPage> page;
};

TEST_F(LibrariesPageTest, AnEmptyPageShowsBothEmptyCaptionsAndCounts)
{
    EXPECT_TRUE(showsText("No music folders selected"));
    EXPECT_TRUE(showsText("No imaging folders selected"));
    EXPECT_TRUE(showsText("0 songs loaded"));
    EXPECT_TRUE(showsText("0 items loaded"));
    saveScreenshot(*page, "libraries-page-empty");
}

TEST_F(LibrariesPageTest, AFolderChosenInThePanelIsListedAndImported)
{
    ScriptedFolders panel;
    const QString path = home.file("Music");
    QDir().mkpath(path);
    panel.choose(path);
    page->findChildren<QPushButton*>().first()->click(); // the music card's add button
    page->refresh();
    EXPECT_EQ(imported, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_FALSE(showsText("No music folders selected"));

    // A cancelled panel must leave the folder list alone: the count stays at the one folder chosen
    // above.
    panel.cancel();
    page->findChildren<QPushButton*>().first()->click();
    EXPECT_EQ(window->musicFolderURLs().size(), 1);
}

TEST_F(LibrariesPageTest, TwoFoldersMidImportDisableEveryMusicButtonAndHideTheCount)
{
    storeFolders("musicFolderBookmarks", {"Rock", "Jazz"});
    // The folders were stored after SetUp made the window model, so it has to read them again
    // before the page refreshes.
    window->refreshMusicFolders();
    music = {true, false, 40, 0.46, "Blue in Green", 46, 100};
    page->refresh();
    for (const QString& title : {"Scan for New Songs", "Rescan", "Re-import All", "Clear All Song Data"}) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_FALSE(button(title)->isEnabled());
    }
    EXPECT_TRUE(button("Rescan", 1)->isEnabled()); // the imaging card's
    EXPECT_TRUE(showsText("Importing library..."));
    EXPECT_FALSE(showsText("40 songs loaded"));
    saveScreenshot(*page, "libraries-page-importing");

    // The count text returns once the first flag is false, now with 140; the members left out take
    // their defaults.
    music = {false, false, 140};
    page->refresh();
    EXPECT_FALSE(showsText("Importing library..."));
    EXPECT_TRUE(showsText("140 songs loaded"));
    EXPECT_TRUE(button("Rescan")->isEnabled());
}

// Answers inside the call with whatever `next` holds, so the choice is made by the time click()
// returns. The filters it was given are kept for checking.
class ScriptedFilePanel final : public FilePanel {
public:
    void chooseFile(QWidget*, const QString&, const QString& filter, Answer answer) override
    {
        filters.append(filter);
        answer(next);
    }
    std::optional<QUrl> next;
    QStringList filters;
};

TEST_F(LibrariesPageTest, NowPlayingAndRecordingShowTheirDestinationsAndClearButtons)
{
    auto owned = std::make_unique<ScriptedFilePanel>();
    // install() takes ownership, so this plain pointer is what lets the test set `next` and read
    // `filters` later.
    ScriptedFilePanel* files = owned.get();
    auto previous = FilePanel::install(std::move(owned));
    ScriptedFolders folders;
    std::optional<QString> lastSaved;
    page->setLastSavedRecordingReader([&] { return lastSaved; });

    EXPECT_TRUE(showsText("No file selected"));
    EXPECT_EQ(button("Clear File"), nullptr);
    EXPECT_EQ(button("Clear Folder"), nullptr);
    EXPECT_FALSE(showsText("Last saved: Morning Show 2026-12-15.wav"));

    const QString file = home.file("onair.txt");
    QFile(file).open(QIODevice::WriteOnly);
    files->next = QUrl::fromLocalFile(file);
    button("Choose...", 0)->click();
    const QString shows = home.file("Shows");
    QDir().mkpath(shows);
    folders.choose(shows);
    button("Choose...", 1)->click();
    lastSaved = "Morning Show 2026-12-15.wav";
    processEvents();
    // A single entry shows that the second "Choose..." button went to the folder panel and not to
    // this one.
    EXPECT_EQ(files->filters, QStringList{"Text or RTF (*.txt *.rtf)"});
    ASSERT_NE(button("Clear File"), nullptr);
    ASSERT_NE(button("Clear Folder"), nullptr);
    EXPECT_TRUE(showsText(file));
    EXPECT_TRUE(showsText("Last saved: Morning Show 2026-12-15.wav"));
    saveScreenshot(*page, "libraries-page-destinations");

    button("Clear Folder")->click();
    processEvents();
    // button() would find a hidden button too, so null means that the page took it away and did
    // not just hide it.
    EXPECT_EQ(button("Clear Folder"), nullptr);
    EXPECT_EQ(window->recordingDisplayPath(), "No folder selected");
    FilePanel::install(std::move(previous));
}

} // namespace
} // namespace kestovane::test
