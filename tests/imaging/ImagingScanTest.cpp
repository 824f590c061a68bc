#include "AudioFixtures.h"
#include "ImagingTestSupport.h"

#include "imaging/ImagingImportThrottle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Bookmarks.h"

#include <QSignalSpy>

using namespace kestovane;
using namespace kestovane::test;

// Adds the recorded progress signals and numbered files to the common fixture. The lists belong to
// the test and not to a manager, so values of several managers add up unless the test clears them.
class ImagingScanTest : public ImagingTest {
protected:
    // Records every value of importCurrentTitle, importCurrent and importProgress.
    void record(ImagingManager& manager)
    {
        // The manager is also the context object, so the connection and its captured reference end
        // together with it. Call this once per manager, as a second call would record every value
        // twice.
        QObject::connect(&manager, &ImagingManager::importCurrentTitleChanged, &manager,
            [this, &manager] { titles.append(manager.importCurrentTitle()); });
        QObject::connect(&manager, &ImagingManager::importCurrentChanged, &manager,
            [this, &manager] { currents.append(manager.importCurrent()); });
        QObject::connect(&manager, &ImagingManager::importProgressChanged, &manager,
            [this, &manager] { progresses.append(manager.importProgress()); });
    }

    // `count` empty audio files in `relative`, named f000.mp3, f001.mp3, …
    QList<QUrl> audioFiles(const QString& relative, int count)
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            // Three digits with leading zeros make path order the same as number order, so f002
            // comes before f010.
            urls.append(audioFile(QStringLiteral("%1/f%2.mp3").arg(relative).arg(i, 3, 10, QLatin1Char('0'))));
        }
        return urls;
    }

    QStringList titles;
    QList<int> currents;
    QList<double> progresses;
};

TEST_F(ImagingScanTest, AFullScanBuildsOneCartPerAudioFileInPathOrder)
{
    audioFile("Imaging/b.mp3");
    audioFile("Imaging/Sweepers/ID One.wav");
    audioFile("Imaging/Sub/Intro.MP3");
    audioFile("Imaging/a.flac");
    // This text file, the hidden file and the file in a hidden folder must all be left out, so
    // four of the seven files become carts.
    putFile(home.file("Imaging/notes.txt"), "text");
    audioFile("Imaging/.hidden.mp3");
    audioFile("Imaging/.Hidden Folder/x.mp3");

    CountingReader reader;
    ImagingManager manager(reader.reader());
    record(manager);
    // A folder given twice, and one inside another, still yield every file once.
    manager.scanImagingFolders({folder("Imaging"), folder("Imaging/Sub"), folder("Imaging")});
    EXPECT_TRUE(manager.isImporting());
    waitForScan(manager);

    const QString root = home.file("Imaging/");
    // Path order ignores case: "b.mp3" stands before "Sub", which by character code would come
    // first. The upper-case extension of Intro.MP3 is accepted as well.
    EXPECT_EQ(pathsOf(manager.items()),
        (QStringList{root + "a.flac", root + "b.mp3", root + "Sub/Intro.MP3", root + "Sweepers/ID One.wav"}));
    EXPECT_EQ(reader.count(), 4);
    EXPECT_EQ(manager.lastImportNewCount(), 4);
    EXPECT_EQ(manager.importTotal(), 4);
    EXPECT_EQ(manager.importCurrent(), 4);
    EXPECT_EQ(manager.importProgress(), 1.0);

    // Two phase texts, one title for each of the four files read and an empty one at the end make
    // 7.
    ASSERT_EQ(titles.size(), 7);
    EXPECT_EQ(titles.front(), "Scanning folder...");
    EXPECT_EQ(titles[1], "Found 4 files...");
    // Compared as a set, so the test does not depend on the order in which reads finish. These are
    // file names without the extension, while the cart's title below comes from the reader: "ID
    // One" here, "ID ONE" there.
    EXPECT_EQ(QSet<QString>(titles.begin() + 2, titles.end() - 1), (QSet<QString>{"a", "b", "Intro", "ID One"}));
    EXPECT_EQ(titles.back(), "");

    const ImagingItem& sweeper = manager.items()[3];
    EXPECT_EQ(sweeper.title, "ID ONE");
    EXPECT_EQ(sweeper.duration, "0:07");
    EXPECT_EQ(sweeper.type, ImagingType::sweeper);
    EXPECT_TRUE(sweeper.isMetadataLoaded);
    EXPECT_EQ(manager.metadataCache().size(), 4);

    // A second scan reads nothing and gives every cart a new id.
    const QUuid firstId = manager.items()[0].id;
    manager.scanImagingFolders({folder("Imaging")});
    waitForScan(manager);
    EXPECT_EQ(reader.count(), 4);
    EXPECT_EQ(manager.lastImportNewCount(), 0);
    EXPECT_EQ(manager.items().size(), 4);
    EXPECT_NE(manager.items()[0].id, firstId);

    // The finished scan has left a save pending, which falls due when the delay has passed.
    clock.advance(ImagingManager::kSaveDelay);
    manager.flushPendingSaves();
    EXPECT_EQ(jsonOf(metadataFile()).size(), 4);
}

