/*
 * Runs the startup sequence against managers whose slow parts are scripted: alerts are answered by
 * the test, folder walks are held back, and time moves only when the test advances the clock. A
 * test first stores bookmarks in the preferences, then starts the run and lets the location checks
 * settle, and only then reads the alerts or answers them. From there the run either scans the
 * folders or publishes what the caches hold, and completion is judged by the clock time its
 * callback records. The plain text and sorting helpers are checked separately from tables, without
 * the fixture.
 */
#include "AppFixture.h"
#include "EventLoopWait.h"
#include "TestFiles.h"

#include "app/StartupLoadingStages.h"
#include "app/StartupLocations.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "library/manager/LibraryImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace kestovane::test {
namespace {

// The blank line at the end belongs to the text: the bulleted list follows it directly, and the
// tests compare the joined whole.
const QString kIntro = QStringLiteral(
    "Kestovane cannot reach these saved folders or files. Plug the drive in, or reconnect the folder in Settings.\n\n");

// Member order matters here: the sequence is built from the two managers, so it is declared after
// them and destroyed before them.
class StartupSequenceTest : public KestovaneTest {
public:
    StartupSequenceTest()
    {
        // Walks are held until the test releases them, so the import stays under way; every
        // file read answers at once with a song named after the file.
        music.libraryImport().setFolderWalk([this](const QString& folder, std::function<void(AudioFileWalk)> done) {
            walkedFolders.append(folder);
            // Keeping the callback instead of calling it is what holds the import open;
            // isImporting() stays true until releaseWalks() calls it.
            heldWalks.append(std::move(done));
        });
        music.libraryImport().setFileRead([](const QString& path, std::function<void(AudioFileTags)> done) {
            AudioFileTags tags;
            tags.opened = true;
            // A file song0.mp3 gets the title "song0".
            tags.title = QFileInfo(path).completeBaseName();
            tags.artist = QStringLiteral("Artist");
            tags.durationSeconds = 180;
            done(tags);
        });
    }

    // Ends the held walks, each finding these new files.
    void releaseWalks(int newFiles)
    {
        // The list is emptied before the first callback runs, so a walk that starts during a
        // callback lands in the fresh list instead of changing the one being looped over, and no
        // callback is called twice.
        for (const auto& done : std::exchange(heldWalks, {})) {
            AudioFileWalk walk;
            walk.walked = true;
            for (int i = 0; i < newFiles; ++i) {
                // The names depend only on the index, so releaseWalks(5) gives song0.mp3 to
                // song4.mp3, and two held walks would both report these same paths.
                const QString path = home.file(QStringLiteral("Music/song%1.mp3").arg(i));
                putFile(path, "audio");
                walk.files.append(QUrl::fromLocalFile(path));
            }
            done(walk);
        }
        processEvents();
    }

    void start()
    {
        // Taken before run(), so that the difference to completedAt covers the whole run,
        // including time spent in an alert.
        startedAt = clock.monotonicSeconds();
        sequence.run([this] { completedAt = clock.monotonicSeconds(); });
        // The checks have to finish before this returns, because the tests count the alerts
        // straight after start().
        settleLocationChecks(sequence);
    }
    QString path(const QString& name) const { return home.file(name); }
    bool completed() const { return completedAt.has_value(); }
    QString folder(const QString& name, bool create)
    {
        // With create false the path is returned but not made on disk, which is how the tests
        // stand for an unplugged drive.
        const QString path = home.file(name);
        if (create) {
            QDir().mkpath(path);
        }
        return path;
    }
    void answer(const QString& button)
    {
        // ASSERT_TRUE needs a function returning void and leaves only this helper, so after a
        // failure the calling test still runs on.
        ASSERT_TRUE(alerts->answerPending(button));
        // "I Plugged It In" begins another round of checks, which must settle before the test
        // looks for a second alert.
        settleLocationChecks(sequence);
    }

