// The five health checks and the two repairs that run in the library.

#include "library/MusicLibraryManager.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Every test here starts from a fresh manager whose cache folder lies in the temporary home, so a
// version of 0 and a missing metadata.json are known starting points.
class LibraryHealthToolsTest : public KestovaneTest {
protected:
    LibraryHealthToolsTest() { manager = std::make_unique<MusicLibraryManager>(home.file("cache")); }

    // A song whose file lies in the temporary home (created unless `onDisk` is false).
    Song make(const QString& file, const QString& title, const QString& artist, std::optional<double> seconds = 200,
        bool onDisk = true)
    {
        Song song;
        song.url = QUrl::fromLocalFile(home.file("Music/" + file));
        song.title = title;
        song.artist = artist;
        song.durationSeconds = seconds;
        song.albumArtPath = QString(); // present, though empty
        // Writing the file keeps the song out of the missing files check; the bytes need not be
        // real audio, since the lengths and tags come from the Song itself.
        if (onDisk) {
            putFile(song.url.toLocalFile(), "audio");
        }
        return song;
    }

    // Joins the songs of the results of one kind, in the order given. A kind with no result and a
    // kind with an empty one both give an empty list, so the presence of the kinds has to be
    // tested apart, as the first test does.
    QStringList titlesOf(LibraryToolKind kind, const QList<LibraryToolResult>& results) const
    {
        QStringList titles;
        for (const LibraryToolResult& result : results) {
            if (result.kind == kind) {
                for (const Song& song : result.songs) {
                    titles.append(song.title);
                }
            }
        }
        return titles;
    }

    std::unique_ptr<MusicLibraryManager> manager;
};

} // namespace

TEST_F(LibraryHealthToolsTest, AnEmptyLibraryGivesFiveEmptyResultsInKindOrder)
{
    // Called without a callback, the checks answer directly and need no event loop.
    const QList<LibraryToolResult> results = manager->runLibraryTools();
    ASSERT_EQ(results.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results.at(i).kind, allLibraryToolKinds().at(i));
        EXPECT_TRUE(results.at(i).songs.isEmpty());
    }
    EXPECT_NE(results.at(0).id, manager->runLibraryTools().at(0).id) << "every run has fresh ids";
}

TEST_F(LibraryHealthToolsTest, EachCheckFlagsItsSongsInLibraryOrder)
{
    Song gone = make("f1.mp3", "Gone", "Band", 200, false);
    Song noArt = make("f2.mp3", "No Art", "Band");
    // With neither a path nor bytes this song is the one flagged for art. The next song loses its
    // path too but carries bytes, and the others have a path that is present though empty, which
    // counts as art.
    noArt.albumArtPath.reset();
    Song withBytes = make("f3.mp3", "Bytes", "Band");
    withBytes.albumArtPath.reset();
    withBytes.albumArt = QByteArray("jpeg");
    // The metadata check compares folded texts: "named like FILE" equals its file's base name once
    // case is ignored, and " UNKNOWN " equals "unknown" once trimmed. "Unknown Band" only begins
    // with that word and must pass.
    QList<Song> songs{gone, noArt, withBytes,
        make("f4.mp3", "Fine", "Band"),
        make("Named Like File.mp3", "named like FILE", "Band"),
        make("f5.mp3", "Unknown One", " UNKNOWN "),
        make("f6.mp3", "Blank Artist", "  "),
        make("f7.mp3", " ", "Band"),
        make("f8.mp3", "Unknownish", "Unknown Band")};
    // Lengths at and beyond the edges.
    const std::pair<const char*, std::optional<double>> lengths[] = {
        {"At 20", 20.0}, {"At 900", 900.0}, {"Below 20", 19.99}, {"Above 900", 900.01}, {"No Length", std::nullopt}};
    // Both limits are accepted lengths: 20.0 and 900.0 pass, 19.99 and 900.01 are flagged, and so
    // is a song with no length. The "t-" prefix keeps each title different from its file's base
    // name, which would otherwise put these songs in the metadata check as well.
    for (const auto& [title, seconds] : lengths) {
        songs.append(make("t-" + QString(title) + ".mp3", title, "Timer", seconds));
    }
    manager->setSongs(songs);

    bool answered = false;
    QList<LibraryToolResult> results;
    // The callback form delivers through the event loop, so the results are moved out and a flag
    // is set for the wait below.
    manager->runLibraryTools([&](QList<LibraryToolResult> delivered) {
        results = std::move(delivered);
        answered = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));

    EXPECT_EQ(titlesOf(LibraryToolKind::missingFiles, results), QStringList({"Gone"}));
    EXPECT_EQ(titlesOf(LibraryToolKind::missingMetadata, results),
        QStringList({"named like FILE", "Unknown One", "Blank Artist", " "}));
    EXPECT_EQ(titlesOf(LibraryToolKind::missingAlbumArt, results), QStringList({"No Art"}));
    EXPECT_EQ(titlesOf(LibraryToolKind::suspiciousDurations, results), QStringList({"Below 20", "Above 900", "No Length"}));
    EXPECT_TRUE(titlesOf(LibraryToolKind::duplicates, results).isEmpty());
}

