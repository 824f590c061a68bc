/*
 * Drives MusicLibraryManager through its cache folder and checks both what it holds in memory and
 * what it leaves on disk. The saving tests set an entry, schedule a save, move the test clock past
 * the delay and call settle before storedTitles decodes the file; without settle, the read could
 * come ahead of the write. The damage tests go the other way: they put a broken file in place and
 * start a manager on it, and the last one does so in child processes that are killed during the
 * start.
 */
#include "library/MetadataCacheFile.h"
#include "library/MusicLibraryManager.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MusicLibraryManagerTest : public KestovaneTest {
protected:
    QString cacheDir() const { return home.file("library"); }
    QString metadataPath() const { return QDir(cacheDir()).filePath("metadata.json"); }
    QString bucketsPath() const { return QDir(cacheDir()).filePath("customBuckets.json"); }

    // Fills in an artist as well as a title, since a record with a title alone is dropped as
    // damaged when the file is read, as the repair tests below show.
    static SongCache entry(const QString& title)
    {
        SongCache record;
        record.title = title;
        record.artist = "Artist";
        return record;
    }

    // The titles stored in "metadata.json" as it stands on disk, by path.
    QHash<QString, QString> storedTitles() const
    {
        QHash<QString, QString> titles;
        // A file that does not decode gives an empty hash, the same as one without entries, so
        // tests for a file not yet written ask QFile::exists instead.
        if (const auto file = MetadataCacheFile::decode(contentsOf(metadataPath()))) {
            for (auto it = file->entries.constBegin(); it != file->entries.constEnd(); ++it) {
                titles.insert(it.key(), it.value().title);
            }
        }
        return titles;
    }

    // Writes the saves still waiting and waits for every write.
    static void settle(MusicLibraryManager& manager) { manager.flushPendingSaves(); }
};

} // namespace

TEST_F(MusicLibraryManagerTest, LivesInMusicLibraryCacheBesideTheAppFolder)
{
    MusicLibraryManager manager;
    EXPECT_EQ(manager.cacheDir(), QDir(AppPaths::applicationSupport()).filePath("MusicLibraryCache"));
    EXPECT_TRUE(QFileInfo(manager.cacheDir()).isDir());
    EXPECT_EQ(manager.artworkFileURL("abc").toLocalFile(), QDir(manager.cacheDir()).filePath("artwork/YWJj.jpg"));
    EXPECT_TRUE(manager.metadataCache().isEmpty());
    EXPECT_TRUE(manager.songs().isEmpty());
}

TEST_F(MusicLibraryManagerTest, TheSaveWaitsForThePauseAfterTheLastChange)
{
    MusicLibraryManager manager(cacheDir());
    // Ten changes, 0.05 s apart. Each schedule starts the delay afresh; a delay counted from the
    // first change would run out inside this loop, which lasts 0.5 s.
    for (int i = 0; i < 10; ++i) {
        manager.setMetadataCacheEntry("/m/a.mp3", entry(QString::number(i)));
        manager.scheduleMetadataCacheSave();
        clock.advance(0.05);
        EXPECT_FALSE(QFile::exists(metadataPath())) << "written after change " << i;
    }
    // The snapshot was taken when the save was scheduled.
    manager.setMetadataCacheEntry("/m/a.mp3", entry("not scheduled"));
    // The last schedule lies 0.05 s back, so this reaches 0.11 s after it, still inside the delay;
    // the next step reaches 0.13 s.
    clock.advance(0.06);
    EXPECT_FALSE(QFile::exists(metadataPath()));
    clock.advance(0.02);
    settle(manager);
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "9");

    manager.scheduleMetadataCacheSave();
    clock.advance(0.2);
    settle(manager);
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "not scheduled") << "a second burst writes again";
}

