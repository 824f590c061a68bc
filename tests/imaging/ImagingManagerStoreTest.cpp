/*
 * Checks when the manager writes its two files and which state goes into them. A change starts a
 * delayed save on the test clock, so a test moves the clock to make the save fall due and then
 * calls flushPendingSaves to wait for the write before it reads the file. Quitting the application
 * writes pending saves without that delay.
 */
#include "ImagingTestSupport.h"

#include <QSignalSpy>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Returns the names in file order. A missing list reads as an empty array and gives no names.
QStringList publishedNames(const QJsonObject& customization)
{
    QStringList names;
    for (const QJsonValue& entry : customization.value("metadataCategories").toArray()) {
        names.append(entry.toObject().value("categoryName").toString());
    }
    return names;
}

} // namespace

class ImagingManagerStoreTest : public ImagingTest {};

TEST_F(ImagingManagerStoreTest, StartsEmptyWritesNothingAndBuildsNoCartsFromTheCache)
{
    {
        // The block destroys the manager before the files are looked for, so the check also covers
        // a write made on destruction.
        ImagingManager manager;
        EXPECT_TRUE(QFileInfo(ImagingManager::defaultCacheDir()).isDir());
        EXPECT_EQ(ImagingManager::defaultCacheDir(), home.file(".local/share/Kestovane/ImagingCache"));
        EXPECT_TRUE(manager.items().isEmpty());
        EXPECT_TRUE(manager.metadataCache().isEmpty());
        EXPECT_TRUE(manager.customCategories().isEmpty());
        EXPECT_FALSE(manager.isImporting());
    }
    EXPECT_FALSE(QFile::exists(metadataFile()));
    EXPECT_FALSE(QFile::exists(customizationFile()));

    putFile(metadataFile(), R"({"/i/a.mp3":{"title":"A","type":"Sweepers"}})");
    ImagingManager manager;
    EXPECT_EQ(manager.metadataCache().size(), 1);
    EXPECT_TRUE(manager.items().isEmpty());
}

TEST_F(ImagingManagerStoreTest, ABurstOfSavesWritesOnceWithTheLastState)
{
    ImagingManager manager;
    // The calls fall at 0, 0.01, 0.02, 0.03 and 0.04 s. The delay counts from the last one, so the
    // file is due at 0.04 s plus kSaveDelay and holds all five names.
    for (int i = 1; i <= 5; ++i) {
        if (i > 1) {
            clock.advance(0.01);
        }
        manager.setCategoryPublishesMetadata(true, QStringLiteral("Cat %1").arg(i));
    }
    clock.advance(ImagingManager::kSaveDelay - 0.001);
    EXPECT_FALSE(QFile::exists(customizationFile())); // no write during the burst or right after it
    clock.advance(0.001);
    manager.flushPendingSaves(); // nothing is pending any more: waits for the write that fell due
    EXPECT_EQ(publishedNames(jsonOf(customizationFile())),
        (QStringList{"Cat 1", "Cat 2", "Cat 3", "Cat 4", "Cat 5"}));
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(ImagingManagerStoreTest, AChangeAfterTheSaveCallIsNotInThatWrite)
{
    audioFile("Imaging/a.mp3");
    audioFile("Imaging/b-held.mp3");
    GatedReader gate("held");
    auto manager = std::make_unique<ImagingManager>(gate.reader());
    // The cache is still empty here, and this is the state the write must contain, although an
    // entry arrives before the delay is over.
    manager->saveCache();
    manager->scanImagingFolders({folder("Imaging")});
    gate.waitUntilHolding(1);
    // Results reach the cache through the event loop, so it has to run until the first one is in.
    // The gate still holds the other file, which keeps the scan unfinished.
    while (manager->metadataCache().isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_EQ(manager->metadataCache().size(), 1); // a.mp3 was read after the save call

    clock.advance(ImagingManager::kSaveDelay);
    manager->flushPendingSaves();
    EXPECT_EQ(contentsOf(metadataFile()), "{}");

    gate.release();
    waitForScan(*manager);
    clock.advance(ImagingManager::kSaveDelay);
    manager->flushPendingSaves();
    EXPECT_EQ(jsonOf(metadataFile()).size(), 2);
}

TEST_F(ImagingManagerStoreTest, PendingSavesAreWrittenWhenTheApplicationQuits)
{
    ImagingManager manager;
    manager.setCategoryPublishesMetadata(true, "Station Promos");
    // Emits the signal by name without quitting. The clock has not moved, so the write can only
    // come from the quit handling.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(publishedNames(jsonOf(customizationFile())), QStringList{"Station Promos"});
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}
