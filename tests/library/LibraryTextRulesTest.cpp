/*
 * Checks the text rules of the library with tables of inputs and expected results: classifying
 * genres, splitting file names into artist and title, deciding whether an edit is an override,
 * sorting without regard to case, and naming artwork files. The functions under test take plain
 * values and need no set-up. The sort functions reorder the list they are given, so in the sorting
 * test a later step starts from the order an earlier one left.
 */
#include "library/ArtistTitleInference.h"
#include "library/ArtworkFileName.h"
#include "library/GenreCategory.h"
#include "library/LibrarySortOrders.h"
#include "library/OverrideRules.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kestovane;

TEST(GenreCategoryTest, ClassifiesByTheFirstKeywordOfTheTable)
{
    // Many genres could belong to two categories, and the rows pin which one is tried first: Pop
    // Rock is pop, Punk Rock is rock, yet Hardcore Punk is metal. Changing the order of the
    // keyword table can therefore move songs to another category. No text or only white space
    // gives unknown, a text without a match gives other.
    const std::pair<std::optional<QString>, GenreCategory> cases[] = {
        {std::nullopt, GenreCategory::unknown},
        {QString(), GenreCategory::unknown},
        {QStringLiteral(" \n\t "), GenreCategory::unknown},
        {QStringLiteral("Classic Rock"), GenreCategory::classical},
        {QStringLiteral("Pop Rock"), GenreCategory::pop},
        {QStringLiteral("Indie Rock"), GenreCategory::indie},
        {QStringLiteral("Alternative Rock"), GenreCategory::alternative},
        {QStringLiteral("Punk Rock"), GenreCategory::rock},
        {QStringLiteral("Christmas Pop"), GenreCategory::pop},
        {QStringLiteral("Hardcore Punk"), GenreCategory::metal},
        {QStringLiteral("Comedy Rock"), GenreCategory::spokenWord},
        {QStringLiteral("Dancehall"), GenreCategory::edm},
        {QStringLiteral("Film Score"), GenreCategory::soundtrack},
        {QStringLiteral("Électronique"), GenreCategory::edm},
        {QStringLiteral("  JAZZ  "), GenreCategory::jazz},
        {QStringLiteral("Neo Soul"), GenreCategory::rnb},
        {QStringLiteral("Reggae"), GenreCategory::other},
        {QStringLiteral("World"), GenreCategory::other},
    };
    for (const auto& [genre, expected] : cases) {
        EXPECT_EQ(title(classifyGenre(genre)), title(expected)) << genre.value_or("<none>").toStdString();
    }
}

TEST(GenreCategoryTest, TitlesBuildCategoriesExactly)
{
    EXPECT_EQ(genreCategoryFromTitle("Hip-Hop"), GenreCategory::hipHop);
    EXPECT_FALSE(genreCategoryFromTitle("hip-hop"));
    EXPECT_EQ(allGenreCategories().size(), 18);
    EXPECT_EQ(title(allGenreCategories().first()), "All Genres");
    EXPECT_EQ(title(allGenreCategories().last()), "Unknown Genre");
}