TEST_F(ImagingScanTest, ProgressIsShownForTheFirstAndLastReadAndOncePerStride)
{
    // The rows fit a stride of files / 120, but at least 1. For 600 files the stride is 5, which
    // gives 600 / 5 = 120 publications and one more, because both the first and the last read are
    // shown. Up to 120 files, every read is shown.
    const struct {
        int files;
        int stride;
        int publications;
    } cases[] = {{10, 1, 10}, {119, 1, 119}, {120, 1, 120}, {240, 2, 121}, {600, 5, 121}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(ImagingImportThrottle(0, c.files).stride(), c.stride);
        // Each round has a folder of its own, so its scan finds exactly the files made for it.
        const QString name = QStringLiteral("Strides%1").arg(c.files);
        audioFiles(name, c.files);
        ImagingManager manager(&fakeMediaInfo);
        // Must come before the new manager is recorded, or values of the round before would be
        // counted too.
        currents.clear();
        record(manager);
        manager.scanImagingFolders({folder(name)});
        waitForScan(manager);
        // The test clock stands still, so only the counts decide.
        EXPECT_EQ(currents.size(), c.publications);
        EXPECT_EQ(currents.front(), 1);
        EXPECT_EQ(currents.back(), c.files);
        for (qsizetype i = 1; i < currents.size(); ++i) {
            EXPECT_LE(currents[i] - currents[i - 1], c.stride);
        }
    }
}

TEST_F(ImagingScanTest, ReadsAfterAPauseAreShownWhateverTheStride)
{
    // With 600 files the stride is 5, so four reads cannot fill it. The second and fourth follow
    // too soon and stay hidden, and the third is let through by its time alone.
    ImagingImportThrottle throttle(0, 600);
    EXPECT_TRUE(throttle.finishOne(10.0)); // the first
    EXPECT_FALSE(throttle.finishOne(10.05));
    EXPECT_TRUE(throttle.finishOne(10.17)); // 0.12 s after the last one shown
    EXPECT_FALSE(throttle.finishOne(10.2));
}

TEST_F(ImagingScanTest, CachedFilesCountAsDoneFromTheStart)
{
    // 48 of the 50 files get a cache entry under their local path, which leaves two to be read.
    const QList<QUrl> files = audioFiles("Imaging", 50);
    QJsonObject cache;
    for (int i = 0; i < 48; ++i) {
        cache.insert(files[i].path(), QJsonObject{{"title", QStringLiteral("Cached %1").arg(i)}, {"type", "Sweepers"}});
    }
    putFile(metadataFile(), toCompactJson(cache));

    CountingReader reader;
    ImagingManager manager(reader.reader());
    record(manager);
    manager.scanImagingFolders({folder("Imaging")});
    waitForScan(manager);
    EXPECT_EQ(reader.count(), 2);
    EXPECT_EQ(manager.importTotal(), 50);
    EXPECT_EQ(manager.lastImportNewCount(), 2);
    // The first value shown already includes the cached files, so progress starts at 48 / 50 =
    // 0.96 and not at zero.
    EXPECT_EQ(currents, (QList<int>{48, 49, 50}));
    EXPECT_EQ(progresses, (QList<double>{0.96, 0.98, 1.0}));
    EXPECT_EQ(manager.items().size(), 50);
    EXPECT_EQ(manager.items()[0].title, "Cached 0");
}

