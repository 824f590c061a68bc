// The scan for new tracks: on demand with a report, and automatically after the library folders
// change while watching is on, with real inotify watches on temporary folders.

#include "EventLoopWait.h"
#include "TestHome.h"

#include "app/AutomaticLibraryScan.h"
#include "app/LibraryFolderWatcher.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "library/manager/LibraryImport.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

namespace kestovane::test {
namespace {

using Report = std::pair<qint64, qint64>;

// Creates an empty file, and its folder if needed. A failed assertion here ends only this helper,
// not the test that called it.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class AutomaticLibraryScanTest : public KestovaneTest {
protected:
    void SetUp() override
    {
        // The folder is read when the stored walk runs, not when it is asked for. A file added
        // while a walk is held is therefore found by that walk.
        music.libraryImport().setFolderWalk([this](const QString& folder, std::function<void(AudioFileWalk)> done) {
            ++walks;
            auto walk = [folder, done] { done(enumerateAudioFiles(folder)); };
            // The flag counts at the moment a walk is asked for. Clearing it later does not free a
            // walk already held; only releaseWalks() does that.
            if (holdWalks) {
                heldWalks.append(walk);
            } else {
                QTimer::singleShot(0, &music, walk);
            }
        });
        // The test files are empty, so the tags are made up from the file name. The answer comes
        // through the event loop, which means a scan cannot finish inside the call that starts it.
        music.libraryImport().setFileRead([this](const QString& path, std::function<void(AudioFileTags)> done) {
            AudioFileTags tags;
            tags.opened = true;
            tags.title = QFileInfo(path).baseName();
            QTimer::singleShot(0, &music, [done, tags] { done(tags); });
        });
        // The lists are read through functions, so a test can fill in its folders after this
        // set-up.
        scan.setFolderLists([this] { return musicFolders; }, [this] { return imagingFolders; });
        QObject::connect(&scan, &AutomaticLibraryScan::libraryImportAlert, &scan,
            [this](qint64 songs, qint64 carts) { reports.append({songs, carts}); });
    }

    QString folder(const QString& name)
    {
        const QString path = home.file(name);
        QDir().mkpath(path);
        return path;
    }
    // Waits for the two managers only. A report may still be pending afterwards, as it depends on
    // the manual clock.
    bool scansSettled()
    {
        return processEventsUntil([this] { return !music.isScanning() && !imaging.isImporting(); });
    }
    void releaseWalks()
    {
        // The list is emptied before the walks run, so a walk held again meanwhile goes into a new
        // list and does not disturb this loop.
        for (const auto& walk : std::exchange(heldWalks, {})) {
            walk();
        }
    }
    void watch(bool enabled = true)
    {
        UserDefaults::standard().setBool(QStringLiteral("libraryAutoWatchEnabled"), enabled);
        // The spy is in place before the configuration starts, so the signal cannot slip past.
        // Turning watching off waits for nothing.
        QSignalSpy applied(&scan.watcher(), &LibraryFolderWatcher::watchesApplied);
        scan.configureLibraryFolderWatching();
        if (enabled) {
            ASSERT_TRUE(applied.wait(20000));
        }
    }
    // Makes the file and waits for the kernel's event to reach the watcher.
    bool touchNoticed(const QString& path)
    {
        // Listening begins before the file is made, for the same reason.
        QSignalSpy noticed(&scan.watcher(), &LibraryFolderWatcher::changeNoticed);
        touch(path);
        return noticed.wait(20000);
    }

