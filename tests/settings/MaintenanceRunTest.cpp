// The maintenance run over generated libraries: what it records, in which order, what it stores,
// its heartbeat, and how a cancelled or replaced run leaves the record.

#include "MaintenanceRunFixture.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Kind = LibraryMaintenanceScanKind;
// The order matters: the first kind asked for is the one a new record shows as active.
const QList<Kind> kAll{Kind::silence, Kind::seguePoints};

class MaintenanceRun : public MaintenanceRunTest {
protected:
    std::int64_t songsWithPoints() { return maintenance().musicSeguePointCount(); }
};

// Both ways of having nothing to do, no kinds at all and kinds with nothing pending, must finish
// inside the call. No events are processed before the checks, and the record gets an end but no
// start.
TEST_F(MaintenanceRun, aRequestWithNothingPendingEndsAtOnce)
{
    struct Case {
        const char* name;
        QList<Kind> kinds;
        std::optional<Kind> activeKind;
    };
    // Both songs are trimmed here and get a point below, so neither kind has work left.
    songs(2, 2);
    for (const Song& song : library.songs()) {
        library.setSeguePoint(1.0, song);
    }
    for (const Case& each : {Case{"no kinds", {}, std::nullopt}, Case{"all analysed", kAll, Kind::silence}}) {
        maintenance().runLibraryMaintenanceScans(each.kinds);
        EXPECT_FALSE(state().isRunning) << each.name;
        EXPECT_EQ(state().statusText, "Nothing needs scanning.") << each.name;
        EXPECT_EQ(state().lastSummary, "All selected scans are already complete.") << each.name;
        EXPECT_EQ(state().activeKind, each.activeKind) << each.name;
        EXPECT_FALSE(state().startedAt.has_value()) << each.name;
        EXPECT_TRUE(state().finishedAt.has_value()) << each.name;
        EXPECT_FALSE(maintenance().hasHeartbeat()) << each.name;
    }
}

TEST_F(MaintenanceRun, runAllOverTrimmedSongsRunsOnlyTheSegueStage)
{
    songs(3, 3);
    maintenance().runLibraryMaintenanceScans(kAll);
    EXPECT_EQ(state().statusText, "Preparing scans...");
    EXPECT_EQ(state().activeKind, Kind::silence) << "the first kind asked for";
    ASSERT_TRUE(runEnds());

    EXPECT_EQ(state().statusText, "Scans complete");
    EXPECT_EQ(state().lastSummary, "Segues: 3 points saved.");
    // The silence stage has nothing pending and adds nothing, so the total is the three segue
    // targets alone.
    EXPECT_EQ(state().completed, 3);
    EXPECT_EQ(state().total, 3);
    EXPECT_EQ(state().activeKind, std::nullopt);
    EXPECT_TRUE(state().finishedAt.has_value());
    EXPECT_EQ(songsWithPoints(), 3);
    EXPECT_FALSE(maintenance().hasHeartbeat());
    // The start of the stage is overwritten as soon as files complete, so it has to be looked for
    // among the records kept from the signal.
    const bool sawSegueStage = std::any_of(records.cbegin(), records.cend(),
        [](const LibraryMaintenanceScanState& record) { return record.statusText == "Scanning segues 0 / 3"; });
    EXPECT_TRUE(sawSegueStage);
}

