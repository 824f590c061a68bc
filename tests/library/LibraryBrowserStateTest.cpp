/*
 * Follows songs on their way to the visible list: each becomes an index record with folded keys, a
 * query filters and sorts the records, and the browser state does this work in jobs whose results
 * are published in a second step. The fixture queues those jobs, so a test decides when one runs
 * and when its result is applied, and moves the test clock to get past the typing delay. The plain
 * tests exercise index, query and cut-off date directly, without jobs.
 */
#include "library/LibraryBrowserState.h"
#include "library/MusicLibraryManager.h"
#include "library/VisibleSongQuery.h"
#include "TestHome.h"

#include <cmath>
#include <deque>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Songs made with the same title and artist still have different ids, which the sorting test
// depends on.
Song song(const QString& title, const QString& artist, std::optional<double> seconds = std::nullopt)
{
    Song made;
    made.title = title;
    made.artist = artist;
    made.durationSeconds = seconds;
    return made;
}

// Keeps the jobs of the browser so a test runs them one step at a time.
struct SteppedExecutor {
    std::deque<LibraryBrowserState::Job> jobs;

    LibraryBrowserState::Executor executor()
    {
        // Only queues the job; nothing runs until the test calls work() or runAll().
        return [this](LibraryBrowserState::Job job) { jobs.push_back(std::move(job)); };
    }
    // Runs the oldest job's work and hands back its publication (which may be empty).
    std::function<void()> work()
    {
        // The queue must not be empty here. The job is taken out before it runs, so the queue is
        // already in order if it adds another.
        LibraryBrowserState::Job job = std::move(jobs.front());
        jobs.pop_front();
        return job();
    }
    void runAll()
    {
        // Loops until the queue is empty instead of counting, because a publication may itself
        // queue a job.
        while (!jobs.empty()) {
            if (auto publish = work()) {
                publish();
            }
        }
    }
};

class LibraryBrowserStateTest : public KestovaneTest {
protected:
    LibraryBrowserStateTest() : library(home.file("cache")), state(&library)
    {
        state.setExecutor(steps.executor());
    }

    // Runs the rebuild and whatever it queues to the end, so a test starts from a published list.
    void setSongs(QList<Song> songs)
    {
        library.setSongs(std::move(songs));
        state.rebuildSongIndex();
        steps.runAll();
    }

    QStringList visibleTitles() const
    {
        QStringList titles;
        for (const QUuid& id : state.visibleSongIDs()) {
            // The state publishes ids only. One missing from the lookup would show up as an empty
            // title.
            titles.append(state.songLookup().value(id).title);
        }
        return titles;
    }

    // Declared before the state, which is constructed with its address.
    MusicLibraryManager library;
    LibraryBrowserState state;
    SteppedExecutor steps;
};

} // namespace

TEST(LibrarySongIndexTest, FoldsKeysAndAlwaysHasFiveComponents)
{
    EXPECT_EQ(foldedLibraryKey(" Élan VITAL "), "elan vital");
    EXPECT_EQ(foldedLibraryKey(" Ångström "), "angstrom");
    // Fullwidth letters are lower-cased but stay fullwidth, unlike accents, which are dropped.
    EXPECT_EQ(foldedLibraryKey(QStringLiteral("\uFF21\uFF22C")), QStringLiteral("\uFF41\uFF42c")) << "width is kept";

    Song plain = song("Title", "Artist");
    plain.customBucket = "   ";
    const LibrarySongIndex record = makeLibrarySongIndex(plain);
    // Empty parts keep their place, so the genre is always last and the joined text below has four
    // separators for five parts. A blank folder counts as none, and a missing genre is searchable
    // as "unknown genre".
    EXPECT_EQ(record.searchComponents, QStringList({"title", "artist", "", "", "unknown genre"}));
    EXPECT_EQ(record.searchBlob, QStringLiteral("title\u001Fartist\u001F\u001F\u001Funknown genre"));
    EXPECT_FALSE(record.customBucketKey);
    EXPECT_TRUE(record.albumKey.isEmpty());

    Song rap = song("x", "y", -3.0);
    rap.genre = "Hip-Hop";
    const LibrarySongIndex hipHop = makeLibrarySongIndex(rap);
    EXPECT_EQ(hipHop.normalizedGenre, "Hip-Hop");
    EXPECT_EQ(hipHop.searchComponents.last(), "hip-hop");
    // Negative, NaN and missing durations all become 0. A NaN would compare false with everything
    // and upset the sort by duration.
    for (std::optional<double> seconds : {std::optional<double>(-3.0), std::optional<double>(std::nan("")), std::optional<double>()}) {
        EXPECT_EQ(makeLibrarySongIndex(song("x", "y", seconds)).durationSeconds, 0.0);
    }
}

