// Custom music folders: names trimmed, unique ignoring case, kept in name order; renames and
// deletions carry over to the songs filed by name, in memory and in the song cache.

#include "library/MusicLibraryManager.h"
#include "library/manager/CustomFolders.h"
#include "TestFiles.h"
#include "TestHome.h"

#include <QDir>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Gives each test a manager with its cache in the test home. A song's folder name lives in two
// places, the song list and its cache record; song() and stored() read one each, so tests can
// check that both change together.
class CustomMusicFoldersTest : public KestovaneTest {
protected:
    CustomMusicFoldersTest() { manager = std::make_unique<MusicLibraryManager>(home.file("cache")); }

    // Songs "/m/<name>.mp3" filed under the given folder texts; `cached` ones have an entry.
    void addSong(const QString& name, std::optional<QString> bucket, bool cached = true)
    {
        Song song;
        song.url = QUrl::fromLocalFile("/m/" + name + ".mp3");
        song.title = name;
        song.customBucket = bucket;
        // setSongs() takes the whole list, so the current songs are copied and the new one
        // appended.
        QList<Song> songs = manager->songs();
        songs.append(song);
        manager->setSongs(songs);
        if (cached) {
            manager->setMetadataCacheEntry(song.url.path(), SongCache{.title = name, .artist = "A", .customBucket = bucket});
        }
    }

    const Song& song(const QString& name) const
    {
        for (const Song& each : manager->songs()) {
            if (each.title == name) {
                return each;
            }
        }
        // An unknown title gives a default song without a failure of its own, so a mistyped name
        // shows only in the checks that follow.
        static const Song none;
        return none;
    }

    std::optional<QString> stored(const QString& name) const
    {
        // value() returns a default record for an absent key, so nullopt means either no record or
        // a record without a folder. Where the difference matters, the tests ask contains() as
        // well.
        return manager->metadataCache().value("/m/" + name + ".mp3").customBucket;
    }

    QStringList names() const
    {
        QStringList list;
        for (const MusicCustomBucket& bucket : manager->customBuckets()) {
            list.append(bucket.name);
        }
        return list;
    }

    // A missing folder comes back as a default one and shows up as a wrong colour, icon or id. The
    // lookup ignores case: "alpha" finds "Alpha".
    MusicCustomBucket bucket(const QString& name) const { return manager->customFolders().customBucketNamed(name).value_or(MusicCustomBucket{}); }

    std::unique_ptr<MusicLibraryManager> manager;
};

} // namespace

TEST_F(CustomMusicFoldersTest, CreatingTrimsRefusesTakenOrBlankNamesAndKeepsNameOrder)
{
    EXPECT_TRUE(manager->createCustomBucket("beta", "#111111", "star"));
    EXPECT_TRUE(manager->createCustomBucket("  Alpha \n", "not a colour", ""));
    EXPECT_TRUE(manager->createCustomBucket("gamma", "#333333", "bolt"));
    EXPECT_TRUE(manager->createCustomBucket("Rock", "#444444", "guitars"));
    // The first two equal "Rock" once trimmed and compared without case; the other two are empty
    // after trimming.
    for (const char* refused : {"rock", " ROCK ", "", "  \n "}) {
        EXPECT_FALSE(manager->createCustomBucket(refused, "#000000", "x")) << refused;
    }
    // Name order ignores case too: by character code, "Alpha" and "Rock" would both come before
    // "beta".
    EXPECT_EQ(names(), QStringList({"Alpha", "beta", "gamma", "Rock"}));
    EXPECT_EQ(bucket("alpha").colorHex, "not a colour") << "colour and icon are kept as given";
    EXPECT_EQ(bucket("alpha").iconSymbol, "");
    // Creating folders changes no song, so the content version stays where it was.
    EXPECT_EQ(manager->contentVersion(), 0);

    // The clock is moved on and the pending saves are flushed before reading, as the save may
    // still be waiting.
    clock.advance(1);
    manager->flushPendingSaves();
    EXPECT_TRUE(contentsOf(QDir(manager->cacheDir()).filePath("customBuckets.json")).contains("Alpha"));
}

