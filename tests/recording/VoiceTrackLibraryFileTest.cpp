/*
 * Checks what the voice-track manager makes of its library file at a start and what it writes back
 * after a change. The usual path is to write a library, keep its bytes, construct a manager, and
 * compare its lists, the stored file and the copies moved aside. A second manager on the same home
 * stands for a restart, since the two share nothing but the disk. The cases cover older forms,
 * damaged records, takes whose files are away, names that point outside the folder, shared or
 * linked takes, and saves that fail.
 */
#include "VoiceTrackFixture.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace kestovane::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name and the case functions below a
// type to receive.
class VoiceTrackLibraryFileTest : public VoiceTrackTest {};

// One library and what a start makes of it. prepare writes the files before the manager exists;
// check gets the loaded manager and the bytes the file held just before loading.
struct FileCase {
    const char* name;
    // The functions reach the fixture through a reference, so they can use its public helpers but
    // not its protected members.
    std::function<void(VoiceTrackLibraryFileTest&)> prepare;
    std::function<void(VoiceTrackLibraryFileTest&, VoiceTrackManager&, const QByteArray& fileAtLoad)> check;
};

TEST_F(VoiceTrackLibraryFileTest, LoadsWhatTheFileHoldsAndWritesOnlyOnChange)
{
    const std::vector<FileCase> cases = {
        {"first start makes the folder and writes nothing", [](auto&) {},
            [](auto& t, VoiceTrackManager& manager, const QByteArray&) {
                // Starting makes the folder, while the library file waits for the first change.
                EXPECT_TRUE(QDir(t.baseDir()).exists());
                EXPECT_TRUE(manager.items().isEmpty());
                EXPECT_TRUE(manager.categories().isEmpty());
                EXPECT_FALSE(QFile::exists(t.libraryFile()));
            }},
        {"a bare array loads and is written in object form at the first change",
            [](auto& t) { t.writeLibrary(QJsonDocument(QJsonArray{t.itemObject("Old")})); },
            [](auto& t, VoiceTrackManager& manager, const QByteArray&) {
                ASSERT_EQ(titlesOf(manager.items()), QStringList{"Old"});
                // Adding a category is the change that makes the manager save; several cases below
                // use it for that alone.
                manager.addCategory("News", "#00FF00", "mic.fill");
                const QJsonObject stored = t.storedLibrary();
                // storedLibrary gives an empty object for a bare array, so a size of 1 also shows
                // that the file is now in object form.
                EXPECT_EQ(stored.value("items").toArray().size(), 1);
                EXPECT_EQ(stored.value("categories").toArray().size(), 1);
            }},
        {"items without categories load",
            [](auto& t) { t.writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{t.itemObject("A")}}})); },
            [](auto& t, VoiceTrackManager& manager, const QByteArray&) {
                EXPECT_EQ(titlesOf(manager.items()), QStringList{"A"});
                EXPECT_TRUE(manager.categories().isEmpty());
                // A library without categories is a valid form, not a damaged one, so no copy is
                // moved aside.
                EXPECT_TRUE(filesMovedAside(t.libraryFile()).isEmpty());
            }},
        {"missing trims read 0, a negative length reads 0",
            [](auto& t) {
                QJsonObject item = t.itemObject("A");
                item.remove("trimStartSeconds");
                item.remove("trimEndSeconds");
                // The missing trims and the negative length are both mended on loading, and the
                // record is kept.
                item.insert("durationSeconds", -3.0);
                t.writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{item}}, {"categories", QJsonArray{}}}));
            },
            [](auto&, VoiceTrackManager& manager, const QByteArray&) {
                ASSERT_EQ(manager.items().size(), 1);
                EXPECT_EQ(manager.items()[0].trimStartSeconds, 0.0);
                EXPECT_EQ(manager.items()[0].trimEndSeconds, 0.0);
                EXPECT_EQ(manager.items()[0].durationSeconds, 0.0);
            }},
        {"the category is written only when set",
            [](auto& t) {
                QJsonObject withCategory = t.itemObject("With");
                withCategory.insert("categoryName", "News");
                t.writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{withCategory, t.itemObject("Without")}},
                    {"categories", QJsonArray{}}}));
            },
            [](auto& t, VoiceTrackManager& manager, const QByteArray&) {
                manager.addCategory("Other", "#000000", "mic");
                const QJsonArray items = t.storedLibrary().value("items").toArray();
                ASSERT_EQ(items.size(), 2);
                // News is not in the category list, and the item still keeps the name through a
                // save.
                EXPECT_EQ(items[0].toObject().value("categoryName").toString(), "News");
                // The key has to be absent, not present with an empty value.
                EXPECT_FALSE(items[1].toObject().contains("categoryName"));
            }},
        {"a missing take is held apart, and the next save keeps it in the file",
            [](auto& t) {
                // Second is the record whose take file is not created.
                t.writeLibrary(QJsonDocument(QJsonObject{
                    {"items", QJsonArray{t.itemObject("First"), t.itemObject("Second", false), t.itemObject("Third")}},
                    {"categories", QJsonArray{}}}));
            },
            [](auto& t, VoiceTrackManager& manager, const QByteArray& fileAtLoad) {
                EXPECT_EQ(titlesOf(manager.items()), (QStringList{"First", "Third"}));
                EXPECT_EQ(titlesOf(manager.missingItems()), QStringList{"Second"});
                // Finding a take missing is not a change, so loading leaves the file byte for byte
                // as it was.
                EXPECT_EQ(contentsOf(t.libraryFile()), fileAtLoad);
                manager.addCategory("X", "#000000", "mic");
                // Two listed items and the missing one make 3. If the save wrote only the listed
                // ones, the missing take would lose its record for good.
                EXPECT_EQ(t.storedLibrary().value("items").toArray().size(), 3);
            }},
        {"categories load in name order",
            [](auto& t) {
                t.writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{}},
                    {"categories",
                        QJsonArray{t.categoryObject("beta"), t.categoryObject("Alpha"), t.categoryObject("gamma")}}}));
            },
            [](auto&, VoiceTrackManager& manager, const QByteArray&) {
                // The file holds beta first, so the order comes from the names and not from the
                // file.
                EXPECT_EQ(manager.categoryNames(), (QStringList{"Alpha", "beta", "gamma"}));
            }},
        {"createdAt 0 is 2001-01-01 and round-trips",
            [](auto& t) {
                QJsonObject item = t.itemObject("A");
                // Zero is a real date here and must not be taken for a missing one.
                item.insert("createdAt", 0.0);
                t.writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{item}}, {"categories", QJsonArray{}}}));
            },
            [](auto& t, VoiceTrackManager& manager, const QByteArray&) {
                ASSERT_EQ(manager.items().size(), 1);
                EXPECT_EQ(manager.items()[0].createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
                manager.addCategory("X", "#000000", "mic");
                EXPECT_EQ(t.storedLibrary().value("items").toArray()[0].toObject().value("createdAt").toDouble(), 0.0);
            }},
    };
    for (const FileCase& fileCase : cases) {
        SCOPED_TRACE(fileCase.name);
        // A home for each case, made before prepare writes to it. The manager is declared later
        // and so is destroyed first, while its files are still there.
        TestHome caseHome;
        fileCase.prepare(*this);
        // Read before the manager is constructed, so that a rewrite during loading would show as a
        // difference.
        const QByteArray fileAtLoad = contentsOf(libraryFile());
        VoiceTrackManager manager;
        fileCase.check(*this, manager, fileAtLoad);
    }
}