TEST_F(MusicLibraryManagerTest, ACacheReadInTheBackgroundNeverLosesWhatCameInMeanwhile)
{
    {
        MusicLibraryManager writer(cacheDir());
        writer.setMetadataCacheEntry("/m/old.mp3", entry("Old"));
        writer.setMetadataCacheEntry("/m/both.mp3", entry("From file"));
        writer.scheduleMetadataCacheSave();
        clock.advance(0.2);
        settle(writer);
    }
    ASSERT_EQ(storedTitles().size(), 2);

    // The entries read in the background are taken in through the event loop. No events are
    // processed before processEventsUntil, so the check below finds them not yet taken in, however
    // fast the read is.
    MusicLibraryManager manager(cacheDir(), MusicLibraryManager::CacheRead::inBackground);
    EXPECT_FALSE(manager.hasReadMetadataCache()) << "taken in on the main thread only after construction";
    // An import that could not wait: its entry and its save come before the file is in.
    manager.setMetadataCacheEntry("/m/both.mp3", entry("Newer"));
    manager.scheduleMetadataCacheSave();
    clock.advance(0.2);
    // Even a forced flush must hold this save back: the manager knows just /m/both.mp3 at this
    // point, and writing that would lose /m/old.mp3.
    settle(manager);
    EXPECT_EQ(storedTitles().value("/m/both.mp3"), "From file") << "nothing written over the file before it is read";

    bool told = false;
    manager.whenMetadataCacheRead(&manager, [&told] { told = true; });
    ASSERT_TRUE(processEventsUntil([&] { return manager.hasReadMetadataCache(); }));
    EXPECT_TRUE(told);
    EXPECT_EQ(manager.metadataCache().value("/m/old.mp3").title, "Old");
    EXPECT_EQ(manager.metadataCache().value("/m/both.mp3").title, "Newer");
    clock.advance(0.2);
    settle(manager);
    EXPECT_EQ(storedTitles(), (QHash<QString, QString>{{"/m/old.mp3", "Old"}, {"/m/both.mp3", "Newer"}}))
        << "the file keeps every song, the newer entry winning";
}

TEST_F(MusicLibraryManagerTest, ACacheReadThatWaitsToBeAskedStartsOnceAndOnlyWhenAsked)
{
    {
        MusicLibraryManager writer(cacheDir());
        writer.setMetadataCacheEntry("/m/old.mp3", entry("Old"));
        writer.scheduleMetadataCacheSave();
        clock.advance(0.2);
        settle(writer);
    }
    MusicLibraryManager manager(cacheDir(), MusicLibraryManager::CacheRead::whenAsked);
    bool told = false;
    manager.whenMetadataCacheRead(&manager, [&told] { told = true; });
    // Keeps the event loop running for a while, so a read started too early would have its chance
    // to arrive; the false result means that the wait ran out.
    EXPECT_FALSE(processEventsUntil([&] { return manager.hasReadMetadataCache(); }, 200)) << "nothing read before it is asked";
    EXPECT_FALSE(told) << "whoever waits for the read keeps waiting";
    EXPECT_TRUE(manager.metadataCache().isEmpty());

    manager.readMetadataCacheNow();
    manager.readMetadataCacheNow();
    ASSERT_TRUE(processEventsUntil([&] { return manager.hasReadMetadataCache(); }));
    EXPECT_TRUE(told);
    EXPECT_EQ(manager.metadataCache().value("/m/old.mp3").title, "Old");
    EXPECT_EQ(manager.metadataCache().size(), 1) << "read once";
}

TEST_F(MusicLibraryManagerTest, TheTwoSavesNeverCancelEachOther)
{
    MusicLibraryManager manager(cacheDir());
    manager.setMetadataCacheEntry("/m/a.mp3", entry("A"));
    manager.scheduleMetadataCacheSave();
    // Sets the two saves 0.1 s apart. After the next 0.03 s the metadata save is 0.13 s old and
    // due, the customization save only 0.03 s. With one shared timer, the second schedule would
    // have put off the first save.
    clock.advance(0.1);
    MusicCustomBucket bucket;
    bucket.name = "Drive";
    bucket.colorHex = "#3B82F6";
    manager.setCustomBuckets({bucket});
    manager.scheduleCustomizationSave();
    clock.advance(0.03);
    // The metadata save is on the write queue now; the customization save still waits.
    ASSERT_TRUE(processEventsUntil([&] { return storedTitles().contains("/m/a.mp3"); }));
    EXPECT_FALSE(QFile::exists(bucketsPath()));
    clock.advance(0.1);
    settle(manager);
    EXPECT_TRUE(contentsOf(bucketsPath()).contains("Drive"));
}

