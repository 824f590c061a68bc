/*
 * Runs folder imports, scans for new songs, refreshes, clears and rebuilds against real files in a
 * temporary home, with scripted tags in place of real file reading. A scan walks the folders,
 * hands unknown or changed files to the reader, drops duplicates and records of vanished files,
 * and then publishes the song list with its counters. Walks answer through the event loop, so a
 * test has to wait before it looks at the result, while held reads end when the test says so. The
 * later tests open a second manager on the same cache folder, which works only if pending saves
 * were flushed first.
 */
#include "library/LibrarySongIndex.h"
#include "library/MetadataCacheFile.h"
#include "library/MusicLibraryManager.h"
#include "library/manager/LibraryImport.h"
#include "library/SongDurationText.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/audio/AudioFileEnumeration.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <deque>
#include <functional>

#include <unistd.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Stands in for the file reader: the test decides what each file holds and when its read ends.
struct ScriptedReads {
    // A read that was started and has not ended. The callback is kept here until finish() calls
    // it, which is what lets a test choose the order of the answers.
    struct Pending {
        QString path;
        std::function<void(AudioFileTags)> done;
    };
    QHash<QString, AudioFileTags> contents;
    std::deque<Pending> pending;
    // Paths in the order their reads began, finished ones included. The list only grows until a
    // test clears it, so a test clears it before the import whose reads it wants to count.
    QStringList started;
    int running = 0;
    // The highest number of reads that were open at one time.
    int mostRunning = 0;
    // While false, a read ends inside the call that started it; while true, it stays open until
    // the test finishes it.
    bool holdOpen = false;

    // The returned function keeps a pointer to this object, so the object must outlive the manager
    // that uses it and must not move. Resetting it by assignment keeps the address and is fine.
    LibraryImport::FileRead reader()
    {
        return [this](const QString& path, std::function<void(AudioFileTags)> done) {
            started.append(path);
            ++running;
            mostRunning = std::max(mostRunning, running);
            // The read is queued even when it is to end at once, because finishAll() takes its
            // work from the queue. Ending a read can make the import start the next one, which
            // enters this function again; the outer loop then finds the queue already drained.
            pending.push_back({path, std::move(done)});
            if (!holdOpen) {
                finishAll();
            }
        };
    }

    // Gives the scripted tags, or else tags made from the file name: "A.mp3" gets the title "A
    // (tag)" and the artist "Artist A". The length is 100 plus the position among the started
    // reads, so the third file read has 102 seconds and unscripted files do not pass for
    // duplicates of each other.
    AudioFileTags tagsOf(const QString& path) const
    {
        if (contents.contains(path)) {
            return contents.value(path);
        }
        AudioFileTags tags;
        tags.opened = true;
        tags.title = QFileInfo(path).completeBaseName() + " (tag)";
        tags.artist = "Artist " + QFileInfo(path).completeBaseName();
        tags.durationSeconds = 100 + started.indexOf(path);
        return tags;
    }

    // Ends the oldest read still open (or the one of `path`).
    void finish(const QString& path = {})
    {
        auto it = pending.begin();
        if (!path.isEmpty()) {
            it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.path == path; });
        }
        // An unknown path or an empty queue fails the test and returns here, before the iterator
        // is used.
        ASSERT_NE(it, pending.end());
        // The read is taken out of the queue and counted as ended before its callback runs. The
        // callback may start the next read, which changes the queue under the iterator, and a
        // later decrement would let mostRunning reach 4 where three reads are allowed.
        Pending read = std::move(*it);
        pending.erase(it);
        --running;
        read.done(tagsOf(read.path));
    }

    void finishAll()
    {
        // The queue is looked at afresh each time round, so reads that begin while others end are
        // finished too, even with holdOpen set.
        while (!pending.empty()) {
            finish();
        }
    }
};

class LibraryImportTest : public KestovaneTest {
protected:
    LibraryImportTest()
    {
        manager = std::make_unique<MusicLibraryManager>(home.file("cache"));
        // The script has to be in place before the first scan. A test that makes a new manager
        // must set the reader again, since it belongs to the manager's import.
        manager->libraryImport().setFileRead(reads.reader());
    }

    QString music(const QString& relative = {}) const { return home.file("Music/" + relative); }

    // Empty files: the scripted reader never opens them.
    QStringList files(const QStringList& relatives) const
    {
        // The paths come back in the order given, not in path order; tests that compare them with
        // the song list sort them first.
        QStringList paths;
        for (const QString& relative : relatives) {
            putFile(music(relative), "audio");
            paths.append(music(relative));
        }
        return paths;
    }

    // Runs the event loop until the scans are over (walks answer from worker threads).
    void waitForScan()
    {
        // Both flags are awaited, as an import of folders and a scan for new songs each have their
        // own.
        ASSERT_TRUE(processEventsUntil([this] { return !manager->isImporting() && !manager->isScanning(); }));
    }

    // Runs the event loop until the walks are over and the reads have begun.
    void waitForReads(int count)
    {
        // Counts reads since the list was last cleared, so a test that has already seen three
        // waits for 6 to see three more.
        ASSERT_TRUE(processEventsUntil([this, count] { return reads.started.size() >= count; }));
    }

    void importMusic()
    {
        manager->scanMusicFolders({QUrl::fromLocalFile(music())});
        waitForScan();
    }

    QStringList songPaths() const
    {
        QStringList paths;
        for (const Song& song : manager->songs()) {
            paths.append(song.url.toLocalFile());
        }
        return paths;
    }

    // The reference points into the manager's list, so it has to be fetched again after the songs
    // change. An unknown path gives an empty song, which makes the comparison fail instead of
    // ending the test program.
    const Song& songAt(const QString& path) const
    {
        static const Song none;
        for (const Song& song : manager->songs()) {
            if (song.url.toLocalFile() == path) {
                return song;
            }
        }
        return none;
    }

    // Declared before the manager and therefore destroyed after it, since the manager's reader
    // points at this object.
    ScriptedReads reads;
    std::unique_ptr<MusicLibraryManager> manager;
};

} // namespace

TEST_F(LibraryImportTest, AFirstImportReadsEveryFileAndPublishesInPathOrder)
{
    const QStringList paths = files({"b.mp3", "A.mp3", "sub/c.flac", "notes.txt"});
    QStringList titles;
    QObject::connect(manager.get(), &MusicLibraryManager::importCurrentTitleChanged,
        [&] { titles.append(manager->importCurrentTitle()); });
    int versions = 0;
    QObject::connect(manager.get(), &MusicLibraryManager::contentVersionChanged, [&] { ++versions; });

    importMusic();
    EXPECT_EQ(songPaths(), QStringList({music("A.mp3"), music("b.mp3"), music("sub/c.flac")}));
    // The titles shown are file names, not tags, because "A" appears and not "A (tag)". With three
    // files each result is shown, and the empty text marks the end.
    EXPECT_EQ(titles, QStringList({"Scanning folder...", "Found 3 songs...", "A", "b", "c", ""}));
    EXPECT_EQ(manager->importTotal(), 3);
    EXPECT_EQ(manager->importCurrent(), 3);
    EXPECT_EQ(manager->importProgress(), 1.0);
    EXPECT_EQ(manager->lastImportNewCount(), 3);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 0);
    // However many songs arrive, an import moves the content version once.
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(songAt(music("A.mp3")).title, "A (tag)");
    EXPECT_TRUE(songAt(music("A.mp3")).isMetadataLoaded);
    EXPECT_EQ(songAt(music("A.mp3")).importedAt, clock.now());
}