TEST_F(VoiceTrackLibraryFileTest, ATakeWhoseFileIsAwayAtOneStartIsFoundAgainWhenTheFileReturns)
{
    // The folder was briefly unavailable: the take must keep its title, trims and category.
    QJsonObject away = itemObject("Away");
    // The trim and the category are set so that the checks can tell a record kept whole from one
    // made anew.
    away.insert("trimStartSeconds", 0.25);
    away.insert("categoryName", "News");
    const QString awayFile = QDir(baseDir()).filePath(away.value("fileName").toString());
    const QString parked = home.file("parked.caf");
    // The take is moved out of the library before the manager starts, which makes it missing at
    // loading. It is moved back at the end.
    QFile::rename(awayFile, parked);
    writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{itemObject("Here"), away}},
        {"categories", QJsonArray{categoryObject("News")}}}));

    // The changes run in this order on one library, and each builds on what the last one saved.
    // The category is renamed last, so the first two rows still expect News.
    const struct {
        const char* name;
        std::function<void(VoiceTrackManager&)> change;
        const char* categoryAfter;
    } changes[] = {
        {"a take recorded", [this](VoiceTrackManager& m) { m.addRecording(sourceTake("new.caf", 0.2), "New", std::nullopt, 1); },
            "News"},
        {"a take deleted", [](VoiceTrackManager& m) { m.deleteTrack(m.items().at(0)); }, "News"},
        {"its category renamed",
            [](VoiceTrackManager& m) {
                // The renamed copy is handed back to the manager, which has to carry the new name
                // over to its takes, the missing one included.
                VoiceTrackCategory news = *m.category("News");
                news.name = "Headlines";
                m.updateCategory(news);
            },
            "Headlines"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        VoiceTrackManager manager;
        ASSERT_EQ(titlesOf(manager.missingItems()), QStringList{"Away"});
        EXPECT_FALSE(titlesOf(manager.items()).contains("Away")) << "never listed or played while away";
        c.change(manager);
        // This manager sees only what the change wrote to disk, so a missing take dropped by the
        // save would be gone here.
        VoiceTrackManager restarted;
        ASSERT_EQ(restarted.missingItems().size(), 1) << "kept in the library file";
        EXPECT_EQ(restarted.missingItems()[0].trimStartSeconds, 0.25);
        EXPECT_EQ(restarted.missingItems()[0].categoryName, QString::fromLatin1(c.categoryAfter));
    }

    // Constructed while the file is still away, so the take starts as missing and has to be found
    // by findReturnedTakes, not by loading.
    VoiceTrackManager manager;
    QFile::rename(parked, awayFile);
    manager.findReturnedTakes();
    EXPECT_TRUE(manager.missingItems().isEmpty());
    ASSERT_TRUE(titlesOf(manager.items()).contains("Away")) << "found again";
    // A new manager finds the file in place while loading, without a search.
    EXPECT_EQ(VoiceTrackManager().missingItems().size(), 0) << "and at the next start";
}

