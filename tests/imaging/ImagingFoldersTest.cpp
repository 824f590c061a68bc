/*
 * Checks the saved imaging folders and the sort orders that lists and rules depend on. Folder
 * bookmarks are written to the standard defaults under a list key and an older single key, then
 * resolved into one list without repeats. The order tests cover ties, digits and casing, first on
 * the sort helpers and then on categories loaded from a file. The last test shows how the length
 * of a folder rule is measured when two rules compete.
 */
#include "ImagingTestSupport.h"

#include "imaging/ImagingFolders.h"
#include "imaging/ImagingOrder.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

QByteArray bookmarkOf(const QString& path)
{
    return *Bookmarks::create(QUrl::fromLocalFile(path));
}

// Bookmarks are raw bytes, which JSON cannot hold, so each is stored as Base64 text.
QByteArray bookmarkList(const QList<QByteArray>& bookmarks)
{
    QJsonArray array;
    for (const QByteArray& bookmark : bookmarks) {
        array.append(QString::fromLatin1(bookmark.toBase64()));
    }
    return toCompactJson(array);
}

QStringList pathsOf(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        paths.append(url.path());
    }
    return paths;
}

} // namespace

class ImagingFoldersTest : public ImagingTest {
protected:
    // The resolver takes no arguments and reads the standard defaults, so the tests have to write
    // to that same store.
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(ImagingFoldersTest, SavedFoldersResolveOnceEachInPathOrder)
{
    // Four entries and the older key name just two folders: the unreadable entry is skipped, the
    // trailing slash makes no difference, and /srv/imaging is found under both keys.
    defaults.setData(kImagingFolderBookmarksKey,
        bookmarkList({bookmarkOf("/srv/Jingles"), "not a bookmark", bookmarkOf("/srv/imaging"), bookmarkOf("/srv/Jingles/")}));
    defaults.setData(kImagingFolderBookmarkKey, bookmarkOf("/srv/imaging"));
    // Case is ignored, so "imaging" precedes "Jingles"; by character codes the capital J would
    // come first.
    EXPECT_EQ(pathsOf(resolveImagingFolderBookmarks()), (QStringList{"/srv/imaging", "/srv/Jingles"}));

    // A list that is not a JSON array of Base64 texts is passed over; the older key still counts.
    defaults.setData(kImagingFolderBookmarksKey, "{\"a\":1}");
    EXPECT_EQ(pathsOf(resolveImagingFolderBookmarks()), QStringList{"/srv/imaging"});

    // An empty value counts as no bookmark, and with the list unusable as well nothing is left to
    // resolve.
    defaults.setData(kImagingFolderBookmarkKey, QByteArray());
    EXPECT_TRUE(resolveImagingFolderBookmarks().isEmpty());
}

TEST(ImagingOrderTest, NamesSortIgnoringCaseWithDigitsAsTextAndStably)
{
    // "Promo 10" comes before "Promo 2" because the digit 1 sorts before 2. "Jingles" and
    // "jingles" compare equal and keep their input order.
    QStringList names{"tags", "Promo 2", "Jingles", "Sweeper", "Promo 10", "jingles", "ident"};
    sortByText(names, [](const QString& name) { return name; });
    EXPECT_EQ(names, (QStringList{"ident", "Jingles", "jingles", "Promo 10", "Promo 2", "Sweeper", "tags"}));
    // Only exact repeats are dropped: the second "b" goes, while "A" and "a" both stay although
    // they sort as equal.
    EXPECT_EQ(uniqueNamesInOrder({"b", "A", "b", "a"}), (QStringList{"A", "a", "b"}));
    EXPECT_TRUE(uniqueNamesInOrder({}).isEmpty());

    const QUrl a = QUrl::fromLocalFile("/i/a.mp3");
    const QUrl b = QUrl::fromLocalFile("/i/B.mp3");
    EXPECT_EQ(uniqueUrlsInPathOrder({b, a, b}), (QList<QUrl>{a, b}));
}

TEST_F(ImagingFoldersTest, CategoriesLoadInNameOrderKeepingTiesInStoredOrder)
{
    QJsonArray categories;
    // "jingles" is stored before "Jingles", so a sort that is not stable, or one that uses case to
    // break ties, would give a different order below.
    for (const char* name : {"Promo 2", "jingles", "Promo 10", "Jingles"}) {
        categories.append(QJsonObject{
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"name", name}, {"colorHex", "#000000"}});
    }
    putFile(customizationFile(), toCompactJson(QJsonObject{{"customCategories", categories}, {"categoryRules", QJsonArray()}}));
    ImagingManager manager;
    QStringList names;
    for (const ImagingCustomCategory& category : manager.customCategories()) {
        names.append(category.name);
    }
    EXPECT_EQ(names, (QStringList{"jingles", "Jingles", "Promo 10", "Promo 2"}));
}

TEST_F(ImagingFoldersTest, FolderRuleLengthsCountWhatAReaderSeesAsCharacters)
{
    // "/Y/././" and "/Y/Cafe" + combining accent are both 7 characters long (the latter is 8 code
    // units), so the rule listed first wins.
    const QString accented = QString::fromUtf8("/Y/Cafe\u0301");
    // The length is taken from the folder path as stored, not from its standardized form.
    // "/Y/././" shortens to "/Y", which has 2 characters and would lose to the accented folder.
    putFile(customizationFile(),
        toCompactJson(QJsonObject{{"customCategories", QJsonArray()}, {"categoryRules", QJsonArray()},
            {"folderCategoryRules",
                QJsonArray{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"folderPath", "/Y/././"}, {"categoryName", "Outer"}},
                    QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"folderPath", accented},
                        {"categoryName", "Accented"}}}}}));
    ImagingManager manager;
    // The file lies below both folders, so only the tie in length and the order of the rules
    // decide.
    EXPECT_EQ(manager.resolveCategory(QUrl::fromLocalFile(accented + "/f.mp3"), "f", std::nullopt), "Outer");
}
