/*
 * Exercises the logic behind the Libraries page without any widgets: choosing and removing folders
 * and files, starting scans, and working out button states and captions. The page model acts
 * through a window model and a set of hooks, which here write to a log, add to a counter or keep a
 * callback instead of scanning anything. Adding an imaging folder takes two steps: the page asks
 * for category suggestions, and the test later supplies them with answer(), which leads to a
 * rescan or to a sheet offering the categories. The static functions that compute button and row
 * states are tested separately with tables of plain values.
 */
#include "SettingsFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "settings/LibrariesPageModel.h"
#include "settings/SettingsPreferenceKeys.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace kestovane::test {
namespace {

// Window and page share one settings store, so a test can act on the page and then check the
// result in the window model, in the stored keys or in the hooks' records.
class LibrariesPageModelTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        window = std::make_unique<SettingsWindowModel>(defaults, &audioSettings, countingHooks());
        // The window model is brought up before the page that holds a reference to it. The
        // observer is added last, so posts counts nothing sent during set-up.
        window->appear();
        page = std::make_unique<LibrariesPageModel>(*window, pageHooks());
        NotificationCenter::defaultCenter().observe(NotificationName::libraryFoldersDidChange, &observer,
            [this](const auto&...) { ++posts; });
    }

    // Each hook leaves a trace in the log in the order of the calls, so comparing the whole list
    // also catches a call that should not have happened. The hooks capture the fixture, whose log
    // and pending answers must therefore outlive the page.
    LibrariesPageHooks pageHooks()
    {
        LibrariesPageHooks hooks;
        hooks.scanMusicFolders = [this](const QList<QUrl>& folders) { log << "import " + QString::number(folders.size()); };
        hooks.scanForNewSongs = [this](const QList<QUrl>&) { log << "scanForNewSongs"; };
        hooks.clearMusicLibrary = [this] { log << "clearMusic"; };
        hooks.scanForNewImaging = [this](const QList<QUrl>&) { log << "scanForNewImaging"; };
        hooks.writeNowPlayingFile = [this] { log << "writeNowPlaying"; };
        hooks.runLibraryMaintenanceScans = [this](const QList<LibraryMaintenanceScanKind>& kinds) {
            // Records the section selected at the moment of the call, which shows whether the page
            // was switched before the scan began. Only the first kind is logged, and value(0)
            // gives a default instead of failing on an empty list.
            log << "run " + rawValue(kinds.value(0)) + " on " + settingsSectionTitle(window->selectedSection());
        };
        hooks.showSeguePointSetup = [this] { log << "seguePointSetup"; };
        hooks.folderCategorySuggestions = [this](const QUrl& folder, auto answer) {
            // The callback is kept and not called, which leaves the page waiting as it would
            // during a slow inspection.
            pendingAnswers.append({folder, std::move(answer)});
        };
        return hooks;
    }

    // Creates the directory under the test's home if it is not there yet. Calling it again with
    // the same name gives the same URL.
    QUrl folder(const QString& name)
    {
        const QString path = home.file(name);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }

    // The index is the order in which the folders were asked about. Answered entries stay in the
    // list, so the second folder is still 1 after 0 has been answered.
    void answer(int index, QList<ImagingFolderCategorySuggestion> suggestions)
    {
        pendingAnswers[index].second(std::move(suggestions));
    }

    static QList<ImagingFolderCategorySuggestion> oneSuggestion(const QUrl& parent)
    {
        ImagingFolderCategorySuggestion suggestion;
        suggestion.folderURL = parent.resolved(QUrl(QStringLiteral("Jingles")));
        suggestion.categoryName = QStringLiteral("Jingles");
        return {suggestion};
    }

    QObject observer;
    int posts = 0;
    QStringList log;
    // Declared before window and page and so destroyed after them; a stored callback can therefore
    // outlast the page that supplied it.
    QList<std::pair<QUrl, std::function<void(QList<ImagingFolderCategorySuggestion>)>>> pendingAnswers;
    std::unique_ptr<SettingsWindowModel> window;
    std::unique_ptr<LibrariesPageModel> page;
};

