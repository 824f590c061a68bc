// One library's folders under its two keys: every change rebuilds the list from what is listed
// now, so a folder kept only under the older single key survives the next change.

#include "TestHome.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/LibraryFolderStore.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace kestovane::test {
namespace {

class LibraryFolderStoreTest : public KestovaneTest {
protected:
    QUrl folder(const QString& name)
    {
        QDir().mkpath(home.file(name));
        return QUrl::fromLocalFile(home.file(name));
    }
    // Decodes the list key directly, a JSON array of Base64 bookmarks, so the tests see what was
    // stored and not what folders() makes of it. The key must already be set and hold valid
    // bookmarks, since the results are dereferenced.
    QStringList storedList() const
    {
        QStringList paths;
        const QJsonArray list = QJsonDocument::fromJson(*defaults.dataForKey("musicFolderBookmarks")).array();
        for (const QJsonValue& element : list) {
            paths << Bookmarks::resolve(*bytesFromBase64(element.toString()))->toLocalFile();
        }
        return paths;
    }

    UserDefaults& defaults = UserDefaults::standard();
    LibraryFolderStore store = LibraryFolderStore::music();
};

TEST_F(LibraryFolderStoreTest, AFolderKeptOnlyUnderTheOlderKeySurvivesAddingAnother)
{
    const QUrl old = folder("Old");
    // Written past the store, so that the older key alone holds a folder when add() runs.
    defaults.setData("musicFolderBookmark", *Bookmarks::create(old));
    ASSERT_TRUE(store.add(folder("New")));
    EXPECT_EQ(storedList(), QStringList({old.toLocalFile(), home.file("New")}));
    // The older key goes on holding the first folder, and folders() still counts two although that
    // one is now under both keys.
    EXPECT_EQ(defaults.dataForKey("musicFolderBookmark"), Bookmarks::create(old));
    EXPECT_EQ(store.folders().size(), 2);
}

TEST_F(LibraryFolderStoreTest, AddingTwiceKeepsOneAndRemovingTheLastLeavesEmptyKeys)
{
    const QUrl music = folder("Music");
    store.add(music);
    // A trailing slash names the same folder, so the list must not grow.
    store.add(QUrl::fromLocalFile(home.file("Music") + "/"));
    EXPECT_EQ(storedList(), QStringList({music.toLocalFile()}));

    store.remove(music);
    // Both keys remain set after the last removal, one to an empty JSON list and the other to
    // empty bytes.
    EXPECT_EQ(defaults.dataForKey("musicFolderBookmarks"), QByteArray("[]"));
    EXPECT_EQ(defaults.dataForKey("musicFolderBookmark"), QByteArray());
    EXPECT_TRUE(store.folders().isEmpty());
}

TEST_F(LibraryFolderStoreTest, AUrlThatIsNotALocalFolderChangesNothing)
{
    store.add(folder("Music"));
    // Comparing the stored bytes also notices a rewrite that would leave the same folders.
    const auto before = defaults.dataForKey("musicFolderBookmarks");
    EXPECT_FALSE(store.add(QUrl("https://example.org/music")));
    EXPECT_EQ(defaults.dataForKey("musicFolderBookmarks"), before);
}

} // namespace
} // namespace kestovane::test
