#include "library/MusicLibraryManager.h"
#include "library/views/LibraryPaneModel.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>

#include <deque>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Holds background jobs until the test runs them, and holds their continuations until it
// publishes them, so a test can let a newer request overtake an older one at any step.
class SteppedTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override { jobs.push_back(std::move(job)); }

    // Runs the oldest job; its continuation waits in `continuations`.
    void runJob()
    {
        ASSERT_FALSE(jobs.empty());
        Job job = std::move(jobs.front());
        jobs.pop_front();
        continuations.push_back(job());
    }
    void publish()
    {
        ASSERT_FALSE(continuations.empty());
        Continuation continuation = std::move(continuations.front());
        continuations.pop_front();
        if (continuation) {
            continuation();
        }
    }
    // Runs and publishes everything, including work that publishing starts.
    void drain()
    {
        while (!jobs.empty() || !continuations.empty()) {
            if (!jobs.empty()) {
                runJob();
            } else {
                publish();
            }
        }
    }

    std::deque<Job> jobs;
    std::deque<Continuation> continuations;
};

Song paneModelSong(const QString& title, const QString& artist = "Artist")
{
    Song value;
    value.title = title;
    value.artist = artist;
    return value;
}

class LibraryPaneModelTest : public KestovaneTest {
protected:
    LibraryPaneModelTest()
        : library(QDir(home.path()).filePath("library"))
        , runner(std::make_shared<SteppedTaskRunner>())
        , pane(LibraryPaneModel::Services{&library, nullptr, nullptr, {}}, runner)
    {
    }

    void setSongs(QList<Song> songs)
    {
        library.setSongs(songs);
        library.incrementContentVersion();
        processEvents();
    }

    QStringList visibleTitles() const
    {
        QStringList titles;
        for (const QUuid& id : pane.visibleSongIDs()) {
            titles.append(pane.songWithID(id).title);
        }
        return titles;
    }

    MusicLibraryManager library;
    std::shared_ptr<SteppedTaskRunner> runner;
    LibraryPaneModel pane;
};

} // namespace

TEST_F(LibraryPaneModelTest, AContentChangeRebuildsTheIndexAndPublishesTheSortedList)
{
    setSongs({paneModelSong("b", "Zed"), paneModelSong("a", "Abba"), paneModelSong("c", "abba")});
    runner->drain();
    EXPECT_EQ(pane.libraryIndex()->records().size(), 3);
    EXPECT_EQ(visibleTitles(), (QStringList{"a", "c", "b"}));
}

TEST_F(LibraryPaneModelTest, RebuildsAskedForInOneTurnGiveOneBuild)
{
    library.setSongs({paneModelSong("a")});
    for (int i = 0; i < 50; ++i) {
        library.incrementContentVersion();
    }
    processEvents();
    EXPECT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(pane.indexBuildSequence(), 1u);
}

TEST_F(LibraryPaneModelTest, TypingWithinTheDebouncePublishesOnceWithTheLastText)
{
    setSongs({paneModelSong("alpha"), paneModelSong("beta"), paneModelSong("gamma")});
    runner->drain();
    int publications = 0;
    QObject::connect(&pane, &LibraryPaneModel::visibleSongIDsChanged, [&] { ++publications; });
    pane.setSearchText("g");
    clock.advance(0.03);
    pane.setSearchText("ga");
    clock.advance(0.03);
    pane.setSearchText("bet");
    clock.advance(0.089);
    EXPECT_TRUE(runner->jobs.empty());
    clock.advance(0.002);
    runner->drain();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(visibleTitles(), (QStringList{"beta"}));
}

TEST_F(LibraryPaneModelTest, AGenreChoiceCancelsAWaitingTypedRequest)
{
    Song pop = paneModelSong("pop paneModelSong");
    pop.genre = "Pop";
    setSongs({pop, paneModelSong("other")});
    runner->drain();
    pane.setSearchText("other");
    pane.setSelectedGenre(GenreCategory::pop);
    runner->drain();
    clock.advance(0.2);
    runner->drain();
    // The typed request was cancelled by the genre request, which had "other" in its snapshot.
    EXPECT_EQ(visibleTitles(), QStringList());
    EXPECT_EQ(pane.visibleRefreshSequence(), 3u);
    EXPECT_TRUE(runner->jobs.empty());
}

TEST_F(LibraryPaneModelTest, OnlyTheNewestOfTwoRebuildsPublishes)
{
    setSongs({paneModelSong("one")});
    // First build finished its loop but was overtaken before publishing.
    runner->runJob();
    library.setSongs({paneModelSong("two")});
    library.incrementContentVersion();
    processEvents();
    runner->publish();
    EXPECT_TRUE(pane.libraryIndex()->records().isEmpty());
    runner->drain();
    EXPECT_EQ(visibleTitles(), (QStringList{"two"}));

    // A build cancelled before its loop ended publishes nothing either.
    library.setSongs({paneModelSong("three")});
    library.incrementContentVersion();
    processEvents();
    library.setSongs({paneModelSong("four")});
    library.incrementContentVersion();
    processEvents();
    runner->drain();
    EXPECT_EQ(visibleTitles(), (QStringList{"four"}));
}