TEST_F(MusicLibraryManagerTest, QuitWritesTheSavesStillWaiting)
{
    auto manager = std::make_unique<MusicLibraryManager>(cacheDir());
    manager->setMetadataCacheEntry("/m/a.mp3", entry("A"));
    manager->scheduleMetadataCacheSave();
    MusicCustomBucket bucket;
    bucket.name = "Drive";
    bucket.colorHex = "#3B82F6";
    manager->setCustomBuckets({bucket});
    manager->scheduleCustomizationSave();

    // Queued so that it runs once exec has started; exit called before the loop runs has no
    // effect.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec(); // ends with aboutToQuit
    // The unique_ptr still holds the manager here, so these writes came from quitting and not from
    // its destructor. The clock was never advanced, so the delay did not run out either.
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "A");
    EXPECT_TRUE(contentsOf(bucketsPath()).contains("Drive"));
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(MusicLibraryManagerTest, DestructionWritesAWaitingSave)
{
    {
        MusicLibraryManager manager(cacheDir());
        manager.setMetadataCacheEntry("/m/a.mp3", entry("A"));
        manager.scheduleMetadataCacheSave();
    }
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "A");
}

// The file stays in place until the write of its repair replaces it, a copy keeps every byte of
// it, and the repair is written at once, not after the save delay: a process killed at any moment
// leaves the damaged original (repaired again at the next start) or the repair.
TEST_F(MusicLibraryManagerTest, OneBadRecordCostsOnlyItselfAndTheFileIsRepairedInPlaceAtOnce)
{
    struct Case {
        const char* name;
        QString path;
        QByteArray original;
        QByteArray kept; // a text every readable record leaves in the repair
        int readable;
    };
    // The bad record lacks its artist in the first file and its id in the second; the other
    // records are sound. The kept text shows that the rewrite carries over the fields of a good
    // record, such as the segue point 181.5.
    const Case cases[] = {
        {"metadata.json", metadataPath(),
            R"({"/m/a.mp3":{"title":"A","artist":"X","seguePointSeconds":181.5},"/m/bad.mp3":{"title":"B"},)"
            R"("/m/c.mp3":{"title":"C","artist":"Y"}})",
            "181.5", 2},
        {"customBuckets.json", bucketsPath(),
            R"({"buckets":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Drive","colorHex":"#112233"},)"
            R"({"name":"No id","colorHex":"#445566"}]})",
            "Drive", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so that the count of copies and the sum of records
        // belong to this file alone.
        QDir(cacheDir()).removeRecursively();
        putFile(c.path, c.original);
        testing::internal::CaptureStdout();
        auto manager = std::make_unique<MusicLibraryManager>(cacheDir());
        manager->flushPendingSaves(); // nothing waits for the clock: this only waits for the writes under way
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(printed.contains("Kept a copy of the damaged file aside")) << printed.toStdString();
        // One file exists per case, so the other count is 0: 2 + 0 for the metadata, 0 + 1 for the
        // buckets.
        EXPECT_EQ(manager->metadataCache().size() + manager->customBuckets().size(), c.readable);

        const QStringList aside = filesMovedAside(c.path);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(contentsOf(aside.first()), c.original);
        const QByteArray repaired = contentsOf(c.path);
        EXPECT_NE(repaired, c.original);
        EXPECT_TRUE(repaired.contains(c.kept));

        manager.reset();
        MusicLibraryManager again(cacheDir());
        EXPECT_EQ(again.metadataCache().size() + again.customBuckets().size(), c.readable);
        EXPECT_EQ(filesMovedAside(c.path).size(), 1) << "a repaired file needs no second copy";
    }
}