    ScriptedAlerts alerts;
    MusicLibraryManager music{home.file(QStringLiteral("cache"))};
    ImagingManager imaging;
    StartupSequence sequence{music, imaging};
    QStringList walkedFolders;
    QList<std::function<void(AudioFileWalk)>> heldWalks;
    double startedAt = 0;
    // Empty means the completion callback has not run, which a plain number could not tell from a
    // run completed at clock time zero.
    std::optional<double> completedAt;
};

TEST_F(StartupSequenceTest, StoredLocationsDecideTheMissingList)
{
    struct Case {
        const char* name;
        std::function<void(StartupSequenceTest&)> save;
        // Nothing: no alert.
        std::optional<QString> title;
        // Each %1 stands for the home folder's path, and a single arg() call fills all of them, so
        // the three-line case needs no more arguments than the others.
        QString lines;
    };
    const QList<Case> cases{
        {"nothing saved", [](StartupSequenceTest&) {}, std::nullopt, {}},
        {"one folder under both keys",
            [](StartupSequenceTest& t) {
                // The same path is saved in the list and under the single-folder key, yet the
                // expected text names it once.
                storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {t.folder("Gone", false)});
                storeBookmark(QStringLiteral("musicFolderBookmark"), t.folder("Gone", false));
            },
            QStringLiteral("External Drive or Folder Missing"), QStringLiteral("\u2022 Music: %1/Gone")},
        {"two missing, by label then path",
            [](StartupSequenceTest& t) {
                // Saved as b-music, a-music and then z-imaging, but expected as Imaging, a-music,
                // b-music: the label is compared first, and the path decides between equal labels.
                storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {t.folder("b-music", false), t.folder("a-music", false)});
                storeBookmarkList(QStringLiteral("imagingFolderBookmarks"), {t.folder("z-imaging", false)});
            },
            QStringLiteral("External Drives or Folders Missing"),
            QStringLiteral("\u2022 Imaging: %1/z-imaging\n\u2022 Music: %1/a-music\n\u2022 Music: %1/b-music")},
        {"a missing recording folder alone",
            [](StartupSequenceTest& t) { storeBookmark(QStringLiteral("recordingFolderBookmark"), t.folder("Recordings", false)); },
            QStringLiteral("External Drive or Folder Missing"), QStringLiteral("\u2022 Recordings: %1/Recordings")},
        {"a missing now-playing file while the export is on",
            [](StartupSequenceTest& t) {
                // The switch decides whether the file counts at all; the next case saves the same
                // bookmark without it and expects no alert.
                UserDefaults::standard().setBool(QStringLiteral("nowPlayingExportEnabled"), true);
                storeBookmark(QStringLiteral("nowPlayingFileBookmark"), t.path("nowplaying.txt"));
            },
            QStringLiteral("External Drive or Folder Missing"), QStringLiteral("\u2022 Now Playing Export: %1/nowplaying.txt")},
        {"the now-playing file while the export is off",
            [](StartupSequenceTest& t) { storeBookmark(QStringLiteral("nowPlayingFileBookmark"), t.path("nowplaying.txt")); },
            std::nullopt, {}},
        {"a folder path that now names a plain file",
            [](StartupSequenceTest& t) {
                // Something does exist at this path, but it is not a directory, so a check for
                // mere existence would miss this case.
                QFile file(t.path("Plain"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                storeBookmarkList(QStringLiteral("imagingFolderBookmarks"), {t.path("Plain")});
            },
            QStringLiteral("External Drive or Folder Missing"), QStringLiteral("\u2022 Imaging: %1/Plain")},
        {"undecodable data",
            [](StartupSequenceTest&) {
                // The first text breaks off as JSON, while the second is a well-formed list with
                // an unusable entry. Both have to be passed over quietly, without an alert or an
                // import.
                UserDefaults::standard().setData(QStringLiteral("musicFolderBookmarks"), "[not json");
                UserDefaults::standard().setData(QStringLiteral("imagingFolderBookmarks"), "[\"@@@\"]");
                UserDefaults::standard().setData(QStringLiteral("recordingFolderBookmark"), "junk");
            },
            std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome caseHome;
        ScriptedAlerts caseAlerts;
        MusicLibraryManager caseMusic(caseHome.file(QStringLiteral("cache")));
        // No case may reach a walk: either no usable folder is saved, or the alert is answered
        // with "Skip for Now".
        caseMusic.libraryImport().setFolderWalk([](const QString&, std::function<void(AudioFileWalk)>) { ADD_FAILURE() << "nothing is scanned"; });
        ImagingManager caseImaging;
        StartupSequence caseSequence(caseMusic, caseImaging);
        // The case's preferences start empty in its own home; the saved paths lie in the test's.
        c.save(*this);
        // The clock is shared by all cases and is not reset between them, so each case measures
        // from its own start.
        const double begin = clock.monotonicSeconds();
        std::optional<double> doneAt;
        caseSequence.run([&] { doneAt = clock.monotonicSeconds(); });
        settleLocationChecks(caseSequence);
        if (!c.title) {
            EXPECT_TRUE(caseAlerts->presented.isEmpty());
            EXPECT_FALSE(caseMusic.isImporting());
            EXPECT_FALSE(caseImaging.isImporting());
            // The two steps close in on the minimum duration: at 1.14 seconds the run is still
            // open, and by 1.15 it must have completed.
            clock.advance(1.14);
            EXPECT_FALSE(doneAt.has_value());
            clock.advance(0.01);
            ASSERT_TRUE(doneAt.has_value());
            EXPECT_DOUBLE_EQ(*doneAt - begin, StartupSequence::kMinimumDuration);
            continue;
        }
        // An assertion rather than an expectation, since first() below needs a non-empty list.
        ASSERT_EQ(caseAlerts->presented.size(), 1);
        const AlertRequest& alert = caseAlerts->presented.first().request;
        EXPECT_EQ(alert.title, *c.title);
        EXPECT_EQ(alert.text, kIntro + c.lines.arg(home.path()));
        EXPECT_EQ(alert.buttons, (QStringList{"I Plugged It In", "Skip for Now"}));
        EXPECT_EQ(alert.style, AlertStyle::warning);
        caseAlerts->answerPending(QStringLiteral("Skip for Now"));
        // Moves past the minimum, so that timers due by then fire while this case's managers still
        // exist.
        clock.advance(2);
    }
}

TEST_F(StartupSequenceTest, PluggingTheDriveInChecksAgainAndThenScans)
{
    const QString drive = folder("Drive/Music", false);
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {drive});
    start();
    ASSERT_EQ(alerts->presented.size(), 1);

    // The folder has not been created yet, so this answer must lead to the same question again and
    // not to a scan.
    answer(QStringLiteral("I Plugged It In"));
    ASSERT_EQ(alerts->presented.size(), 2) << "still absent: asked again";
    EXPECT_EQ(alerts->presented.last().request.text, kIntro + QStringLiteral("\u2022 Music: ") + drive);
    EXPECT_FALSE(music.isImporting());

    QDir().mkpath(drive);
    answer(QStringLiteral("I Plugged It In"));
    EXPECT_EQ(alerts->presented.size(), 2);
    EXPECT_TRUE(music.isImporting());
    // The walk is still held, so the import is seen under way, and the one recorded folder shows
    // that a single scan was started.
    EXPECT_EQ(walkedFolders, QStringList{drive});
    EXPECT_FALSE(imaging.isImporting()) << "no imaging folder saved";
}

TEST_F(StartupSequenceTest, SkippingScansNothingButPublishesBothCaches)
{
    // One music folder and the imaging folder do exist. Skipping leaves them unscanned too, not
    // just the missing one.
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {folder("Music", true), folder("Unplugged", false)});
    storeBookmarkList(QStringLiteral("imagingFolderBookmarks"), {folder("Imaging", true)});
    SongCache cached;
    cached.title = QStringLiteral("Cached Song");
    cached.artist = QStringLiteral("Artist");
    // No file is created at this path, so the song can come only from the cache entry.
    music.setMetadataCacheEntry(home.file("Unplugged/cached.mp3"), cached);
    ASSERT_TRUE(music.songs().isEmpty());
    start();
    clock.advance(2);
    EXPECT_FALSE(completed()) << "the alert holds the run";
    answer(QStringLiteral("Skip for Now"));
    // The paths are picked on a worker; the songs are made on the main thread.
    ASSERT_TRUE(processEventsUntil([&] { return !music.songs().isEmpty(); }));

