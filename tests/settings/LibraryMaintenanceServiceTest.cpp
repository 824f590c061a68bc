// What library maintenance reads from the two libraries (counts, pending lists), the segue pool's
// progress in the maintenance record, and the segue points derived and stored from the scans.

#include "MaintenanceTestLibrary.h"
#include "TestFiles.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "maintenance/SeguePointOffset.h"

#include <QDir>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// One service over a music library kept in the test's home and an imaging library. The service is
// built from the other two, so it must stay declared after them: members are initialised in the
// order of their declaration.
class LibraryMaintenance : public MaintenanceTest {
protected:
    LibraryMaintenance()
        : library(home.file("MusicLibraryCache")),
          imaging([](const QString& path) {
              // Stands in for reading the media file: whatever the path, the item is readable and
              // takes its title from the file name.
              ImagingMediaInfo info;
              info.readable = true;
              info.title = QFileInfo(path).completeBaseName();
              return info;
          }),
          service(library, imaging)
    {
    }

    // U (no cache entry), A, B (a point of 100 s), C, D and X (its file is gone), in that order;
    // A and B are silence-trimmed. Each has a tone file but X.
    void musicLibrary()
    {
        const QList<Song> files = toneSongs(5);
        const char* titles[] = {"U", "A", "B", "C", "D"};
        QList<Song> songs;
        for (int i = 0; i < 5; ++i) {
            Song song = files[i];
            song.title = titles[i];
            songs.append(song);
        }
        songs.append(songNamed("X", home.file("gone.wav")));
        // Indexes 1 and 2 are A and B; U is at 0.
        songs[1].silenceTrimStart = songs[2].silenceTrimStart = 0.5;
        songs[1].silenceTrimEnd = songs[2].silenceTrimEnd = 1.0;
        library.setSongs(songs);
        // mid(1) leaves out U, which makes it the one song without a cache entry. X gets an entry
        // although its file is gone.
        for (const Song& song : songs.mid(1)) {
            library.setMetadataCacheEntry(song.url.path(), SongCache{.title = song.title, .artist = song.artist});
        }
        // Comes after the loop because the point is kept in the song's cache entry, which has to
        // exist by then.
        library.setSeguePoint(100.0, songs[2]);
    }

    // A title that is not in the library gives an empty song and no failure, so a mistyped title
    // shows up as a wrong id or a missing point in the test that asked for it.
    const Song& song(const QString& title) const
    {
        static const Song none;
        for (const Song& each : library.songs()) {
            if (each.title == title) {
                return each;
            }
        }
        return none;
    }
    // value() gives a default entry for an unknown path, so a song without an entry and an entry
    // without a point both read as no point.
    std::optional<double> storedPoint(const QString& title) const
    {
        return library.metadataCache().value(song(title).url.path()).seguePointSeconds;
    }

    MusicLibraryManager library;
    ImagingManager imaging;
    LibraryMaintenanceService service;
};

TEST_F(LibraryMaintenance, countsWhatEachKindOfScanWouldDo)
{
    EXPECT_FALSE(service.isSilenceScanComplete()) << "an empty library";
    EXPECT_EQ(service.pendingMaintenanceCount(LibraryMaintenanceScanKind::seguePoints), 0);

    musicLibrary();
    EXPECT_EQ(service.silenceScannedSongCount(), 2);
    EXPECT_FALSE(service.isSilenceScanComplete());
    // Six songs less the two trimmed ones, A and B.
    EXPECT_EQ(service.pendingMaintenanceCount(LibraryMaintenanceScanKind::silence), 4);
    EXPECT_EQ(service.musicSeguePointCount(), 1);
    EXPECT_EQ(service.imagingSeguePointCount(), 0);
    const QList<AutoSegueScanTarget> targets = service.musicSegueScanTargets();
    ASSERT_EQ(targets.size(), 6);
    EXPECT_EQ(targets[0], (AutoSegueScanTarget{song("U").id, "U", song("U").url, false}));
    EXPECT_TRUE(targets[2].hasSeguePoint);
    // B is pending although it has a point: A before it has none, and A's point is derived with
    // the scan of the song that follows. Leaving B out would give A the rule for a song without a
    // follower.
    EXPECT_EQ(titlesOf(service.pendingMusicSegueScanTargets()), (QStringList{"U", "A", "B", "C", "D", "X"}));
    EXPECT_EQ(service.pendingMaintenanceCount(LibraryMaintenanceScanKind::seguePoints), 6);

    QList<Song> trimmed = library.songs();
    for (Song& each : trimmed) {
        // A start of 0.0 is a scan result like any other; what counts is that the values are set,
        // not that they are above zero.
        each.silenceTrimStart = 0.0;
        each.silenceTrimEnd = 1.0;
    }
    library.setSongs(trimmed);
    EXPECT_TRUE(service.isSilenceScanComplete());
    EXPECT_EQ(service.pendingMaintenanceCount(LibraryMaintenanceScanKind::silence), 0);
}

