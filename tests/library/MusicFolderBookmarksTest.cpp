/*
 * Stores folder bookmarks in a preferences file of the test's own and checks which folders
 * resolveMusicFolderBookmarks reads back. Two keys feed it: a JSON list of Base64 bookmarks and a
 * single raw bookmark, which are joined into one list of distinct URLs in path order.
 */
#include "library/MusicFolderBookmarks.h"
#include "TestHome.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MusicFolderBookmarksTest : public KestovaneTest {
protected:
    static QByteArray bookmark(const QString& path) { return *Bookmarks::create(QUrl::fromLocalFile(path)); }

    static QByteArray list(const QStringList& paths)
    {
        QJsonArray array;
        for (const QString& path : paths) {
            array.append(QString::fromLatin1(bookmark(path).toBase64()));
        }
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

    UserDefaults defaults{home.file("preferences.json")};
};

} // namespace

TEST_F(MusicFolderBookmarksTest, ListsEachFolderOnceInPathOrderReachableOrNot)
{
    EXPECT_TRUE(resolveMusicFolderBookmarks(defaults).isEmpty());

    // /music is in the list twice and /Users/me/a in both places, yet each comes back once; /Music
    // counts as a folder of its own.
    defaults.setData("musicFolderBookmarks", list({"/Volumes/b/Music", "/music", "/Users/me/a", "/Music", "/music"}));
    defaults.setData("musicFolderBookmark", bookmark("/Users/me/a"));
    EXPECT_EQ(resolveMusicFolderBookmarks(defaults),
        (QList<QUrl>{QUrl::fromLocalFile("/music"), QUrl::fromLocalFile("/Music"), QUrl::fromLocalFile("/Users/me/a"),
            QUrl::fromLocalFile("/Volumes/b/Music")}));
}

TEST_F(MusicFolderBookmarksTest, AnUnreadableListStillLeavesTheSingleFolder)
{
    defaults.setData("musicFolderBookmarks", "not json");
    defaults.setData("musicFolderBookmark", bookmark("/srv/music"));
    EXPECT_EQ(resolveMusicFolderBookmarks(defaults), QList<QUrl>{QUrl::fromLocalFile("/srv/music")});

    // A valid JSON list this time, so the entries are judged one by one, and none yields a folder.
    defaults.setData("musicFolderBookmarks", R"(["!!", 3, "AAAA"])");
    EXPECT_EQ(resolveMusicFolderBookmarks(defaults), QList<QUrl>{QUrl::fromLocalFile("/srv/music")})
        << "entries that are no bookmarks are passed over";
}