TEST_F(LibraryImportTest, AReImportReadsNoFileAndKeepsEveryId)
{
    files({"a.mp3", "b.mp3"});
    importMusic();
    const QUuid idOfA = songAt(music("a.mp3")).id;
    // Cleared so that a read made by the second import would show; unchanged files must be served
    // from the metadata cache.
    reads.started.clear();

    importMusic();
    EXPECT_TRUE(reads.started.isEmpty());
    EXPECT_EQ(songAt(music("a.mp3")).id, idOfA);
    EXPECT_EQ(manager->lastImportNewCount(), 0);
    EXPECT_EQ(manager->songs().size(), 2);
    EXPECT_EQ(manager->importProgress(), 1.0);
}

TEST_F(LibraryImportTest, AFolderGivenTwiceOrWithItsSubFolderIsReadOncePerFile)
{
    files({"a.mp3", "sub/b.mp3"});
    // The file in "sub" can be reached three ways, through the root given twice and through its
    // own folder, yet it is read once.
    manager->scanMusicFolders({QUrl::fromLocalFile(music()), QUrl::fromLocalFile(music("sub")), QUrl::fromLocalFile(music())});
    waitForScan();
    EXPECT_EQ(reads.started.size(), 2);
    EXPECT_EQ(manager->songs().size(), 2);
}

TEST_F(LibraryImportTest, NeverMoreThanThreeReadsAndEachResultIsTakenAsItFinishes)
{
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names.append(QStringLiteral("%1.mp3").arg(i));
    }
    files(names);
    reads.holdOpen = true;
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    // Three reads are open and none has ended, so the other three files are waiting for a permit.
    waitForReads(3);
    EXPECT_EQ(reads.started, QStringList({music("0.mp3"), music("1.mp3"), music("2.mp3")}));

    // The middle read ends first. Its result is taken in the same call, without waiting for 0.mp3,
    // and the freed permit starts 3.mp3.
    reads.finish(music("1.mp3"));
    EXPECT_EQ(manager->importCurrent(), 1) << "taken before the last file was handed to a reader";
    EXPECT_EQ(manager->importCurrentTitle(), "1");
    EXPECT_EQ(reads.started.last(), music("3.mp3")) << "the permit goes to the next file in path order";
    while (!reads.pending.empty()) {
        reads.finish();
    }
    EXPECT_EQ(reads.mostRunning, 3);
    // No event loop is run after the last read: a library this small is published within that
    // read's answer.
    EXPECT_FALSE(manager->isImporting());
    EXPECT_EQ(manager->songs().size(), 6);
}

