/*
 * Checks how the saved shows pass between memory and their JSON file. load() fills the list from
 * the file, newest update first; adding, updating and deleting change the list at once and queue a
 * write, so a test must call waitForWrites() before it looks at the file or at a write's result. A
 * second store on the same path then shows what really reached the disk. The remaining tests cover
 * files that cannot be read, writes that fail and a store that closes with a write pending.
 */
#include "FileSizeLimit.h"
#include "SavedShowsTestSupport.h"
#include "ShowsTestSupport.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Adds a builder for shows whose dates come from the manual clock. Two shows built without
// advancing the clock carry equal dates, so a test that relies on date order has to advance it in
// between.
class ShowLibraryStoreTest : public SavedShowsTest {
protected:
    SavedShowRecord newShow(const QString& name)
    {
        SavedShowRecord show;
        show.name = name;
        show.iconSymbol = QStringLiteral("star.fill");
        show.createdAt = clock.now();
        show.updatedAt = show.createdAt;
        show.items = {ShowSnapshotItem(songRow("One")), ShowSnapshotItem(imagingRow("Sweeper"))};
        return show;
    }
};

} // namespace

TEST_F(ShowLibraryStoreTest, TheFileLivesInTheApplicationFolderAndHoldsEveryKeyCompactly)
{
    ShowLibraryStore store;
    EXPECT_EQ(store.storageURL().toLocalFile(), QDir(AppPaths::kestovaneFolder()).filePath("savedShows.json"));
    EXPECT_TRUE(QFileInfo(AppPaths::kestovaneFolder()).isDir());

    const SavedShowRecord show = newShow("Sunday Requests");
    store.addShow(show);
    EXPECT_TRUE(store.waitForWrites());

    const QByteArray bytes = contentsOf(storePath());
    // Indented JSON would contain line breaks; their absence shows that the compact form was
    // written.
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject stored = fileArray().first().toObject();
    EXPECT_EQ(stored.keys(), QStringList({"createdAt", "iconSymbol", "id", "items", "name", "updatedAt"}));
    EXPECT_EQ(stored["id"].toString(), uuidText(show.id));
    // Equal to its own upper-case form means the id holds no lower-case digits.
    EXPECT_EQ(stored["id"].toString(), stored["id"].toString().toUpper());
    EXPECT_DOUBLE_EQ(stored["updatedAt"].toDouble(), secondsSinceReferenceDate(clock.now()));
    EXPECT_EQ(stored["items"].toArray().size(), 2);

    // A store that has not seen the show in memory must get it from the file alone.
    ShowLibraryStore reread;
    reread.load();
    ASSERT_EQ(reread.shows().size(), 1);
    EXPECT_EQ(reread.shows().first().iconSymbol, "star.fill");
    EXPECT_EQ(reread.shows().first().items.at(1).itemType, "imaging");
}