    EXPECT_TRUE(walkedFolders.isEmpty());
    EXPECT_FALSE(imaging.isImporting());
    ASSERT_EQ(music.songs().size(), 1) << "the cached song is published without a scan";
    EXPECT_EQ(music.songs().first().title, QStringLiteral("Cached Song"));
    EXPECT_EQ(alerts->presented.size(), 1) << "no report";
    ASSERT_TRUE(completed()) << "the time in the alert counts towards the minimum";
    // The clock does not move after the answer, so the run ends at exactly the 2 seconds spent in
    // the alert, with no further wait added.
    EXPECT_DOUBLE_EQ(*completedAt - startedAt, 2.0);
}

TEST_F(StartupSequenceTest, SkippingPublishesALargeCacheASliceAtATime)
{
    // One and a half slices, so publishing takes one full round and one half round; a slice of
    // 1000 would give 1500 songs.
    const int count = int(3 * LibraryImport::kPublicationSlice / 2);
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {folder("Unplugged", false)});
    for (int i = 0; i < count; ++i) {
        SongCache cached;
        // Padding to five digits makes text order equal number order, so the first and last songs
        // can be checked by title.
        cached.title = QStringLiteral("Song %1").arg(i, 5, 10, QLatin1Char('0'));
        music.setMetadataCacheEntry(home.file(QStringLiteral("Unplugged/%1.mp3").arg(i, 5, 10, QLatin1Char('0'))), cached);
    }
    start();
    clock.advance(2);
    // Counted before the answer, so that one timer more shows the first slice is done and the
    // second is waiting. The wait below also ends if songs appear early, and the next expectation
    // then reports it.
    const int timers = clock.pendingTimerCount();
    answer(QStringLiteral("Skip for Now"));
    // The first slice is made as the worker's answer arrives; the next waits for a clock turn.
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() > timers || !music.songs().isEmpty(); }));
    EXPECT_TRUE(music.songs().isEmpty()) << "nothing is shown half-made";
    EXPECT_FALSE(completed());
    // Runs what is due now without letting time pass, which is enough for the remaining half
    // slice.
    clock.advance(0);
    ASSERT_EQ(music.songs().size(), count);
    EXPECT_EQ(music.songs().first().title, QStringLiteral("Song 00000"));
    EXPECT_EQ(music.songs().last().title, QStringLiteral("Song %1").arg(count - 1, 5, 10, QLatin1Char('0')));
    EXPECT_TRUE(completed());
}