TEST_F(LibraryImportTest, ProgressIsPublishedOnceEveryStrideResults)
{
    // The stride grows with the number of files: 119 results are published one by one, 240 every
    // second one, 1000 every eighth.
    for (const auto& [count, stride] : {std::pair{119, 1}, std::pair{240, 2}, std::pair{1000, 8}}) {
        SCOPED_TRACE(count);
        QDir(music()).removeRecursively();
        // A cache folder for each count, so that entries of the previous round do not save any
        // reads. Replacing the manager first also means that no one uses the old script when it is
        // reset.
        manager = std::make_unique<MusicLibraryManager>(home.file(QStringLiteral("cache%1").arg(count)));
        reads = {};
        manager->libraryImport().setFileRead(reads.reader());
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names.append(QStringLiteral("%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        }
        files(names);
        QList<qint64> published;
        QObject::connect(manager.get(), &MusicLibraryManager::importCurrentChanged,
            [&] { published.append(manager->importCurrent()); });
        importMusic();
        ASSERT_GE(published.size(), 2);
        EXPECT_EQ(published.first(), 1);
        EXPECT_EQ(published.last(), count);
        // The last step is left out, as the final count is published whatever the stride. With
        // 1000 files the values run 1, 9, 17 up to 993 and then 1000, a step of 7.
        for (qsizetype i = 1; i + 1 < published.size(); ++i) {
            EXPECT_EQ(published[i] - published[i - 1], stride) << "publication " << i;
        }
    }
}

TEST_F(LibraryImportTest, DuplicatesKeepTheFirstPathAndFilesWithoutALengthAreAllKept)
{
    // Path order ignores case: "a/song.mp3" comes before "B/song.mp3", though a comparison by
    // character code would put the capital first. That order decides which of two duplicates
    // stays.
    const QString first = music("a/song.mp3");
    const QString second = music("B/song.mp3");
    files({"a/song.mp3", "B/song.mp3", "x/unread.mp3", "y/unread.mp3"});
    AudioFileTags same;
    same.opened = true;
    same.title = "Song";
    same.artist = "Band";
    same.durationSeconds = 200.0;
    same.artwork = QByteArray("picture");
    reads.contents.insert(first, same);
    // The title differs from the first one in case and a trailing space only, so the two match as
    // duplicates.
    same.title = "SONG ";
    reads.contents.insert(second, same);
    // Two files that cannot be read: both get the title "unread" and no length.
    reads.contents.insert(music("x/unread.mp3"), AudioFileTags{});
    // Equal titles without lengths are no proof of a duplicate to the import, so both stay. The
    // library's duplicate check is wider and groups such songs by their texts.
    reads.contents.insert(music("y/unread.mp3"), AudioFileTags{});

    importMusic();
    EXPECT_EQ(manager->lastImportDuplicateCount(), 1);
    EXPECT_EQ(songPaths(), QStringList({first, music("x/unread.mp3"), music("y/unread.mp3")}));
    // The dropped file must leave nothing behind: no entry, no picture file and no picture in
    // memory, though its tags carried a picture.
    EXPECT_FALSE(manager->metadataCache().contains(second));
    EXPECT_FALSE(QFile::exists(manager->artworkFileURL(second).toLocalFile()));
    EXPECT_TRUE(QFile::exists(manager->artworkFileURL(first).toLocalFile()));
    EXPECT_FALSE(manager->artworkMemoryCache().contains(second));
    EXPECT_EQ(manager->lastImportNewCount(), 3);
}

TEST_F(LibraryImportTest, AnUnpluggedDriveKeepsItsSongsEditsUntilItReturns)
{
    files({"Drive/a.mp3", "Local/b.mp3", "Other/c.mp3"});
    const QList<QUrl> folders{QUrl::fromLocalFile(music("Drive")), QUrl::fromLocalFile(music("Local")), QUrl::fromLocalFile(music("Other"))};
    manager->scanMusicFolders(folders);
    waitForScan();
    SongCache edited = manager->metadataCache().value(music("Drive/a.mp3"));
    edited.titleOverride = "My Title";
    edited.introPointSeconds = 12.5;
    edited.customBucket = "Night";
    manager->setMetadataCacheEntry(music("Drive/a.mp3"), edited);

    // Renaming the folder makes it vanish as an unplugged drive would, while it is still on the
    // list of folders. Its songs leave the library but their entries, which hold the edits, stay.
    ASSERT_TRUE(QDir().rename(music("Drive"), music("Unplugged")));
    manager->scanMusicFolders(folders);
    waitForScan();
    EXPECT_EQ(songPaths(), QStringList({music("Local/b.mp3"), music("Other/c.mp3")}));
    EXPECT_TRUE(manager->metadataCache().contains(music("Drive/a.mp3")));

    ASSERT_TRUE(QDir().rename(music("Unplugged"), music("Drive")));
    reads.started.clear();
    manager->scanMusicFolders(folders);
    waitForScan();
    // The returning song is rebuilt from its kept entry alone, with the title override, the intro
    // point and the bucket applied.
    EXPECT_TRUE(reads.started.isEmpty());
    const Song& back = songAt(music("Drive/a.mp3"));
    EXPECT_EQ(back.title, "My Title");
    EXPECT_EQ(back.introPointSeconds, 12.5);
    EXPECT_EQ(back.customBucket, QString("Night"));

    // A folder taken off the list loses its entries.
    manager->scanMusicFolders({QUrl::fromLocalFile(music("Local"))});
    waitForScan();
    EXPECT_FALSE(manager->metadataCache().contains(music("Drive/a.mp3")));
    EXPECT_FALSE(manager->metadataCache().contains(music("Other/c.mp3")));
    EXPECT_EQ(songPaths(), QStringList({music("Local/b.mp3")}));
}

// Records are pruned only in folders the walk really listed: a subfolder it could not list, or
// a mount point whose drive is gone with its folder, keeps its songs' records and edits, and the
// walk says so. A file gone from a folder that was listed loses its record.
TEST_F(LibraryImportTest, ASubfolderThatCouldNotBeListedKeepsItsRecords)
{
    // One way to make a folder unlistable and the way to undo it; both run around a single import.
    struct Case {
        const char* name;
        std::function<void()> breakFolder;
        std::function<void()> mendFolder;
        const char* printed; // empty: no line expected
    };
    const Case cases[] = {
        {"a folder without permission",
            [&] { ASSERT_TRUE(QFile::setPermissions(music("Drive"), QFileDevice::Permissions())); },
            [&] { QFile::setPermissions(music("Drive"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); },
            "could not list the folder"},
        {"a mount point gone with its drive", [&] { ASSERT_TRUE(QDir().rename(music("Drive"), home.file("elsewhere"))); },
            [&] { ASSERT_TRUE(QDir().rename(home.file("elsewhere"), music("Drive"))); }, ""},
        {"a folder the walk could not list, through the walk's seam",
            [&] {
                // The real walk runs first and its result is then altered: the files and listed
                // folders under Drive are taken out and Drive is named as unlisted. Records are
                // pruned by the listed folders, so a Drive folder left in that list would cost its
                // songs their edits.
                manager->libraryImport().setFolderWalk([this](const QString& folder, std::function<void(AudioFileWalk)> done) {
                    AudioFileWalk walk = enumerateAudioFiles(folder);
                    walk.files.removeIf([this](const QUrl& url) { return url.toLocalFile().startsWith(music("Drive/")); });
                    walk.listedFolders.removeIf([this](const QString& listed) { return listed.startsWith(music("Drive")); });
                    walk.unlistedFolders.append(music("Drive"));
                    done(walk);
                });
            },
            [&] { manager->libraryImport().setFolderWalk({}); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The permission case is the one with an expected message, and root is not stopped by
        // permission bits, so that case is skipped there and the other two still run.
        if (::geteuid() == 0 && QByteArray(c.printed).size() > 0) {
            continue; // root lists every folder; the seam's case stands in
        }
        QDir(music()).removeRecursively();
        files({"Drive/a.mp3", "Drive/Album/b.mp3", "Drive/Album/c.mp3", "Local/d.mp3", "Local/e.mp3"});
        importMusic();
        for (const char* relative : {"Drive/a.mp3", "Drive/Album/b.mp3", "Drive/Album/c.mp3"}) {
            SongCache edited = manager->metadataCache().value(music(relative));
            edited.seguePointSeconds = 170.0;
            manager->setMetadataCacheEntry(music(relative), edited);
        }
        // The counterpart: this file goes from a folder that is still listed, so its entry must go
        // while the Drive entries stay.
        QFile::remove(music("Local/e.mp3"));

        c.breakFolder();
        testing::internal::CaptureStdout();
        importMusic();
        const std::string printed = testing::internal::GetCapturedStdout();
        // The folder is mended before the second import, which must bring the Drive songs back
        // with their segue points.
        c.mendFolder();
        if (*c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
            EXPECT_NE(printed.find(music("Drive").toStdString()), std::string::npos) << printed;
        }
        EXPECT_EQ(songPaths(), QStringList{music("Local/d.mp3")});
        for (const char* relative : {"Drive/a.mp3", "Drive/Album/b.mp3", "Drive/Album/c.mp3"}) {
            EXPECT_EQ(manager->metadataCache().value(music(relative)).seguePointSeconds, 170.0) << relative;
        }
        EXPECT_FALSE(manager->metadataCache().contains(music("Local/e.mp3")));

        importMusic();
        // Four songs: the three under Drive and d.mp3; e.mp3 is gone for good.
        EXPECT_EQ(songPaths().size(), 4);
        EXPECT_EQ(songAt(music("Drive/Album/b.mp3")).seguePointSeconds, 170.0);
    }
}

TEST_F(LibraryImportTest, ScanForNewSongsAppendsInArtistOrderAndKeepsIds)
{
    files({"1.mp3", "2.mp3"});
    // "abba" and "ABBA" further down differ in case only, so that the order by artist is shown to
    // ignore case.
    reads.contents.insert(music("1.mp3"), AudioFileTags{true, "One", "abba", {}, {}, 100.0, {}});
    reads.contents.insert(music("2.mp3"), AudioFileTags{true, "Two", "Zed", {}, {}, 100.0, {}});
    importMusic();
    const QUuid idOfOne = songAt(music("1.mp3")).id;
    const qint64 version = manager->contentVersion();

    files({"3.mp3", "4.mp3"});
    reads.contents.insert(music("3.mp3"), AudioFileTags{true, "Three", "ABBA", {}, {}, 100.0, {}});
    reads.contents.insert(music("4.mp3"), AudioFileTags{true, "Four", "Beta", {}, {}, 100.0, {}});
    // A cached file without a song is neither read nor added.
    putFile(music("cached.mp3"), "audio");
    SongCache cached;
    cached.title = "Cached";
    cached.artist = "Cache";
    // The entry marks the file as known although no song stands for it. The scan looks for files
    // without an entry, so it passes this one by.
    manager->setMetadataCacheEntry(music("cached.mp3"), cached);

    QList<qint64> completions;
    bool publishedFirst = false;
    manager->scanForNewSongs({QUrl::fromLocalFile(music())}, [&](qint64 added) {
        completions.append(added);
        // Checked inside the callback: by the time the caller hears the count, the scan has ended
        // and the new songs are published.
        publishedFirst = !manager->isScanning() && manager->contentVersion() == version + 1;
    });
    waitForScan();
    ASSERT_EQ(completions, QList<qint64>({2}));
    EXPECT_TRUE(publishedFirst);
    QStringList titles;
    for (const Song& song : manager->songs()) {
        titles.append(song.title);
    }
    // The new songs are merged into the artist order, not put at the end: "Three" by ABBA follows
    // "One" by abba, and "Two" by Zed stays last.
    EXPECT_EQ(titles, QStringList({"One", "Three", "Four", "Two"}));
    EXPECT_EQ(songAt(music("1.mp3")).id, idOfOne);
    EXPECT_EQ(manager->lastImportNewCount(), 2);
    EXPECT_FALSE(reads.started.contains(music("cached.mp3")));

    completions.clear();
    manager->scanForNewSongs({QUrl::fromLocalFile(music())}, [&](qint64 added) { completions.append(added); });
    waitForScan();
    EXPECT_EQ(completions, QList<qint64>({0}));
    // Nothing to read gives a total of 0; the progress still ends at 1.0 and the version stays
    // put.
    EXPECT_EQ(manager->importTotal(), 0);
    EXPECT_EQ(manager->importProgress(), 1.0);
    EXPECT_EQ(manager->contentVersion(), version + 1);
}

TEST_F(LibraryImportTest, AScanIsRefusedDuringAnImport)
{
    files({"a.mp3"});
    reads.holdOpen = true;
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    waitForReads(1);
    QList<qint64> completions;
    manager->scanForNewSongs({QUrl::fromLocalFile(music())}, [&](qint64 added) { completions.append(added); });
    // The refusal answers 0 before the call returns, so the caller is not left waiting, and the
    // running import goes on untouched.
    EXPECT_EQ(completions, QList<qint64>({0}));
    EXPECT_TRUE(manager->isImporting());
    EXPECT_FALSE(manager->isScanning());
    reads.finishAll();
    EXPECT_FALSE(manager->isImporting());
}

TEST_F(LibraryImportTest, PublishCachedSongsReadsNoFileEvenWhenTheFoldersAreGone)
{
    files({"a.mp3", "b.mp3", "elsewhere/c.mp3"});
    importMusic();
    QDir(music()).removeRecursively();
    reads.started.clear();
    // The second manager reads the song cache from disk, so the entries must be written before it
    // is made.
    manager->flushPendingSaves();
    auto fresh = std::make_unique<MusicLibraryManager>(home.file("cache"));
    fresh->libraryImport().setFileRead(reads.reader());
    fresh->libraryImport().publishCachedSongs({QUrl::fromLocalFile(music()), QUrl::fromLocalFile(home.file("Other"))});
    QStringList paths;
    for (const Song& song : fresh->songs()) {
        paths.append(song.url.toLocalFile());
    }
    // The list is filled within the call and without a walk, so songs appear although neither
    // folder exists.
    EXPECT_EQ(paths, QStringList({music("a.mp3"), music("b.mp3"), music("elsewhere/c.mp3")}));
    EXPECT_TRUE(reads.started.isEmpty());
    EXPECT_EQ(fresh->contentVersion(), 1);
}

TEST_F(LibraryImportTest, RefreshSkipsMissingFilesAndForgetsAPictureTheFileLost)
{
    files({"a.mp3", "b.mp3", "c.mp3"});
    AudioFileTags withPicture{true, "A", "Artist", {}, {}, 100.0, QByteArray("picture")};
    reads.contents.insert(music("a.mp3"), withPicture);
    importMusic();
    ASSERT_TRUE(manager->artworkMemoryCache().contains(music("a.mp3")));
    SongCache edited = manager->metadataCache().value(music("a.mp3"));
    edited.seguePointSeconds = 90.0;
    manager->setMetadataCacheEntry(music("a.mp3"), edited);
    // Copied by value, because the refresh replaces the song it comes from.
    const QDateTime importedAt = *songAt(music("a.mp3")).importedAt;

    QFile::remove(music("c.mp3"));
    reads.contents.insert(music("a.mp3"), AudioFileTags{true, "A2", "Artist", {}, {}, 100.0, {}});
    // Time moves on so that an import date stamped anew by the refresh would differ from the old
    // one.
    clock.advance(60);
    QSet<QUuid> ids;
    for (const Song& song : manager->songs()) {
        ids.insert(song.id);
    }
    reads.started.clear();
    reads.holdOpen = true;
    std::optional<qint64> refreshed;
    manager->refreshMetadata(ids, [&](qint64 count) { refreshed = count; });
    // Two and not three: the file of c.mp3 is missing, so its song is neither marked as loading
    // nor read.
    EXPECT_EQ(manager->loadingIDs().size(), 2);
    reads.finish();
    // The song of b.mp3 leaves the library while its file is read.
    manager->setSongs(QList<Song>{songAt(music("a.mp3"))});
    reads.finish();
    // Of three ids asked for, c.mp3 has no file and b.mp3 left the library during its read, which
    // leaves one song refreshed.
    ASSERT_EQ(refreshed, 1);
    EXPECT_TRUE(manager->loadingIDs().isEmpty());
    EXPECT_EQ(reads.started.size(), 2);
    const Song& a = songAt(music("a.mp3"));
    EXPECT_EQ(a.title, "A2");
    EXPECT_EQ(a.seguePointSeconds, 90.0);
    EXPECT_EQ(a.importedAt, importedAt);
    // The new tags hold no picture, so the old one goes from the song, its path and the memory
    // cache, while the edit and the import date above are kept.
    EXPECT_FALSE(a.albumArt);
    EXPECT_FALSE(a.albumArtPath);
    EXPECT_FALSE(manager->artworkMemoryCache().contains(music("a.mp3")));

    std::optional<qint64> none;
    manager->refreshMetadata({QUuid::createUuid()}, [&](qint64 count) { none = count; });
    EXPECT_EQ(none, 0);
}

TEST(SongDurationTextTest, ShowsWholeMinutesAndTruncatedSeconds)
{
    // Seconds are cut off, not rounded, and minutes never turn into hours: 59.9 gives 0:59, 125.7
    // is 2 minutes and 5 seconds, and 4000 is 66 times 60 plus 40.
    for (const auto& [seconds, text] : {std::pair{59.9, "0:59"}, std::pair{125.7, "2:05"}, std::pair{3600.4, "60:00"},
             std::pair{4000.0, "66:40"}}) {
        EXPECT_EQ(songDurationText(seconds), text);
    }
}

TEST_F(LibraryImportTest, AnEditMadeWhileTheFileIsReadSurvivesTheRead)
{
    const QString path = files({"a.mp3"}).first();
    reads.holdOpen = true;
    std::optional<LibraryImport::LoadedSongMetadata> loaded;
    // The read stays open, so the entry stored next appears between the start of the read and its
    // answer.
    manager->libraryImport().loadSongMetadata(QUrl::fromLocalFile(path), [&](LibraryImport::LoadedSongMetadata result) { loaded = result; });
    SongCache edited;
    edited.title = "old";
    edited.artist = "old";
    edited.titleOverride = "Typed meanwhile";
    edited.importedAt = clock.now().addDays(-30);
    manager->setMetadataCacheEntry(path, edited);
    reads.finishAll();
    ASSERT_TRUE(loaded);
    // The answer is merged into the entry as it stands when the read ends: title and artist come
    // from the file, the typed override and the earlier import date remain. Writing back what was
    // known at the start would lose both.
    const SongCache entry = manager->metadataCache().value(path);
    EXPECT_EQ(entry.title, "a (tag)");
    EXPECT_EQ(entry.titleOverride, QString("Typed meanwhile"));
    EXPECT_EQ(entry.importedAt, clock.now().addDays(-30));
}

namespace {

// The saved music folders that a rebuild imports again.
void saveMusicFolders(const QStringList& paths)
{
    // The folders are stored as a JSON array of base64 bookmarks under the key the rebuild reads.
    // Both the key and the form have to match what the manager expects, or the rebuild finds no
    // folders.
    QJsonArray array;
    for (const QString& path : paths) {
        array.append(QString::fromLatin1(Bookmarks::create(QUrl::fromLocalFile(path))->toBase64()));
    }
    UserDefaults::standard().setData("musicFolderBookmarks", QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

TEST_F(LibraryImportTest, ClearingEndsTheRunningImportSoNothingOfItComesBack)
{
    files({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
    reads.holdOpen = true;
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    waitForReads(3);
    // A save of earlier changes is still waiting.
    manager->setMetadataCacheEntry("/old/song.mp3", SongCache{.title = "Old", .artist = "Old"});
    // Storing an entry schedules no save, so it is asked for here; the clear then has a waiting
    // save to cancel.
    manager->scheduleMetadataCacheSave();
    std::optional<qint64> scanAnswer;
    const qint64 version = manager->contentVersion();

    // The clear takes effect at once: the import has ended, its counters and title are reset, and
    // the version has moved by one step.
    manager->clearLibrary();
    EXPECT_FALSE(manager->isImporting());
    EXPECT_EQ(manager->contentVersion(), version + 1);
    EXPECT_EQ(manager->importTotal(), 0);
    EXPECT_EQ(manager->importCurrentTitle(), "");

    // Three reads of the ended import answer after the clear. Their results must be dropped, and
    // the two files still waiting must not be started.
    reads.finishAll();
    processEvents();
    EXPECT_EQ(reads.started.size(), 3) << "the waiting files of the ended import are not read";
    EXPECT_TRUE(manager->songs().isEmpty());
    EXPECT_TRUE(manager->metadataCache().isEmpty()) << "a late read stores nothing";
    EXPECT_EQ(manager->contentVersion(), version + 1);
    // Enough time passes for the earlier save to fall due; if it had outlived the clear,
    // metadata.json would be back.
    clock.advance(5);
    manager->flushPendingSaves();
    EXPECT_FALSE(QFile::exists(QDir(manager->cacheDir()).filePath("metadata.json")));

    // A scan for new songs ended by a clear tells its caller that it added nothing.
    manager->scanForNewSongs({QUrl::fromLocalFile(music())}, [&](qint64 added) { scanAnswer = added; });
    // The list still holds the three reads of the ended import, so 6 means that three reads of
    // this scan are open.
    waitForReads(6);
    manager->clearLibrary();
    EXPECT_EQ(scanAnswer, 0);
    EXPECT_FALSE(manager->isScanning());
    reads.finishAll();
    processEvents();
    EXPECT_TRUE(manager->songs().isEmpty());
}

TEST_F(LibraryImportTest, RebuildingDuringAnImportImportsTheSavedFoldersOnce)
{
    files({"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
    saveMusicFolders({music()});
    reads.holdOpen = true;
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    waitForReads(3);

    manager->rebuildLibrary();
    EXPECT_TRUE(manager->isImporting()) << "the rebuild's own import runs";
    // Set before the old reads are finished, so that the reads of the new import end by themselves
    // once its walk answers.
    reads.holdOpen = false;
    reads.finishAll(); // the old reads answer late, then the new import runs through
    waitForScan();
    EXPECT_EQ(songPaths(), QStringList({music("a.mp3"), music("b.mp3"), music("c.mp3"), music("d.mp3")}));
    EXPECT_EQ(manager->lastImportNewCount(), 4);
    // Three reads of the interrupted import and four of the rebuild; the fourth file of the old
    // import was never handed to a reader.
    EXPECT_EQ(reads.started.size(), 3 + 4) << "each file once for the rebuild";
}

TEST_F(LibraryImportTest, ClearingDeletesTheSongFilesAndKeepsTheFolders)
{
    files({"a.mp3"});
    importMusic();
    // Buckets belong to the user and not to the song files, so they have to outlast the clear,
    // both in memory and in customBuckets.json.
    manager->createCustomBucket("Drive", "#FF0000", "car");
    manager->assignCustomBucket("Drive", manager->songs().first());
    clock.advance(1);
    manager->flushPendingSaves();
    const QString cache = manager->cacheDir();
    // A picture placed by hand, so that the clear has an artwork folder to delete.
    putFile(QDir(cache).filePath("artwork/x.jpg"), "jpeg");
    ASSERT_TRUE(QFile::exists(QDir(cache).filePath("metadata.json")));

    manager->clearLibrary();
    EXPECT_FALSE(QFile::exists(QDir(cache).filePath("metadata.json")));
    EXPECT_FALSE(QFileInfo::exists(QDir(cache).filePath("artwork")));
    EXPECT_EQ(manager->customBuckets().size(), 1);
    EXPECT_TRUE(contentsOf(QDir(cache).filePath("customBuckets.json")).contains("Drive"));
    EXPECT_EQ(manager->lastImportNewCount(), 0);

    // With no saved music folders a rebuild leaves the library empty.
    manager->rebuildLibrary();
    EXPECT_FALSE(manager->isImporting());
    EXPECT_TRUE(manager->songs().isEmpty());
}

TEST_F(LibraryImportTest, BatchedReadsKeepThePathOrderAndTheIdsOfSongs)
{
    // Unreadable files: each gets the entry named after the file, read in several batches.
    QStringList names;
    // 3 * 128 + 5 is 389 files. Taking the folder from i % 7 makes the order of creation differ
    // from path order, so a list left in the order of creation would be noticed.
    for (int i = 0; i < 3 * 128 + 5; ++i) {
        names.append(QStringLiteral("%1/%2.mp3").arg(i % 7).arg(i, 4, 10, QLatin1Char('0')));
    }
    QStringList paths = files(names);
    // An empty function takes the script away and lets the import's own reader run. It cannot read
    // these files as audio, so their titles come from the file names.
    manager->libraryImport().setFileRead({});
    importMusic();
    paths.sort();
    ASSERT_EQ(songPaths(), paths);
    EXPECT_EQ(songAt(paths.first()).title, QFileInfo(paths.first()).completeBaseName());
    EXPECT_EQ(manager->importCurrent(), paths.size());
    QHash<QString, QUuid> ids;
    for (const Song& song : manager->songs()) {
        ids.insert(song.url.toLocalFile(), song.id);
    }

    // Unchanged folders, then one new file: every song keeps its id either way.
    for (const QString& added : {QString(), QStringLiteral("0/0000a.mp3")}) {
        if (!added.isEmpty()) {
            paths.append(files({added}));
            paths.sort();
        }
        importMusic();
        ASSERT_EQ(songPaths(), paths) << added.toStdString();
        for (const Song& song : manager->songs()) {
            if (ids.contains(song.url.toLocalFile())) {
                EXPECT_EQ(song.id, ids.value(song.url.toLocalFile()));
            }
        }
    }
    EXPECT_EQ(manager->lastImportNewCount(), 1);
}

// A library larger than one slice is pruned and checked for duplicates on a worker and its songs
// are made a slice per turn of the event loop: the same songs, order, drops and ids as in one go,
// and an entry edited while the songs are being made is not lost.
TEST_F(LibraryImportTest, ALargeLibraryIsRebuiltInSlicesWithoutLosingAnEditMadeMeanwhile)
{
    QStringList names;
    // Two full slices and 300 more, so the songs are made in three turns.
    for (int i = 0; i < 2 * int(LibraryImport::kPublicationSlice) + 300; ++i) {
        names.append(QStringLiteral("%1/%2.mp3").arg(i % 5).arg(i, 5, 10, QLatin1Char('0')));
    }
    QStringList paths = files(names);
    paths.sort();
    AudioFileTags same;
    same.opened = true;
    same.title = "Song";
    same.artist = "Band";
    same.durationSeconds = 200.0;
    // Positions 10 and 20 get the same title, artist and length, so the later one in path order is
    // dropped.
    reads.contents.insert(paths.at(10), same);
    reads.contents.insert(paths.at(20), same);
    const QString edited = paths.at(100); // in the first slice

    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    // The duplicate is gone once the worker's decision is applied, with the first slice made.
    ASSERT_TRUE(processEventsUntil([&] { return reads.started.size() == paths.size() && !manager->metadataCache().contains(paths.at(20)); }));
    // The later slices are still to be made, which is what puts the edit below in the middle of
    // the publication, after its own song was made.
    ASSERT_TRUE(manager->isImporting());
    SongCache entry = manager->metadataCache().value(edited);
    entry.titleOverride = QStringLiteral("Edited");
    manager->setMetadataCacheEntry(edited, entry);
    waitForScan();

    QStringList kept = paths;
    kept.removeAt(20);
    ASSERT_EQ(songPaths(), kept);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 1);
    EXPECT_EQ(songAt(edited).title, "Edited");
    // The count is of files handled, the dropped duplicate included, so it is one more than the
    // number of songs.
    EXPECT_EQ(manager->importCurrent(), paths.size());

    QHash<QString, QUuid> ids;
    for (const Song& song : manager->songs()) {
        ids.insert(song.url.toLocalFile(), song.id);
    }
    kept.append(files({"0/00000a.mp3"}));
    kept.sort();
    importMusic();
    ASSERT_EQ(songPaths(), kept);
    EXPECT_EQ(manager->lastImportNewCount(), 1);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 1) << "the remembered duplicate still counts";
    for (const Song& song : manager->songs()) {
        if (ids.contains(song.url.toLocalFile())) {
            ASSERT_EQ(song.id, ids.value(song.url.toLocalFile()));
        }
    }
}

TEST_F(LibraryImportTest, ARememberedDuplicateIsReadAgainOnlyOnceItOrTheSongItRepeatsChanges)
{
    const QString first = music("a/song.mp3");
    const QString second = music("b/song.mp3");
    files({"a/song.mp3", "b/song.mp3"});
    AudioFileTags same;
    same.opened = true;
    same.title = "Song";
    same.artist = "Band";
    same.durationSeconds = 200.0;
    reads.contents.insert(first, same);
    reads.contents.insert(second, same);
    importMusic();
    ASSERT_EQ(songPaths(), QStringList{first});
    manager->flushPendingSaves();

    // A change, and what the import after it must read, show and count. The steps run in order and
    // build on each other's files and cache.
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList read;
        QStringList songs;
        qint64 duplicates;
    };
    const QList<Step> steps{
        {"nothing changed", [] {}, {}, {first}, 1},
        {"another start", [&] {
             // The duplicate has no entry of its own in the metadata cache, yet a new manager must
             // still know it from what was saved, and so read nothing.
             manager = std::make_unique<MusicLibraryManager>(home.file("cache"));
             manager->libraryImport().setFileRead(reads.reader());
         }, {}, {first}, 1},
        {"the duplicate changed", [&] { putFile(second, "audio, tagged again"); }, {second}, {first}, 1},
        {"the song it repeats is gone", [&] { QFile::remove(first); }, {second}, {second}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        reads.started.clear();
        importMusic();
        EXPECT_EQ(reads.started, step.read);
        EXPECT_EQ(songPaths(), step.songs);
        EXPECT_EQ(manager->lastImportDuplicateCount(), step.duplicates);
        // Saved after each step, so that the one which makes a new manager starts from the current
        // state.
        manager->flushPendingSaves();
    }
}

namespace {

// A library past one publication slice, imported and saved; then a manager as the next start makes
// it, whose folder walks wait until the test lets them answer.
class LaterStartTest : public LibraryImportTest {
protected:
    void importAndRestart()
    {
        QStringList names;
        for (int i = 0; i < int(LibraryImport::kPublicationSlice) + 100; ++i) {
            names.append(QStringLiteral("%1/%2.mp3").arg(i % 7).arg(i, 5, 10, QLatin1Char('0')));
        }
        // In order of creation: at(0) is "0/00000.mp3" and at(1) is "1/00001.mp3". firstImport
        // holds the same files in path order.
        paths = files(names);
        importMusic();
        if (makeDuplicate) {
            // The second song's stored tags become the first's: the next import drops it.
            const SongCache first = manager->metadataCache().value(paths.at(0));
            SongCache second = manager->metadataCache().value(paths.at(1));
            second.title = first.title;
            second.artist = first.artist;
            second.durationSeconds = first.durationSeconds;
            manager->setMetadataCacheEntry(paths.at(1), second);
            // Changing an entry schedules no save, so without this line the flush could leave the
            // altered tags out of the file the next manager reads.
            manager->scheduleMetadataCacheSave();
        }
        manager->flushPendingSaves();
        // Taken from the list already published, so it still holds both songs when a duplicate was
        // made above.
        firstImport = songPaths();
        restart();
    }

    // A manager as the next start makes it, reading the saved song cache.
    void restart()
    {
        reads.started.clear();
        manager = std::make_unique<MusicLibraryManager>(home.file("cache"));
        manager->libraryImport().setFileRead(reads.reader());
        // A held walk enumerates the folder only when it is released. A test can therefore change
        // files after the cached songs are shown and have the walk find the change.
        manager->libraryImport().setFolderWalk([this](const QString& folder, std::function<void(AudioFileWalk)> done) {
            heldWalks.push_back([folder, done = std::move(done)] { done(enumerateAudioFilePaths(folder)); });
        });
        // The counters are not reset here; a test that restarts twice sets them back itself before
        // it counts.
        QObject::connect(manager.get(), &MusicLibraryManager::songsChanged, [this] { ++songLists; });
        QObject::connect(manager.get(), &MusicLibraryManager::contentVersionChanged, [this] { ++versions; });
    }

    // Starts the import and waits until it shows the cached songs, its walk still held.
    void startUntilShown()
    {
        manager->scanMusicFolders({QUrl::fromLocalFile(music())});
        // A held walk is the sign that the cached songs are already published, as the import asks
        // for its walks after showing them.
        ASSERT_TRUE(processEventsUntil([this] { return !heldWalks.empty(); }));
        ASSERT_TRUE(manager->isImporting());
        shownIDs.clear();
        for (const Song& song : manager->songs()) {
            shownIDs.insert(song.url.toLocalFile(), song.id);
        }
    }

    void releaseWalks()
    {
        // The list is emptied before the walks run, so a walk asked for in the meantime goes into
        // a new list and does not disturb this loop.
        for (auto& walk : std::exchange(heldWalks, {})) {
            walk();
        }
        waitForScan();
    }

    // Has to be set before importAndRestart(), which is where it is looked at.
    bool makeDuplicate = false;
    QStringList paths;
    QStringList firstImport;
    std::vector<std::function<void()>> heldWalks;
    QHash<QString, QUuid> shownIDs;
    int songLists = 0;
    int versions = 0;
};

} // namespace

TEST_F(LaterStartTest, TheCachedSongsShowBeforeTheWalkAndStayAsShownWhenNothingChanged)
{
    importAndRestart();
    startUntilShown();
    EXPECT_EQ(songPaths(), firstImport) << "the library as last known, in path order";
    EXPECT_EQ(songLists, 1);
    EXPECT_EQ(versions, 1);
    const QList<Song> shown = manager->songs();
    // The ids are made in bulk for the whole cache, so they are checked to differ and to have the
    // form of ordinary random UUIDs.
    EXPECT_EQ(QSet<QUuid>(shownIDs.cbegin(), shownIDs.cend()).size(), shown.size()) << "every song its own id";
    EXPECT_EQ(shown.constFirst().id.version(), QUuid::Random);
    EXPECT_EQ(shown.constFirst().id.variant(), QUuid::DCE);

    releaseWalks();
    EXPECT_TRUE(reads.started.isEmpty());
    // Qt lists share their storage until one is changed. Sharing with the copy taken before the
    // walk proves that the list was neither rebuilt nor replaced, which comparing songs could not
    // show.
    EXPECT_TRUE(manager->songs().isSharedWith(shown)) << "nothing is made again for every song";
    EXPECT_EQ(songLists, 1);
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(manager->lastImportNewCount(), 0);
    EXPECT_EQ(manager->importCurrent(), paths.size());
    EXPECT_EQ(manager->importProgress(), 1.0);
}

// The pane keeps the songs in view while a start checks the ones it showed from the song cache; an
// import over songs already there (a rescan) shows its progress in their place.
TEST_F(LaterStartTest, ThePaneShowsTheCachedSongsWhileTheStartChecksThemAndARescansProgress)
{
    importAndRestart();
    LibraryPaneModel::Services services;
    services.library = manager.get();
    LibraryView view(services, BackgroundTaskRunner::threadPool());
    startUntilShown();
    EXPECT_TRUE(manager->isCheckingShownSongs());
    EXPECT_EQ(view.currentPage(), view.musicTab());
    releaseWalks();
    EXPECT_FALSE(manager->isCheckingShownSongs());
    EXPECT_EQ(view.currentPage(), view.musicTab());

    // This time the songs were there before the import began, so it does not count as a check of
    // shown songs and the pane leaves the music tab until it ends.
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    ASSERT_TRUE(processEventsUntil([this] { return !heldWalks.empty(); }));
    EXPECT_TRUE(manager->isImporting());
    EXPECT_FALSE(manager->isCheckingShownSongs());
    EXPECT_NE(view.currentPage(), view.musicTab());
    releaseWalks();
    EXPECT_EQ(view.currentPage(), view.musicTab());
}

// A view that shows songs holds the start's check of the songs shown from the cache until its rows
// have them, so that the walks do not compete with the first rows; the check then ends as before.
TEST_F(LaterStartTest, TheShownSongsAreCheckedOnceAViewHasThemOnScreen)
{
    importAndRestart();
    // Any QObject can be registered; the manager is told about the rows by songsOnScreen() alone.
    QObject view;
    manager->addSongsView(&view);
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    ASSERT_TRUE(processEventsUntil([this] { return manager->songs().size() == paths.size(); }));
    // One more turn of the event loop gives a walk that did not wait the chance to show up.
    QCoreApplication::processEvents();
    EXPECT_TRUE(heldWalks.empty()) << "no walk before the songs are on screen";
    EXPECT_TRUE(manager->isCheckingShownSongs());

    manager->songsOnScreen();
    ASSERT_FALSE(heldWalks.empty());
    manager->songsOnScreen();
    // Counted before the release, which empties the list. The second songsOnScreen() must not have
    // added a walk.
    const std::size_t walks = heldWalks.size();
    releaseWalks();
    EXPECT_EQ(walks, 1U) << "one walk per folder however often the rows are shown";
    EXPECT_FALSE(manager->isCheckingShownSongs());
    EXPECT_EQ(songPaths(), firstImport);
    EXPECT_EQ(songLists, 1);
}

// A view that never shows the songs (a hidden pane, a slow machine) holds the check for
// kShownSongsCheckWaitsAtMost at most; a view that is gone holds nothing.
TEST_F(LaterStartTest, TheCheckOfTheShownSongsWaitsForAViewOnlySoLong)
{
    importAndRestart();
    auto view = std::make_unique<QObject>();
    manager->addSongsView(view.get());
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    ASSERT_TRUE(processEventsUntil([this] { return manager->songs().size() == paths.size(); }));
    // Just under the limit nothing starts; the next 0.1 s reaches it and the walks are asked for
    // without songsOnScreen() being called.
    clock.advance(MusicLibraryManager::kShownSongsCheckWaitsAtMost - 0.1);
    EXPECT_TRUE(heldWalks.empty());
    clock.advance(0.1);
    EXPECT_FALSE(heldWalks.empty()) << "the walks start once the wait is over";
    // The held walks are dropped unanswered, after the manager that waited for them is gone.
    manager.reset();
    heldWalks.clear();

    restart();
    view.reset();
    manager->scanMusicFolders({QUrl::fromLocalFile(music())});
    EXPECT_TRUE(processEventsUntil([this] { return !heldWalks.empty(); })) << "no view: the walks start with the songs";
}

// A song cache written in another order (by an earlier version, or edited by hand) is shown in path
// order all the same.
// The songs shown from the song cache come with their search records and positions, made as the
// file was read: the very records the index would make of them, in their order, given once and
// only for that list.
TEST_F(LaterStartTest, TheShownSongsComeWithTheirSearchRecordsForThatListOnly)
{
    importAndRestart();
    startUntilShown();
    const QList<Song> shown = manager->songs();
    // Taking the lookups hands them over, so the next call for the same list comes back without an
    // index.
    const SongLookups made = manager->takeLookupsMadeWith(shown);
    const QList<LibrarySongIndex> expected = makeLibrarySongIndexes(shown);
    ASSERT_TRUE(made.servesAll(shown.size()));
    const QList<LibrarySongIndex>& records = made.index->records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records.at(i).id, shown.at(i).id) << i;
        ASSERT_EQ(records.at(i).searchComponents(), expected.at(i).searchComponents()) << i;
        // The default of -1 makes a missing position fail, where 0 would pass for the first song.
        ASSERT_EQ(made.positions.value(shown.at(i).id, -1), i) << i;
    }
    EXPECT_FALSE(manager->takeLookupsMadeWith(shown).index) << "given once";

    restart();
    startUntilShown();
    QList<Song> fewer = manager->songs();
    fewer.removeLast();
    // The records and positions belong to the list that was shown. Once it is replaced they no
    // longer fit, so the manager must not hand them out.
    manager->setSongs(fewer);
    EXPECT_FALSE(manager->takeLookupsMadeWith(manager->songs()).index) << "not for another list";
}

TEST_F(LaterStartTest, ACacheFileOutOfPathOrderIsShownInPathOrder)
{
    importAndRestart();
    const QString file = home.file("cache/metadata.json");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto stored = MetadataCacheFile::decode(saved.readAll());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->order, firstImport) << "written in path order";
    QStringList reversed = stored->order;
    std::reverse(reversed.begin(), reversed.end());
    // The same entries are written back in reverse, so that only the order in the file differs
    // from what the import saved.
    ASSERT_TRUE(writeFileAtomically(file, encodeKeyedRecordsInOrder(stored->entries, reversed, SongCache::fields())));
    // A new manager is needed, as the one made by importAndRestart() was created before the file
    // was rewritten.
    restart();
    startUntilShown();
    EXPECT_EQ(songPaths(), firstImport);
    releaseWalks();
    EXPECT_EQ(songPaths(), firstImport);
}

TEST_F(LaterStartTest, AWalkThatFindsAFileGoneAndOneNewPublishesWhatChangedKeepingTheShownIds)
{
    importAndRestart();
    startUntilShown();
    const QString gone = paths.at(5);
    // Both changes are made after the songs are shown and before the walk is released, so the
    // cached list is out of date when the walk reports.
    ASSERT_TRUE(QFile::remove(gone));
    const QString added = files({"0/00000a.mp3"}).constFirst();

    releaseWalks();
    QStringList expected = firstImport;
    expected.removeOne(gone);
    expected.append(added);
    expected.sort();
    EXPECT_EQ(songPaths(), expected);
    // Only the new file is read; the others keep their entries and the ids they were shown with.
    EXPECT_EQ(reads.started, QStringList({added}));
    EXPECT_FALSE(manager->metadataCache().contains(gone));
    EXPECT_EQ(manager->lastImportNewCount(), 1);
    for (const Song& song : manager->songs()) {
        if (song.url.toLocalFile() != added) {
            EXPECT_EQ(song.id, shownIDs.value(song.url.toLocalFile())) << song.url.toLocalFile().toStdString();
        }
    }
}

TEST_F(LaterStartTest, ADuplicateAmongTheShownSongsIsDroppedOnceTheWalkIsIn)
{
    makeDuplicate = true;
    importAndRestart();
    startUntilShown();
    // Duplicates are looked for after the walk, so the second song is visible until then.
    ASSERT_EQ(songPaths(), firstImport) << "both shown as the cache holds them";

    releaseWalks();
    QStringList expected = firstImport;
    // "0/00000.mp3" comes first in path order, so the file at position 1 is the one to go.
    expected.removeOne(paths.at(1));
    EXPECT_EQ(songPaths(), expected);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 1);
    EXPECT_FALSE(manager->metadataCache().contains(paths.at(1)));

    // The next start finds the duplicate it remembers unchanged (checked beside the walk's
    // results): it reads nothing and keeps the songs it showed.
    manager->flushPendingSaves();
    restart();
    songLists = 0;
    startUntilShown();
    const QList<Song> shown = manager->songs();
    releaseWalks();
    EXPECT_TRUE(reads.started.isEmpty());
    EXPECT_EQ(songPaths(), expected);
    EXPECT_TRUE(manager->songs().isSharedWith(shown)) << "nothing is made again for every song";
    EXPECT_EQ(songLists, 1);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 1);
    EXPECT_EQ(manager->importTotal(), firstImport.size()) << "the files found count the duplicate left out";

    // A start that finds the remembered duplicate changed reads it again.
    manager->flushPendingSaves();
    restart();
    startUntilShown();
    // The file changes after the cached songs are shown. The reader then gives it tags made from
    // its own name in place of the copied ones, so it no longer repeats the first song and returns
    // to the library.
    putFile(paths.at(1), "audio, tagged again");
    reads.started.clear();
    releaseWalks();
    EXPECT_EQ(reads.started, QStringList{paths.at(1)});
    EXPECT_EQ(songPaths(), firstImport);
    EXPECT_EQ(manager->lastImportDuplicateCount(), 0);
}
