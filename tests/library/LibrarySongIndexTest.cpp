/*
 * Builds songs in memory, turns them into index records with makeLibrarySongIndex and checks what
 * sorting and filtering make of them. The records go into a LibrarySongIndexSnapshot: its order
 * gives positions in records(), while visibleSongIDs applies a VisibleSongQuery to it and gives
 * ids. The tests turn both results into something comparable, ids in the sorting test and folded
 * titles through titlesOf in the filter test. No state passes from one test to the next.
 */
#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"
#include "library/Song.h"
#include "library/VisibleSongQuery.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestovane;

namespace {

Song song(const QString& title, const QString& artist = "Artist")
{
    Song value;
    value.title = title;
    value.artist = artist;
    return value;
}

// Looks each id up by scanning the records, so the result follows the order of ids and not that of
// the index. An id the index does not hold adds nothing and shows up as a shorter list. The titles
// are folded keys, so expectations are written in lower case.
QStringList titlesOf(const LibrarySongIndexSnapshot& index, const QList<QUuid>& ids)
{
    QStringList titles;
    for (const QUuid& id : ids) {
        for (const LibrarySongIndex& record : index.records()) {
            if (record.id == id) {
                titles.append(record.titleKey().toString());
            }
        }
    }
    return titles;
}

} // namespace

TEST(LibrarySongIndexTest, KeysFoldCaseAndDiacriticsButNotWidth)
{
    struct Case {
        QString text;
        QString key;
    };
    // Folding trims the ends but leaves inner spacing alone: the ABBA text loses its tab and line
    // breaks and keeps both inner spaces. Full-width letters are lowered without turning into
    // ASCII, so their key differs from that of a plain ABC.
    const Case cases[] = {
        {" Élan VITAL ", "elan vital"},
        {" Ångström ", "angstrom"},
        {"\n\tABBA  Gold\n", "abba  gold"},
        {QString::fromUtf8("ＡＢＣ"), QString::fromUtf8("ａｂｃ")}, // full width keeps its width
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foldedLibraryKey(c.text), c.key) << c.text.toStdString();
    }
}