TEST_F(VoiceTrackLibraryFileTest, ChangesSurviveARestart)
{
    {
        VoiceTrackManager manager;
        manager.addCategory("News", "#FF0000", "mic.fill");
        // The name is given in lower case although the category is News; the track keeps it as
        // given.
        const auto added = manager.addRecording(sourceTake("take.caf", 2.0), "Morning break", QStringLiteral("news"), 2.0);
        ASSERT_TRUE(added.ok());
        VoiceTrackItem trimmed = *added.value;
        trimmed.trimStartSeconds = 0.5;
        trimmed.trimEndSeconds = 0.25;
        // updateTrack takes a changed copy, and the new trims have to reach the file without a
        // separate save.
        manager.updateTrack(trimmed);
    }
    VoiceTrackManager reloaded;
    ASSERT_EQ(reloaded.items().size(), 1);
    const VoiceTrackItem& item = reloaded.items()[0];
    EXPECT_EQ(item.title, "Morning break");
    EXPECT_EQ(item.categoryName, QStringLiteral("news"));
    EXPECT_DOUBLE_EQ(item.trimStartSeconds, 0.5);
    EXPECT_DOUBLE_EQ(item.trimEndSeconds, 0.25);
    EXPECT_EQ(reloaded.categoryNames(), QStringList{"News"});
}

TEST_F(VoiceTrackLibraryFileTest, OneBadRecordIsSkippedAndTheOriginalIsKeptAside)
{
    QJsonObject broken = itemObject("Broken");
    // An item without a file name and a category without a colour cannot be loaded, while the
    // records around them can.
    broken.remove("fileName");
    QJsonObject badCategory = categoryObject("Bad");
    badCategory.remove("colorHex");
    writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{itemObject("First"), broken, itemObject("Third")}},
        {"categories", QJsonArray{categoryObject("Good"), badCategory}}}));
    const QByteArray original = contentsOf(libraryFile());

    VoiceTrackManager manager;
    EXPECT_EQ(titlesOf(manager.items()), (QStringList{"First", "Third"}));
    EXPECT_EQ(manager.categoryNames(), QStringList{"Good"});
    const QStringList copies = filesMovedAside(libraryFile());
    // Two bad records in one file still give one copy, since the whole file is kept and not the
    // single records.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(contentsOf(copies[0]), original);

    manager.addCategory("New", "#000000", "mic");
    // The save writes the two good items only. The broken record now lives on in the copy, which
    // later saves must leave alone.
    EXPECT_EQ(storedLibrary().value("items").toArray().size(), 2);
    EXPECT_EQ(contentsOf(copies[0]), original);
}

