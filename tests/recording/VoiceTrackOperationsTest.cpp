/*
 * Drives VoiceTrackManager through adding, updating, deleting and categorising voice tracks, and
 * checks the outcome in the manager's list as well as on disk. A test builds its own manager,
 * hands it take files made by the fixture and reads back items(). Where saving matters, a further
 * manager is constructed, which loads what the first one stored. New tracks go to the front of
 * items(), so the latest one is found with first() or at index 0. Tests about order by time
 * advance the fixture's clock between additions.
 */
#include "VoiceTrackFixture.h"

#include <QFile>
#include <QStorageInfo>

#include <functional>

namespace kestovane::test {
namespace {

class VoiceTrackOperationsTest : public VoiceTrackTest {
protected:
    // A stored track of the given length, added through the manager.
    VoiceTrackItem addTrack(VoiceTrackManager& manager, const QString& title, double seconds = 10.0,
        std::optional<QString> category = std::nullopt)
    {
        // The 0.2 given to the source file and the length filed are independent. Callers that ask
        // for 10 seconds rely on the manager storing the length it is told, not one measured from
        // the file.
        const auto added = manager.addRecording(sourceTake(title + ".caf", 0.2), title, category, seconds);
        // A helper that returns a value cannot use ASSERT, so a failed add is noted here and the
        // caller goes on with an empty item.
        EXPECT_TRUE(added.ok());
        return added.value.value_or(VoiceTrackItem{});
    }
};

TEST_F(VoiceTrackOperationsTest, AddRecordingMovesTheTakeInAndNormalisesTheEntry)
{
    struct Case {
        const char* name;
        QString sourceName;
        QString title;
        std::optional<QString> category;
        double seconds;
        QString expectedTitlePrefix;
        QString expectedExtension;
        std::optional<QString> expectedCategory;
        double expectedSeconds;
    };
    // An absent extension becomes m4a, a negative length becomes 0, and a category of blanks
    // counts as no category at all.
    const std::vector<Case> cases = {
        {"padded title", "a.caf", "  Morning  ", std::nullopt, 3, "Morning", "caf", std::nullopt, 3},
        {"blank title gets the date", "b.caf", " \n ", std::nullopt, 3, "Voice Track ", "caf", std::nullopt, 3},
        {"upper-case extension", "c.CAF", "T", std::nullopt, 3, "T", "caf", std::nullopt, 3},
        {"no extension", "d", "T", std::nullopt, 3, "T", "m4a", std::nullopt, 3},
        {"negative length", "e.caf", "T", std::nullopt, -1, "T", "caf", std::nullopt, 0},
        {"padded category", "f.caf", "T", QStringLiteral("  News "), 3, "T", "caf", QStringLiteral("News"), 3},
        {"blank category", "g.caf", "T", QStringLiteral("   "), 3, "T", "caf", std::nullopt, 3},
    };
    // One manager serves the whole table, so the entries pile up and the reload at the end
    // compares all seven together.
    VoiceTrackManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = sourceTake(c.sourceName);
        const auto added = manager.addRecording(source, c.title, c.category, c.seconds);
        ASSERT_TRUE(added.ok());
        const VoiceTrackItem& track = *added.value;
        EXPECT_TRUE(track.title.startsWith(c.expectedTitlePrefix)) << track.title.toStdString();
        // The generated title ends in a date the table cannot foresee, so it is checked for its
        // prefix and for having something after it. Other titles must match exactly.
        if (c.expectedTitlePrefix == "Voice Track ") {
            EXPECT_GT(track.title.size(), c.expectedTitlePrefix.size());
        } else {
            EXPECT_EQ(track.title, c.expectedTitlePrefix);
        }
        EXPECT_TRUE(track.fileName.startsWith("vt-"));
        EXPECT_TRUE(track.fileName.endsWith("." + c.expectedExtension));
        // The stored name must not be derived from the track's id; code that needs the file has to
        // go through storedFilePath.
        EXPECT_FALSE(track.fileName.contains(uuidText(track.id)));
        EXPECT_EQ(track.categoryName, c.expectedCategory);
        EXPECT_EQ(track.durationSeconds, c.expectedSeconds);
        EXPECT_FALSE(QFile::exists(source));
        EXPECT_TRUE(QFile::exists(manager.storedFilePath(track)));
        // The clock does not move between cases, yet the track just added is still expected in
        // front.
        EXPECT_EQ(manager.items().first(), track);
    }
    VoiceTrackManager reloaded;
    EXPECT_EQ(reloaded.items(), manager.items());
}

TEST_F(VoiceTrackOperationsTest, AFailedMoveChangesNothing)
{
    VoiceTrackManager manager;
    const auto added = manager.addRecording(home.file("missing.caf"), "T", std::nullopt, 1);
    EXPECT_FALSE(added.ok());
    ASSERT_TRUE(added.error);
    EXPECT_FALSE(added.error->message.isEmpty());
    EXPECT_TRUE(manager.items().isEmpty());
    // Besides the failed add leaving no trace, this shows that merely constructing a manager does
    // not create the library file.
    EXPECT_FALSE(QFile::exists(libraryFile()));
}

TEST_F(VoiceTrackOperationsTest, ATakeFromAnotherFileSystemMovesIn)
{
    const QString shm = QStringLiteral("/dev/shm");
    // A plain rename cannot cross file systems, so this test means something only if /dev/shm is
    // on a different device from the test home. Otherwise it is skipped.
    if (!QFileInfo(shm).isWritable() || QStorageInfo(shm).device() == QStorageInfo(home.path()).device()) {
        GTEST_SKIP() << "/dev/shm is not another writable file system here";
    }
    // This folder lies outside the test home and is shared with other processes, so a random name
    // keeps parallel runs apart.
    const QString source = shm + "/kestovane-vt-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".caf";
    writeTake(source, 0.5);
    // The size is read now because the source is gone after the move; comparing it later shows
    // that the take arrived at full length.
    const qint64 size = QFileInfo(source).size();
    VoiceTrackManager manager;
    const auto added = manager.addRecording(source, "Across", std::nullopt, 0.5);
    ASSERT_TRUE(added.ok());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(QFileInfo(manager.storedFilePath(*added.value)).size(), size);
}

TEST_F(VoiceTrackOperationsTest, NewestRecordingComesFirst)
{
    VoiceTrackManager manager;
    addTrack(manager, "First");
    clock.advance(1);
    addTrack(manager, "Second");
    EXPECT_EQ(titlesOf(manager.items()), (QStringList{"Second", "First"}));
}

TEST_F(VoiceTrackOperationsTest, AnUnsavedTakeBecomesALogItemOutsideTheLibrary)
{
    VoiceTrackManager manager;
    const QString source = sourceTake("segue.caf");
    const auto made = manager.makeUnsavedPlayoutItem(source, "  ", 4.2);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.value->title, "Segue Voice Track");
    EXPECT_TRUE(made.value->url.fileName().startsWith("vt-unsaved-"));
    EXPECT_TRUE(QFile::exists(made.value->url.toLocalFile()));
    // Both sides are made absolute so that a difference in how the path is written does not fail
    // the comparison.
    EXPECT_EQ(QFileInfo(made.value->url.toLocalFile()).absolutePath(), QFileInfo(clipsDir()).absoluteFilePath());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_FALSE(QFile::exists(libraryFile()));