TEST_F(LibrariesPageModelTest, AddingAMusicFolderStoresBothKeysNotifiesOnceAndImportsEveryFolder)
{
    const QUrl a = folder("A");
    page->addMusicFolder(a);
    EXPECT_EQ(window->musicFolderURLs(), QList<QUrl>{a});
    EXPECT_EQ(window->musicDisplayPath(), "1 folder selected");
    // The folder is also written under the older, single-folder key, next to the list.
    EXPECT_FALSE(defaults.dataForKey("musicFolderBookmark").value_or(QByteArray()).isEmpty());
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(log, QStringList{"import 1"});

    page->addMusicFolder(a); // the same path: one bookmark, and it imports again
    page->addMusicFolder(folder("B"));
    EXPECT_EQ(window->musicFolderURLs().size(), 2);
    EXPECT_EQ(window->musicDisplayPath(), "2 folders selected");
    // The import is handed the whole list each time and not just the addition: A gives 1, A again
    // still 1, then B gives 2.
    EXPECT_EQ(log, (QStringList{"import 1", "import 1", "import 2"}));
    EXPECT_EQ(posts, 3);
}

TEST_F(LibrariesPageModelTest, RemovingTheOnlyFolderLeavesAnEmptyListAndClearsTheLibrary)
{
    const QUrl a = folder("A");
    page->addMusicFolder(a);
    log.clear();
    page->removeMusicFolder(a);
    // An empty list is stored, and the older key is emptied too. A folder left under that key can
    // still be read back, so clearing the list alone could bring it back.
    EXPECT_EQ(defaults.dataForKey("musicFolderBookmarks").value_or(QByteArray()), "[]");
    EXPECT_TRUE(defaults.dataForKey("musicFolderBookmark").value_or(QByteArray()).isEmpty());
    EXPECT_EQ(window->musicDisplayPath(), "No folder selected");
    EXPECT_EQ(log, QStringList{"clearMusic"});
    // One notice for adding and one for removing; clearing the log does not reset this count.
    EXPECT_EQ(posts, 2);
}

TEST_F(LibrariesPageModelTest, ScansWithNoFolderDoNothingAndRescanClears)
{
    page->scanForNewSongs();
    page->scanForNewImaging();
    page->rescanMusicLibrary();
    page->rescanImagingLibrary();
    // Of the four calls only the two rescans act, and all they do is clear. The music one shows in
    // the log, the imaging one in the counter of the window's hooks.
    EXPECT_EQ(log, QStringList{"clearMusic"});
    EXPECT_EQ(calls["clearImagingLibrary"], 1);
}

TEST_F(LibrariesPageModelTest, AFolderThatCannotBeKeptChangesNothing)
{
    // A web address is not a local folder, so no bookmark can be made for it. Nothing may be
    // stored, announced, imported or inspected as a result.
    page->addMusicFolder(QUrl(QStringLiteral("https://example.invalid/music")));
    page->addImagingFolder(QUrl(QStringLiteral("https://example.invalid/imaging")));
    EXPECT_TRUE(window->musicFolderURLs().isEmpty());
    EXPECT_FALSE(defaults.hasStoredValue("musicFolderBookmarks"));
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(pendingAnswers.isEmpty());
}

TEST_F(LibrariesPageModelTest, AFolderKeptOnlyUnderTheOlderKeySurvivesAddingASecondOnThePage)
{
    const QUrl old = folder("Old");
    defaults.setData("musicFolderBookmark", *Bookmarks::create(old));
    // The window model read its folders before this key was written, so it has to read them again
    // before the second folder is added.
    window->refreshMusicFolders();
    page->addMusicFolder(folder("New"));
    EXPECT_TRUE(window->musicFolderURLs().contains(old));
    EXPECT_EQ(window->musicFolderURLs().size(), 2);
}

struct ActionCase {
    const char* name;
    LibraryActivity activity;
    // The expected states, in the same order as the columns of the table below.
    bool scanForNew, rescan, reimport, clear;
    std::optional<QString> progress;
    std::optional<QString> caption;
};