TEST_F(StartupSequenceTest, ImportsArePolledMusicFirstThenImagingThenReported)
{
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {folder("Music", true)});
    storeBookmarkList(QStringLiteral("imagingFolderBookmarks"), {folder("Imaging", true)});
    // The imaging import is played by hand through its setters, while the music import is real and
    // kept open by the held walk.
    imaging.setIsImporting(true);
    start();
    EXPECT_TRUE(music.isImporting());

    clock.advance(0.45);
    // Imaging going idle first must not bring up the report, since music is still importing. It is
    // set busy again before the walks are released, so that the wait for imaging is seen
    // separately.
    imaging.setIsImporting(false);
    clock.advance(0.3);
    EXPECT_TRUE(alerts->presented.isEmpty()) << "still waiting for the music import";
    imaging.setIsImporting(true);
    releaseWalks(5);
    ASSERT_FALSE(music.isImporting());
    ASSERT_EQ(music.lastImportNewCount(), 5);
    clock.advance(0.3);
    EXPECT_TRUE(alerts->presented.isEmpty()) << "now waiting for the imaging import";
    // Count and flag both change while the clock stands still, so the next poll sees them
    // together.
    imaging.setLastImportNewCount(1);
    imaging.setIsImporting(false);
    clock.advance(0.15);
    ASSERT_EQ(alerts->presented.size(), 1);
    const AlertRequest& report = alerts->presented.first().request;
    EXPECT_EQ(report.title, QStringLiteral("Library Updated"));
    EXPECT_EQ(report.text, QStringLiteral("5 new songs and 1 new imaging file were imported."));
    EXPECT_EQ(report.buttons, QStringList{"OK"});
    EXPECT_FALSE(completed());
    alerts->answerPending(QStringLiteral("OK"));
    // The steps add up to 0.45 + 0.3 + 0.3 + 0.15 = 1.2 seconds, beyond the minimum, so the answer
    // alone completes the run.
    EXPECT_TRUE(completed()) << "more than the minimum has passed";
}