TEST(ArtistTitleInferenceTest, SplitsFileNamesAsAnOperatorNamesThem)
{
    using Pair = std::optional<std::pair<QString, QString>>;
    // Underscores count as spaces, a leading track number is dropped when a separator, dot or
    // bracket follows it, and the first separator left divides artist from title. "01 - 02 -
    // Title" loses just the 01, so 02 is the artist; "01_Artist_-_Title" has no mark after its
    // number and keeps it. Where the one separator follows the number, as in "2024 - Title", the
    // number is the artist.
    const std::pair<QString, Pair> cases[] = {
        {"01 - Artist - Title", std::pair{QString("Artist"), QString("Title")}},
        {"07. Artist \u2013 Title", std::pair{QString("Artist"), QString("Title")}},
        {"3) Artist - Title", std::pair{QString("Artist"), QString("Title")}},
        {"Artist - Title - Live", std::pair{QString("Artist"), QString("Title - Live")}},
        {"Artist_-_Title", std::pair{QString("Artist"), QString("Title")}},
        {"01_Artist_-_Title", std::pair{QString("01 Artist"), QString("Title")}},
        {"01 - 02 - Title", std::pair{QString("02"), QString("Title")}},
        {"2024 - Title", std::pair{QString("2024"), QString("Title")}},
        {"Artist \u2014 Title", std::pair{QString("Artist"), QString("Title")}},
        {"Artist -- Title", std::pair{QString("Artist"), QString("Title")}},
        {"Just A Title", std::nullopt},
        {"Artist - ", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(inferArtistAndTitle(name), expected) << name.toStdString();
    }
}

TEST(OverrideRulesTest, AnEditBecomesAnOverrideOnlyWhenItDiffers)
{
    using Text = std::optional<QString>;
    EXPECT_EQ(overrideIfChanged(Text("Title"), Text("Title")), std::nullopt);
    EXPECT_EQ(overrideIfChanged(Text(" Title"), Text("Title")), std::nullopt);
    EXPECT_EQ(overrideIfChanged(Text("   "), Text("Title")), std::nullopt);
    EXPECT_EQ(overrideIfChanged(Text("X"), std::nullopt), Text("X"));
    // The same word, once with a ready-made é and once with e plus a combining accent: texts that
    // differ only in their Unicode form are no change.
    EXPECT_EQ(overrideIfChanged(Text("Caf\u00e9"), Text("Cafe\u0301")), std::nullopt);
    EXPECT_EQ(overrideIfChanged(std::nullopt, Text("Title")), std::nullopt);

    // Here an emptied field is an override of its own, an empty text rather than no value, whereas
    // overrideIfChanged ignores a blank edit.
    EXPECT_EQ(optionalOverrideIfChanged(Text(""), Text("Some Album")), Text(""));
    EXPECT_EQ(optionalOverrideIfChanged(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(optionalOverrideIfChanged(Text("Album"), Text("Album ")), std::nullopt);
    EXPECT_EQ(optionalOverrideIfChanged(Text(" New "), Text("Album")), Text("New"));
}

TEST(LibrarySortOrdersTest, SortsAreCaseInsensitiveAndStable)
{
    QList<MusicCustomBucket> buckets;
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        MusicCustomBucket bucket;
        bucket.name = name;
        buckets.append(bucket);
    }
    sortBucketsByName(buckets);
    EXPECT_EQ(buckets[0].name, "Alpha");
    EXPECT_EQ(buckets[1].name, "beta");
    EXPECT_EQ(buckets[2].name, "gamma");

    QList<Song> songs;
    for (const char* artist : {"abba", "Zed", "ABBA", "abba"}) {
        Song song;
        song.artist = artist;
        song.title = QString::number(songs.size());
        songs.append(song);
    }
    sortSongsByArtist(songs);
    QStringList order;
    for (const Song& song : songs) {
        order.append(song.artist + song.title);
    }
    EXPECT_EQ(order, QStringList({"abba0", "ABBA2", "abba3", "Zed1"}));

    // The list stands as abba0, ABBA2, abba3, Zed1. After the renaming the three equal artists
    // carry the titles b, a and 3, so the title alone decides: 3, a, b.
    songs[0].title = "b";
    songs[1].title = "a";
    sortSongsByArtistThenTitle(songs);
    EXPECT_EQ(songs[0].title, "3");
    EXPECT_EQ(songs[1].title, "a");
    EXPECT_EQ(songs[2].title, "b");

    // The second /music is dropped, but /Music stays because it is another path. The two compare
    // equal without case and keep their first order; in byte order, /Music would come first and
    // /music last.
    QList<QUrl> urls{QUrl::fromLocalFile("/Volumes/b/Music"), QUrl::fromLocalFile("/music"),
        QUrl::fromLocalFile("/Users/me/a"), QUrl::fromLocalFile("/Music"), QUrl::fromLocalFile("/music")};
    EXPECT_EQ(distinctUrlsInPathOrder(urls),
        (QList<QUrl>{QUrl::fromLocalFile("/music"), QUrl::fromLocalFile("/Music"), QUrl::fromLocalFile("/Users/me/a"),
            QUrl::fromLocalFile("/Volumes/b/Music")}));
}

TEST(LibrarySortOrdersTest, RowsOfSubsystemsWithTheirOwnKeysSortStably)
{
    struct ChartRow {
        int rank;
        QString tag;
    };
    QList<ChartRow> rows{{3, "c"}, {1, "a"}, {2, "b1"}, {2, "b2"}};
    stableSortByNumber(rows, [](const ChartRow& row) { return row.rank; });
    EXPECT_EQ(rows[0].tag, "a");
    EXPECT_EQ(rows[1].tag, "b1");
    EXPECT_EQ(rows[2].tag, "b2");

    QStringList titles{"b", "A", "c", "a"};
    stableSortByLocalizedText(titles, [](const QString& title) { return title; });
    EXPECT_EQ(titles, QStringList({"A", "a", "b", "c"}));

    QStringList keys = composeMatchKeys("x", {"y", "z"});
    keys.sort();
    EXPECT_EQ(keys, QStringList({"x|y", "x|z"}));
    EXPECT_TRUE(composeMatchKeys("x", {}).isEmpty());
}

// A library-sized list has its sort keys made on several threads: the order must be the one a
// single collator gives, equal texts in their first order.
TEST(LibrarySortOrdersTest, ALongListSortsAsOneCollatorOrdersIt)
{
    QStringList paths;
    for (int i = 0; i < 20000; ++i) {
        // Scatters the folder numbers (0, 563, 513 and so on), so the list starts far from sorted.
        // The largest product, 19999 * 7919, is about 158 million and fits an int.
        const int folder = (i * 7919) % 613;
        paths.append(QStringLiteral("/Music/%1 Folder %2/Song %3.mp3").arg(i % 2 ? "b" : "B").arg(folder).arg(i % 97));
    }
    QList<std::pair<QString, int>> tagged;
    for (int i = 0; i < paths.size(); ++i) {
        tagged.append({paths.at(i), i});
    }
    stableSortByLocalizedText(tagged, [](const std::pair<QString, int>& path) { return path.first; });

    const QCollator& collator = caseInsensitiveCollator();
    // Comparing neighbours is enough, since the collator's order is transitive. ASSERT ends the
    // test at the first wrong pair instead of reporting thousands.
    for (qsizetype i = 1; i < tagged.size(); ++i) {
        const int order = collator.compare(tagged.at(i - 1).first, tagged.at(i).first);
        ASSERT_LE(order, 0) << i;
        if (order == 0) {
            ASSERT_LT(tagged.at(i - 1).second, tagged.at(i).second) << i;
        }
    }
}

TEST(ArtworkFileNameTest, NamesFilesByTheirKeyInFileSafeBase64)
{
    EXPECT_EQ(artworkFileName("abc"), "YWJj.jpg");
    EXPECT_EQ(artworkFileName("ab"), "YWI=.jpg");
    // "?>?" encodes to "Pz4/", "~~~" to "fn5+".
    EXPECT_EQ(artworkFileName("?>?"), "Pz4_.jpg");
    EXPECT_EQ(artworkFileName("~~~"), "fn5-.jpg");

    // 300 bytes would make 400 characters of Base64, beyond the 255 bytes that common file systems
    // allow for a name, so a long key needs a shorter form. Cutting the text off would not do: the
    // other key below differs only by one more letter at its end and must get another name.
    const QString longPath = "/" + QString(299, u'a');
    const QString name = artworkFileName(longPath);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(name, artworkFileName(longPath)) << "the same key always gives the same file";
    EXPECT_NE(name, artworkFileName("/" + QString(300, u'a')));
}