TEST(LibrariesPageActions, MusicButtonsFollowTheManagersFlags)
{
    // The activity values are importing, scanning and the song count. Importing blocks all four
    // buttons and hides the caption, while scanning alone blocks only the two scan buttons. With
    // both set, the scan supplies the progress title but the import still decides the buttons and
    // the caption.
    const QList<ActionCase> cases = {
        {"idle", {false, false, 12}, true, true, true, true, std::nullopt, "12 songs loaded"},
        {"importing", {true, false, 12}, false, false, false, false, "Importing library...", std::nullopt},
        {"scanning", {false, true, 12}, false, false, true, true, "Scanning for new songs...", "12 songs loaded"},
        {"both", {true, true, 12}, false, false, false, false, "Scanning for new songs...", std::nullopt},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryActionStates states = LibrariesPageModel::musicActions(c.activity);
        EXPECT_EQ(states.scanForNew, c.scanForNew);
        EXPECT_EQ(states.rescan, c.rescan);
        EXPECT_EQ(states.reimportAll, c.reimport);
        EXPECT_EQ(states.clearAll, c.clear);
        EXPECT_EQ(states.progressTitle, c.progress);
        EXPECT_EQ(states.countCaption, c.caption);
    }
    const LibraryActionStates imaging = LibrariesPageModel::imagingActions({true, false, 3});
    EXPECT_FALSE(imaging.scanForNew || imaging.rescan || imaging.reimportAll);
    EXPECT_EQ(imaging.progressTitle, "Importing imaging...");
    EXPECT_EQ(LibrariesPageModel::imagingActions({false, false, 3}).countCaption, "3 items loaded");
}