TEST_F(VoiceTrackLibraryFileTest, ARecordNamingAFileOutsideTheLibraryIsKeptAsideAndNeverPlayedOrDeleted)
{
    // A damaged, hand-edited or copied library must not make Delete remove an operator's file.
    const QString outside = home.file(QStringLiteral("Music/keep me.mp3"));
    putFile(outside, "the operator's song");
    // A name in the proper form of a take, used below to show that a good beginning does not make
    // up for what follows it.
    const QString take = "vt-" + uuidText(QUuid::createUuid()) + ".caf";
    const struct {
        const char* name;
        QString fileName;
    } cases[] = {
        {"an absolute path", outside},
        {"a climb out of the folder", "../../Music/keep me.mp3"},
        {"a take's name with a climb after it", take + "/../../../Music/keep me.mp3"},
        {"a file of a sub-folder", "PlayoutClips/" + take},
        {"the library file itself", QStringLiteral("voiceTracks.json")},
        {"a plain name of another form", QStringLiteral("keep me.mp3")},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so older copies are removed first; otherwise the count of 1
        // below would fail from the second case on.
        for (const QString& copy : filesMovedAside(libraryFile())) {
            QFile::remove(copy);
        }
        // No take file is made for this record, as its name is replaced in the next step.
        QJsonObject hostile = itemObject("Hostile", false);
        hostile.insert("fileName", c.fileName);
        writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{itemObject("Good"), hostile}}}));
        const QByteArray original = contentsOf(libraryFile());

        VoiceTrackManager manager;
        ASSERT_EQ(titlesOf(manager.items()), QStringList{"Good"}) << "the hostile record is not a take";
        const QStringList copies = filesMovedAside(libraryFile());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(contentsOf(copies[0]), original) << "kept aside whole";

        // A caller's copy that names another file changes nothing about which file goes.
        const QString goodFile = manager.storedFilePath(manager.items()[0]);
        // The forged copy keeps the id, so the manager matches it to the good track while its file
        // name points elsewhere.
        VoiceTrackItem forged = manager.items()[0];
        forged.fileName = c.fileName;
        forged.title = "Renamed";
        manager.updateTrack(forged);
        // The title of the copy is taken over and its file name is not.
        EXPECT_EQ(manager.items()[0].title, "Renamed");
        EXPECT_EQ(manager.storedFilePath(manager.items()[0]), goodFile) << "a take's file is fixed";
        // Deleting by the forged copy has to remove the file the manager holds for that track, not
        // the one the copy names.
        manager.deleteTrack(forged);
        EXPECT_FALSE(QFile::exists(goodFile));
        EXPECT_TRUE(manager.items().isEmpty());
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_TRUE(QFile::exists(copies[0]));
    }
}