TEST(StartupTextsTest, TheImportReportNamesTheCounts)
{
    struct Case {
        int songs;
        int imaging;
        std::optional<QString> text;
    };
    // Counts of zero or less give no report. Songs are named even at zero when imaging files came
    // in, but imaging is left out at zero, and one file of a kind takes the singular.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {-2, 0, std::nullopt},
        {3, 0, QStringLiteral("3 new songs were imported.")},
        {1, 0, QStringLiteral("1 new song was imported.")},
        {0, 2, QStringLiteral("0 new songs and 2 new imaging files were imported.")},
        {5, 1, QStringLiteral("5 new songs and 1 new imaging file were imported.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startupImportReportText(c.songs, c.imaging), c.text) << c.songs << " " << c.imaging;
    }
}

TEST(StartupTextsTest, LabelsThatDifferOnlyInCaseKeepTheirOrder)
{
    // A case-sensitive sort would put "Music" before "music", and so would falling back to the
    // paths, as /a precedes /b. Only treating the labels as equal and keeping the given order
    // yields the expected list.
    QList<MissingStartupLocation> locations{{"music", "/b"}, {"Music", "/a"}, {"Imaging", "/z"}};
    sortMissingStartupLocations(locations);
    EXPECT_EQ(locations, (QList<MissingStartupLocation>{{"Imaging", "/z"}, {"music", "/b"}, {"Music", "/a"}}));
}

TEST(StartupTextsTest, StageProgressAndCounterTexts)
{
    using Library = LibraryImportState;
    struct Case {
        const char* name;
        Library music;
        Library imaging;
        int duplicates;
        QString stage;
        std::optional<double> fraction;
        QString musicCounter;
        QString imagingCounter;
    };
    // With both imports running the fraction is their mean, (0.2 + 0.6) / 2 = 0.4, and the stage
    // text follows music even though imaging has a title. A total of 0 shows "Scanning" instead of
    // a count, and a running import takes precedence over the duplicates text.
    const Case cases[] = {
        {"idle", {}, {}, 0, "Warming up the studio...", std::nullopt, "Ready", "Ready"},
        {"idle with duplicates", {}, {}, 3, "Cleaning duplicate songs...", std::nullopt, "Ready", "Ready"},
        {"both importing", {true, 0.2, 12, 340, ""}, {true, 0.6, 1, 2, "Sweeper"}, 0, "Indexing your music library...", 0.4,
            "12/340", "1/2"},
        {"music titled", {true, 0.5, 3, 0, "Song.mp3"}, {}, 0, "Song.mp3", 0.5, "Scanning", "Ready"},
        {"imaging only", {}, {true, 0.5, 7, 0, ""}, 2, "Scanning imaging...", 0.5, "Ready", "Scanning"},
        {"progress is not clamped", {true, 1.4, 1, 1, "x"}, {}, 0, "x", 1.4, "1/1", "Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startupStageText(c.music, c.imaging, c.duplicates), c.stage);
        const auto fraction = startupProgressFraction(c.music, c.imaging);
        // Once both agree on having a value, the check on one of them allows both to be
        // dereferenced.
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction);
        }
        EXPECT_EQ(libraryImportStatusText(c.music.isImporting, c.music.importCurrent, c.music.importTotal), c.musicCounter);
        EXPECT_EQ(libraryImportStatusText(c.imaging.isImporting, c.imaging.importCurrent, c.imaging.importTotal), c.imagingCounter);
    }
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

TEST_F(StartupSequenceTest, SkippingPublishesTheCachedCartsOfTheSavedImagingFolders)
{
    const QString imagingFolder = folder("Imaging", true);
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {folder("Unplugged", false)});
    storeBookmarkList(QStringLiteral("imagingFolderBookmarks"), {imagingFolder});
    ImagingCache cart;
    cart.title = QStringLiteral("Station ID");
    cart.type = ImagingType::sweeper;
    ImagingMetadataCache cache;
    // Keyed by the path of a file that is not created, so the cart below cannot come from reading
    // it.
    cache.insert(QDir(imagingFolder).filePath("id.mp3"), cart);
    // The cache is put on disk before this test builds its own imaging manager; the fixture's
    // manager already existed when the test body began.
    QDir().mkpath(ImagingManager::defaultCacheDir());
    putFile(QDir(ImagingManager::defaultCacheDir()).filePath(QLatin1String(kImagingMetadataFileName)),
        encodeImagingMetadata(cache));

    ScriptedAlerts caseAlerts;
    MusicLibraryManager caseMusic(home.file(QStringLiteral("cache2")));
    ImagingManager caseImaging;
    ASSERT_TRUE(caseImaging.items().isEmpty()) << "no carts before a scan or a publication";
    StartupSequence caseSequence(caseMusic, caseImaging);
    caseSequence.run([] {});
    settleLocationChecks(caseSequence);
    ASSERT_EQ(caseAlerts->presented.size(), 1);
    ASSERT_TRUE(caseAlerts->answerPending(QStringLiteral("Skip for Now")));
    // The answer sets off more work in the sequence, which must settle before the carts are read.
    settleLocationChecks(caseSequence);
    EXPECT_FALSE(caseImaging.isImporting()) << "nothing is scanned";
    ASSERT_EQ(caseImaging.items().size(), 1) << "the cached cart is published without reading a file";
    EXPECT_EQ(caseImaging.items().first().title, QStringLiteral("Station ID"));
}

} // namespace
} // namespace kestovane::test