// A write that fails says so in one line naming the file and the reason; the next change writes
// the whole file again.
TEST_F(MusicLibraryManagerTest, AFailedSaveSaysSoAndTheNextChangeRetries)
{
    MusicLibraryManager manager(cacheDir());
    QDir().mkpath(metadataPath()); // a folder in the file's place: the write fails
    manager.setMetadataCacheEntry("/m/a.mp3", entry("A"));
    manager.scheduleMetadataCacheSave();
    clock.advance(MusicLibraryManager::kSaveDelay);
    testing::internal::CaptureStdout();
    settle(manager);
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(printed.count('\n'), 1) << printed.toStdString();
    EXPECT_TRUE(printed.contains("could not save " + metadataPath() + ": ")) << printed.toStdString();

    QDir(metadataPath()).removeRecursively();
    manager.setMetadataCacheEntry("/m/b.mp3", entry("B"));
    manager.scheduleMetadataCacheSave();
    clock.advance(MusicLibraryManager::kSaveDelay);
    settle(manager);
    // A save writes the whole cache, so A, whose own write failed, reaches the disk along with B.
    EXPECT_EQ(storedTitles().size(), 2);
}

TEST_F(MusicLibraryManagerTest, AnUnreadableFileIsMovedAsideBeforeAnythingIsWritten)
{
    putFile(metadataPath(), "{ not json");
    // Sound JSON, but without a buckets list, which makes it as unreadable as the broken text
    // above.
    putFile(bucketsPath(), R"({"folders":[]})");
    MusicLibraryManager manager(cacheDir());
    EXPECT_TRUE(manager.metadataCache().isEmpty());
    EXPECT_TRUE(manager.customBuckets().isEmpty());
    EXPECT_EQ(filesMovedAside(metadataPath()).size(), 1);
    EXPECT_EQ(filesMovedAside(bucketsPath()).size(), 1);

    manager.setMetadataCacheEntry("/m/a.mp3", entry("A"));
    manager.scheduleMetadataCacheSave();
    clock.advance(MusicLibraryManager::kSaveDelay);
    settle(manager);
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "A");
}