    // A take without an extension gets caf here, whereas addRecording gives such a file m4a.
    const QString bare = sourceTake("bare");
    const auto bareItem = manager.makeUnsavedPlayoutItem(bare, "T", 1);
    ASSERT_TRUE(bareItem.ok());
    EXPECT_TRUE(bareItem.value->url.fileName().endsWith(".caf"));
}

TEST_F(VoiceTrackOperationsTest, UpdateTrackNormalisesTrimsAndTitle)
{
    struct Case {
        const char* name;
        double seconds;
        double trimStart;
        double trimEnd;
        QString title;
        double expectedStart;
        double expectedEnd;
        QString expectedTitle;
    };
    // The expected trims leave a window of at least 0.1 s. For a 10 s track, a start of 12 is held
    // to 10 - 0.1 = 9.9, which leaves 10 - 9.9 - 0.1 = 0 for the end. A track of 0.05 s is shorter
    // than the window, so both trims become 0. A blank title becomes a fixed text here, without
    // the date that addRecording appends.
    const std::vector<Case> cases = {
        {"start past the end", 10, 12, 5, "T", 9.9, 0, "T"},
        {"negative start, end past the start", 10, -2, 20, "T", 0, 9.9, "T"},
        {"shorter than the minimum window", 0.05, 1, 1, "T", 0, 0, "T"},
        {"blank title", 10, 1, 1, "  ", 1, 1, "Voice Track"},
    };
    VoiceTrackManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceTrackItem track = addTrack(manager, "Track", c.seconds);
        track.trimStartSeconds = c.trimStart;
        track.trimEndSeconds = c.trimEnd;
        track.title = c.title;
        manager.updateTrack(track);
        // The track was just added at the front and an update does not move it, so first() is the
        // one under test.
        const VoiceTrackItem& stored = manager.items().first();
        EXPECT_NEAR(stored.trimStartSeconds, c.expectedStart, 1e-9);
        EXPECT_NEAR(stored.trimEndSeconds, c.expectedEnd, 1e-9);
        EXPECT_EQ(stored.title, c.expectedTitle);
        EXPECT_EQ(stored.id, track.id);
    }
}

TEST_F(VoiceTrackOperationsTest, OperationsOnUnknownTracksWriteNothing)
{
    VoiceTrackManager manager;
    addTrack(manager, "Stored");
    const QByteArray before = contentsOf(libraryFile());
    // The modification time is kept too, because rewriting the file with identical bytes would
    // pass the comparison of contents.
    const QDateTime written = QFileInfo(libraryFile()).lastModified();
    VoiceTrackItem stranger;
    stranger.title = "Stranger";
    manager.updateTrack(stranger);
    manager.setCategory(QStringLiteral("News"), stranger);
    EXPECT_EQ(contentsOf(libraryFile()), before);
    EXPECT_EQ(QFileInfo(libraryFile()).lastModified(), written);
    EXPECT_EQ(titlesOf(manager.items()), QStringList{"Stored"});
}

