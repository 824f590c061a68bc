/*
 * Exercises a store of named segues that keeps its records in memory and in one JSON file. The
 * fixture counts the store's change notifications and reads the file back itself, so a test can
 * compare memory, disk and notifications after each step. Loading happens in the store's
 * constructor, which is why tests that need a prepared file write it before they make the store.
 * The later tests cover damaged files, deletion and a write that fails.
 */
#include "PlayoutTestItems.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/SavedSegueStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Keeps the list order, so one comparison checks both which records are there and how they are
// sorted.
QStringList namesOf(const QList<SavedSegueRecord>& segues)
{
    QStringList names;
    for (const SavedSegueRecord& record : segues) {
        names += record.name;
    }
    return names;
}

// A record in the file's own form, with dates as plain numbers. createdAt is the same for each, so
// an expected order can come only from updatedAt or from the place in the file.
QJsonObject storedRecord(const QString& name, double updatedAt)
{
    return QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"name", name}, {"createdAt", 0.0},
        {"updatedAt", updatedAt}, {"items", QJsonArray{}}};
}

class SavedSegueStoreTest : public KestovaneTest {
protected:
    // Observes before a test body makes its store, so no change is missed by the count.
    SavedSegueStoreTest()
    {
        NotificationCenter::defaultCenter().observe(NotificationName::savedSeguesDidChange, &observerOwner,
            [this](const Notification&) { ++notifications; });
    }

    // Asks the store for its default place, so a file put here is the one a default store reads.
    QString filePath() const { return SavedSegueStore::defaultStorageURL().toLocalFile(); }
    // Reads the disk anew on each call and so shows what was really written. Content that is not
    // valid JSON gives an empty array, which the size checks then catch.
    QJsonArray fileArray() const { return QJsonDocument::fromJson(contentsOf(filePath())).array(); }

    QObject observerOwner;
    int notifications = 0;
    // The imaging row stands in the middle, so a reread can check the order and the kind of the
    // items.
    const QList<ShowSnapshotItem> segueItems{ShowSnapshotItem(songRow("Out")), ShowSnapshotItem(imagingRow("Sweeper")),
        ShowSnapshotItem(songRow("In"))};
};

} // namespace

TEST_F(SavedSegueStoreTest, SavesGoToTheFrontAndToTheFileAtOnce)
{
    SavedSegueStore store;
    EXPECT_EQ(store.storageURL().toLocalFile(), QDir(AppPaths::kestovaneFolder()).filePath("savedSegues.json"));
    EXPECT_TRUE(store.storageURL().toLocalFile().startsWith(home.path()));

    // White space around a name is cut off; a name of nothing but white space, as in the second
    // save, becomes "Saved Segue".
    const SavedSegueRecord first = store.saveSegue("  Drive Time \n", segueItems);
    // Sets the two records' dates a minute apart.
    clock.advance(60);
    const SavedSegueRecord second = store.saveSegue(" \n ", {});

    EXPECT_EQ(first.name, "Drive Time");
    EXPECT_EQ(second.name, "Saved Segue");
    EXPECT_EQ(first.createdAt, first.updatedAt);
    EXPECT_EQ(second.createdAt, clock.now());
    EXPECT_EQ(namesOf(store.segues()), QStringList({"Saved Segue", "Drive Time"}));
    EXPECT_EQ(notifications, 2);

    const QJsonArray stored = fileArray();
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject newest = stored.first().toObject();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // written in.
    EXPECT_EQ(newest.keys(), QStringList({"createdAt", "id", "items", "name", "updatedAt"}));
    EXPECT_EQ(newest["id"].toString(), uuidText(second.id));
    EXPECT_DOUBLE_EQ(newest["createdAt"].toDouble(), secondsSinceReferenceDate(clock.now()));
    EXPECT_EQ(stored.last().toObject()["items"].toArray().size(), 3);
}

TEST_F(SavedSegueStoreTest, ReloadListsTheLatestFirstAndKeepsFileOrderForEqualDates)
{
    // The dates 10, 50, 90, 50 must come out as 90, 50, 50, 10. The two equal ones keep their file
    // order, which takes a stable sort.
    putFile(filePath(), QJsonDocument(QJsonArray{storedRecord("old", 10), storedRecord("tie 1", 50),
                                          storedRecord("new", 90), storedRecord("tie 2", 50)})
                            .toJson());
    SavedSegueStore store;
    EXPECT_EQ(namesOf(store.segues()), QStringList({"new", "tie 1", "tie 2", "old"}));
}