TEST(LibrarySongIndexTest, RecordsHoldFiveComponentsAndUsableDurations)
{
    Song bare = song(" Title ", " The Artist ");
    const LibrarySongIndex plain = makeLibrarySongIndex(bare);
    EXPECT_EQ(plain.albumKey, "");
    EXPECT_EQ(plain.genreKey, "");
    ASSERT_EQ(plain.searchComponents().size(), 5);
    EXPECT_EQ(plain.searchComponents().mid(0, 4), (QStringList{"title", "the artist", "", ""}));
    // Empty components keep their separators, so a song without album and genre has three in a row
    // after the artist and each component stays at its fixed position. The fifth text is taken
    // from the record itself, as its value for a song without genre is not pinned here.
    EXPECT_EQ(plain.searchBlob, QString("title") + QChar(0x1F) + "the artist" + QChar(0x1F) + QChar(0x1F) + QChar(0x1F)
            + plain.searchComponents().at(4));
    EXPECT_EQ(plain.searchBlob.count(QChar(0x1F)), 4);

    Song hipHop = song("x");
    hipHop.genre = "Hip Hop";
    const LibrarySongIndex genre = makeLibrarySongIndex(hipHop);
    EXPECT_EQ(genre.normalizedGenre, "Hip-Hop");
    EXPECT_EQ(genre.searchComponents().at(4), "hip-hop");

    struct Duration {
        std::optional<double> stored;
        double indexed;
    };
    // A negative, NaN or missing length counts as 0. NaN compares false with every number, so it
    // would leave a sort by duration without a consistent order.
    const Duration durations[] = {{-3.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {std::nullopt, 0}, {185.5, 185.5}};
    for (const Duration& d : durations) {
        Song s = song("d");
        s.durationSeconds = d.stored;
        EXPECT_EQ(makeLibrarySongIndex(s).durationSeconds, d.indexed);
    }

    Song spaces = song("f");
    spaces.customBucket = "   ";
    // A name of spaces alone gives no key at all, rather than an empty one.
    EXPECT_FALSE(makeLibrarySongIndex(spaces).customBucketKey.has_value());
    Song filed = song("f");
    filed.customBucket = " Café Mix ";
    EXPECT_EQ(makeLibrarySongIndex(filed).customBucketKey, std::optional<QString>("cafe mix"));
}

TEST(LibrarySongIndexTest, SortOptionsRoundTripOnlyThroughTheirExactRawValues)
{
    EXPECT_EQ(librarySortOptionFromRawValue("artist"), LibrarySortOption::artist);
    EXPECT_EQ(librarySortOptionFromRawValue("duration"), LibrarySortOption::duration);
    EXPECT_FALSE(librarySortOptionFromRawValue("Artist").has_value());
}

TEST(LibrarySongIndexTest, SortingTiesByTitleAndTheDirectionReversesBothButKeepsEqualRecordsInOrder)
{
    // a and b tie at 200 seconds, so their titles decide: b, a ascending and a, b descending. The
    // twins tie in title and artist as well and keep twin1 before twin2 both ways, so the
    // descending order is not simply the ascending list read backwards.
    Song a = song("B Song");
    a.durationSeconds = 200;
    Song b = song("A Song");
    b.durationSeconds = 200;
    Song c = song("C Song");
    c.durationSeconds = 100;
    Song twin1 = song("Twin", "Same");
    twin1.durationSeconds = 300;
    Song twin2 = song("Twin", "Same");
    twin2.durationSeconds = 300;
    LibrarySongIndexSnapshot index({makeLibrarySongIndex(a), makeLibrarySongIndex(b), makeLibrarySongIndex(c),
        makeLibrarySongIndex(twin1), makeLibrarySongIndex(twin2)});

    auto ordered = [&](LibrarySortOption option, bool ascending) {
        QList<QUuid> ids;
        for (int position : index.order(option, ascending)) {
            ids.append(index.records().at(position).id);
        }
        return ids;
    };
    EXPECT_EQ(ordered(LibrarySortOption::duration, true), (QList<QUuid>{c.id, b.id, a.id, twin1.id, twin2.id}));
    EXPECT_EQ(ordered(LibrarySortOption::duration, false), (QList<QUuid>{twin1.id, twin2.id, a.id, b.id, c.id}));
    // Equal artists fall back to titles; equal in everything keeps index order both ways.
    EXPECT_EQ(ordered(LibrarySortOption::artist, true), (QList<QUuid>{b.id, a.id, c.id, twin1.id, twin2.id}));
    EXPECT_EQ(ordered(LibrarySortOption::artist, false), (QList<QUuid>{twin1.id, twin2.id, c.id, a.id, b.id}));
}

TEST(LibrarySongIndexTest, TheFilterTable)
{
    Song split = song("Blue Monday", "New Order");
    split.genre = "Synth Pop";
    Song onlyOne = song("Blue Velvet", "Bobby Vinton");
    Song whole = song("new order blue", "Someone");
    Song filed = song("Filed", "X");
    filed.customBucket = "Morning";
    filed.importedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    Song old = song("Old", "X");
    old.importedAt = QDateTime(QDate(2025, 12, 1), QTime(12, 0), Qt::UTC);
    LibrarySongIndexSnapshot index({makeLibrarySongIndex(split), makeLibrarySongIndex(onlyOne),
        makeLibrarySongIndex(whole), makeLibrarySongIndex(filed), makeLibrarySongIndex(old)});
    // Equal to the import time of filed, so the last case shows that the limit itself is included.
    const QDateTime cutoff = filed.importedAt.value();

    struct Case {
        const char* name;
        VisibleSongQuery query;
        QStringList titles;
    };
    // Search terms are matched one by one and may sit in different components: "blue ORDER" finds
    // Blue Monday through its title and the artist New Order, while Blue Velvet lacks the second
    // term. Songs without an import date fall out as soon as a cut-off is given.
    const Case cases[] = {
        {"blank search passes all",
            VisibleSongQuery::make("   ", std::nullopt, GenreCategory::all, std::nullopt, LibrarySortOption::title, true),
            {"blue monday", "blue velvet", "filed", "new order blue", "old"}},
        {"two words across artist and title",
            VisibleSongQuery::make("blue ORDER", std::nullopt, GenreCategory::all, std::nullopt, LibrarySortOption::title, true),
            {"blue monday", "new order blue"}},
        {"a term inside a component", VisibleSongQuery::make("onda", std::nullopt, GenreCategory::all, std::nullopt,
                                          LibrarySortOption::title, true),
            {"blue monday"}},
        {"pop finds the Pop category",
            VisibleSongQuery::make("pop", std::nullopt, GenreCategory::all, std::nullopt, LibrarySortOption::title, true),
            {"blue monday"}},
        {"genre filter", VisibleSongQuery::make("", std::nullopt, GenreCategory::pop, std::nullopt, LibrarySortOption::title, true),
            {"blue monday"}},
        {"folder drops songs without one", VisibleSongQuery::make("", QString(" MORNING "), GenreCategory::all,
                                               std::nullopt, LibrarySortOption::title, true),
            {"filed"}},
        {"recent keeps the cut-off and drops undated",
            VisibleSongQuery::make("", std::nullopt, GenreCategory::all, cutoff, LibrarySortOption::title, true), {"filed"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titlesOf(index, visibleSongIDs(index, c.query)), c.titles) << c.name;
    }
}

TEST(LibrarySongIndexTest, TheRecentCutOffIsSevenCalendarDaysBack)
{
    const QDateTime now(QDate(2026, 3, 31), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(recentImportCutoffDate(now), QDateTime(QDate(2026, 3, 24), QTime(10, 0), Qt::UTC));
}