TEST_F(MaintenanceRun, bothPassesCountAcrossOneTotal)
{
    songs(100, 100);
    // Must come before the first call of maintenance(), which makes the imaging library and with
    // it reads the cache written here.
    imagingItems(20);
    ASSERT_EQ(imaging().items().size(), 20);
    maintenance().runLibraryMaintenanceScans({Kind::seguePoints});
    ASSERT_TRUE(runEnds());

    // Starts above any possible count, so the first imaging record replaces it.
    std::int64_t lowestImaging = 1000;
    std::int64_t highestImaging = 0;
    for (const LibraryMaintenanceScanState& record : records) {
        // The total covers both passes from the first record on: 100 songs and 20 imaging items.
        // The imaging pass goes on counting where the music pass stopped, so its records run from
        // 101 to 120.
        EXPECT_EQ(record.total, 120);
        if (record.statusText.startsWith("Scanning imaging segues")) {
            lowestImaging = std::min(lowestImaging, record.completed);
            highestImaging = std::max(highestImaging, record.completed);
        }
    }
    EXPECT_EQ(lowestImaging, 101);
    EXPECT_EQ(highestImaging, 120);
    EXPECT_EQ(state().completed, 120);
    EXPECT_EQ(state().lastSummary, "Segues: 120 points saved.");
    EXPECT_EQ(maintenance().imagingSeguePointCount(), 20);
}

TEST_F(MaintenanceRun, failedFilesAreCountedAndNoted)
{
    struct Case {
        QList<Kind> kinds;
        int trimmed;
        QStringList missing;
        const char* noteWhileRunning;
        const char* summary;
        std::int64_t failed;
    };
    // In the first case five trimmed songs lose two files, leaving 3 points and 2 failures. In the
    // second all four files are missing, and the silence stage names its failures in the summary
    // and has no note to check while running.
    const Case cases[] = {
        {{Kind::seguePoints}, 5, {"song 1", "song 3"}, "2 music segues files could not be analyzed so far.",
            "Segues: 3 points saved.", 2},
        {{Kind::silence}, 0, {"song 0", "song 1", "song 2", "song 3"}, nullptr, "Silence: 0 updated, 4 skipped.", 4},
    };
    for (const Case& each : cases) {
        songs(each.missing.size() == 4 ? 4 : 5, each.trimmed, each.missing);
        // Each case looks at its own run; the records of the one before would satisfy the count
        // below.
        records.clear();
        maintenance().runLibraryMaintenanceScans(each.kinds);
        ASSERT_TRUE(runEnds());
        EXPECT_EQ(state().lastSummary, each.summary);
        EXPECT_EQ(state().failed, each.failed);
        if (each.noteWhileRunning) {
            const qsizetype noted = std::count_if(records.cbegin(), records.cend(),
                [&](const LibraryMaintenanceScanState& record) { return record.lastSummary == each.noteWhileRunning; });
            EXPECT_GE(noted, 1);
            // The last record carries the final summary, so the one before it must still show the
            // note.
            EXPECT_EQ(records[records.size() - 2].lastSummary, each.noteWhileRunning) << "until the run ends";
        }
    }
}

TEST_F(MaintenanceRun, aLibraryThatShrankAfterTheStartEndsAtItsTotal)
{
    songs(4);
    maintenance().runLibraryMaintenanceScans({Kind::silence});
    // The run was started for four songs and has not been given a chance to process events yet.
    // Its total stays at four and the count still reaches it, but the summary names the two songs
    // that are left.
    library.setSongs(library.songs().mid(0, 2));
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(state().total, 4);
    EXPECT_EQ(state().completed, 4);
    EXPECT_EQ(state().lastSummary, "Silence: 2 updated.");
}

TEST_F(MaintenanceRun, theHeartbeatPulsesFourTimesASecondWhileRunning)
{
    songs(2);
    // Keeps the run from ending, so that the clock moves while it is still going.
    scans.close();
    maintenance().runLibraryMaintenanceScans({Kind::silence});
    clock.advance(1.0);
    // One second on the test clock at a pulse every quarter of a second.
    EXPECT_EQ(state().progressPulse, 4);
    scans.open();
    ASSERT_TRUE(runEnds());
    EXPECT_FALSE(maintenance().hasHeartbeat());
    const std::int64_t pulse = state().progressPulse;
    clock.advance(1.0);
    EXPECT_EQ(state().progressPulse, pulse);
}

