#include "library/MetadataCacheFile.h"
#include "library/MusicLibraryManager.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MusicLibraryManagerTest : public KestovaneTest {
protected:
    QString cacheDir() const { return home.file("library"); }
    QString metadataPath() const { return QDir(cacheDir()).filePath("metadata.json"); }
    QString bucketsPath() const { return QDir(cacheDir()).filePath("customBuckets.json"); }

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
    for (int i = 0; i < 10; ++i) {
        manager.setMetadataCacheEntry("/m/a.mp3", entry(QString::number(i)));
        manager.scheduleMetadataCacheSave();
        clock.advance(0.05);
        EXPECT_FALSE(QFile::exists(metadataPath())) << "written after change " << i;
    }
    // The snapshot was taken when the save was scheduled.
    manager.setMetadataCacheEntry("/m/a.mp3", entry("not scheduled"));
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

    MusicLibraryManager manager(cacheDir(), MusicLibraryManager::CacheRead::inBackground);
    EXPECT_FALSE(manager.hasReadMetadataCache()) << "taken in on the main thread only after construction";
    // An import that could not wait: its entry and its save come before the file is in.
    manager.setMetadataCacheEntry("/m/both.mp3", entry("Newer"));
    manager.scheduleMetadataCacheSave();
    clock.advance(0.2);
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

TEST_F(MusicLibraryManagerTest, TheTwoSavesNeverCancelEachOther)
{
    MusicLibraryManager manager(cacheDir());
    manager.setMetadataCacheEntry("/m/a.mp3", entry("A"));
    manager.scheduleMetadataCacheSave();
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

    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec(); // ends with aboutToQuit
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

TEST_F(MusicLibraryManagerTest, OneBadRecordCostsOnlyItselfAndTheOriginalIsKeptAside)
{
    const QByteArray original = R"({"/m/a.mp3":{"title":"A","artist":"X"},"/m/bad.mp3":{"title":"B"},"/m/c.mp3":{"title":"C","artist":"Y"}})";
    putFile(metadataPath(), original);
    MusicLibraryManager manager(cacheDir());
    EXPECT_EQ(manager.metadataCache().size(), 2);
    EXPECT_TRUE(manager.metadataCache().contains("/m/c.mp3"));
    const QStringList aside = filesMovedAside(metadataPath());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentsOf(aside.first()), original);

    clock.advance(MusicLibraryManager::kSaveDelay);
    settle(manager);
    EXPECT_EQ(storedTitles().keys().size(), 2);
}

TEST_F(MusicLibraryManagerTest, AnUnreadableFileIsMovedAsideBeforeAnythingIsWritten)
{
    putFile(metadataPath(), "{ not json");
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
    putFile(metadataPath(), R"({"\/Users\/me\/Music\/a.mp3":{"title":"A","artist":"B","durationSeconds":200.5,)"
                            R"("importedAt":726000000.5,"artworkPath":"\/Users\/me\/art\/x.jpg","customBucket":"Drive"}})");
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
    EXPECT_EQ(manager.cachedArtwork("0"), QByteArray("0"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().last(), "0");

    manager.storeArtwork("256", "new");
    EXPECT_EQ(manager.artworkMemoryCache().size(), 256);
    EXPECT_TRUE(manager.artworkMemoryCache().contains("0")) << "looked up just before";
    EXPECT_FALSE(manager.artworkMemoryCache().contains("1"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().size(), 256);

    manager.storeArtwork("2", "replaced");
    EXPECT_EQ(manager.artworkMemoryCache().size(), 256);
    EXPECT_EQ(manager.cachedArtwork("2"), QByteArray("replaced"));
    EXPECT_EQ(manager.artworkMemoryCacheOrder().last(), "2");
    EXPECT_EQ(manager.artworkMemoryCacheOrder().count("2"), 1);

    manager.removeCachedArtwork("2");
    EXPECT_FALSE(manager.cachedArtwork("2"));
    EXPECT_FALSE(manager.artworkMemoryCacheOrder().contains("2"));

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
