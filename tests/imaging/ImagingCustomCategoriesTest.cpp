/*
 * Checks adding, renaming and deleting custom categories and how each change spreads to whatever
 * refers to the category by name. Rules, publish entries, cached carts and shown carts hold the
 * name as text, so a rename or a deletion has to reach them all. Most tests start from one library
 * in which "Promos" stands in each of these places. Saves are delayed, so a test flushes them
 * before it reads the files back.
 */
#include "ImagingTestSupport.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

QStringList namesOf(const QList<ImagingCustomCategory>& categories)
{
    QStringList names;
    for (const ImagingCustomCategory& category : categories) {
        names.append(category.name);
    }
    return names;
}


// The key is a parameter because categories store their name under "name" while rules and publish
// entries use "categoryName". The fields are taken by value, so the caller's object stays as it
// was.
QJsonObject withName(const char* key, const char* name, QJsonObject fields = {})
{
    fields.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    fields.insert(QString::fromLatin1(key), name);
    return fields;
}

} // namespace

class ImagingCustomCategoriesTest : public ImagingTest {
protected:
    // Carts: /I/Promos/a.mp3 and /I/b.mp3 (custom category "promos" by hand) and /I/c.mp3 (a
    // sweeper); a folder rule, a keyword rule and the publish setting name "Promos"; a cart
    // without a cache entry cannot exist, so every cart here has one.
    std::unique_ptr<ImagingManager> libraryWithPromos()
    {
        // Only b.mp3 carries the category in its cache entry. The cart in /I/Promos has none there
        // and gets it from the folder rule, so the two show the hand-set and the rule-given path
        // separately.
        putFile(metadataFile(),
            toCompactJson(QJsonObject{{"/I/Promos/a.mp3", cacheEntry("A", "Station Promos")},
                {"/I/b.mp3", cacheEntry("B", "Sweepers", "promos")}, {"/I/c.mp3", cacheEntry("C", "Sweepers")}}));
        putFile(customizationFile(),
            toCompactJson(QJsonObject{
                {"customCategories",
                    QJsonArray{withName("name", "Promos", {{"colorHex", "#2563EB"}, {"iconSymbol", "megaphone.fill"}})}},
                {"categoryRules", QJsonArray{withName("categoryName", "Promos", {{"keywords", "zzz"}})}},
                {"folderCategoryRules", QJsonArray{withName("categoryName", "Promos", {{"folderPath", "/I/Promos"}})}},
                {"metadataCategories", QJsonArray{withName("categoryName", "promos")}}}));
        // Both files must be written before this, since the manager takes its carts and rules from
        // them.
        auto manager = std::make_unique<ImagingManager>(&fakeMediaInfo);
        // The carts come out in path order: b.mp3 at 0, c.mp3 at 1 and Promos/a.mp3 at 2. The
        // tests below rely on these indexes.
        manager->publishCachedCarts({QUrl::fromLocalFile("/I")});
        return manager;
    }
};

TEST_F(ImagingCustomCategoriesTest, AddingTrimsRefusesTakenNamesAndKeepsNameOrder)
{
    ImagingManager manager;
    manager.addCustomCategory("  Promos \n", "#111111", "star");
    // The name is taken, as case does not count, so the first category keeps its colour. The blank
    // name that follows is refused as well.
    manager.addCustomCategory("promos", "#222222", "tag.fill");
    manager.addCustomCategory("   ", "#333333", "tag.fill");
    ASSERT_EQ(manager.customCategories().size(), 1);
    EXPECT_EQ(manager.customCategories()[0].name, "Promos");
    EXPECT_EQ(manager.customCategories()[0].colorHex, "#111111");

    manager.addCustomCategory("Zeta", "#000000", "tag.fill");
    manager.addCustomCategory("alpha", "#000000", "tag.fill");
    manager.addCustomCategory("Beta", "#000000", "tag.fill");
    // Case is ignored in the order; by plain character codes "Beta" would come before "alpha".
    EXPECT_EQ(namesOf(manager.customCategories()), (QStringList{"alpha", "Beta", "Promos", "Zeta"}));

    EXPECT_EQ(manager.categoryColorHex(QString("PROMOS")), "#111111");
    EXPECT_EQ(manager.categoryIconSymbol(QString("promos")), "star");
    EXPECT_EQ(manager.categoryColorHex(std::nullopt), std::nullopt);
    // "Sweepers" is the name of a built-in type and not a custom category, so it has no colour
    // here.
    EXPECT_EQ(manager.categoryColorHex(QString("Sweepers")), std::nullopt);

    // Without the flush the file might not yet hold the categories, because saving is delayed.
    manager.flushPendingSaves();
    EXPECT_EQ(jsonOf(customizationFile()).value("customCategories").toArray().size(), 4);
}

