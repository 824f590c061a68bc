/*
 * Checks how sub-folders with audio are offered as categories and what accepting them creates. A
 * suggestion holds a folder, a name and a count of audio files. Accepting a list for a parent
 * folder replaces the rules held below that parent and adds the categories that are lacking.
 * Scanned carts then take their category from the new rules. The count and the choice of icon are
 * also tested by themselves.
 */
#include "ImagingTestSupport.h"

#include "imaging/ImagingFolderCategorySuggestion.h"

using namespace kestovane;
using namespace kestovane::test;

class ImagingFolderSuggestionsTest : public ImagingTest {
protected:
    // No category and no such cart would both come back as nullopt, so a missing cart is reported
    // as a failure to keep the two apart.
    static std::optional<QString> categoryOf(const ImagingManager& manager, const QUrl& file)
    {
        for (const ImagingItem& item : manager.items()) {
            if (item.url == file) {
                return item.customCategory;
            }
        }
        ADD_FAILURE() << "no cart for " << file.path().toStdString();
        return std::nullopt;
    }

    // Turns the callback into a plain return value. The callback writes to a local variable, so
    // the wait must finish before this method returns. An unanswered request fails the test and
    // yields an empty list.
    QList<ImagingFolderCategorySuggestion> suggestionsFor(ImagingManager& manager, const QUrl& parent)
    {
        std::optional<QList<ImagingFolderCategorySuggestion>> result;
        manager.folderCategorySuggestions(parent, [&result](QList<ImagingFolderCategorySuggestion> list) {
            result = std::move(list);
        });
        manager.waitForBackgroundWork();
        EXPECT_TRUE(result.has_value());
        return result.value_or(QList<ImagingFolderCategorySuggestion>{});
    }
};

TEST_F(ImagingFolderSuggestionsTest, SubFoldersWithAudioAreOfferedByName)
{
    // Promos counts 3, including the file in Deep, and Beds counts 1 although its only file lies a
    // level lower. The hidden folder is left out, and loose.mp3 is in no sub-folder. Scripts,
    // added below, holds no audio and is not offered.
    for (const char* name : {"Promos/a.mp3", "Promos/b.wav", "Promos/Deep/c.flac", "Beds/Old/bed.mp3",
             ".Hidden/x.mp3", "loose.mp3"}) {
        audioFile(QStringLiteral("Imaging/") + name);
    }
    putFile(home.file("Imaging/Scripts/read me.txt"), "text");
    ImagingManager manager;
    const QList<ImagingFolderCategorySuggestion> suggestions = suggestionsFor(manager, folder("Imaging"));
    ASSERT_EQ(suggestions.size(), 2);
    EXPECT_EQ(suggestions[0], (ImagingFolderCategorySuggestion{folder("Imaging/Beds"), "Beds", 1}));
    EXPECT_EQ(suggestions[1], (ImagingFolderCategorySuggestion{folder("Imaging/Promos"), "Promos", 3}));
    // The id is the folder's path, so it stays the same from one request to the next.
    EXPECT_EQ(suggestions[1].id(), home.file("Imaging/Promos"));

    EXPECT_TRUE(suggestionsFor(manager, folder("Missing")).isEmpty());
}