TEST_F(LibraryHealthToolsTest, DuplicatesMatchFoldedTextsAndWholeMilliseconds)
{
    // Lengths are rounded to whole milliseconds before they are compared: 199.9996 s is 199999.6
    // ms and 200.0004 s is 200000.4 ms, both 200000, while 200.0016 s becomes 200002. Case,
    // accents and outer spaces do not tell texts apart, so "cafe" by "Zed" meets "Café" by "ZED ".
    manager->setSongs({
        make("b/cafe.mp3", "cafe", "Zed", 199.9996),
        make("a/Cafe.mp3", "Café", "ZED ", 200.0004),
        make("c.mp3", "Café", "Zed", 200.0016), // two milliseconds apart: another recording
        make("x1.mp3", "Intro", "Alpha", std::nullopt),
        make("x2.mp3", "intro", "Alpha", std::nullopt), // no lengths: their texts decide
    });
    const QList<LibraryToolResult> results = manager->runLibraryTools();
    // Groups ordered by artist then title, each group by path.
    EXPECT_EQ(titlesOf(LibraryToolKind::duplicates, results), QStringList({"Intro", "intro", "cafe", "Café"}));
}

TEST_F(LibraryHealthToolsTest, RemovingReportsWhatWasReallyRemovedAndLeavesTheAudioFiles)
{
    const Song a = make("a.mp3", "A", "Band");
    const Song b = make("b.mp3", "B", "Band");
    manager->setSongs({a, b});
    // The song gets a cache entry, a picture in memory and a picture file, so that the removal has
    // something to clean up in each of these places.
    manager->setMetadataCacheEntry(a.url.path(), SongCache{.title = "A", .artist = "Band"});
    manager->storeArtwork(a.url.path(), "jpeg");
    putFile(manager->artworkFileURL(a.url.path()).toLocalFile(), "jpeg");

    // An empty set and an unknown id must both be without effect: no version step and no save.
    // Putting the songs in with setSongs has not moved the version either.
    EXPECT_EQ(manager->removeSongsFromLibrary({}), 0);
    EXPECT_EQ(manager->removeSongsFromLibrary({QUuid::createUuid()}), 0);
    EXPECT_EQ(manager->contentVersion(), 0);
    // Time passes and the saves are flushed, so a save scheduled by mistake would leave its file.
    // It also shows that setMetadataCacheEntry by itself schedules none.
    clock.advance(1);
    manager->flushPendingSaves();
    EXPECT_FALSE(QFile::exists(QDir(manager->cacheDir()).filePath("metadata.json"))) << "nothing saved";

    // The answer counts songs that were found, not ids passed in: three ids, one of them known,
    // give 1.
    EXPECT_EQ(manager->removeSongsFromLibrary({a.id, QUuid::createUuid(), QUuid::createUuid()}), 1);
    EXPECT_EQ(manager->songs(), QList<Song>{b});
    EXPECT_FALSE(manager->metadataCache().contains(a.url.path()));
    EXPECT_FALSE(manager->artworkMemoryCache().contains(a.url.path()));
    EXPECT_FALSE(manager->artworkMemoryCacheOrder().contains(a.url.path()));
    EXPECT_FALSE(QFile::exists(manager->artworkFileURL(a.url.path()).toLocalFile()));
    EXPECT_TRUE(QFile::exists(a.url.toLocalFile()));
    EXPECT_EQ(manager->contentVersion(), 1);
}

TEST_F(LibraryHealthToolsTest, InferenceTakesArtistAndTitleFromFileNames)
{
    // Four cases: a name that agrees with the tags, one with a leading track number to be dropped,
    // one without a separator that yields nothing, and one whose id is not passed and must stay as
    // it is.
    Song tagged = make("Band - Song.mp3", "Song", "Band");
    Song wrong = make("03 - The Who - Baba O'Riley.mp3", "03 - The Who - Baba O'Riley", "Unknown");
    Song plain = make("justaname.mp3", "justaname", "Unknown");
    Song other = make("Not - Asked.mp3", "x", "y");
    manager->setSongs({tagged, wrong, plain, other});
    SongCache earlier{.title = "Song", .artist = "Band", .genre = "Rock", .titleOverride = "Old", .genreOverride = "Pop"};
    manager->setMetadataCacheEntry(tagged.url.path(), earlier);

    EXPECT_EQ(manager->inferMetadataFromFilenames({}), 0);
    // The count is 2 because the tagged song changes as well: its stale title override "Old" is
    // cleared. The plain name gives nothing to infer and is not counted.
    EXPECT_EQ(manager->inferMetadataFromFilenames({tagged.id, wrong.id, plain.id}), 2);
    const SongCache taggedEntry = manager->metadataCache().value(tagged.url.path());
    EXPECT_EQ(taggedEntry.titleOverride, std::nullopt) << "the tags already agree: the override goes";
    EXPECT_EQ(taggedEntry.genreOverride, "Pop") << "album and genre overrides stay";
    const SongCache made = manager->metadataCache().value(wrong.url.path());
    // The inferred texts go into the overrides, while the entry's own title keeps what the song
    // had before.
    EXPECT_EQ(made.title, "03 - The Who - Baba O'Riley") << "an entry is started from the song";
    EXPECT_EQ(made.artistOverride, "The Who");
    EXPECT_EQ(made.titleOverride, "Baba O'Riley");
    EXPECT_EQ(manager->songs().at(1).artist, "The Who");
    EXPECT_EQ(manager->songs().at(1).title, "Baba O'Riley");
    EXPECT_EQ(manager->songs().at(2).title, "justaname");
    EXPECT_FALSE(manager->metadataCache().contains(plain.url.path()));
    EXPECT_EQ(manager->songs().at(3).title, "x");
    // Two changed songs make one version step, and the call below that changes nothing makes none.
    EXPECT_EQ(manager->contentVersion(), 1);

    EXPECT_EQ(manager->inferMetadataFromFilenames({plain.id}), 0);
    EXPECT_EQ(manager->contentVersion(), 1);
}