TEST_F(ImagingScanTest, AScanDoesNothingWhileAnotherRunsOrWithoutFolders)
{
    audioFile("Imaging/a-held.mp3");
    GatedReader gate("held");
    auto manager = std::make_unique<ImagingManager>(gate.reader());
    // Without folders the call returns with no scan started and no title shown.
    manager->scanImagingFolders({});
    EXPECT_FALSE(manager->isImporting());
    EXPECT_EQ(manager->importCurrentTitle(), "");

    manager->scanImagingFolders({folder("Imaging")});
    gate.waitUntilHolding(1);
    // Ignored while the first scan is held. The library ends with the one cart from Imaging.
    manager->scanImagingFolders({folder("Other")});
    // Starts at -1, so that a reported 0 differs from a callback that was not called.
    int newCount = -1;
    manager->scanForNewImaging({folder("Imaging")}, [&newCount](int count) { newCount = count; });
    EXPECT_EQ(newCount, 0); // refused at once

    gate.release();
    waitForScan(*manager);
    EXPECT_EQ(manager->items().size(), 1);
}

TEST_F(ImagingScanTest, AFolderWithoutAudioGivesAnEmptyLibrary)
{
    // Writing the text file also creates the folder. "Missing" is not created at all, and a folder
    // that does not exist must not stop the scan.
    putFile(home.file("Imaging/notes.txt"), "text");
    ImagingManager manager(&fakeMediaInfo);
    record(manager);
    manager.scanImagingFolders({folder("Imaging"), folder("Missing")});
    waitForScan(manager);
    EXPECT_EQ(titles, (QStringList{"Scanning folder...", "Found 0 files...", ""}));
    // A total of 0 leaves no fraction to compute, yet the progress must still end at 1.0.
    EXPECT_EQ(progresses, QList<double>{1.0});
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_EQ(manager.importTotal(), 0);
    EXPECT_EQ(manager.lastImportNewCount(), 0);
}

TEST_F(ImagingScanTest, TheNewImagingScanAddsOnlyFilesThatAreNeitherCartsNorCached)
{
    audioFiles("Imaging", 20);
    // Cached, but its file is missing at the full scan: no cart.
    const QString late = home.file("Imaging/late.mp3");
    // The entry is on disk before the manager loads its cache, while the file itself is created
    // only after the full scan.
    putFile(metadataFile(), toCompactJson(QJsonObject{{late, cacheEntry("Late", "Sweepers")}}));

    CountingReader reader;
    ImagingManager manager(reader.reader());
    manager.scanImagingFolders({folder("Imaging")});
    waitForScan(manager);
    ASSERT_EQ(manager.items().size(), 20);
    ASSERT_EQ(manager.lastImportNewCount(), 20);
    // Copied now, to show after the merge that existing carts are kept and not rebuilt as a full
    // scan would do.
    const QUuid keptId = manager.items()[5].id;

    // Nothing new: 0, and the count of the last import stays.
    audioFile("Imaging/late.mp3");
    record(manager);
    int added = -1;
    // The callback writes to a local variable by reference, so the test waits for the scan before
    // it reads the variable or ends.
    manager.scanForNewImaging({folder("Imaging")}, [&added](int count) { added = count; });
    EXPECT_EQ(manager.importCurrentTitle(), "Scanning for new imaging...");
    waitForScan(manager);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(manager.lastImportNewCount(), 20);
    // The total counts only new files, so it is 0 here and not 20.
    EXPECT_EQ(manager.importTotal(), 0);
    EXPECT_EQ(manager.importCurrent(), 0);
    EXPECT_EQ(manager.importProgress(), 1.0);
    EXPECT_EQ(manager.items().size(), 20); // the cached file without a cart is not added
    EXPECT_EQ(reader.count(), 20);

    // Three new files among them.
    audioFile("Imaging/new c.mp3");
    audioFile("Imaging/new a.mp3");
    audioFile("Imaging/Deeper/new b.mp3");
    manager.scanForNewImaging({folder("Imaging")}, [&added](int count) { added = count; });
    waitForScan(manager);
    EXPECT_EQ(added, 3);
    // 20 reads from the full scan and 3 for the new files. The file that was cached without being
    // a cart is not read either.
    EXPECT_EQ(reader.count(), 23);
    EXPECT_EQ(manager.importTotal(), 3);
    EXPECT_EQ(manager.lastImportNewCount(), 3);
    EXPECT_EQ(manager.items().size(), 23);
    // The expected order comes from a sort that minds case, while the library's own order ignores
    // it. Titles used in this test should therefore share one case.
    QStringList sorted = titlesOf(manager.items());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(titlesOf(manager.items()), sorted); // all in title order now
    EXPECT_TRUE(std::any_of(manager.items().cbegin(), manager.items().cend(),
        [&keptId](const ImagingItem& item) { return item.id == keptId; })); // old carts keep their ids

    // No folders at all: 0 and nothing changes.
    added = -1;
    // Without folders the callback runs before the call returns, so no wait is needed.
    manager.scanForNewImaging({}, [&added](int count) { added = count; });
    EXPECT_EQ(added, 0);
    EXPECT_EQ(manager.lastImportNewCount(), 3);
}