TEST_F(SavedSegueStoreTest, AStoreMadeOverAnExistingFileKeepsItsRecordsWhenSaving)
{
    {
        // This store is gone before the next one is made, so the kept records can reach it only
        // through the file.
        SavedSegueStore earlier;
        earlier.saveSegue("Kept 1", segueItems);
        earlier.saveSegue("Kept 2", segueItems);
    }
    SavedSegueStore store;
    store.saveSegue("New", segueItems);

    EXPECT_EQ(namesOf(store.segues()), QStringList({"New", "Kept 2", "Kept 1"}));
    EXPECT_EQ(fileArray().size(), 3);
    // The test does not advance the clock between the saves, so the reread order rests on the
    // order in the file.
    SavedSegueStore reread;
    EXPECT_EQ(namesOf(reread.segues()), QStringList({"New", "Kept 2", "Kept 1"}));
    ASSERT_EQ(reread.segues().last().items.size(), 3);
    EXPECT_EQ(reread.segues().last().items[1].itemType, "imaging");
}

TEST_F(SavedSegueStoreTest, AnUnreadableFileIsMovedAsideBeforeAnythingIsWritten)
{
    // Cut off in the middle of a value, so the text does not parse as JSON at all.
    const QByteArray garbage = "[{\"id\": truncated";
    putFile(filePath(), garbage);
    // Capturing starts before the store is made, because loading reports its trouble from the
    // constructor.
    testing::internal::CaptureStdout();
    SavedSegueStore store;
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(store.segues().isEmpty());
    const QStringList aside = filesMovedAside(filePath());
    ASSERT_EQ(aside.size(), 1) << output;
    EXPECT_EQ(contentsOf(aside.first()), garbage);

    // Saving starts a new file and leaves the copy set aside as it was, byte for byte.
    store.saveSegue("Fresh", segueItems);
    EXPECT_EQ(fileArray().size(), 1);
    EXPECT_EQ(contentsOf(aside.first()), garbage);
}

TEST_F(SavedSegueStoreTest, ARecordThatCannotBeReadIsLeftOutAndTheOriginalFileKept)
{
    QJsonObject broken = storedRecord("broken", 20);
    // The rest of the record is valid; one absent key is enough to leave it out.
    broken.remove("updatedAt");
    const QByteArray original = QJsonDocument(QJsonArray{storedRecord("good", 10), broken}).toJson();
    putFile(filePath(), original);

    testing::internal::CaptureStdout();
    SavedSegueStore store;
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(namesOf(store.segues()), QStringList({"good"}));
    const QStringList aside = filesMovedAside(filePath());
    ASSERT_EQ(aside.size(), 1) << output;
    EXPECT_EQ(contentsOf(aside.first()), original);
    // The file already holds just the good record, although nothing has been saved by the test:
    // loading rewrote it after setting the original aside.
    EXPECT_EQ(fileArray().size(), 1);
    EXPECT_NE(output.find("updatedAt"), std::string::npos) << output;
}

TEST_F(SavedSegueStoreTest, DeletingRewritesTheFileEvenWhenNothingMatches)
{
    SavedSegueStore store;
    const SavedSegueRecord kept = store.saveSegue("Kept", segueItems);
    const SavedSegueRecord gone = store.saveSegue("Gone", segueItems);
    // With the file gone, its return below proves that the delete wrote it, from the records in
    // memory.
    QFile::remove(filePath());
    notifications = 0;

    // An id no record has: both records stay, yet the file is written and a notification sent.
    store.deleteSegue(QUuid::createUuid());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(fileArray().size(), 2);

    store.deleteSegue(gone.id);
    EXPECT_EQ(namesOf(store.segues()), QStringList({"Kept"}));
    EXPECT_EQ(fileArray().first().toObject()["id"].toString(), uuidText(kept.id));
    EXPECT_EQ(notifications, 2);
}

TEST_F(SavedSegueStoreTest, AFailedWriteIsReportedAndKeepsTheRecord)
{
    // A file in the place of the parent folder makes the write fail whatever rights the user
    // running the test has.
    const QString blocker = home.file("blocker");
    putFile(blocker, "a file where a folder should be");
    SavedSegueStore store(QUrl::fromLocalFile(blocker + "/savedSegues.json"));

    testing::internal::CaptureStdout();
    const SavedSegueRecord record = store.saveSegue("Lost?", segueItems);
    const std::string output = testing::internal::GetCapturedStdout();

    // rfind with position 0 looks only at the start, so the output must begin with this text.
    EXPECT_EQ(output.rfind("Failed to persist saved segues: ", 0), 0u) << output;
    // Observers hear nothing of a save that did not reach the disk, though the record stays in the
    // store's list.
    EXPECT_EQ(notifications, 0);
    ASSERT_EQ(store.segues().size(), 1);
    EXPECT_EQ(store.segues().first().id, record.id);
}