TEST_F(MusicLibraryManagerTest, ReadsTheFilesAsTheEarlierEncoderWroteThem)
{
    // The slashes in the paths are escaped, which JSON reads as plain slashes, so the key becomes
    // /Users/me/Music/a.mp3. importedAt counts seconds from 1 January 2001 UTC: 726000000.5 is
    // 8402 days and 67200.5 s, which gives 3 January 2024, 18:40:00.5.
    putFile(metadataPath(), R"({"\/Users\/me\/Music\/a.mp3":{"title":"A","artist":"B","durationSeconds":200.5,)"
                            R"("importedAt":726000000.5,"artworkPath":"\/Users\/me\/art\/x.jpg","customBucket":"Drive"}})");
    // Stored as gamma, beta, Alpha, the list comes back in name order regardless of case. beta has
    // a lower-case id and no iconSymbol, so it must be accepted and given folder.fill.
    putFile(bucketsPath(), R"({"buckets":[{"id":"6B29FC40-CA47-1067-B31D-00DD010662DA","name":"gamma","colorHex":"#FF0000","iconSymbol":"star"},)"
                           R"({"id":"6b29fc40-ca47-1067-b31d-00dd010662db","name":"beta","colorHex":"#00FF00"},)"
                           R"({"id":"6B29FC40-CA47-1067-B31D-00DD010662DC","name":"Alpha","colorHex":"#0000FF"}]})");
    MusicLibraryManager manager(cacheDir());
    const SongCache record = manager.metadataCache().value("/Users/me/Music/a.mp3");
    EXPECT_EQ(record.title, "A");
    EXPECT_EQ(record.artworkPath, "/Users/me/art/x.jpg");
    ASSERT_TRUE(record.importedAt);
    EXPECT_EQ(record.importedAt->toUTC().toString(Qt::ISODateWithMs), "2024-01-03T18:40:00.500Z");
    ASSERT_EQ(manager.customBuckets().size(), 3);
    EXPECT_EQ(manager.customBuckets()[0].name, "Alpha");
    EXPECT_EQ(manager.customBuckets()[1].name, "beta");
    EXPECT_EQ(manager.customBuckets()[2].name, "gamma");
    EXPECT_EQ(manager.customBuckets()[1].iconSymbol, "folder.fill");
    EXPECT_TRUE(filesMovedAside(metadataPath()).isEmpty());
}

TEST_F(MusicLibraryManagerTest, ANonFiniteValueNeverEntersARecordOrStopsTheSaves)
{
    MusicLibraryManager manager(cacheDir());
    SongCache record = entry("A");
    // JSON has no way to write NaN or infinity. setMetadataCacheEntry drops such a value and keeps
    // the record, so the title still reaches the file.
    record.durationSeconds = std::nan("");
    record.seguePointSeconds = INFINITY;
    record.introPointSeconds = 4.0;
    manager.setMetadataCacheEntry("/m/a.mp3", record);
    EXPECT_FALSE(manager.metadataCache().value("/m/a.mp3").durationSeconds);
    EXPECT_FALSE(manager.metadataCache().value("/m/a.mp3").seguePointSeconds);
    manager.scheduleMetadataCacheSave();
    clock.advance(MusicLibraryManager::kSaveDelay);
    settle(manager);
    EXPECT_EQ(storedTitles().value("/m/a.mp3"), "A");
}

TEST_F(MusicLibraryManagerTest, ArtworkMemoryCacheKeepsTheMostRecentlyUsed256)
{
    MusicLibraryManager manager(cacheDir());
    for (int i = 0; i < 256; ++i) {
        manager.storeArtwork(QString::number(i), QByteArray::number(i));
    }
    EXPECT_EQ(manager.artworkMemoryCache().size(), 256);

    EXPECT_FALSE(manager.cachedArtwork("missing"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().first(), "0") << "a miss leaves the order as it was";
    // A lookup that finds something counts as use: the order becomes 1, 2 and so on up to 255,
    // then 0, which makes 1 the next to go when 256 is stored.
    EXPECT_EQ(manager.cachedArtwork("0"), QByteArray("0"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().last(), "0");

    manager.storeArtwork("256", "new");
    EXPECT_EQ(manager.artworkMemoryCache().size(), 256);
    EXPECT_TRUE(manager.artworkMemoryCache().contains("0")) << "looked up just before";
    EXPECT_FALSE(manager.artworkMemoryCache().contains("1"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().size(), 256);

    // Storing a key again replaces its data and moves it to the end. A second entry in the order
    // would let the two containers drift apart, hence the count below.
    manager.storeArtwork("2", "replaced");
    EXPECT_EQ(manager.artworkMemoryCache().size(), 256);
    EXPECT_EQ(manager.cachedArtwork("2"), QByteArray("replaced"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().last(), "2");
    EXPECT_EQ(manager.artworkMemoryCacheOrder().count("2"), 1);

    manager.removeCachedArtwork("2");
    EXPECT_FALSE(manager.cachedArtwork("2"));
    EXPECT_FALSE(manager.artworkMemoryCacheOrder().contains("2"));

    // Pruning keeps the listed keys that are cached, in their order of use: 3 was last used before
    // 0. A listed key that is not cached adds nothing, and an empty list clears the cache.
    manager.pruneArtworkMemoryCache({"0", "3", "unknown"});
    EXPECT_EQ(manager.artworkMemoryCacheOrder(), QStringList({"3", "0"}));
    EXPECT_EQ(manager.artworkMemoryCache().size(), 2);
    manager.pruneArtworkMemoryCache({});
    EXPECT_TRUE(manager.artworkMemoryCache().isEmpty());
    EXPECT_TRUE(manager.artworkMemoryCacheOrder().isEmpty());
}

TEST_F(MusicLibraryManagerTest, FieldsAnnounceOnlyChanges)
{
    MusicLibraryManager manager(cacheDir());
    int announced = 0;
    QObject::connect(&manager, &MusicLibraryManager::customBucketsChanged, [&] { ++announced; });
    MusicCustomBucket bucket;
    bucket.name = "Drive";
    manager.setCustomBuckets({bucket});
    manager.setCustomBuckets({bucket});
    EXPECT_EQ(announced, 1);
}

// Runs `start` in a child process that is killed `microseconds` after it began (at once for 0),
// whatever it is doing then, and waits for the child to end.
template <typename Start>
void runKilledAfter(int microseconds, Start start)
{
    // Text still in the buffer would be copied into the child by fork and could be printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The timer is made in the child, since fork does not pass timers on. SIGKILL cannot be
        // caught or blocked, so it can stop the child in the middle of a write.
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGKILL;
        timer_t timer{};
        itimerspec due{};
        // A zero time would disarm the timer, so a delay of 0 becomes 1 µs, or 1000 ns. The
        // longest delay used here, 12800 µs, gives 12,800,000 ns, well below the one second that
        // tv_nsec must stay under.
        due.it_value.tv_nsec = std::max(microseconds, 1) * 1000L;
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || timer_settime(timer, 0, &due, nullptr) != 0) {
            std::_Exit(3);
        }
        if (!std::freopen("/dev/null", "w", stdout)) {
            std::_Exit(4);
        }
        start();
        // _Exit runs no destructors and no exit handlers, so a child that finishes in time saves
        // nothing more on its way out.
        std::_Exit(0);
    }
    int status = 0;
    // Once the child is gone it can no longer change the files, so the caller looks at their final
    // state.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// A process killed at any moment of a start that repairs a damaged file leaves the damaged
// original or the repair in place, never less: every readable record, with its segue point, trim
// or folder rule, is there at the next start, which repairs what is still damaged. The stores are
// never destroyed in the child: no save at teardown.
TEST_F(MusicLibraryManagerTest, AKillDuringTheRepairLosesNoRecord)
{
    struct Case {
        const char* name;
        QString path;
        QByteArray original;
        std::function<void()> start;
        QByteArray kept; // a text of a readable record
        std::function<int()> readAtNextStart; // records read by a fresh store, which also repairs
    };
    const QString imagingFolder = ImagingManager::defaultCacheDir();
    const auto startImaging = [] {
        auto* store = new ImagingManager([](const QString&) { return ImagingMediaInfo{}; });
        store->flushPendingSaves();
    };
    // Opens a fresh store and adds up what it read. The category Spots and its folder rule make 2,
    // as the category without an id is dropped. The metadata case also reaches 2, with a and c, so
    // one expected number serves both.
    const auto imagingRecords = [] {
        ImagingManager store([](const QString&) { return ImagingMediaInfo{}; });
        store.flushPendingSaves();
        return int(store.metadataCache().size() + store.customCategories().size() + store.folderCategoryRules().size());
    };
    const Case cases[] = {
        {"metadata.json", metadataPath(),
            R"({"/m/a.mp3":{"title":"A","artist":"X","seguePointSeconds":181.5},"/m/bad.mp3":{"title":"B"},)"
            R"("/m/c.mp3":{"title":"C","artist":"Y","defaultTrimStartSeconds":1.25}})",
            [this] { (new MusicLibraryManager(cacheDir()))->flushPendingSaves(); }, "181.5",
            [this] {
                MusicLibraryManager next(cacheDir());
                next.flushPendingSaves();
                return int(next.metadataCache().size());
            }},
        {"imaging_customization.json", QDir(imagingFolder).filePath(kImagingCustomizationFileName),
            R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Spots","colorHex":"#111111"},)"
            R"({"name":"No id","colorHex":"#333333"}],"categoryRules":[],)"
            R"("folderCategoryRules":[{"id":"6BA7B813-9DAD-11D1-80B4-00C04FD430C8","folderPath":"/i/Spots","categoryName":"Spots"}]})",
            startImaging, "/i/Spots", imagingRecords},
    };
    for (const Case& c : cases) {
        // The doubling delays put the kill at different stages of the start. What a given delay
        // hits depends on the machine, so the checks below must hold at any stage, the finished
        // repair included.
        for (int delay : {0, 50, 100, 200, 400, 800, 1600, 3200, 6400, 12800}) {
            SCOPED_TRACE(std::string(c.name) + " killed after " + std::to_string(delay) + " µs");
            QDir(cacheDir()).removeRecursively();
            QDir(imagingFolder).removeRecursively();
            putFile(c.path, c.original);
            runKilledAfter(delay, c.start);

            // Looked at before the next start, which rewrites a damaged file and could hide what
            // the kill left.
            EXPECT_TRUE(contentsOf(c.path).contains(c.kept)) << "the file in place is the original or the repair";
            testing::internal::CaptureStdout();
            EXPECT_EQ(c.readAtNextStart(), 2);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(contentsOf(c.path).contains(c.kept));
            EXPECT_FALSE(contentsOf(c.path).contains("No id") || contentsOf(c.path).contains("bad.mp3"))
                << "the next start repairs what is still damaged";
        }
    }
}