TEST(LibrarySortOptionTest, BuildsOnlyFromTheExactRawValue)
{
    EXPECT_EQ(librarySortOptionFromRawValue("artist"), LibrarySortOption::artist);
    EXPECT_FALSE(librarySortOptionFromRawValue("Artist"));
    EXPECT_EQ(allLibrarySortOptions().size(), 5);
}

TEST(VisibleSongQueryTest, FiltersBySearchFolderGenreAndRecentImports)
{
    Song both = song("Blue Moon", "Night Band");
    Song onlyOne = song("Blue Sky", "Day Band");
    Song pop = song("Anything", "Someone");
    // This song alone has a genre, a folder and an import date, so each filter below should find
    // it and nothing else.
    pop.genre = "Synthpop";
    pop.customBucket = "Drive";
    const QDateTime cutoff = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    pop.importedAt = cutoff;
    const LibraryIndexSnapshot index({makeLibrarySongIndex(both), makeLibrarySongIndex(onlyOne), makeLibrarySongIndex(pop)});
    // Applies only the filter, so matches come back in index order, whatever sort the query names.
    const auto titles = [&](const VisibleSongQuery& query) {
        QStringList found;
        for (const LibrarySongIndex& record : index.records()) {
            if (query.passes(record)) {
                found.append(record.titleKey);
            }
        }
        return found;
    };
    using Q = VisibleSongQuery;
    const auto all = GenreCategory::all;
    const auto sort = LibrarySortOption::artist;
    EXPECT_EQ(titles(Q::make("   ", all, {}, {}, sort, true)).size(), 3);
    // "Blue Sky" contains "blue" but not "night", so every word has to match.
    EXPECT_EQ(titles(Q::make("night blue", all, {}, {}, sort, true)), QStringList({"blue moon"})) << "words across artist and title";
    EXPECT_EQ(titles(Q::make("oon", all, {}, {}, sort, true)), QStringList({"blue moon"})) << "inside a word";
    // Found through the genre "Synthpop"; neither title nor artist contains "pop".
    EXPECT_EQ(titles(Q::make("pop", all, {}, {}, sort, true)), QStringList({"anything"}));
    EXPECT_EQ(titles(Q::make("", GenreCategory::pop, {}, {}, sort, true)), QStringList({"anything"}));
    EXPECT_EQ(titles(Q::make("", all, QStringLiteral(" DRIVE "), {}, sort, true)), QStringList({"anything"}));
    EXPECT_EQ(titles(Q::make("", all, {}, cutoff, sort, true)), QStringList({"anything"})) << "exactly at the cut-off stays";
    EXPECT_TRUE(titles(Q::make("", all, {}, cutoff.addSecs(1), sort, true)).isEmpty());
}

