/*
 * Checks the questions and edits a user makes on a loaded library: category lists, categories set
 * by hand, segue points, clearing and rebuilding. Most tests start from library(), which turns a
 * prepared cache file into carts without any audio file. The tests about a running scan create
 * real files and use a gated reader, which holds one read open while the library is cleared or
 * rebuilt and then lets it go, to show what becomes of late results.
 */
#include "ImagingTestSupport.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"

using namespace kestovane;
using namespace kestovane::test;

class ImagingQueriesTest : public ImagingTest {
protected:
    // /I/1.mp3 … in path order: a sweeper, two promos, a promo filed under Spots by hand.
    std::unique_ptr<ImagingManager> library()
    {
        // The cache file must exist before the manager is built, because it is read at
        // construction. Publishing the cached carts then needs only the paths under /I.
        putFile(metadataFile(),
            toCompactJson(QJsonObject{{"/I/1.mp3", cacheEntry("Sweep", "Sweepers")},
                {"/I/2.mp3", cacheEntry("zebra promo", "Station Promos")}, {"/I/3.mp3", cacheEntry("Apple promo", "Station Promos")},
                {"/I/4.mp3", cacheEntry("Spot", "Station Promos", "Spots")}}));
        auto manager = std::make_unique<ImagingManager>(&fakeMediaInfo);
        manager->publishCachedCarts({QUrl::fromLocalFile("/I")});
        return manager;
    }
    // Three files in Imaging, one of which a gated reader holds.
    void audioFiles()
    {
        audioFile("Imaging/a.mp3");
        audioFile("Imaging/b-held.mp3");
        audioFile("Imaging/c.mp3");
    }
    // Finds a cart by its exact title. Callers read a field at once or copy the cart, since later
    // edits may change the list behind the reference.
    const ImagingItem& cart(ImagingManager& manager, const char* title)
    {
        for (const ImagingItem& item : manager.items()) {
            if (item.title == title) {
                return item;
            }
        }
        // Static, so that the returned reference stays valid. ADD_FAILURE marks the test as failed
        // but lets it run on, so there must be something to return.
        static ImagingItem none;
        ADD_FAILURE() << "no cart " << title;
        return none;
    }
};

TEST_F(ImagingQueriesTest, CategoryNameListsAndTheCartsOfOneCategory)
{
    auto manager = library();
    manager->addCustomCategory("Beds", "#000000", "tag.fill");
    // Beds is listed although no cart uses it, because the category exists. Station Promos and
    // Sweepers come from cart types, and Spots from the category set by hand.
    EXPECT_EQ(manager->categoryNamesInUse(), (QStringList{"Beds", "Spots", "Station Promos", "Sweepers"}));
    // The name matches whatever its case, and the carts come by title: "Apple promo" is the later
    // path but stands first. The cart "Spot" has the same type but is left out, because its own
    // category goes before the type.
    EXPECT_EQ(titlesOf(manager->itemsInCustomCategory("station promos")), (QStringList{"Apple promo", "zebra promo"}));
    EXPECT_EQ(titlesOf(manager->itemsInCustomCategory("Spots")), QStringList{"Spot"});
    EXPECT_TRUE(manager->itemsInCustomCategory("Nothing").isEmpty());

    manager->addCustomCategory("Sweepers", "#000000", "tag.fill");
    QStringList all = manager->allCategoryNames();
    EXPECT_EQ(all.size(), 16); // the fifteen titles and Beds: "Sweepers" only once
    EXPECT_EQ(all.count("Sweepers"), 1);
    EXPECT_EQ(all.front(), "Beds");

    // Names that differ only in case both stay in the list: fifteen type titles and "sweepers"
    // make 16.
    ImagingManager other;
    other.addCustomCategory("sweepers", "#000000", "tag.fill");
    all = other.allCategoryNames();
    EXPECT_EQ(all.size(), 16);
    const qsizetype at = all.indexOf("Sweepers");
    // Either order of the two is accepted, as a sort that ignores case sees them as equal. value()
    // returns an empty string for an index outside the list, so the neighbours need no range
    // check.
    EXPECT_TRUE(all.value(at - 1) == "sweepers" || all.value(at + 1) == "sweepers");
}

TEST_F(ImagingQueriesTest, SettingACategoryByHand)
{
    auto manager = library();
    const QUuid sweep = cart(*manager, "Sweep").id;

    manager->setCustomCategory(QString(" Music Beds "), sweep); // a type's title: no category made
    EXPECT_EQ(cart(*manager, "Sweep").customCategory, "Music Beds");
    EXPECT_TRUE(manager->customCategories().isEmpty());
    // The choice is stored in the cache entry as well as on the cart, with the surrounding spaces
    // removed.
    EXPECT_EQ(manager->metadataCache().value("/I/1.mp3").customCategory, "Music Beds");

    // This name is neither a type's title nor a known category, so a category is created for it
    // with a default colour and symbol.
    manager->setCustomCategory(QString("New Spots"), sweep);
    ASSERT_EQ(manager->customCategories().size(), 1);
    EXPECT_EQ(manager->customCategories()[0].name, "New Spots");
    EXPECT_EQ(manager->customCategories()[0].colorHex, "#F59E0B");
    EXPECT_EQ(manager->customCategories()[0].iconSymbol, "tag.fill");

    manager->setCustomCategory(QString("   "), sweep); // blank: the rules decide again
    EXPECT_EQ(cart(*manager, "Sweep").customCategory, std::nullopt);
    EXPECT_EQ(manager->metadataCache().value("/I/1.mp3").customCategory, std::nullopt);

    manager->setCustomCategory(QString("Spots"), QUuid::createUuid()); // unknown id
    EXPECT_EQ(cart(*manager, "Sweep").customCategory, std::nullopt);
}