TEST_F(ImagingScanTest, TheMergeKeepsTheOrderOfCartsWhoseTitlesDifferOnlyInCase)
{
    const QUrl a = audioFile("Imaging/a.mp3");
    const QUrl b = audioFile("Imaging/b.mp3");
    // Titles come from the cache here, so that they can differ in case alone.
    putFile(metadataFile(),
        toCompactJson(QJsonObject{{a.path(), cacheEntry("jingle", "Sweepers")},
            {b.path(), cacheEntry("Jingle", "Sweepers")}}));
    ImagingManager manager(&fakeMediaInfo);
    manager.scanImagingFolders({folder("Imaging")});
    waitForScan(manager);
    audioFile("Imaging/c.mp3");
    manager.scanForNewImaging({folder("Imaging")}, [](int) {});
    waitForScan(manager);
    // The full scan lists a.mp3 before b.mp3. Ignoring case, their titles are equal, so the merge
    // must leave them in that order, and "C" sorts ahead of both. A sort that minds case would
    // swap the two.
    EXPECT_EQ(titlesOf(manager.items()), (QStringList{"C", "jingle", "Jingle"}));
}

TEST_F(ImagingScanTest, PublishingTheCachedCartsReadsNoFile)
{
    const QString root = home.file("Imaging/");
    QJsonObject cache;
    // None of these files is created on disk: carts are built from the entries alone.
    for (const char* name : {"Sweepers/b.mp3", "a.mp3", "Promos/gone.mp3"}) {
        cache.insert(root + name, cacheEntry(name, "Sweepers"));
    }
    cache.insert(home.file("Elsewhere/x.mp3"), cacheEntry("x", "Sweepers"));
    // This folder's name begins with "Imaging", so comparing paths as plain text prefixes would
    // wrongly take the file in. The match has to end at a folder boundary.
    cache.insert(home.file("Imaging Extra/y.mp3"), cacheEntry("y", "Sweepers"));
    putFile(metadataFile(), toCompactJson(cache));

    CountingReader reader;
    ImagingManager manager(reader.reader());
    // Set before publishing, because the carts take their publish setting from the category when
    // they are built.
    manager.setCategoryPublishesMetadata(true, "Sweepers");
    manager.publishCachedCarts({folder("Imaging")});
    EXPECT_EQ(pathsOf(manager.items()), (QStringList{root + "a.mp3", root + "Promos/gone.mp3", root + "Sweepers/b.mp3"}));
    EXPECT_EQ(reader.count(), 0);
    EXPECT_FALSE(manager.isImporting());
    EXPECT_TRUE(manager.items()[0].publishMetadata);
    EXPECT_TRUE(manager.items()[0].isMetadataLoaded);

    // Without folders given, the saved imaging folders are used.
    UserDefaults::standard().setData(kImagingFolderBookmarkKey, *Bookmarks::create(folder("Elsewhere")));
    // The new list replaces the old one: the three carts from Imaging are gone.
    manager.publishCachedCarts();
    EXPECT_EQ(pathsOf(manager.items()), QStringList{home.file("Elsewhere/x.mp3")});
}