TEST_F(CustomMusicFoldersTest, RenamesCarryOverToEverySongOfTheOldNameInAnyCase)
{
    manager->createCustomBucket("Rock", "#444444", "guitars");
    manager->createCustomBucket("Jazz", "#555555", "music.note");
    // Three spellings of one folder, one of them on a song without a cache record, and a song in
    // another folder that must not change.
    addSong("one", "rock");
    addSong("two", "ROCK");
    addSong("three", "Rock", false);
    addSong("four", "Jazz");
    // The name changes from case to case, so the folder is followed by its id.
    const QUuid rock = bucket("Rock").id;

    struct Case {
        const char* newName;
        bool accepted;
        const char* folderAfter;
        const char* songsAfter; // of song "two"
        int versionRise;
    };
    // The cases run in order on the same manager, each starting from what the one before left.
    // That is why the two refused names still expect "Classic Rock".
    const Case cases[] = {
        {"ROCK", true, "ROCK", "ROCK", 0}, // a change of case only: the songs keep their text
        {"  Classic Rock ", true, "Classic Rock", "Classic Rock", 1},
        {"jazz", false, "Classic Rock", "Classic Rock", 0}, // another folder's name
        {"   ", false, "Classic Rock", "Classic Rock", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        const qint64 version = manager->contentVersion();
        // This is a copy, so the edits below reach the manager only through updateCustomBucket().
        MusicCustomBucket changed = *std::find_if(manager->customBuckets().cbegin(), manager->customBuckets().cend(),
            [&](const MusicCustomBucket& each) { return each.id == rock; });
        changed.name = c.newName;
        changed.colorHex = "#999999";
        EXPECT_EQ(manager->updateCustomBucket(changed), c.accepted);
        EXPECT_TRUE(names().contains(c.folderAfter));
        // After the first case "two" matches the new name only because it was filed as "ROCK" from
        // the start; "one" still reads "rock" at that point.
        EXPECT_EQ(song("two").customBucket, c.songsAfter);
        EXPECT_EQ(stored("two"), c.songsAfter);
        // The second case refiles three songs, yet the version rises by one.
        EXPECT_EQ(manager->contentVersion(), version + c.versionRise);
        EXPECT_EQ(bucket("Jazz").colorHex, "#555555") << "the other folder is untouched";
    }
    EXPECT_EQ(song("one").customBucket, "Classic Rock");
    EXPECT_EQ(stored("one"), "Classic Rock");
    EXPECT_EQ(song("three").customBucket, "Classic Rock");
    EXPECT_FALSE(manager->metadataCache().contains("/m/three.mp3")) << "no entry is made";
    EXPECT_EQ(song("four").customBucket, "Jazz");
    EXPECT_EQ(bucket("Classic Rock").colorHex, "#999999");

    // The name is free, so it is the unknown id that gets this refused.
    MusicCustomBucket unknown;
    unknown.name = "Else";
    EXPECT_FALSE(manager->updateCustomBucket(unknown));
}

TEST_F(CustomMusicFoldersTest, DeletingEmptiesTheFolderInAnyCaseAndLeavesOthers)
{
    manager->createCustomBucket("Rock", "#444444", "guitars");
    manager->createCustomBucket("Jazz", "#555555", "music.note");
    addSong("one", "rock");
    // Without a cache record, this song can be emptied only through the song list.
    addSong("two", "ROCK", false);
    addSong("three", "Jazz");

    // An id that belongs to no folder is refused and leaves the version alone.
    EXPECT_FALSE(manager->deleteCustomBucket(QUuid::createUuid()));
    EXPECT_EQ(manager->contentVersion(), 0);
    EXPECT_TRUE(manager->deleteCustomBucket(bucket("Rock").id));
    EXPECT_EQ(names(), QStringList({"Jazz"}));
    EXPECT_EQ(song("one").customBucket, std::nullopt);
    EXPECT_EQ(stored("one"), std::nullopt);
    EXPECT_EQ(song("two").customBucket, std::nullopt);
    EXPECT_EQ(song("three").customBucket, "Jazz");
    // Two songs lost their folder, but one deletion counts as one change.
    EXPECT_EQ(manager->contentVersion(), 1);
}

TEST_F(CustomMusicFoldersTest, AssigningFilesBySongIdAndMakesNewFoldersOnly)
{
    manager->createCustomBucket("Rock", "#444444", "guitars");
    addSong("one", std::nullopt);
    addSong("two", "Rock", false);

    struct Case {
        const char* song;
        std::optional<QString> name;
        std::optional<QString> filedAs;
        QStringList foldersAfter;
    };
    // The cases build on each other: a folder made in one stays in the list after its song has
    // moved out, as "Drive Time" does. A blank name counts as no folder.
    const Case cases[] = {
        {"one", "  Drive Time ", "Drive Time", {"Drive Time", "Rock"}},
        {"one", "ROCK", "ROCK", {"Drive Time", "Rock"}}, // the letter case given stays on the song
        {"one", "  ", std::nullopt, {"Drive Time", "Rock"}},
        {"one", "Late", "Late", {"Drive Time", "Late", "Rock"}},
        {"one", std::nullopt, std::nullopt, {"Drive Time", "Late", "Rock"}},
        {"two", "Late", "Late", {"Drive Time", "Late", "Rock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.song, c.name.value_or("(none)")).toStdString());
        const qint64 version = manager->contentVersion();
        EXPECT_TRUE(manager->assignCustomBucket(c.name, song(c.song)));
        EXPECT_EQ(song(c.song).customBucket, c.filedAs);
        EXPECT_EQ(names(), c.foldersAfter);
        // Every case gives its song a text different from the one before, so the version rises
        // each time.
        EXPECT_EQ(manager->contentVersion(), version + 1);
    }
    EXPECT_EQ(stored("one"), std::nullopt);
    EXPECT_FALSE(manager->metadataCache().contains("/m/two.mp3")) << "a song without an entry changes in memory only";
    // Assigning passes only a name, so a folder made on the way gets the default colour and icon.
    EXPECT_EQ(bucket("Drive Time").colorHex, "#3B82F6");
    EXPECT_EQ(bucket("Drive Time").iconSymbol, "folder.fill");

    // "Rock" exists, so the refusal comes from the song, which was never added to the library.
    Song stranger;
    EXPECT_FALSE(manager->assignCustomBucket("Rock", stranger));
}

// A selection is filed in one update: the song list is replaced and announced once, every chosen
// song is filed with its record, the others stay where they were, and one save follows.
TEST_F(CustomMusicFoldersTest, FilingASelectionIsOneUpdate)
{
    // Every third song has no record and every second one is chosen, which covers all four
    // combinations: s0 chosen without a record, s2 chosen with one, s3 left out without a record,
    // s1 left out with one.
    for (int i = 0; i < 300; ++i) {
        addSong(QStringLiteral("s%1").arg(i), std::nullopt, i % 3 != 0);
    }
    QSet<QUuid> chosen;
    for (int i = 0; i < 300; i += 2) {
        chosen.insert(song(QStringLiteral("s%1").arg(i)).id);
    }
    chosen.insert(QUuid::createUuid()); // a song no longer in the library
    int announcements = 0;
    QObject::connect(manager.get(), &MusicLibraryManager::songsChanged, [&] { ++announcements; });
    const qint64 version = manager->contentVersion();

    // 151 ids go in and 150 are counted: the id without a song is passed over and doesn't stop the
    // rest.
    EXPECT_EQ(manager->assignCustomBucket(QString(" Drive "), chosen), 150);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(manager->contentVersion(), version + 1);
    EXPECT_EQ(names(), QStringList{"Drive"});
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        const std::optional<QString> expected = i % 2 == 0 ? std::optional<QString>("Drive") : std::nullopt;
        EXPECT_EQ(song(name).customBucket, expected) << name.toStdString();
        if (i % 3 != 0) {
            EXPECT_EQ(stored(name), expected) << name.toStdString();
        }
    }

    EXPECT_EQ(manager->assignCustomBucket(std::nullopt, QSet<QUuid>{QUuid::createUuid()}), 0);
    EXPECT_EQ(announcements, 1) << "nothing to file, nothing announced";
}