TEST_F(LibraryPaneModelTest, SelectingTheSameSortFlipsTheDirectionAndAnotherStartsAscending)
{
    setSongs({paneModelSong("b", "B"), paneModelSong("a", "A")});
    runner->drain();
    pane.selectSortOption(LibrarySortOption::artist);
    runner->drain();
    EXPECT_FALSE(pane.sortAscending());
    EXPECT_EQ(visibleTitles(), (QStringList{"b", "a"}));
    pane.selectSortOption(LibrarySortOption::title);
    runner->drain();
    EXPECT_TRUE(pane.sortAscending());
    EXPECT_EQ(visibleTitles(), (QStringList{"a", "b"}));
}

TEST_F(LibraryPaneModelTest, PublicationRepairsTheSelectionOnlyWithKeyboardNavigation)
{
    Song a = paneModelSong("apple"), b = paneModelSong("banana"), c = paneModelSong("cherry");
    setSongs({a, b, c});
    runner->drain();

    struct Case {
        bool keyboard;
        std::optional<QUuid> primary;
        QSet<QUuid> ids;
        std::optional<QUuid> anchor;
        QString search;
        std::optional<QUuid> expectedPrimary;
        QSet<QUuid> expectedIDs;
        std::optional<QUuid> expectedAnchor;
    };
    const Case cases[] = {
        // The primary filtered out: the first visible paneModelSong joins the still-visible members.
        {true, a.id, {a.id, c.id}, a.id, "an", b.id, {b.id}, b.id},
        {true, a.id, {a.id, b.id}, b.id, "an", b.id, {b.id}, b.id},
        {true, c.id, {b.id, c.id}, c.id, "rr", c.id, {c.id}, c.id},
        // Nothing visible: no selection.
        {true, a.id, {a.id}, a.id, "zzz", std::nullopt, {}, std::nullopt},
        // Nothing selected: the first visible paneModelSong alone.
        {true, std::nullopt, {}, std::nullopt, "  ", a.id, {a.id}, std::nullopt},
        // Keyboard navigation off: untouched.
        {false, a.id, {a.id}, a.id, "zzz", a.id, {a.id}, a.id},
    };
    for (const Case& k : cases) {
        pane.setSearchText("");
        clock.advance(0.1);
        runner->drain();
        pane.setKeyboardActive(k.keyboard);
        pane.setSelection(k.primary, k.ids, k.anchor);
        pane.setSearchText(k.search);
        clock.advance(0.1);
        runner->drain();
        EXPECT_EQ(pane.selectedSongID(), k.expectedPrimary) << k.search.toStdString();
        EXPECT_EQ(pane.selectedSongIDs(), k.expectedIDs) << k.search.toStdString();
        EXPECT_EQ(pane.selectionAnchorSongID(), k.expectedAnchor) << k.search.toStdString();
    }
}

TEST_F(LibraryPaneModelTest, FolderColoursSkipUnreadableColoursAndLaterFoldedNamesWin)
{
    MusicCustomBucket first;
    first.name = "Café";
    first.colorHex = "#FF0000";
    MusicCustomBucket unreadable;
    unreadable.name = "Broken";
    unreadable.colorHex = "not a colour";
    MusicCustomBucket later;
    later.name = " CAFE ";
    later.colorHex = "#00FF00";
    MusicCustomBucket blank;
    blank.name = "  ";
    blank.colorHex = "#0000FF";
    library.setCustomBuckets({first, unreadable, later, blank});
    processEvents();
    EXPECT_EQ(pane.bucketColorLookup().size(), 1);
    EXPECT_EQ(pane.bucketColorLookup().value("cafe"), QColor(0, 255, 0));
}

// The table reads each visible row's song by id: while a new library's index is being built the
// visible list is the old one, so the songs it names must still be found, and the new songs come
// with the list that names them.
TEST_F(LibraryPaneModelTest, TheSongsByIDChangeTogetherWithTheListThatNamesThem)
{
    setSongs({paneModelSong("old one"), paneModelSong("old two")});
    runner->drain();
    ASSERT_EQ(visibleTitles(), (QStringList{"old one", "old two"}));

    setSongs({paneModelSong("new")});
    runner->runJob();
    EXPECT_EQ(visibleTitles(), (QStringList{"old one", "old two"}));
    runner->drain();
    EXPECT_EQ(visibleTitles(), QStringList{"new"});
}