TEST(VisibleSongQueryTest, SortsByKeyThenTitleAndKeepsTiesInIndexOrder)
{
    // Positions 1 and 3 are equal in title, artist and duration, so only their place in the index
    // can decide between them.
    QList<LibrarySongIndex> records;
    for (const auto& [title, artist, seconds] : {std::tuple{"b", "same", 200.0}, std::tuple{"a", "same", 200.0},
             std::tuple{"c", "alpha", 100.0}, std::tuple{"a", "same", 200.0}}) {
        records.append(makeLibrarySongIndex(song(title, artist, seconds)));
    }
    const LibraryIndexSnapshot index(records);
    const auto order = [&](LibrarySortOption option, bool ascending) {
        QList<int> positions;
        for (const QUuid& id : VisibleSongQuery::make("", GenreCategory::all, {}, {}, option, ascending).visibleIDs(index)) {
            // Ids are turned into positions because titles couldn't tell the two "a" records
            // apart.
            positions.append(int(std::find_if(records.cbegin(), records.cend(), [&](const auto& r) { return r.id == id; }) - records.cbegin()));
        }
        return positions;
    };
    // Position 2 comes first with 100 s. The rest share 200 s and go by title: both "a" in index
    // order, then "b".
    EXPECT_EQ(order(LibrarySortOption::duration, true), QList<int>({2, 1, 3, 0}));
    // This isn't the ascending list read backwards, which would be 0, 3, 1, 2: full ties keep
    // index order in both directions.
    EXPECT_EQ(order(LibrarySortOption::duration, false), QList<int>({0, 1, 3, 2})) << "the title tie-break reverses too";
    EXPECT_EQ(order(LibrarySortOption::artist, true), QList<int>({2, 1, 3, 0}));
    EXPECT_EQ(order(LibrarySortOption::artist, false), QList<int>({0, 1, 3, 2}));

    // The same order as a stable sort with the predicate.
    for (LibrarySortOption option : allLibrarySortOptions()) {
        for (bool ascending : {true, false}) {
            QList<LibrarySongIndex> sorted = records;
            // Compares visibleIDs() with the predicate for each option in both directions, so the
            // two can't drift apart unnoticed.
            std::stable_sort(sorted.begin(), sorted.end(),
                [&](const auto& a, const auto& b) { return libraryIndexPrecedes(a, b, option, ascending); });
            QList<QUuid> expected;
            for (const auto& record : sorted) {
                expected.append(record.id);
            }
            EXPECT_EQ(VisibleSongQuery::make("", GenreCategory::all, {}, {}, option, ascending).visibleIDs(index), expected);
        }
    }
}

TEST_F(LibraryBrowserStateTest, TypingPublishesOnceForTheLastText)
{
    setSongs({song("Alpha", "A"), song("Beta", "B"), song("Alpine", "C")});
    EXPECT_EQ(visibleTitles().size(), 3);
    int published = 0;
    QObject::connect(&state, &LibraryBrowserState::visibleSongsChanged, [&] { ++published; });

    state.setSearchText("b");
    clock.advance(0.03);
    state.setSearchText("be");
    clock.advance(0.03);
    state.setSearchText("bet");
    // The texts come at 0, 0.03 and 0.06 s, and each one restarts the wait. At 0.14 s only 0.08 s
    // have passed since "bet", so no job is queued; the next step reaches 0.1 s and releases one.
    clock.advance(0.08);
    EXPECT_TRUE(steps.jobs.empty());
    clock.advance(0.02);
    steps.runAll();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(visibleTitles(), QStringList({"Beta"}));
}

TEST_F(LibraryBrowserStateTest, AChoiceCancelsAWaitingTypedRequest)
{
    Song pop = song("Pop Song", "P");
    pop.genre = "Pop";
    setSongs({pop, song("Rock Song", "R")});
    int published = 0;
    QObject::connect(&state, &LibraryBrowserState::visibleSongsChanged, [&] { ++published; });
    state.setSearchText("song");
    // The refresh for the genre already takes in the typed text. If the typed request were still
    // waiting, the second that follows would release it and two publications would be counted.
    state.setSelectedGenre(GenreCategory::pop);
    clock.advance(1);
    steps.runAll();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(visibleTitles(), QStringList({"Pop Song"}));
}

TEST_F(LibraryBrowserStateTest, OnlyTheNewestIndexBuildPublishes)
{
    library.setSongs({song("First", "A")});
    state.rebuildSongIndex();
    library.setSongs({song("Second", "A")});
    state.rebuildSongIndex();
    // The first build finishes its loop but was cancelled: nothing to publish.
    EXPECT_FALSE(steps.work());
    steps.runAll();
    EXPECT_EQ(visibleTitles(), QStringList({"Second"}));

    // Overtaken after its loop: the sequence check drops it.
    library.setSongs({song("Third", "A")});
    state.rebuildSongIndex();
    // The work is finished while this build is still the newest, so it does return a publication,
    // which is held back until the fourth build has been requested.
    std::function<void()> third = steps.work();
    ASSERT_TRUE(third);
    library.setSongs({song("Fourth", "A")});
    state.rebuildSongIndex();
    third();
    // Still the index from before, so the late publication changed nothing.
    EXPECT_EQ(state.libraryIndex().first().titleKey, "second");
    steps.runAll();
    EXPECT_EQ(visibleTitles(), QStringList({"Fourth"}));
}