TEST_F(ImagingFolderSuggestionsTest, AcceptingMakesCategoriesAndFolderRulesAndReplacesTheFoldersEarlierChoice)
{
    const QUrl promo = audioFile("Imaging/Promos/a.mp3");
    audioFile("Imaging/Sweepers/b.mp3");
    const QUrl extra = audioFile("Imaging Extra/Promos/c.mp3");
    ImagingManager manager(&fakeMediaInfo);
    // The scan creates the carts whose categories are looked up below, so it has to finish before
    // suggestions are applied.
    manager.scanImagingFolders({folder("Imaging"), folder("Imaging Extra")});
    waitForScan(manager);

    // This goes first so that one rule is already held, which moves the palette on by one colour
    // for the next call.
    manager.applyFolderCategorySuggestions(
        {{folder("Imaging Extra/Promos"), "Extra Promos", 1}}, folder("Imaging Extra"));
    // The name " Promos " is trimmed, the trailing slash of the Sweepers folder is dropped, and
    // the entry with a blank name creates neither a category nor a rule.
    manager.applyFolderCategorySuggestions(
        {{folder("Imaging/Promos"), " Promos ", 1}, {folder("Imaging/Sweepers/"), "Sweepers", 1},
            {folder("Imaging/Blank"), "  ", 1}},
        folder("Imaging"));

    // The categories are in name order, "Extra Promos", "Promos", "Sweepers", which is why the new
    // ones are at 1 and 2.
    ASSERT_EQ(manager.customCategories().size(), 3);
    const ImagingCustomCategory& promos = manager.customCategories()[1];
    const ImagingCustomCategory& sweepers = manager.customCategories()[2];
    EXPECT_EQ(promos.name, "Promos");
    // The palette continues after the rule already held for the other folder.
    EXPECT_EQ(promos.colorHex, "#059669");
    EXPECT_EQ(promos.iconSymbol, "megaphone.fill");
    EXPECT_EQ(sweepers.colorHex, "#D97706");
    EXPECT_EQ(sweepers.iconSymbol, "waveform");
    // Rules keep the order in which they were added and are not sorted by name, so Sweepers is
    // last.
    ASSERT_EQ(manager.folderCategoryRules().size(), 3);
    EXPECT_EQ(manager.folderCategoryRules()[2].folderPath, home.file("Imaging/Sweepers"));
    EXPECT_EQ(categoryOf(manager, promo), "Promos");

    // Accepting nothing for /Imaging removes its two rules, keeps the categories, and leaves the
    // rule of "/Imaging Extra" alone.
    manager.applyFolderCategorySuggestions({}, folder("Imaging"));
    ASSERT_EQ(manager.folderCategoryRules().size(), 1);
    EXPECT_EQ(manager.folderCategoryRules()[0].categoryName, "Extra Promos");
    EXPECT_EQ(manager.customCategories().size(), 3);
    // The cart's category came only from the rule, so it goes with the rule even though the
    // category "Promos" still exists.
    EXPECT_EQ(categoryOf(manager, promo), std::nullopt);
    EXPECT_EQ(categoryOf(manager, extra), "Extra Promos");
}

TEST_F(ImagingFolderSuggestionsTest, ThePaletteStartsAfreshForANewLibrary)
{
    ImagingManager manager;
    // With no rules held, the first accepted folder takes the first colour and the second takes
    // the next. In the test above "Promos" got the second colour instead.
    manager.applyFolderCategorySuggestions(
        {{folder("I/Promos"), "Promos", 1}, {folder("I/Sweepers"), "Sweepers", 1}}, folder("I"));
    EXPECT_EQ(manager.categoryColorHex(QString("Promos")), "#2563EB");
    EXPECT_EQ(manager.categoryColorHex(QString("Sweepers")), "#059669");
    EXPECT_EQ(manager.folderCategoryRules().size(), 2);
}

TEST_F(ImagingFolderSuggestionsTest, CountsAudioFilesBelowAFolder)
{
    // The text file and the hidden audio file must not count, so this folder gives 0. In Mixed the
    // upper-case extension counts and sub-folders are searched, which makes 3.
    putFile(home.file("Only text/notes.txt"), "text");
    audioFile("Only text/.hidden.mp3");
    audioFile("Mixed/A.MP3");
    audioFile("Mixed/Sub/b.wav");
    audioFile("Mixed/Sub/c.ogg");
    putFile(home.file("Mixed/Sub/d.txt"), "text");
    EXPECT_EQ(countImagingAudioFiles(folder("Only text")), 0);
    EXPECT_EQ(countImagingAudioFiles(folder("Mixed")), 3);
    EXPECT_EQ(countImagingAudioFiles(folder("Missing")), 0);
}

TEST(ImagingCategoryIconTest, TheFirstWordFoundPicksTheSymbol)
{
    // Words are found anywhere in the name without regard to case, and the order of the checks
    // decides, not the order in the name. "Branded Sweepers" gets the star although "Sweepers"
    // alone would give the waveform. A name with no known word, such as "Jingles", gets the plain
    // folder.
    const struct {
        const char* name;
        const char* symbol;
    } cases[] = {
        {"Sweepers & Stingers", "waveform"},
        {"Branded Sweepers", "star.fill"},
        {"Top of Hour", "clock.fill"},
        {"Radio Ads", "speaker.wave.2.fill"},
        {"Headlines", "speaker.wave.2.fill"}, // contains "ad"
        {"Music Beds", "music.note.list"},
        {"Traffic", "car.fill"},
        {"Sung IDs", "music.mic"},
        {"OOB", "arrow.right.circle.fill"},
        {"Jingles", "folder.fill"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imagingCategoryIconSymbol(c.name), c.symbol) << c.name;
    }
}