TEST_F(ImagingScanTest, TheReaderTakesTitleAndLengthAndFallsBackToTheFileName)
{
    // The length is cut to whole seconds, and minutes are not carried into hours: 3725 s is 62 *
    // 60 + 5, so "62:05". Zero, negative, infinite and undefined lengths give no duration. When
    // the file is not readable as media, the title and length that came with it are both ignored.
    const struct {
        ImagingMediaInfo info;
        const char* title;
        std::optional<QString> duration;
    } cases[] = {
        {{true, std::nullopt, 59.9}, "clip", "0:59"}, // no title tag; truncated, not rounded
        {{true, QString(""), 60.0}, "", "1:00"},       // an empty title stays empty
        {{true, QString("Morning ID"), 3725.0}, "Morning ID", "62:05"},
        {{true, QString("Zero"), 0.0}, "Zero", std::nullopt},
        {{true, QString("Negative"), -3.0}, "Negative", std::nullopt},
        {{true, QString("Endless"), std::numeric_limits<double>::infinity()}, "Endless", std::nullopt},
        {{true, QString("Unknown"), std::nan("")}, "Unknown", std::nullopt},
        {{false, QString("Ignored"), 30.0}, "clip", std::nullopt}, // not readable as media
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        // A folder for each case gives the file a new path. The path is the cache key, so no entry
        // from an earlier case can take the place of the read.
        const QString name = QStringLiteral("Reader%1").arg(index++);
        const QUrl file = audioFile(name + "/clip.mp3");
        // The reader refers to the current table row. That holds because the scan is waited for
        // inside the same loop round.
        ImagingManager manager([&c](const QString&) { return c.info; });
        manager.scanImagingFolders({folder(name)});
        waitForScan(manager);
        ASSERT_EQ(manager.items().size(), 1);
        const ImagingCache entry = manager.metadataCache().value(file.path());
        EXPECT_EQ(entry.title, QString::fromUtf8(c.title));
        EXPECT_EQ(entry.duration, c.duration);
    }
}

TEST_F(ImagingScanTest, TheApplicationReaderReadsTagsAndLengthsOfRealFiles)
{
    const QString tagged = home.file("Imaging/Sweepers/tagged.mp3");
    const QString untagged = home.file("Imaging/Sweepers/untagged.wav");
    // ffmpeg does not create missing folders, so this has to come first.
    QDir().mkpath(home.file("Imaging/Sweepers"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2.5", "-metadata",
        "title=Morning ID", tagged}));
    // Dropping the metadata and asking for bit-exact output keeps tags out of the file, so its
    // title has to come from the file name.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=61.5", "-map_metadata",
        "-1", "-fflags", "+bitexact", untagged}));
    // The extension makes this an audio file for the search, but the content cannot be read as
    // media. It must still become a cart, titled by its file name and without a duration.
    putFile(home.file("Imaging/broken.mp3"), QByteArray(4096, 'x'));

    ImagingManager manager; // the application's own reader
    manager.scanImagingFolders({folder("Imaging")});
    waitForScan(manager);
    ASSERT_EQ(manager.items().size(), 3);
    // Path order puts the file lying directly in Imaging before those in Sweepers. It gets the
    // type misc, while the tagged file in the subfolder becomes a sweeper.
    const ImagingItem& broken = manager.items()[0];
    EXPECT_EQ(broken.title, "broken");
    EXPECT_EQ(broken.duration, std::nullopt);
    EXPECT_EQ(broken.type, ImagingType::misc);
    const ImagingItem& withTag = manager.items()[1];
    EXPECT_EQ(withTag.title, "Morning ID");
    // The real length of 2.5 s is cut to 2 s, as 61.5 s is cut to 1:01 below.
    EXPECT_EQ(withTag.duration, "0:02");
    EXPECT_EQ(withTag.type, ImagingType::sweeper);
    const ImagingItem& withoutTag = manager.items()[2];
    EXPECT_EQ(withoutTag.title, "untagged");
    EXPECT_EQ(withoutTag.duration, "1:01");
}