TEST_F(LibraryBrowserStateTest, RequestsInOneTurnRebuildOnce)
{
    library.setSongs({song("One", "A")});
    // The new list and fifty version changes all fall before the event loop runs, and together
    // they start a single build.
    for (int i = 0; i < 50; ++i) {
        library.incrementContentVersion();
    }
    processEvents();
    EXPECT_EQ(state.indexBuildSequence(), 1u);
}

TEST_F(LibraryBrowserStateTest, TheSelectionFollowsTheVisibleList)
{
    const QList<Song> songs{song("Apple", "A"), song("Banana", "B"), song("Cherry", "C")};
    setSongs(songs);
    const QUuid apple = songs[0].id, banana = songs[1].id, cherry = songs[2].id;

    state.setSelection(banana, {banana, cherry}, banana);
    state.setSearchText("a"); // Apple, Banana
    clock.advance(0.1);
    steps.runAll();
    // Cherry is no longer visible but stays in the selection, since nothing is adjusted while the
    // keyboard is inactive.
    EXPECT_EQ(state.selectedSongID(), banana) << "keyboard navigation off: left as it was";
    EXPECT_EQ(state.selectedSongIDs(), (QSet<QUuid>{banana, cherry}));

    state.setKeyboardActive(true);
    state.setSelection(cherry, {banana, cherry}, cherry);
    // Neither search text nor filter changes here, so the refresh has to be requested by hand.
    state.scheduleVisibleRefresh(false);
    steps.runAll();
    // The hidden Cherry gives way to Apple, the first visible song, as selected song and as
    // anchor. Banana stays selected because it is visible.
    EXPECT_EQ(state.selectedSongID(), apple);
    EXPECT_EQ(state.selectedSongIDs(), (QSet<QUuid>{apple, banana}));
    EXPECT_EQ(state.selectionAnchorSongID(), apple);

    state.setSearchText("zzz");
    clock.advance(0.1);
    steps.runAll();
    // With no visible song to fall back on, the selection is cleared.
    EXPECT_FALSE(state.selectedSongID());
    EXPECT_TRUE(state.selectedSongIDs().isEmpty());
}

TEST_F(LibraryBrowserStateTest, SortHeadersFlipOrStartAscending)
{
    setSongs({song("A", "x")});
    // Artist is already the sort in use, ascending, so choosing it again flips the direction.
    // Title is a new choice and starts ascending, although the sort before it was descending.
    state.selectSortOption(LibrarySortOption::artist);
    EXPECT_FALSE(state.sortAscending());
    state.selectSortOption(LibrarySortOption::title);
    EXPECT_EQ(state.selectedSort(), LibrarySortOption::title);
    EXPECT_TRUE(state.sortAscending());
}

TEST_F(LibraryBrowserStateTest, FolderColoursByFoldedNameTheLaterWinning)
{
    // "Café" and "CAFE" both fold to "cafe", and the later green replaces the red. "Broken" has no
    // valid colour and the blank name no key, so one entry remains.
    QList<MusicCustomBucket> buckets;
    for (const auto& [name, color] : {std::pair{"Café", "#FF0000"}, std::pair{"CAFE", "#00FF00"}, std::pair{"Broken", "nope"},
             std::pair{"  ", "#0000FF"}}) {
        MusicCustomBucket bucket;
        bucket.name = name;
        bucket.colorHex = color;
        buckets.append(bucket);
    }
    library.setCustomBuckets(buckets);
    EXPECT_EQ(state.bucketColorLookup().size(), 1);
    EXPECT_EQ(state.bucketColorLookup().value("cafe"), QColor(Qt::green));
}

TEST(RecentImportCutoffTest, IsSevenDaysBack)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(recentImportCutoffDate(now), now.addDays(-7));
}

TEST_F(LibraryBrowserStateTest, TheRecentSwitchKeepsASongImportedExactlyAtTheCutOff)
{
    Song atCutoff = song("At Cutoff", "A");
    // The two dates lie one second apart on either side of the limit, and the clock isn't moved
    // before the refresh, so its cut-off is exactly the first date. The undated song drops out as
    // well.
    atCutoff.importedAt = clock.now().addDays(-7);
    Song older = song("Older", "B");
    older.importedAt = clock.now().addDays(-7).addSecs(-1);
    setSongs({atCutoff, older, song("Undated", "C")});
    state.setShowRecentImports(true);
    steps.runAll();
    EXPECT_EQ(visibleTitles(), QStringList({"At Cutoff"}));
}
