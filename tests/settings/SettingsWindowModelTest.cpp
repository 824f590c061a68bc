// The settings window's decisions: opening state, folder texts, first visits, the reactions to
// appear, disappear and two preferences, the imaging category flow and the declared keys.

#include "SettingsFixture.h"

#include "settings/SettingsPreferenceKeys.h"
#include "settings/SettingsSection.h"

namespace kestovane::test {
namespace {

class SettingsWindowModelTest : public SettingsFixture {};

TEST_F(SettingsWindowModelTest, AFreshHomeOpensOnOverviewWithNothingChosenAndAppearCountsTheFolders)
{
    SettingsWindowModel fresh(defaults, &audioSettings, countingHooks());
    EXPECT_EQ(fresh.selectedSection(), SettingsSection::general);
    EXPECT_EQ(fresh.musicDisplayPath(), "No folder selected");
    EXPECT_EQ(fresh.imagingDisplayPath(), "No folder selected");
    EXPECT_EQ(fresh.nowPlayingDisplayPath(), "No file selected");
    EXPECT_EQ(fresh.recordingDisplayPath(), "No folder selected");
    EXPECT_TRUE(fresh.searchText().isEmpty());
    EXPECT_EQ(fresh.footerText(), "Setup, status, and reset tools.");

    // The folders are stored before the second model is built. The first model is still alive and
    // shares the call counts, but it never appears, so the counts of 1 below come from one
    // appear() alone.
    storeFolders("musicFolderBookmarks", {"Music"});
    storeFolders("imagingFolderBookmarks", {"Jingles", "Promos", "Sweepers"});
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    model.appear();
    // One folder takes the singular text and three the plural. The same texts must also be in the
    // preferences, not just in the model.
    EXPECT_EQ(model.musicDisplayPath(), "1 folder selected");
    EXPECT_EQ(model.imagingDisplayPath(), "3 folders selected");
    EXPECT_EQ(defaults.exactString("musicPathDisplay"), "1 folder selected");
    EXPECT_EQ(defaults.exactString("imagingPathDisplay"), "3 folders selected");
    EXPECT_EQ(model.imagingFolderURLs().size(), 3);
    EXPECT_EQ(calls["loadBroadcastConfigs"], 1);
    EXPECT_EQ(calls["refreshLameAvailability"], 1);
}

TEST_F(SettingsWindowModelTest, AboutAndHelpFetchOnlyOnTheirFirstVisit)
{
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    model.selectSection(SettingsSection::about);
    model.selectSection(SettingsSection::general);
    model.selectSection(SettingsSection::about);
    EXPECT_EQ(calls["fetchPublishedChangelog"], 1);

    // The counting hook loads nothing, so the test sets the loading state itself.
    model.setDocsLoading(true);
    model.selectSection(SettingsSection::docs);
    EXPECT_EQ(calls["fetchDocs"], 0) << "a load is running";
    model.setDocsLoading(false);
    model.selectSection(SettingsSection::general);
    // The visit during the load did not use up the first fetch, so this one still asks for it. The
    // visit after it must not, though no load is running by then.
    model.selectSection(SettingsSection::docs);
    EXPECT_EQ(calls["fetchDocs"], 1);
    model.selectSection(SettingsSection::general);
    model.selectSection(SettingsSection::docs);
    EXPECT_EQ(calls["fetchDocs"], 1);
}

TEST_F(SettingsWindowModelTest, TheMicrophoneFollowsInputEnabledAndDisappearCancelsTheMaintenanceRun)
{
    struct Case {
        bool inputEnabled;
        const char* askedAtAppear;
    };
    for (const Case& row : {Case{true, "requestPermission"}, Case{false, "refreshPermissionState"}}) {
        calls.clear();
        // The setting is made before the model exists, so the count comes from appear() and not
        // from a reaction to the change. The model of the previous turn is already destroyed and
        // cannot react either.
        audioSettings.setInputEnabled(row.inputEnabled);
        SettingsWindowModel model(defaults, &audioSettings, countingHooks());
        model.appear();
        EXPECT_EQ(calls[row.askedAtAppear], 1) << row.askedAtAppear;
        // The expected hook ran once, so a sum of 1 means that the other one did not run.
        EXPECT_EQ(calls["requestPermission"] + calls["refreshPermissionState"], 1);
    }
    calls.clear();
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    // The loop left input disabled, so this is a real change. The model has not appeared here: it
    // reacts to the setting itself, asking for permission when input goes on and applying the
    // settings without force when it goes off.
    audioSettings.setInputEnabled(true);
    EXPECT_EQ(calls["requestPermission"], 1);
    audioSettings.setInputEnabled(false);
    EXPECT_EQ(calls["applySettings"], 1);
    EXPECT_EQ(calls["applySettings(force)"], 0);

    model.disappear();
    EXPECT_EQ(calls["cancelMaintenanceScans"], 1);
}

TEST_F(SettingsWindowModelTest, SwitchingTheNowPlayingExportWritesTheFileEitherWay)
{
    // The model is not used by name again, but it must stay alive to notice the two changes below.
    // Switching off writes the file as well, which makes two writes.
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    defaults.setBool("nowPlayingExportEnabled", true);
    defaults.setBool("nowPlayingExportEnabled", false);
    EXPECT_EQ(calls["writeNowPlayingFile"], 2);
}

TEST_F(SettingsWindowModelTest, TheCategoryAnswerAppliesToThePendingFolderThenTheImagingFoldersAreScanned)
{
    const QList<QUrl> folders = storeFolders("imagingFolderBookmarks", {"Imaging"});
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    // One default-made suggestion is enough, since the counting hook ignores the suggestions and
    // keeps the folder.
    model.offerImagingCategories(folders.first(), {ImagingFolderCategorySuggestion{}});
    EXPECT_TRUE(model.isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    model.useImagingFolderCategories();
    EXPECT_EQ(calls["applyImagingFolderCategories"], 1);
    EXPECT_EQ(categorisedFolder, folders.first());
    // The scan receives the whole list of imaging folders, which here is the one folder that was
    // stored.
    EXPECT_EQ(scannedImagingFolders, folders);
    EXPECT_FALSE(model.isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions));
    EXPECT_FALSE(model.pendingImagingFolderURL());

    // With the stored list gone and the model refreshed, no imaging folder is left. Skipping the
    // categories then clears the library, as there is nothing to scan.
    defaults.removeObject("imagingFolderBookmarks");
    model.refreshImagingFolders();
    model.offerImagingCategories(folders.first(), {});
    model.skipImagingFolderCategories();
    // Still the one call from the first half, so skipping applied no categories.
    EXPECT_EQ(calls["applyImagingFolderCategories"], 1);
    EXPECT_EQ(calls["clearImagingLibrary"], 1);
}

TEST_F(SettingsWindowModelTest, DeclaredKeysReadStoredThenRegisteredThenDeclaredValues)
{
    using namespace SettingsPreferenceKeys;
    EXPECT_EQ(declaredKeys().size(), 32);
    struct Fresh {
        const char* key;
        QVariant value;
    };
    const Fresh fresh[] = {
        {"appearanceShowWaveform", true},
        {"appearancePlayoutLogSide", "left"},
        {"appearanceMusicLibraryRowWidth", 280.0},
        {"appearanceImagingLibraryRowWidth", 280.0},
        {"appearanceWaveformColorHex", "#0A84FF"},
        {"appearancePreviewBadgeColorHex", "#0A84FF"},
        {"appearanceCurrentTrackColorHex", "#0A84FF"},
        {"appearanceSegueAccentColorHex", "#FF9F0A"},
        {"ruleAutoRemovePlayed", true},
        {"rulePreventSameArtist", true},
        {"ruleAvoidDuplicateQueued", true},
        {"rulePreventSameTitle", false},
        {"ruleNoConsecutiveImaging", false},
        {"ruleArtistMinutes", qint64(15)},
        {"ruleTitleMinutes", qint64(15)},
    };
    // Nothing has been stored or registered for these keys by the test, so the declared values
    // must come back, with the types given in the table.
    for (const Fresh& row : fresh) {
        EXPECT_EQ(value(defaults, row.key), row.value) << row.key;
    }

    // The order of precedence, shown on one key: declared 15 gives way to registered 30, and that
    // gives way to stored 45.
    defaults.registerDefaults({{"ruleArtistMinutes", qint64(30)}});
    EXPECT_EQ(integerValue(defaults, "ruleArtistMinutes"), 30);
    defaults.setInteger("ruleArtistMinutes", 45);
    EXPECT_EQ(integerValue(defaults, "ruleArtistMinutes"), 45);

    // Stored texts that do not fit the key's type are passed over. "twenty" is no number, so the
    // declared 15 is read, and "no" is not taken as false, so the switch stays at its declared
    // true.
    defaults.setString("ruleTitleMinutes", "twenty");
    defaults.setString("rulePreventSameArtist", "no");
    EXPECT_EQ(integerValue(defaults, "ruleTitleMinutes"), 15);
    EXPECT_TRUE(boolValue(defaults, "rulePreventSameArtist"));
    EXPECT_EQ(defaults.exactString("ruleTitleMinutes"), "twenty") << "kept until its control writes";
}

TEST_F(SettingsWindowModelTest, PagesComeBackFromTheirExactTitleOnly)
{
    EXPECT_EQ(settingsSectionFromTitle("Help"), SettingsSection::docs);
    EXPECT_EQ(settingsSectionFromTitle("Overview"), SettingsSection::general);
    // A title must match in case and spacing, and the section's name in the code, "docs", is not a
    // title. These texts give an empty result and not a default page.
    for (const char* text : {"help", "Help ", "docs", ""}) {
        EXPECT_FALSE(settingsSectionFromTitle(text)) << text;
    }
    QStringList groups;
    for (const SettingsSidebarGroup& group : settingsSidebarGroups()) {
        groups << group.title;
    }
    EXPECT_EQ(groups, QStringList({"Essential", "Content", "On Air", "App"}));
}

TEST_F(SettingsWindowModelTest, TheSearchMatchesWholeTextsAsSubstringsInIndexOrder)
{
    struct Case {
        const char* text;
        QList<int> entries;
    };
    // Entries are positions in the index, counted from 1. A query is trimmed, matched without
    // regard to case and kept in one piece: "audio gain" finds entry 14 because the two words
    // stand together in one of its texts, while "rules checkmark" finds nothing. A query of blanks
    // and line breaks finds nothing either, not the whole index.
    const Case cases[] = {
        {"  MIC  ", {13, 14, 15, 16}},
        {"display", {20}},
        {"overview", {1, 2, 3}},
        {"reset", {1, 2, 14}},
        {"library", {4, 5, 8}},
        {"seg", {5, 7, 20}},
        {"audio gain", {14}},
        {"rules checkmark", {}},
        {"zzz", {}},
        {"folder", {4, 8, 10}},
        {"password", {17}},
        {"Host", {17}},
        {"genre", {18}},
        {"   \n", {}},
    };
    const QList<SettingsSearchItem> index = SettingsSearchIndex::items();
    // The table depends on the index order, so adding, removing or moving an entry shifts the
    // numbers above. The test stops here if the size differs.
    ASSERT_EQ(index.size(), 26);
    for (const Case& row : cases) {
        QList<int> found;
        for (const SettingsSearchItem& item : SettingsSearchIndex::filteredItems(row.text)) {
            for (int at = 0; at < index.size(); ++at) {
                // Results are traced back to their position by title. Two entries with the same
                // title would both be added for one result, so titles have to be unique among the
                // entries found.
                if (index[at].title == item.title) {
                    found.append(at + 1);
                }
            }
        }
        EXPECT_EQ(found, row.entries) << '"' << row.text << '"';
    }
    EXPECT_EQ(SettingsSearchIndex::resultCountText(4), "4 results");
    EXPECT_EQ(SettingsSearchIndex::resultCountText(1), "1 result");
    EXPECT_EQ(SettingsSearchIndex::resultCountText(0), "0 results");
}

TEST_F(SettingsWindowModelTest, ChoosingAPageOrAResultEndsTheSearch)
{
    SettingsWindowModel model(defaults, &audioSettings, countingHooks());
    model.setSearchText("mic");
    EXPECT_EQ(model.footerText(), "4 results");
    // Blanks leave the search inactive although the text is not empty, so the footer describes the
    // selected page again.
    model.setSearchText("   ");
    EXPECT_FALSE(model.isSearchActive());
    EXPECT_EQ(model.footerText(), "Setup, status, and reset tools.");

    model.setSearchText("scans");
    // first() needs a result to be there, so "scans" must go on matching an entry, and the first
    // match has to lead to the scanning page.
    model.openSearchResult(model.filteredSearchItems().first());
    EXPECT_EQ(model.selectedSection(), SettingsSection::scanning);
    EXPECT_TRUE(model.searchText().isEmpty());

    model.setSearchText("silence");
    model.selectSection(SettingsSection::scanning);
    EXPECT_TRUE(model.searchText().isEmpty()) << "the page already shown still ends the search";
}

} // namespace
} // namespace kestovane::test