TEST_F(ImagingCustomCategoriesTest, ARenameCarriesTheNameEverywhereTheOldOneStood)
{
    auto manager = libraryWithPromos();
    // The copy keeps its id, and it is the id that tells the manager which category to change when
    // the name differs.
    ImagingCustomCategory edited = manager->customCategories()[0];
    edited.name = " Spots ";
    edited.colorHex = "#DC2626";
    manager->updateCustomCategory(edited);

    EXPECT_EQ(manager->customCategories()[0].name, "Spots");
    EXPECT_EQ(manager->customCategories()[0].colorHex, "#DC2626");
    EXPECT_EQ(manager->items()[0].customCategory, "Spots"); // /I/b.mp3, set by hand
    EXPECT_EQ(manager->items()[2].customCategory, "Spots"); // /I/Promos/a.mp3, by its folder
    // The cache is checked apart from the carts, because it is what gets saved. A name changed
    // only on the carts would be lost on the next load.
    EXPECT_EQ(manager->metadataCache().value("/I/b.mp3").customCategory, "Spots");
    EXPECT_EQ(manager->categoryRules()[0].categoryName, "Spots");
    EXPECT_EQ(manager->folderCategoryRules()[0].categoryName, "Spots");
    EXPECT_TRUE(manager->categoryPublishesMetadata(QString("Spots")));

    // The rules now give the new name: the folder's cart keeps it without a hand-set category.
    manager->setCustomCategory(std::nullopt, manager->items()[2].id);
    EXPECT_EQ(manager->items()[2].customCategory, "Spots");
    // Publishing follows the cart to its new label, because the publish entry was renamed along
    // with the rule.
    EXPECT_TRUE(manager->items()[2].publishMetadata);

    manager->flushPendingSaves();
    EXPECT_EQ(jsonOf(metadataFile()).value("/I/b.mp3").toObject().value("customCategory"), "Spots");
    EXPECT_EQ(jsonOf(customizationFile()).value("folderCategoryRules").toArray()[0].toObject().value("categoryName"),
        "Spots");
}

TEST_F(ImagingCustomCategoriesTest, ACaseOnlyRenameSavesOnlyTheCategories)
{
    auto manager = libraryWithPromos();
    // Anything still pending from the setup is written first, and then the file is removed. If it
    // exists again at the end, the rename must have written it.
    manager->flushPendingSaves();
    QFile::remove(metadataFile());
    ImagingCustomCategory edited = manager->customCategories()[0];
    edited.name = "PROMOS";
    manager->updateCustomCategory(edited);
    EXPECT_EQ(manager->customCategories()[0].name, "PROMOS");
    // The old spelling can stay in the cache, since names match without regard to case and the
    // cart still belongs to the category.
    EXPECT_EQ(manager->metadataCache().value("/I/b.mp3").customCategory, "promos");
    manager->flushPendingSaves();
    EXPECT_FALSE(QFile::exists(metadataFile()));
    EXPECT_EQ(jsonOf(customizationFile()).value("customCategories").toArray()[0].toObject().value("name"), "PROMOS");
}

TEST_F(ImagingCustomCategoriesTest, ARenameOntoAnotherCategorysNameOrAnUnknownIdChangesNothing)
{
    auto manager = libraryWithPromos();
    manager->addCustomCategory("Spots", "#000000", "tag.fill");
    // This is a copy taken after "Spots" was added. The names are in order, so before[0] is
    // "Promos" in each of the three attempts below.
    const QList<ImagingCustomCategory> before = manager->customCategories();
    // Renaming "Promos" to "spots" would leave two categories that no lookup by name could tell
    // apart.
    ImagingCustomCategory twin = before[0];
    twin.name = "spots";
    manager->updateCustomCategory(twin);
    ImagingCustomCategory unknown = before[0];
    unknown.id = QUuid::createUuid();
    unknown.name = "Other";
    manager->updateCustomCategory(unknown);
    ImagingCustomCategory blank = before[0];
    blank.name = "  ";
    manager->updateCustomCategory(blank);
    // The whole lists are compared, so a changed colour, icon, id or order would fail here too.
    EXPECT_EQ(manager->customCategories(), before);

    // Deleting one of the two now removes only that one.
    manager->deleteCustomCategory("Spots");
    EXPECT_EQ(namesOf(manager->customCategories()), QStringList{"Promos"});
}

TEST_F(ImagingCustomCategoriesTest, DeletingRemovesTheCategoryItsRulesAndPublishingAndFilesItsCartsAsUncategorized)
{
    auto manager = libraryWithPromos();
    manager->deleteCustomCategory("Promos");
    EXPECT_TRUE(manager->customCategories().isEmpty());
    EXPECT_TRUE(manager->categoryRules().isEmpty());
    EXPECT_TRUE(manager->folderCategoryRules().isEmpty());
    // The publish entry was stored as "promos", so deletion also matches names ignoring case.
    EXPECT_TRUE(manager->metadataCategories().isEmpty());
    EXPECT_EQ(manager->items()[0].customCategory, "Uncategorized"); // was promos by hand
    // Once the folder rule is gone this cart would fall back to its type name "Station Promos";
    // the explicit "Uncategorized" prevents that.
    EXPECT_EQ(manager->items()[2].customCategory, "Uncategorized"); // was Promos by its folder
    EXPECT_EQ(manager->items()[1].customCategory, std::nullopt);    // the sweeper is untouched
    // The mark is kept in the cache even for the cart whose entry had no custom category before.
    EXPECT_EQ(manager->metadataCache().value("/I/Promos/a.mp3").customCategory, "Uncategorized");

    // "Sweepers" is no custom category, yet its carts are marked too.
    manager->deleteCustomCategory("Sweepers");
    EXPECT_EQ(manager->items()[1].customCategory, "Uncategorized");
}