TEST_F(LibrariesPageModelTest, AnImagingFolderWithoutAudioSubFoldersRescansAtOnce)
{
    const QUrl a = folder("Imaging");
    page->addImagingFolder(a);
    EXPECT_EQ(calls["scanImagingFolders"], 0); // waiting for the inspection
    // An empty answer means there is nothing to offer, so the rescan starts without a sheet.
    answer(0, {});
    EXPECT_FALSE(window->isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    EXPECT_EQ(calls["scanImagingFolders"], 1);
    EXPECT_EQ(scannedImagingFolders, QList<QUrl>{a});
}

TEST_F(LibrariesPageModelTest, UsingTheOfferedCategoriesAppliesThemBeforeTheRescan)
{
    const QUrl a = folder("Imaging");
    page->addImagingFolder(a);
    answer(0, oneSuggestion(a));
    ASSERT_TRUE(window->isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    // The open sheet holds the rescan back until the operator has chosen; otherwise items would be
    // scanned before their categories were set.
    EXPECT_EQ(calls["scanImagingFolders"], 0);
    window->useImagingFolderCategories();
    EXPECT_EQ(categorisedFolder, a);
    EXPECT_EQ(calls["applyImagingFolderCategories"], 1);
    EXPECT_EQ(calls["scanImagingFolders"], 1);
}

TEST_F(LibrariesPageModelTest, OfTwoFoldersAnswersTheLaterIsOffered)
{
    const QUrl a = folder("A");
    const QUrl b = folder("B");
    page->addImagingFolder(a);
    page->addImagingFolder(b);
    answer(0, oneSuggestion(a));
    answer(1, oneSuggestion(b));
    // Both answers carry suggestions, and the second takes the place of the first, so the sheet
    // speaks for folder B.
    EXPECT_EQ(window->pendingImagingFolderURL(), b);
}

TEST_F(LibrariesPageModelTest, AFolderRemovedDuringItsCheckGetsNoSheetAndNoRules)
{
    const QUrl a = folder("A");
    page->addImagingFolder(a);
    // The removal falls between the question and its answer, so the late answer must be matched
    // against the folders still in the list.
    page->removeImagingFolder(a);
    answer(0, oneSuggestion(a));
    EXPECT_FALSE(window->isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    EXPECT_FALSE(window->pendingImagingFolderURL().has_value());
    // With no folder pending, accepting the categories must do nothing.
    window->useImagingFolderCategories();
    EXPECT_EQ(calls["applyImagingFolderCategories"], 0);
}

TEST_F(LibrariesPageModelTest, AnAnswerAfterThePageHasGoneIsDropped)
{
    page->addImagingFolder(folder("A"));
    // The stored callback outlives the page here, so it has to notice that the page is gone before
    // touching it.
    page.reset();
    answer(0, oneSuggestion(folder("A")));
    EXPECT_FALSE(window->isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    EXPECT_EQ(calls["scanImagingFolders"], 0);
}

TEST(LibrariesPageSilenceRow, FollowsTheCountsAndTheImport)
{
    struct Case {
        const char* name;
        bool importing;
        LibraryMaintenanceCounts counts;
        bool trimRunning;
        bool complete;
        const char* countText;
        bool scanNow;
    };
    // In the counts the first number is the total and the third is the number scanned for silence,
    // so {5, 0, 3} reads "3 of 5". An empty library is not complete even though 0 equals 0. An
    // import or a running trim disables the button, but a finished scan does not, so it can be run
    // again.
    const QList<Case> cases = {
        {"empty library", false, {}, false, false, "0 of 0 tracks scanned", false},
        {"importing", true, {5, 0, 3}, false, false, "3 of 5 tracks scanned", false},
        {"a silence trim running", false, {5, 0, 3}, true, false, "3 of 5 tracks scanned", false},
        {"part scanned", false, {5, 0, 3}, false, false, "3 of 5 tracks scanned", true},
        {"all scanned", false, {5, 0, 5}, false, true, "5 of 5 tracks scanned", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryActivity music;
        music.isImporting = c.importing;
        const SilenceScanRow row = LibrariesPageModel::silenceScanRow(music, c.counts, c.trimRunning);
        EXPECT_EQ(row.complete, c.complete);
        EXPECT_EQ(row.title, c.complete ? "Silence scan complete" : "Silence scan not complete");
        EXPECT_EQ(row.countText, c.countText);
        EXPECT_EQ(row.scanNowEnabled, c.scanNow);
    }
}

TEST_F(LibrariesPageModelTest, ScanButtonsOpenTheScansPageAndRunTheirOneKindAndSetupKeepsThePage)
{
    window->selectSection(SettingsSection::library);
    page->openSeguePointSetup();
    EXPECT_EQ(window->selectedSection(), SettingsSection::library);
    page->openScansAndRun(LibraryMaintenanceScanKind::silence);
    page->openScansAndRun(LibraryMaintenanceScanKind::seguePoints);
    // "on Scans" shows that the section had already changed when each run started; the set-up call
    // before them left it on the library page.
    EXPECT_EQ(log, (QStringList{"seguePointSetup", "run Silence on Scans", "run Segue Points on Scans"}));
}

TEST_F(LibrariesPageModelTest, TheNowPlayingFileIsStoredWrittenAndCleared)
{
    const QString path = home.file("onair.txt");
    // Opening the file for writing creates it empty, so the path names a real file when it is
    // chosen.
    QFile(path).open(QIODevice::WriteOnly);
    page->setNowPlayingFile(QUrl::fromLocalFile(path));
    EXPECT_EQ(window->nowPlayingDisplayPath(), path);
    EXPECT_TRUE(page->hasNowPlayingFile());
    EXPECT_EQ(log, QStringList{"writeNowPlaying"});

    page->clearNowPlayingFile();
    EXPECT_FALSE(page->hasNowPlayingFile());
    EXPECT_FALSE(defaults.hasStoredValue("nowPlayingFilePathDisplay"));
    EXPECT_EQ(log, QStringList{"writeNowPlaying"}) << "clearing writes nothing to the old file";
    // A second window model reads the same store, which proves that the clearing was saved and not
    // just made in memory.
    SettingsWindowModel fresh(defaults, &audioSettings, countingHooks());
    EXPECT_EQ(fresh.nowPlayingDisplayPath(), "No file selected");
}

TEST_F(LibrariesPageModelTest, ANowPlayingFileThatCannotBeBookmarkedKeepsItsPathWithoutAClearButton)
{
    page->setNowPlayingFile(QUrl(QStringLiteral("https://example.invalid/onair.txt")));
    // Only the path part of the address is shown. The choice is still taken and written out, but
    // without a bookmark the page reports no file.
    EXPECT_EQ(window->nowPlayingDisplayPath(), "/onair.txt");
    EXPECT_FALSE(page->hasNowPlayingFile());
    EXPECT_EQ(log, QStringList{"writeNowPlaying"});
}

TEST_F(LibrariesPageModelTest, TheRecordingFolderIsChosenKeptOnAFailureAndCleared)
{
    const QUrl shows = folder("Shows");
    page->setRecordingFolder(shows);
    EXPECT_TRUE(page->hasRecordingFolder());
    EXPECT_EQ(window->recordingDisplayPath(), shows.path());

    // Unlike the now-playing file, a recording folder that cannot be kept is refused outright, and
    // the earlier choice stays.
    page->setRecordingFolder(QUrl(QStringLiteral("https://example.invalid/shows")));
    EXPECT_EQ(window->recordingDisplayPath(), shows.path()) << "the previous folder stays in force";
    EXPECT_TRUE(page->hasRecordingFolder());

    page->clearRecordingFolder();
    EXPECT_FALSE(page->hasRecordingFolder());
    EXPECT_EQ(window->recordingDisplayPath(), "No folder selected");
    EXPECT_FALSE(defaults.hasStoredValue("recordingFolderPathDisplay"));
}

} // namespace
} // namespace kestovane::test