// How each operation leaves the list and the file, from a file of three shows (or none).
TEST_F(ShowLibraryStoreTest, OperationsKeepTheListInOrderAndWriteOnlyWhenTheyShould)
{
    // One row of the table. For a row without a file, fileChanged says whether a file exists
    // afterwards; for a row with one, whether its bytes differ from the original.
    struct Case {
        const char* what;
        bool withFile;
        std::function<void(ShowLibraryStore&, ManualClock&)> act;
        QStringList expectedNames;
        bool fileChanged;
    };
    const QUuid unknown = QUuid::createUuid();
    // The list runs from newest to oldest, so the last entry is the oldest. It is looked up when
    // the operation runs, because the ids exist only after the store has loaded the file.
    const auto oldest = [](ShowLibraryStore& store) { return store.shows().last().id; };
    // The file holds old (10), tie 1 (50), new (90) and tie 2 (50). Sorting by falling date must
    // be stable to give new, tie 1, tie 2, old. An update stamps the current time and moves its
    // show to the front; with an unknown id it does nothing, whereas a delete writes even when it
    // finds nothing.
    const Case cases[] = {
        {"no file: an empty list and still no file", false, [](ShowLibraryStore&, ManualClock&) {}, {}, false},
        {"no file: an update finds nothing and writes nothing", false,
            [&](ShowLibraryStore& store, ManualClock&) { store.updateShow(unknown, "X", "radio", {}); }, {}, false},
        {"no file: a delete writes the empty list", false,
            [&](ShowLibraryStore& store, ManualClock&) { store.deleteShow(unknown); }, {}, true},
        {"equal dates keep the file's order", true, [](ShowLibraryStore&, ManualClock&) {}, {"new", "tie 1", "tie 2", "old"},
            false},
        {"renaming the oldest moves it to the front", true,
            [&](ShowLibraryStore& store, ManualClock& clock) {
                clock.advance(5);
                store.updateMetadata(oldest(store), "renamed", "clock");
            },
            {"renamed", "new", "tie 1", "tie 2"}, true},
        {"updating the oldest moves it to the front", true,
            [&](ShowLibraryStore& store, ManualClock& clock) {
                clock.advance(5);
                store.updateShow(oldest(store), "updated", "clock", {});
            },
            {"updated", "new", "tie 1", "tie 2"}, true},
        {"an unknown rename changes and writes nothing", true,
            [&](ShowLibraryStore& store, ManualClock&) { store.updateMetadata(unknown, "X", "radio"); },
            {"new", "tie 1", "tie 2", "old"}, false},
        {"an unknown delete rewrites the same list", true,
            [&](ShowLibraryStore& store, ManualClock&) { store.deleteShow(unknown); }, {"new", "tie 1", "tie 2", "old"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one home folder, so the file left by the previous row has to go first.
        QFile::remove(storePath());
        // Dates far in the past of the test clock: an update stamps a later one.
        const QByteArray original = c.withFile ? QJsonDocument(QJsonArray{storedShow("old", 10), storedShow("tie 1", 50),
                                                                   storedShow("new", 90), storedShow("tie 2", 50)})
                                                     .toJson()
                                               : QByteArray();
        if (c.withFile) {
            putFile(storePath(), original);
        }
        ShowLibraryStore store;
        store.load();
        c.act(store, clock);
        store.waitForWrites();
        EXPECT_EQ(showNames(store.shows()), c.expectedNames);
        const bool exists = QFileInfo::exists(storePath());
        if (!c.withFile) {
            EXPECT_EQ(exists, c.fileChanged);
        } else {
            // The original is indented and the store writes compactly, so even rewriting the same
            // list changes the bytes. This is how the unknown delete is seen to write.
            EXPECT_EQ(contentsOf(storePath()) != original, c.fileChanged);
        }
        if (exists) {
            ShowLibraryStore reread;
            reread.load();
            EXPECT_EQ(showNames(reread.shows()), c.expectedNames);
        }
    }
}

TEST_F(ShowLibraryStoreTest, AnEmptyArrayLoadsAsNoShows)
{
    // An empty array is a valid file without shows, so nothing is moved aside, unlike a file that
    // cannot be parsed.
    putFile(storePath(), "[]");
    ShowLibraryStore store;
    store.load();
    EXPECT_TRUE(store.shows().isEmpty());
    EXPECT_TRUE(store.keptAsidePath().isEmpty());
    EXPECT_TRUE(filesMovedAside(storePath()).isEmpty());
}

TEST_F(ShowLibraryStoreTest, AShowAddedWhileAnotherIsDatedInTheFutureStandsFirstUntilTheNextSort)
{
    const double future = secondsSinceReferenceDate(clock.now()) + 3600;
    putShows({storedShow("from the future", future), storedShow("older", 10)});
    ShowLibraryStore store;
    store.load();
    // Adding puts the show in front without sorting, so it stands above one dated an hour later.
    store.addShow(newShow("just saved"));
    EXPECT_EQ(showNames(store.shows()), QStringList({"just saved", "from the future", "older"}));

    // The rename sorts the whole list again. With the clock one second on, the dates are now+3600,
    // now+1 and now, which puts "just saved" last. Without the advance the renamed show and the
    // new one would tie.
    clock.advance(1);
    store.updateMetadata(store.shows().last().id, "older, renamed", "radio");
    EXPECT_EQ(showNames(store.shows()), QStringList({"from the future", "older, renamed", "just saved"}));
}

TEST_F(ShowLibraryStoreTest, AFileWrittenByTheOriginalEncoderLoads)
{
    // Seconds since 2001, upper-case UUIDs, escaped slashes, keys in any order, artwork in Base64.
    const QByteArray file = R"([{"updatedAt":787654321.5,"items":[{"segueToNext":{"mode":"transition","overlapSeconds":2},)"
                            R"("title":"Intro","url":"file:\/\/\/Users\/dj\/Music\/Intro.mp3","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8",)"
                            R"("itemType":"imaging","duration":"0:07","albumArt":"iVBORw==","status":"played"}],)"
                            R"("name":"Holiday Special","iconSymbol":"party.popper.fill","id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
                            R"("createdAt":787654000}])";
    putFile(storePath(), file);
    ShowLibraryStore store;
    store.load();
    ASSERT_EQ(store.shows().size(), 1);
    const SavedShowRecord& show = store.shows().first();
    // The ids are compared as values, so the upper-case text in the file matches the lower-case
    // text here.
    EXPECT_EQ(show.id, QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")));
    EXPECT_EQ(show.iconSymbol, "party.popper.fill");
    EXPECT_EQ(show.updatedAt, dateFromSecondsSinceReferenceDate(787654321.5));
    ASSERT_EQ(show.items.size(), 1);
    EXPECT_EQ(show.items.first().url.toLocalFile(), "/Users/dj/Music/Intro.mp3");
    // The Base64 text iVBORw== stands for four bytes, 89 50 4E 47 in hex; the length is given so
    // that exactly those are compared.
    EXPECT_EQ(show.items.first().albumArt, QByteArray("\x89PNG", 4));
    EXPECT_EQ(show.items.first().status, "played");
}

TEST_F(ShowLibraryStoreTest, AShowThatCannotBeReadCostsNoOtherShow)
{
    // The broken show carries the latest date, so it would head the list if it were read. The
    // other two still sort by date: third (20) before first (10).
    QJsonObject broken = storedShow("broken", 30);
    broken.remove("iconSymbol");
    const QByteArray original = QJsonDocument(QJsonArray{storedShow("first", 10), broken, storedShow("third", 20)}).toJson();
    putFile(storePath(), original);

    ShowLibraryStore store;
    const QStringList lines = printedLines([&] { store.load(); });
    EXPECT_EQ(showNames(store.shows()), QStringList({"third", "first"}));
    const QStringList aside = filesMovedAside(storePath());
    ASSERT_EQ(aside.size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(store.keptAsidePath(), aside.first());
    // The file kept aside is the whole original, byte for byte, including the shows that could be
    // read.
    EXPECT_EQ(contentsOf(aside.first()), original);
    EXPECT_TRUE(lines.join('\n').contains("iconSymbol")) << lines.join('\n').toStdString();

    store.addShow(newShow("new"));
    EXPECT_TRUE(store.waitForWrites());
    // Two readable shows and the new one. The broken show now survives only in the file kept
    // aside, which later writes must leave alone.
    EXPECT_EQ(fileArray().size(), 3);
    EXPECT_EQ(contentsOf(aside.first()), original);
    // The next opening reads a whole file: nothing more is kept aside.
    ShowLibraryStore next;
    next.load();
    EXPECT_EQ(showNames(next.shows()), QStringList({"new", "third", "first"}));
    EXPECT_TRUE(next.keptAsidePath().isEmpty());
    EXPECT_EQ(filesMovedAside(storePath()).size(), 1);
}

TEST_F(ShowLibraryStoreTest, AnUnreadableFileIsMovedAsideBeforeAnythingIsWritten)
{
    // Here the JSON itself does not parse, so no single show can be rescued and the list starts
    // empty.
    const QByteArray garbage = "[{\"id\": truncated";
    putFile(storePath(), garbage);
    ShowLibraryStore store;
    printedLines([&] { store.load(); });
    EXPECT_TRUE(store.shows().isEmpty());
    const QStringList aside = filesMovedAside(storePath());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(store.keptAsidePath(), aside.first());

    store.addShow(newShow("fresh"));
    EXPECT_TRUE(store.waitForWrites());
    EXPECT_EQ(fileArray().size(), 1);
    // Without the move aside, the write for "fresh" would have replaced the only copy of these
    // bytes.
    EXPECT_EQ(contentsOf(aside.first()), garbage);
}

TEST_F(ShowLibraryStoreTest, AFailedWriteIsReportedOnceAndLeavesTheFileAsItWas)
{
    ShowLibraryStore store;
    store.load();
    store.addShow(newShow("kept"));
    store.waitForWrites();
    const QByteArray before = contentsOf(storePath());

    SavedShowRecord large = newShow("too large");
    // 64 KiB of artwork becomes about 87,000 characters in Base64, far above the 1024 bytes of
    // room that the limit below leaves over the current file.
    large.items.first().albumArt = QByteArray(64 * 1024, 'x');
    FileWriteResult written;
    QStringList lines;
    {
        // The limit lives only in this block, so it no longer applies when the file is read again
        // below.
        const FileSizeLimit limit(before.size() + 1024);
        lines = printedLines([&] {
            store.addShow(large);
            // Waiting inside the captured call makes sure that the message of the failed write
            // lands in lines.
            written = store.waitForWrites();
        });
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.error.isEmpty());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("Failed to persist saved shows: "));
    // The list keeps the unsaved show although the file does not have it, so memory and disk
    // differ after a failed write.
    EXPECT_EQ(showNames(store.shows()), QStringList({"too large", "kept"}));
    EXPECT_EQ(contentsOf(storePath()), before);

    ShowLibraryStore reopened;
    reopened.load();
    EXPECT_EQ(showNames(reopened.shows()), QStringList({"kept"}));
}

TEST_F(ShowLibraryStoreTest, ArtworkIsBoundedAsTheLogFilesBoundIt)
{
    // Bytes that are no picture are left out of the file, as the log's own file does.
    SavedShowRecord show = newShow("covers");
    // One byte over the largest stored size, and not a picture. Its key is left out of the file
    // while the picture in the other row is stored.
    show.items.first().albumArt = QByteArray(StoredArtwork::kLargestStoredArtwork + 1, 'x');
    show.items.last().albumArt = pngImage(Qt::red);
    ShowLibraryStore store;
    store.load();
    store.addShow(show);
    EXPECT_TRUE(store.waitForWrites());

    const QJsonArray items = fileArray().first().toObject()["items"].toArray();
    EXPECT_FALSE(items.at(0).toObject().contains("albumArt"));
    EXPECT_EQ(items.at(1).toObject()["albumArt"].toString(), base64Text(pngImage(Qt::red)));
    // The bound applies to the file alone; the show in memory keeps the full bytes.
    EXPECT_EQ(store.shows().first().items.first().albumArt->size(), StoredArtwork::kLargestStoredArtwork + 1);
}

TEST_F(ShowLibraryStoreTest, WritesRunInTheOrderAskedAndReportOnTheMainThreadOnceDone)
{
    ShowLibraryStore store;
    store.load();
    QStringList reported;
    // Builds a callback that notes its name when the write reports. The name is captured by value,
    // because the parameter is gone by the time the callback runs.
    const auto report = [&](const char* what) {
        return [&, what](const FileWriteResult& written) { reported.append(QString::fromLatin1(what) + (written ? "" : " failed")); };
    };
    store.addShow(newShow("first"), report("first"));
    EXPECT_EQ(showNames(store.shows()), QStringList({"first"})) << "the list changes at once";
    clock.advance(1);
    store.addShow(newShow("second"), report("second"));
    store.updateMetadata(QUuid::createUuid(), "nobody", "radio", report("unknown"));
    // The two adds have queued writes and report later, while the unknown update has nothing to
    // wait for and overtakes them.
    EXPECT_EQ(reported, QStringList({"unknown"})) << "only a change that writes nothing reports at once";

    EXPECT_TRUE(store.waitForWrites());
    EXPECT_EQ(reported, QStringList({"unknown", "first", "second"}));
    QStringList inFile;
    for (const QJsonValue& show : fileArray()) {
        inFile.append(show.toObject()["name"].toString());
    }
    // The file holds the list in its own order, newest first, not in the order of the writes.
    EXPECT_EQ(inFile, QStringList({"second", "first"}));
}

TEST_F(ShowLibraryStoreTest, AStoreClosedRightAfterAChangeStillWritesItAndTheNextStoreReadsIt)
{
    // Declared outside the block so that it outlives the store whose callback refers to it.
    bool reported = false;
    {
        // There is no waitForWrites() here on purpose: closing the store must itself see the
        // pending write through, or the reopened store would find no show.
        ShowLibraryStore store;
        store.load();
        store.addShow(newShow("saved just before closing"), [&](const FileWriteResult&) { reported = true; });
    }
    ShowLibraryStore reopened;
    reopened.load();
    EXPECT_EQ(showNames(reopened.shows()), QStringList({"saved just before closing"}));
    reopened.waitForWrites();
    EXPECT_FALSE(reported) << "nobody is told once the store that asked is gone";
}