TEST_F(MaintenanceRun, aNewRequestMidRunReplacesTheRecord)
{
    songs(6);
    scans.close();
    maintenance().runLibraryMaintenanceScans({Kind::silence});
    // Waits for a decode to begin, so that the second request meets a run that is really at work.
    ASSERT_TRUE(processEventsUntil([&] { return scans.begun() >= 1; }));
    // Half a second is two pulses, so the 0 checked below can come only from a new record.
    clock.advance(0.5);
    maintenance().runLibraryMaintenanceScans({Kind::silence});
    EXPECT_TRUE(state().isRunning);
    EXPECT_EQ(state().statusText, "Preparing scans...");
    EXPECT_EQ(state().progressPulse, 0);
    scans.open();
    ASSERT_TRUE(runEnds());
    // All six songs are counted for the new run, whatever the replaced one had begun.
    EXPECT_EQ(state().lastSummary, "Silence: 6 updated.");
    EXPECT_EQ(maintenance().silenceScannedSongCount(), 6);
}

TEST_F(MaintenanceRun, aCancelledRunIsNoLongerRunningAndKeepsItsCounts)
{
    songs(6, 6);
    scans.close();
    // Lets one scan finish and holds the others, so the run has a count to keep but cannot end by
    // itself.
    scans.letThrough(1);
    maintenance().runLibraryMaintenanceScans({Kind::seguePoints});
    clock.advance(0.5);
    ASSERT_TRUE(processEventsUntil([&] { return state().completed >= 1; }));
    // A copy, since state() refers to the live record, which the cancellation changes.
    const LibraryMaintenanceScanState before = state();

    maintenance().cancelMaintenanceScans();
    EXPECT_FALSE(state().isRunning);
    EXPECT_EQ(state().statusText, "Scan cancelled");
    EXPECT_EQ(state().activeKind, std::nullopt);
    EXPECT_EQ(state().completed, before.completed);
    EXPECT_EQ(state().total, before.total);
    EXPECT_EQ(state().startedAt, before.startedAt);
    EXPECT_FALSE(maintenance().hasHeartbeat());
    const std::int64_t pulse = state().progressPulse;
    // A pulse still running would add four in this second.
    clock.advance(1.0);
    EXPECT_EQ(state().progressPulse, pulse);
}

// Starts a silence run straight after cancelling a segue run whose decodes are still held.
// Callbacks of the old run may arrive during the new one, and none of them may touch the new
// record.
TEST_F(MaintenanceRun, aRequestRightAfterACancelIsNeverChangedByTheOldRun)
{
    songs(6, 0);
    QList<Song> trimmed = library.songs();
    scans.close();
    scans.letThrough(1);
    maintenance().runLibraryMaintenanceScans({Kind::seguePoints});
    ASSERT_TRUE(processEventsUntil([&] { return state().completed >= 1; }));
    maintenance().cancelMaintenanceScans();

    // Drops the records of the old run and of its cancellation, so the loop below sees those of
    // the new run.
    records.clear();
    maintenance().runLibraryMaintenanceScans({Kind::silence});
    EXPECT_EQ(state().statusText, "Preparing scans...");
    scans.open();
    ASSERT_TRUE(runEnds());
    analysisThreadPool().waitForDone();
    // The condition is never met, so this keeps delivering events for its 200 ms; together with
    // the wait above it gives late callbacks of the old run time to arrive.
    processEventsUntil([] { return false; }, 200);

    for (const LibraryMaintenanceScanState& record : records) {
        EXPECT_FALSE(record.statusText.contains("segues")) << record.statusText.toStdString();
        EXPECT_NE(record.activeKind, Kind::seguePoints);
        EXPECT_EQ(record.total, 6);
    }
    EXPECT_EQ(state().statusText, "Scans complete");
    EXPECT_EQ(state().lastSummary, "Silence: 6 updated.");
    EXPECT_EQ(state().completed, 6);
    // Cancelling does not throw away what was already scanned. At least one, because one scan was
    // let through before the cancellation.
    EXPECT_GE(songsWithPoints(), 1) << "the points the old run derived are stored";
}

} // namespace