    MusicLibraryManager music{home.file(QStringLiteral("cache"))};
    ImagingManager imaging{[](const QString& path) {
        ImagingMediaInfo info;
        info.readable = true;
        info.title = QFileInfo(path).baseName();
        info.durationSeconds = 5;
        return info;
    }};
    // Declared after both managers because it is built on them; it is destroyed before them.
    AutomaticLibraryScan scan{music, imaging};
    QList<QUrl> musicFolders;
    QList<QUrl> imagingFolders;
    QList<Report> reports;
    // Counts walks asked for by the music import only; imaging folders do not pass through that
    // hook.
    int walks = 0;
    bool holdWalks = false;
    QList<std::function<void()>> heldWalks;
};

TEST_F(AutomaticLibraryScanTest, TheMenuScanAlwaysReportsAndAnAutomaticRunOnlyWhatItFound)
{
    // In these tests (true, false) is the scan from the menu and (false, true) an automatic run.
    scan.runAutomaticLibraryScan(true, false);
    EXPECT_EQ(reports, (QList<Report>{{0, 0}})) << "no folders: the menu scan still reports";
    scan.runAutomaticLibraryScan(false, true);
    EXPECT_EQ(walks, 0) << "no folders: an automatic run does nothing";

    musicFolders = {QUrl::fromLocalFile(folder("Music"))};
    imagingFolders = {QUrl::fromLocalFile(folder("Imaging"))};
    touch(home.file("Music/a.mp3"));
    touch(home.file("Music/b.mp3"));
    touch(home.file("Imaging/id.mp3"));
    reports.clear();
    scan.runAutomaticLibraryScan(true, false);
    ASSERT_TRUE(processEventsUntil([this] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, (QList<Report>{{2, 1}})) << "preference off: the menu scan scans and reports";

    reports.clear();
    scan.runAutomaticLibraryScan(true, false);
    ASSERT_TRUE(processEventsUntil([this] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, (QList<Report>{{0, 0}})) << "\"No new songs or imaging files were found.\"";

    scan.runAutomaticLibraryScan(false, true);
    ASSERT_TRUE(scansSettled());
    // Moves past the report delay, so that a report merely put off would show up here. The one
    // report counted is the menu scan's.
    clock.advance(AutomaticLibraryScan::kReportDelay + 1);
    processEvents();
    EXPECT_TRUE(reports.size() == 1 && !scan.isAutomaticScanInProgress()) << "an empty automatic run shows no alert";
}

TEST_F(AutomaticLibraryScanTest, ASecondMenuScanWaitsForTheRunningOneAndReportsWhatItFound)
{
    musicFolders = {QUrl::fromLocalFile(folder("Music"))};
    touch(home.file("Music/a.mp3"));
    holdWalks = true;
    scan.runAutomaticLibraryScan(true, false);
    ASSERT_EQ(heldWalks.size(), 1);
    // Added while the first walk is held, so that walk finds both files and the second scan is
    // left with none.
    touch(home.file("Music/b.mp3"));
    scan.runAutomaticLibraryScan(true, false);
    EXPECT_TRUE(reports.isEmpty()) << "not \"nothing found\" at once: it waits";

    holdWalks = false;
    releaseWalks();
    ASSERT_TRUE(processEventsUntil([this] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, (QList<Report>{{2, 0}}));
    // The waiting scan looks again on the manual clock, so it cannot go ahead until the test moves
    // the time.
    clock.advance(AutomaticLibraryScan::kBusyPollInterval);
    ASSERT_TRUE(processEventsUntil([this] { return reports.size() == 2; }));
    EXPECT_EQ(reports.last(), Report(0, 0)) << "the second scan ran after the first and found nothing more";
    EXPECT_EQ(walks, 2);

    // A watcher run that finds a menu scan under way waits the same way.
    touch(home.file("Music/c.mp3"));
    holdWalks = true;
    scan.runAutomaticLibraryScan(true, false);
    // Only the menu scan's walk is held; the automatic run's own walk, asked for later, goes
    // straight through.
    holdWalks = false;
    scan.runAutomaticLibraryScan(false, true);
    releaseWalks();
    ASSERT_TRUE(processEventsUntil([this] { return reports.size() == 3; }));
    clock.advance(AutomaticLibraryScan::kBusyPollInterval);
    ASSERT_TRUE(scansSettled());
    clock.advance(AutomaticLibraryScan::kReportDelay);
    EXPECT_EQ(reports.size(), 3) << "the automatic run found nothing the menu scan had not";
    EXPECT_EQ(walks, 4);
}

TEST_F(AutomaticLibraryScanTest, ChangesDuringARunGiveOneRerunAndOneCombinedReport)
{
    musicFolders = {QUrl::fromLocalFile(folder("Music"))};
    touch(home.file("Music/a.mp3"));
    holdWalks = true;
    scan.runAutomaticLibraryScan(false, true);
    EXPECT_TRUE(scan.isAutomaticScanInProgress());
    touch(home.file("Music/b.mp3"));
    scan.runAutomaticLibraryScan(false, true);
    scan.runAutomaticLibraryScan(false, true);
    EXPECT_TRUE(scan.automaticScanNeedsRerun());
    // The held walk reads the folder only now, with both files in it: 2 songs from this run and 0
    // from the rerun make the 2 reported.
    releaseWalks();
    holdWalks = false;
    ASSERT_TRUE(processEventsUntil([this] { return !scan.isAutomaticScanInProgress(); }));
    EXPECT_EQ(walks, 1);

    clock.advance(AutomaticLibraryScan::kRerunDelay - 0.1);
    EXPECT_EQ(walks, 1);
    clock.advance(0.1);
    EXPECT_EQ(walks, 2) << "one rerun, 3 s after the run ended";
    ASSERT_TRUE(processEventsUntil([this] { return !scan.isAutomaticScanInProgress(); }));
    EXPECT_TRUE(reports.isEmpty());
    clock.advance(AutomaticLibraryScan::kReportDelay);
    EXPECT_EQ(reports, (QList<Report>{{2, 0}})) << "both runs' songs in one alert";
}

TEST_F(AutomaticLibraryScanTest, TurningWatchingOffCancelsAPendingReport)
{
    musicFolders = {QUrl::fromLocalFile(folder("Music"))};
    watch();
    touch(home.file("Music/a.mp3"));
    scan.runAutomaticLibraryScan(false, true);
    // The clock stands still from here to the next check, so the found song stays in a pending
    // report.
    ASSERT_TRUE(scansSettled());
    EXPECT_TRUE(scan.hasPendingReport());
    watch(false);
    clock.advance(AutomaticLibraryScan::kReportDelay + 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(scan.pendingSongs(), 0);
    EXPECT_TRUE(scan.watcher().watchedPaths().isEmpty());
}

TEST_F(AutomaticLibraryScanTest, CopiedFilesGiveOneScanAfterTheLastChangeAndItsReport)
{
    musicFolders = {QUrl::fromLocalFile(folder("Music"))};
    watch();
    for (int i = 0; i < 100; ++i) {
        // Each change must have reached the watcher before the clock moves, or the wait would be
        // measured from the wrong moment.
        ASSERT_TRUE(touchNoticed(home.file(QStringLiteral("Music/song%1.mp3").arg(i))));
        if (i % 10 == 9) {
            clock.advance(0.5); // a copy taking a few seconds
        }
    }
    EXPECT_EQ(walks, 0);
    // The loop ended with 0.5 s after the last file, so this stops 0.1 s short of the full wait
    // and the next step goes 0.1 s past it.
    clock.advance(LibraryFolderWatcher::kDebounceSeconds - 0.6);
    EXPECT_EQ(walks, 0) << "the wait restarts with every change";
    clock.advance(0.2);
    EXPECT_EQ(walks, 1);
    ASSERT_TRUE(scansSettled());
    clock.advance(AutomaticLibraryScan::kReportDelay);
    EXPECT_EQ(reports, (QList<Report>{{100, 0}}));
    EXPECT_EQ(walks, 1);
}

TEST_F(AutomaticLibraryScanTest, WatchesCoverTheFoldersFoundAtConfigurationAndSkipUnwatchableOnes)
{
    const QString gone = home.file("Gone");
    musicFolders = {QUrl::fromLocalFile(folder("Music")), QUrl::fromLocalFile(gone)};
    imagingFolders = {QUrl::fromLocalFile(folder("Imaging/Sweepers"))};
    folder("Music/.hidden");
    watch();
    const QSet<QString> expected{home.file("Music"), gone, home.file("Imaging/Sweepers")};
    EXPECT_EQ(scan.watcher().watchedPaths(), expected) << "the missing folder stays in the set; hidden folders are left out";
    // The watched set holds what was asked for; the active watches are those really in place, so
    // the missing folder is absent here.
    const QStringList active = scan.watcher().activeWatches();
    EXPECT_EQ(QSet<QString>(active.begin(), active.end()), (QSet<QString>{home.file("Music"), home.file("Imaging/Sweepers")}));

    QSignalSpy noticed(&scan.watcher(), &LibraryFolderWatcher::changeNoticed);
    folder("Music/Later");
    ASSERT_TRUE(noticed.wait(20000)) << "the new folder is a change of its parent";
    clock.advance(LibraryFolderWatcher::kDebounceSeconds);
    ASSERT_TRUE(scansSettled());
    touch(home.file("Music/Later/x.mp3"));
    // Were the new subfolder watched, the event for x.mp3 would arrive before this one and raise
    // the count to 3. Waiting for y.mp3 makes the count below meaningful.
    ASSERT_TRUE(touchNoticed(home.file("Music/y.mp3"))) << "a later event of a watched folder comes after";
    EXPECT_EQ(noticed.size(), 2) << "the subfolder is not watched until the next configuration";

    scan.configureLibraryFolderWatching();
    // The new set is not ready when the call returns, so the test waits for it to contain the
    // subfolder.
    ASSERT_TRUE(processEventsUntil([this] { return scan.watcher().watchedPaths().contains(home.file("Music/Later")); }));
    EXPECT_TRUE(touchNoticed(home.file("Music/Later/z.mp3")));
}

TEST_F(AutomaticLibraryScanTest, AHugeTreeIsWatchedUpToItsFirstFolders)
{
    const QString root = folder("Music");
    for (int i = 0; i < 2000; ++i) {
        // Halving i gives 1000 artists, each made twice, and the second time changes nothing. With
        // the root and the albums that is 2001 folders, well over the limit.
        QDir().mkpath(QStringLiteral("%1/Artist %2/Album").arg(root).arg(i / 2));
    }
    const QString other = folder("Imaging");
    QStringList folders = LibraryFolderWatcher::collectWatchedFolders({QUrl::fromLocalFile(root), QUrl::fromLocalFile(other)});
    EXPECT_EQ(folders.size(), LibraryFolderWatcher::kFolderLimit + 1) << "the walk stops at 512; the second root still counts";
    EXPECT_EQ(folders.first(), root);
    EXPECT_EQ(folders.last(), other);
    // The return value is the number of entries removed, so 0 means that no folder was listed
    // twice. The call may change the list, so it comes last.
    EXPECT_EQ(folders.removeDuplicates(), 0);
}

} // namespace
} // namespace kestovane::test