TEST_F(VoiceTrackOperationsTest, DeleteRemovesTakeClipsAndEntryEvenWhenTheFileIsGone)
{
    VoiceTrackManager manager;
    const VoiceTrackItem kept = addTrack(manager, "Kept");
    const VoiceTrackItem gone = addTrack(manager, "Gone");
    // With the take already missing, deleteTrack must still remove the clips and the entry rather
    // than stop at the first file it cannot find.
    QFile::remove(manager.storedFilePath(gone));
    const QString clip = QDir(manager.clipsDirectory()).filePath("vt-" + uuidText(gone.id) + "-0-1000.caf");
    // This name holds the same id as the clip but follows the vt-unsaved- prefix. It must survive,
    // so clips may not be matched by the id alone.
    const QString unsaved = QDir(manager.clipsDirectory()).filePath("vt-unsaved-" + uuidText(gone.id) + ".caf");
    putFile(clip, "clip");
    putFile(unsaved, "take");

    manager.deleteTrack(gone);
    EXPECT_EQ(titlesOf(manager.items()), QStringList{"Kept"});
    EXPECT_FALSE(QFile::exists(clip));
    EXPECT_TRUE(QFile::exists(unsaved));
    EXPECT_EQ(VoiceTrackManager().items(), manager.items());

    manager.deleteTracks({kept});
    EXPECT_TRUE(manager.items().isEmpty());
    EXPECT_FALSE(QFile::exists(manager.storedFilePath(kept)));
}

TEST_F(VoiceTrackOperationsTest, CategoriesMatchWithoutRegardToLetterCase)
{
    VoiceTrackManager manager;
    manager.addCategory("News", "#FF0000", "");
    // This differs from the first name just in letter case, so it is dropped. The icon stays
    // blank, which shows the first entry was not overwritten with mic.
    manager.addCategory("news", "#00FF00", "mic");
    manager.addCategory("   ", "#00FF00", "mic");
    ASSERT_EQ(manager.categories().size(), 1);
    EXPECT_EQ(manager.categories()[0].iconSymbol, "") << "add keeps a blank icon";

    const VoiceTrackItem a = addTrack(manager, "A", 1, QStringLiteral("NEWS"));
    // No category called Sport has been added; a track may carry a name that has no category
    // entry.
    const VoiceTrackItem b = addTrack(manager, "B", 1, QStringLiteral("Sport"));
    VoiceTrackCategory renamed = manager.categories()[0];
    renamed.name = "  Headlines ";
    renamed.iconSymbol = " ";
    manager.updateCategory(renamed);
    EXPECT_EQ(manager.categories()[0].name, "Headlines");
    EXPECT_EQ(manager.categories()[0].iconSymbol, "mic.fill") << "update gives a blank icon the default";
    // Track A was filed as NEWS and follows the rename of News, so the match ignores case here
    // too. B was added later and sits at index 0, untouched.
    EXPECT_EQ(manager.items()[1].categoryName, QStringLiteral("Headlines"));
    EXPECT_EQ(manager.items()[0].categoryName, QStringLiteral("Sport"));

    manager.deleteCategory("headlines");
    EXPECT_TRUE(manager.categories().isEmpty());
    EXPECT_FALSE(manager.items()[1].categoryName.has_value());
    EXPECT_FALSE(manager.category("Headlines").has_value());

    VoiceTrackCategory unknown;
    unknown.name = "Weather";
    unknown.iconSymbol = "";
    manager.updateCategory(unknown);
    ASSERT_TRUE(manager.category("WEATHER").has_value());
    EXPECT_EQ(manager.category("WEATHER")->iconSymbol, "") << "an unknown id is added as given";

    // The copies a and b date from before the rename and the delete, yet the stored tracks they
    // stand for are still found and changed.
    manager.setCategory(QStringLiteral(" Weather "), QList<VoiceTrackItem>{a, b});
    EXPECT_EQ(manager.tracksInCategory(QStringLiteral("weather")).size(), 2);
}

TEST_F(VoiceTrackOperationsTest, TracksInCategoryAreNewestFirst)
{
    VoiceTrackManager manager;
    addTrack(manager, "Old");
    clock.advance(1);
    addTrack(manager, "News", 1, QStringLiteral("News"));
    clock.advance(1);
    addTrack(manager, "New");
    // The word uncategorized selects tracks without a category, while nullopt applies no filter
    // and returns the categorised track as well.
    EXPECT_EQ(titlesOf(manager.tracksInCategory(QStringLiteral("uncategorized"))), (QStringList{"New", "Old"}));
    EXPECT_EQ(titlesOf(manager.tracksInCategory(std::nullopt)), (QStringList{"New", "News", "Old"}));
    EXPECT_EQ(titlesOf(manager.tracksInCategory(QStringLiteral("NEWS"))), QStringList{"News"});
}

} // namespace
} // namespace kestovane::test