TEST_F(ImagingQueriesTest, SeguePointsLiveInTheCacheEntries)
{
    auto manager = library();
    const ImagingItem spot = cart(*manager, "Spot");
    manager->setSeguePoint(4.5, spot);
    EXPECT_EQ(manager->seguePointSeconds(spot), 4.5);
    // Not a number is ignored and does not clear the point: 4.5 stays. Only nullopt clears it.
    manager->setSeguePoint(std::numeric_limits<double>::quiet_NaN(), spot); // never stored
    EXPECT_EQ(manager->seguePointSeconds(spot), 4.5);
    // The returned set names the carts that took a point, so the random id is missing from it.
    EXPECT_EQ(manager->applySeguePoints({{spot.id, 2.0}, {cart(*manager, "Sweep").id, 1.0}, {QUuid::createUuid(), 9.0}}),
        (QSet<QUuid>{spot.id, cart(*manager, "Sweep").id}));
    EXPECT_EQ(manager->seguePointSeconds(spot), 2.0);
    EXPECT_EQ(manager->seguePointSeconds(cart(*manager, "Sweep")), 1.0);
    manager->setSeguePoint(std::nullopt, spot);
    EXPECT_EQ(manager->seguePointSeconds(spot), std::nullopt);
    // Writes the pending save now, so that the timer count of 0 at the end shows that the cart
    // without an entry started no save of its own.
    manager->flushPendingSaves();
    EXPECT_EQ(jsonOf(metadataFile()).value("/I/1.mp3").toObject().value("seguePointSeconds"), 1.0);

    // A cart without a cache entry keeps no point and nothing is saved.
    ImagingItem stranger;
    // The path lies under /I but has no cache entry, and the item is not one of the manager's
    // carts.
    stranger.url = QUrl::fromLocalFile("/I/none.mp3");
    manager->setSeguePoint(3.0, stranger);
    EXPECT_TRUE(manager->applySeguePoints({{stranger.id, 3.0}}).isEmpty());
    manager->applySeguePoints({});
    EXPECT_EQ(manager->seguePointSeconds(stranger), std::nullopt);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(ImagingQueriesTest, ClearingDropsCartsAndCacheButKeepsCategories)
{
    auto manager = library();
    manager->addCustomCategory("Beds", "#000000", "tag.fill");
    manager->setSeguePoint(4.5, manager->items()[0]); // a cache save is now pending
    manager->clearLibrary();
    EXPECT_TRUE(manager->items().isEmpty());
    EXPECT_TRUE(manager->metadataCache().isEmpty());
    // library() had put this file on disk. Clearing removes it at once and does not wait for a
    // delayed save.
    EXPECT_FALSE(QFile::exists(metadataFile()));
    EXPECT_EQ(manager->customCategories().size(), 1);
    clock.advance(1.0);
    manager->flushPendingSaves();
    EXPECT_FALSE(QFile::exists(metadataFile())); // the pending save did not bring the entries back

    manager->clearLibrary(); // no file any more: fine
    EXPECT_EQ(manager->lastImportNewCount(), 0);
}

TEST_F(ImagingQueriesTest, ClearingDuringAScanStopsIt)
{
    audioFiles();
    GatedReader gate("held");
    auto manager = std::make_unique<ImagingManager>(gate.reader());
    manager->scanImagingFolders({folder("Imaging")});
    gate.waitUntilHolding(1);
    manager->clearLibrary();
    // The import state resets at once, although a read is still held by the gate.
    EXPECT_FALSE(manager->isImporting());
    EXPECT_EQ(manager->importProgress(), 0.0);

    gate.release();
    manager->waitForBackgroundWork(); // the stopped scan's results come back and are dropped
    EXPECT_TRUE(manager->items().isEmpty());
    EXPECT_TRUE(manager->metadataCache().isEmpty());
    EXPECT_FALSE(manager->isImporting());
    // Moves the clock and flushes, so that a save started by the dropped results would show up as
    // a file.
    clock.advance(1.0);
    manager->flushPendingSaves();
    EXPECT_FALSE(QFile::exists(metadataFile()));
}

TEST_F(ImagingQueriesTest, RebuildingDuringAScanStartsOneFreshScan)
{
    audioFiles();
    // rebuildLibrary takes no folders and finds them through this bookmark, so it must be saved
    // before the call.
    UserDefaults::standard().setData(kImagingFolderBookmarkKey, *Bookmarks::create(folder("Imaging")));
    GatedReader gate("held");
    auto manager = std::make_unique<ImagingManager>(gate.reader());
    manager->scanImagingFolders({folder("Imaging")});
    gate.waitUntilHolding(1);
    manager->rebuildLibrary();
    // The old scan's read is still held, yet the cache is already empty and the new scan counts as
    // running.
    EXPECT_TRUE(manager->isImporting());
    EXPECT_TRUE(manager->metadataCache().isEmpty());

    gate.release();
    manager->waitForBackgroundWork();
    EXPECT_FALSE(manager->isImporting());
    // Three carts and not more: late results of the first scan add nothing. All three files count
    // as new because the rebuild had emptied the cache.
    EXPECT_EQ(manager->items().size(), 3);
    EXPECT_EQ(manager->lastImportNewCount(), 3);
}