// Two records naming one take (a copied record in a hand-merged library): deleting either keeps
// the file while the other names it, even when the other's file counted as missing at the start.
// A take file that is a link, or not a regular file, is kept aside as a damaged record is: it is
// neither played nor deleted through, and its target stays.
TEST_F(VoiceTrackLibraryFileTest, DeleteKeepsATakeAnotherRecordNamesAndALinkedTakeIsKeptAside)
{
    const QString target = home.file(QStringLiteral("Music/the operator's song.caf"));
    putFile(target, "the operator's song");
    // How the second record's file stands to the first: the same file, the same file with both
    // records deleted in one call, a link out of the folder, a link within it, or a folder in its
    // place.
    enum class Take { shared, sharedBothDeleted, symbolicLink, linkToATakeOfTheFolder, folder };
    const struct {
        const char* name;
        Take take;
    } cases[] = {
        {"two records, one deleted", Take::shared},
        {"two records, both deleted at once", Take::sharedBothDeleted},
        {"a link to a file elsewhere", Take::symbolicLink},
        {"a link to another take of the folder", Take::linkToATakeOfTheFolder},
        {"a folder", Take::folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so each begins with an empty library folder. Removing a link
        // here removes the link and not the file behind it.
        QDir(baseDir()).removeRecursively();
        QDir().mkpath(baseDir());
        QJsonObject first = itemObject("First");
        const QString firstFile = QDir(baseDir()).filePath(first.value("fileName").toString());
        // Made without a file, so that the switch below can put a link or a folder at its path, or
        // point the record at the first file.
        QJsonObject second = itemObject("Second", false);
        const QString secondFile = QDir(baseDir()).filePath(second.value("fileName").toString());
        switch (c.take) {
        case Take::shared:
        case Take::sharedBothDeleted:
            second.insert("fileName", first.value("fileName"));
            break;
        case Take::symbolicLink: ASSERT_TRUE(QFile::link(target, secondFile)); break;
        case Take::linkToATakeOfTheFolder: ASSERT_TRUE(QFile::link(firstFile, secondFile)); break;
        case Take::folder: ASSERT_TRUE(QDir().mkpath(secondFile)); break;
        }
        writeLibrary(QJsonDocument(QJsonObject{{"items", QJsonArray{first, second}}}));
        const QByteArray original = contentsOf(libraryFile());

        VoiceTrackManager manager;
        const bool shared = c.take == Take::shared || c.take == Take::sharedBothDeleted;
        if (shared) {
            ASSERT_EQ(titlesOf(manager.items()), (QStringList{"First", "Second"}));
            // The second record goes and the first still names the file, so the file has to stay.
            manager.deleteTrack(manager.items()[1]);
            EXPECT_TRUE(QFile::exists(firstFile)) << "the other record still plays it";
            if (c.take == Take::sharedBothDeleted) {
                // The file with both records is written again for a new manager, because the
                // delete above has already saved a library with one of them.
                writeLibrary(QJsonDocument::fromJson(original));
                VoiceTrackManager again;
                // Both records go in one call. The file may be kept only for records that remain,
                // not because the two name it for each other.
                again.deleteTracks(again.items());
                EXPECT_FALSE(QFile::exists(firstFile)) << "no record names it any more";
            }
            // The checks below are about links and folders; a shared take is loaded as usual and
            // gives no copy.
            continue;
        }
        ASSERT_EQ(titlesOf(manager.items()), QStringList{"First"});
        EXPECT_TRUE(manager.missingItems().isEmpty()) << "not held as a missing take either";
        const QStringList copies = filesMovedAside(libraryFile());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(contentsOf(copies[0]), original) << "kept aside whole";
        // Where the second file is a link to this take, the link stays behind without a target.
        manager.deleteTrack(manager.items()[0]);
        EXPECT_FALSE(QFile::exists(firstFile));
        EXPECT_EQ(contentsOf(target), "the operator's song");
        // isSymLink looks at the link itself, so it holds even when the linked take has just been
        // deleted.
        EXPECT_TRUE(QFileInfo(secondFile).isSymLink() || QFileInfo(secondFile).isDir()) << "left as it was";
        for (const QString& copy : copies) {
            QFile::remove(copy);
        }
    }
}

TEST_F(VoiceTrackLibraryFileTest, AnUnreadableFileIsMovedAsideBeforeAnythingIsWritten)
{
    // The text breaks off inside a string, so the file as a whole does not parse and no record can
    // be saved from it.
    const QByteArray truncated = "{\"items\":[{\"id\":\"";
    putFile(libraryFile(), truncated);

    VoiceTrackManager manager;
    EXPECT_TRUE(manager.items().isEmpty());
    const QStringList aside = filesMovedAside(libraryFile());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentsOf(aside[0]), truncated);

    ASSERT_TRUE(manager.addRecording(sourceTake("take.caf"), "After", std::nullopt, 1.0).ok());
    // The first save after the move goes to a new library file and leaves the copy as it was.
    EXPECT_EQ(contentsOf(aside[0]), truncated);
    EXPECT_EQ(storedLibrary().value("items").toArray().size(), 1);
}


TEST_F(VoiceTrackLibraryFileTest, AFailedSaveIsSaidAndTheNextChangeWritesTheWholeLibrary)
{
    VoiceTrackManager manager;
    // Made after the manager has loaded, so only the save meets the folder. A file cannot be
    // written where a folder stands.
    ASSERT_TRUE(QDir().mkpath(libraryFile())) << "a folder where the file goes";

    testing::internal::CaptureStdout();
    manager.addCategory("News", "#FF0000", "mic.fill");
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    // One line break means one message: a failed save is reported once.
    EXPECT_EQ(printed.count('\n'), 1) << printed.toStdString();
    EXPECT_TRUE(printed.contains("could not save " + libraryFile() + ": ")) << printed.toStdString();

    ASSERT_TRUE(QDir(libraryFile()).removeRecursively());
    // News stayed in memory when its save failed. Each save writes the whole library, so this one
    // has to bring both categories to disk.
    manager.addCategory("Sport", "#00FF00", "mic.fill");
    EXPECT_EQ(VoiceTrackManager().categoryNames(), (QStringList{"News", "Sport"}));
}

} // namespace
} // namespace kestovane::test