// Runs the stage in two steps, as scans first and points second. scanSegueTargets() gathers the
// scans by song id while it updates the published record, and applyDerivedMusicSeguePoints() turns
// them into stored points using the song order taken at the start.
TEST_F(LibraryMaintenance, theSegueStageScansDerivesAndCountsOnlyStoredPoints)
{
    musicLibrary();
    const QList<Song> songsAtStart = library.songs();
    LibraryMaintenanceScanState running;
    running.isRunning = true;
    // Set below the 20 passed to the scan, so that the total has to be raised.
    running.total = 5;
    // Set before the signal is connected, so this change is not among the status lines counted
    // below.
    service.setMaintenanceScanState(running);
    QStringList statusLines;
    QObject::connect(&service, &LibraryMaintenanceService::maintenanceScanStateChanged,
        [&] { statusLines.append(service.maintenanceScanState().statusText); });

    std::optional<QHash<QUuid, SilenceScanResult>> found;
    service.scanSegueTargets(service.pendingMusicSegueScanTargets(), "music segues", 10, 20,
        [&](QHash<QUuid, SilenceScanResult> scansFound) { found = std::move(scansFound); });
    ASSERT_TRUE(processEventsUntil([&] { return found.has_value(); }));

    const LibraryMaintenanceScanState& state = service.maintenanceScanState();
    EXPECT_EQ(statusLines.size(), 6);
    EXPECT_EQ(statusLines.front(), "Scanning music segues 1 / 6");
    EXPECT_EQ(state.statusText, "Scanning music segues 6 / 6");
    // The pass starts at the 10 already completed and adds its 6 targets; X counts as completed
    // even though it failed.
    EXPECT_EQ(state.completed, 16);
    EXPECT_EQ(state.total, 20) << "raised to the floor";
    EXPECT_EQ(state.failed, 1);
    EXPECT_EQ(state.lastSummary, "1 music segues files could not be analyzed so far.");
    EXPECT_FALSE(state.currentTitle.isEmpty());
    ASSERT_EQ(found->size(), 5);

    // A takes B's scan as next, C takes D's, D (whose follower X has no scan) the cue rule.
    const QHash<QUuid, SilenceScanResult>& scansFound = *found;
    // Uses the service's own offset function, so this checks which follower is chosen and that the
    // offset from the end becomes a position from the start, not the formula itself.
    const auto expectedPoint = [&](const char* title, const char* next) {
        const SilenceScanResult& scan = scansFound[song(title).id];
        const std::optional<SilenceScanResult> following
            = next ? std::optional(scansFound[song(next).id]) : std::nullopt;
        return scan.duration - seguePointOffsetFromEnd(scan, following);
    };
    // Of the five scans, U's has no entry to store a point in and B already has its point, which
    // leaves A, C and D.
    EXPECT_EQ(service.applyDerivedMusicSeguePoints(songsAtStart, scansFound), 3)
        << "U has no cache entry: its point is not stored and not counted";
    EXPECT_EQ(storedPoint("A"), expectedPoint("A", "B"));
    EXPECT_EQ(storedPoint("C"), expectedPoint("C", "D"));
    EXPECT_EQ(storedPoint("D"), expectedPoint("D", nullptr));
    EXPECT_NE(expectedPoint("D", nullptr), expectedPoint("D", "C")) << "the two rules differ on this file";
    EXPECT_EQ(storedPoint("B"), 100.0) << "a point set before is never overwritten";
    EXPECT_EQ(song("U").seguePointSeconds, std::nullopt);
    EXPECT_EQ(storedPoint("X"), std::nullopt);

    // The same scans again store nothing, because A, C and D now have points that are not
    // replaced.
    EXPECT_EQ(service.applyDerivedMusicSeguePoints(songsAtStart, scansFound), 0);
    // A has its point by now and is listed for U's sake, whose point would need the scan of A as
    // its follower.
    EXPECT_EQ(titlesOf(service.pendingMusicSegueScanTargets()), (QStringList{"U", "A", "X"}))
        << "the items that got no point stay pending";
}

TEST_F(LibraryMaintenance, imagingPointsGoIntoTheImagingCache)
{
    // Written before `carts` is made, because an imaging library reads its cache when made. The
    // fixture's own `imaging` already exists and so is not used here.
    putFile(QDir(ImagingManager::defaultCacheDir()).filePath("imaging_metadata.json"),
        R"({"/I/1.mp3": {"title": "One", "type": "Sweepers"}, "/I/2.mp3": {"title": "Two", "type": "Sweepers"}})");
    ImagingManager carts([](const QString&) { return ImagingMediaInfo{}; });
    carts.publishCachedCarts({QUrl::fromLocalFile("/I")});
    ASSERT_EQ(carts.items().size(), 2);
    LibraryMaintenanceService withCarts(library, carts);
    const ImagingItem one = carts.items()[0];
    const ImagingItem two = carts.items()[1];
    carts.setSeguePoint(3.0, two);
    ImagingItem stranger;
    stranger.url = QUrl::fromLocalFile("/I/3.mp3");
    EXPECT_EQ(withCarts.imagingSeguePointCount(), 1);
    // Two has a point but follows One, which has none, so both are to be scanned.
    EXPECT_EQ(titlesOf(withCarts.pendingImagingSegueScanTargets()), (QStringList{"One", "Two"}));

    SilenceScanResult scan;
    scan.audioEndSeconds = 9.0;
    scan.duration = 10.0;
    const QHash<QUuid, SilenceScanResult> scansFound{{one.id, scan}, {two.id, scan}, {stranger.id, scan}};
    // One is the single point stored: Two keeps its 3.0 and the stranger is not in the library,
    // although scans are given for all three.
    EXPECT_EQ(withCarts.applyDerivedImagingSeguePoints({one, two, stranger}, scansFound), 1);
    // The point lies at 8.92 s, shortly before the audio ends at 9.0 s in a file of 10 s.
    EXPECT_NEAR(carts.seguePointSeconds(one).value_or(-1), 10.0 - 1.08, 1e-9);
    EXPECT_EQ(carts.seguePointSeconds(two), 3.0);
    EXPECT_EQ(carts.seguePointSeconds(stranger), std::nullopt);
}

} // namespace
