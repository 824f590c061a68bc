/*
 * Checks how a slot's category text picks songs or imaging items, and which category texts are
 * offered as options. The fixture holds a five-song library whose folders and genres differ in
 * case, are empty or are missing, and the expected lists follow from those differences. The
 * imaging test builds its own manager from a metadata file written beforehand. Results are
 * compared as title lists, so order counts as well as content.
 */
#include "ShowsTestSupport.h"

#include "TestFiles.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "shows/SlotCategoryOptions.h"
#include "shows/SlotCategoryPools.h"

#include <QDir>

#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// A nullopt folder or genre means the song has none, which is distinct from an empty text; s2 and
// s4 in the fixture cover the two folder forms.
Song song(const char* title, std::optional<QString> folder, std::optional<QString> genre)
{
    Song made;
    made.title = title;
    made.customBucket = std::move(folder);
    made.genre = std::move(genre);
    return made;
}

MusicCustomBucket folderNamed(const char* name)
{
    MusicCustomBucket folder;
    folder.name = name;
    return folder;
}

QStringList titlesOf(const QList<Song>& songs)
{
    QStringList titles;
    for (const Song& each : songs) {
        titles.append(each.title);
    }
    return titles;
}

QStringList titlesOf(const QList<ImagingItem>& items)
{
    QStringList titles;
    for (const ImagingItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

// Without a category the customCategory key is left out altogether, not written as null or empty.
QJsonObject cart(const char* title, const char* type, const char* category = nullptr)
{
    QJsonObject object{{"title", title}, {"type", type}};
    if (category) {
        object.insert("customCategory", category);
    }
    return object;
}

} // namespace

class SlotCategoriesTest : public KestovaneTest {
protected:
    // GoogleTest builds a new fixture for each test, so a test may change the library without
    // affecting the next. s1 and s3 share a folder name except for case, and "Punk" and "Synthpop"
    // are genre texts that the tests expect under the titles Rock and Pop. Changing a song here
    // shifts the expected lists in both music tests.
    SlotCategoriesTest()
    {
        library = std::make_unique<MusicLibraryManager>(home.file("cache"));
        library->setSongs({song("s1", QString("Rock Hits"), QString("Rock")), song("s2", std::nullopt, QString("Pop")),
            song("s3", QString("rock hits"), QString("Punk")), song("s4", QString(""), QString("Synthpop")),
            song("s5", QString("Chill"), std::nullopt)});
    }

    // /I/1.mp3 …: a sweeper, two promos, one filed by hand under "ANY IMAGING".
    std::unique_ptr<ImagingManager> imagingLibrary()
    {
        // The metadata must be on disk before publishCachedCarts is called below, since the four
        // carts come from this file.
        putFile(QDir(ImagingManager::defaultCacheDir()).filePath(kImagingMetadataFileName),
            toCompactJson(QJsonObject{{"/I/1.mp3", cart("Sweep", "Sweepers")}, {"/I/2.mp3", cart("zebra", "Station Promos")},
                {"/I/3.mp3", cart("apple", "Station Promos")}, {"/I/4.mp3", cart("Odd", "Sweepers", "ANY IMAGING")}}));
        // The media probe returns a default ImagingMediaInfo, so the paths under /I need no real
        // audio behind them.
        auto manager = std::make_unique<ImagingManager>([](const QString&) { return ImagingMediaInfo{}; });
        manager->publishCachedCarts({QUrl::fromLocalFile("/I")});
        return manager;
    }

    std::unique_ptr<MusicLibraryManager> library;
};

TEST_F(SlotCategoriesTest, MusicCategoryTextsSelectTheirSongsInLibraryOrder)
{
    // A text with neither exact prefix falls back to the whole library, while a recognised prefix
    // with no match gives an empty list. "Genre: rock" finds s1 by its own text and s3 because
    // "Punk" has the title Rock; "Genre: Punk" finds nothing, as Punk is not a title.
    const struct {
        const char* category;
        QStringList songs;
    } cases[] = {
        {"Any Music", {"s1", "s2", "s3", "s4", "s5"}},
        {"Folder: Rock Hits", {"s1", "s3"}},
        {"Folder: ROCK HITS", {"s1", "s3"}},
        {"folder: Rock Hits", {"s1", "s2", "s3", "s4", "s5"}}, // the prefix is case-sensitive
        {"Folder: ", {"s2", "s4"}},                            // no folder counts as the empty name
        {"Folder:  Rock Hits", {}},                            // the name is not trimmed
        {"Folder: Nothing", {}},
        {"Genre: rock", {"s1", "s3"}},                         // by genre title, ignoring case
        {"Genre: Pop", {"s2", "s4"}},
        {"Genre: Unknown Genre", {"s5"}},
        {"Genre:Rock", {"s1", "s2", "s3", "s4", "s5"}},
        {"Genre: Punk", {}},                                   // a genre text is no title
        {"Something else", {"s1", "s2", "s3", "s4", "s5"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titlesOf(songsMatchingCategory(c.category, *library)), c.songs) << c.category;
    }
    // Each pool is keyed by the category text exactly as it was requested.
    const QHash<QString, QList<Song>> pools = musicCategoryPools({"Genre: Rock", "Folder: Chill"}, *library);
    EXPECT_EQ(pools.size(), 2);
    EXPECT_EQ(titlesOf(pools.value("Genre: Rock")), (QStringList{"s1", "s3"}));
    EXPECT_EQ(titlesOf(pools.value("Folder: Chill")), QStringList{"s5"});
}

TEST_F(SlotCategoriesTest, ImagingCategoryTextsSelectAllItemsOrOneCategory)
{
    const auto imaging = imagingLibrary();
    // Only the exact text "Any Imaging" selects all four items. The lower-case form is matched as
    // a category name, ignoring case, and so finds the one cart filed under "ANY IMAGING".
    const QHash<QString, QList<ImagingItem>> pools =
        imagingCategoryPools({"Any Imaging", "any imaging", "station promos", "Nothing"}, *imaging);
    EXPECT_EQ(titlesOf(pools.value("Any Imaging")), titlesOf(imaging->items()));
    EXPECT_EQ(pools.value("Any Imaging").size(), 4);
    EXPECT_EQ(titlesOf(pools.value("any imaging")), QStringList{"Odd"}) << "handed to the imaging library as a name";
    // The file lists zebra before apple, so this also checks that a category's items come back in
    // title order.
    EXPECT_EQ(titlesOf(pools.value("station promos")), (QStringList{"apple", "zebra"}));
    // QHash::value gives an empty list for an absent key too, so contains is what proves that an
    // unmatched category still gets a pool.
    EXPECT_TRUE(pools.contains("Nothing"));
    EXPECT_TRUE(pools.value("Nothing").isEmpty());

    EXPECT_EQ(imagingCategoryOptions(*imaging), (QStringList{"Any Imaging", "ANY IMAGING", "Station Promos", "Sweepers"}));
}

TEST_F(SlotCategoriesTest, MusicOptionsListFoldersInLibraryOrderThenEachGenreTitleOnceSorted)
{
    // Folders keep their given order, B before A, while genres are sorted. Several genre texts can
    // share one title: "Punk" and "rock" give a single "Genre: Rock". In the last case "r&b" comes
    // before "rock" because '&' has a lower code point than 'o', and a song without a genre adds
    // "Unknown Genre".
    const struct {
        const char* name;
        QList<MusicCustomBucket> folders;
        QList<Song> songs;
        QStringList options;
    } cases[] = {
        {"empty library", {}, {}, {"Any Music"}},
        {"folders B, A and genres Rock, Pop, Rock", {folderNamed("B"), folderNamed("A")},
            {song("1", {}, QString("Rock")), song("2", {}, QString("Pop")), song("3", {}, QString("Rock"))},
            {"Any Music", "Folder: B", "Folder: A", "Genre: Pop", "Genre: Rock"}},
        {"two genre texts of one title", {}, {song("1", {}, QString("Punk")), song("2", {}, QString("rock"))},
            {"Any Music", "Genre: Rock"}},
        {"code-point order", {},
            {song("1", {}, QString("rock")), song("2", {}, QString("r&b")), song("3", {}, QString("rap")),
                song("4", {}, std::nullopt), song("5", {}, QString("house"))},
            {"Any Music", "Genre: EDM", "Genre: Hip-Hop", "Genre: R&B", "Genre: Rock", "Genre: Unknown Genre"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildMusicCategoryOptions(c.folders, c.songs), c.options);
    }
    // Folder options come from the library's folder list, not from the songs, so s3's "rock hits"
    // adds no entry of its own. The five songs reduce to three genre titles: Rock for s1 and s3,
    // Pop for s2 and s4, and Unknown Genre for s5.
    library->setCustomBuckets({folderNamed("Rock Hits"), folderNamed("Chill")});
    EXPECT_EQ(buildMusicCategoryOptions(*library),
        (QStringList{"Any Music", "Folder: Rock Hits", "Folder: Chill", "Genre: Pop", "Genre: Rock", "Genre: Unknown Genre"}));
}
