// The bounded pools of library maintenance over a generated library: the file checks and their
// reasons, how many analyses are in flight and decoding, cancelling a run, and the segue pool's
// width.

#include "MaintenanceTestLibrary.h"

#include "maintenance/LibrarySilenceTrimScan.h"
#include "maintenance/SegueScanPool.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MaintenancePools : public MaintenanceTest {
protected:
    // What one silence scan left behind. `outcome` stays empty until the scan ends, which is what
    // the waits look for.
    struct Run {
        std::optional<LibrarySilenceTrimScanOutcome> outcome;
        QList<std::pair<std::int64_t, QString>> reports;
        // Sampled when a report arrives, so it can miss a higher count between two reports; it may
        // be compared with a limit but is not the exact peak.
        int mostInFlight = 0;
    };

    // Runs the silence pool to its end, noting the requests in flight at every report.
    Run silenceScan(const QList<Song>& songs, int workers, std::shared_ptr<ScanCancellation> cancellation = nullptr,
        std::function<void(Run&)> onReport = {})
    {
        Run run;
        runLibrarySilenceTrimScan(
            songs, workers,
            [&](std::int64_t completed, const QString& title) {
                run.reports.append({completed, title});
                run.mostInFlight = std::max(run.mostInFlight, scansInFlight(songs));
                // Called after the report is noted, so the callback finds the current report last
                // in the run.
                if (onReport) {
                    onReport(run);
                }
            },
            [&](LibrarySilenceTrimScanOutcome outcome) { run.outcome = std::move(outcome); }, cancellation);
        EXPECT_TRUE(processEventsUntil([&] { return run.outcome.has_value(); }, 60000)) << "the scan did not end";
        return run;
    }
};

TEST_F(MaintenancePools, eachFileThatCannotBeScannedGivesItsReason)
{
    QList<Song> songs = toneSongs(2);
    const QString notAudio = home.file("notes.mp3");
    QFile text(notAudio);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio");
    text.close();
    // Put between the two good songs, so that the scan has to go on past a file that fails.
    songs.insert(1, songNamed("Gone", home.file("gone.wav")));
    songs.append(songNamed("Locked", unreadableFile()));
    songs.append(songNamed("Notes", notAudio));

    const Run run = silenceScan(songs, 16);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->results.size(), 2);
    EXPECT_TRUE(run.outcome->results.contains(songs[0].id));
    // The tone begins about half a second into the file; 50 ms either way is allowed for.
    EXPECT_NEAR(run.outcome->results.value(songs[0].id).audioStartSeconds, 0.5, 0.05);
    EXPECT_EQ(run.outcome->failures, run.outcome->skippedDetails.size());
    QHash<QString, QString> reasons;
    // Collected by title, since files are scanned side by side and the order of the failures is
    // not part of the test.
    for (const LibrarySilenceTrimSkippedDetail& detail : run.outcome->skippedDetails) {
        reasons.insert(detail.title, detail.reason);
        EXPECT_FALSE(run.outcome->results.contains(detail.id)) << "a detail has an id of its own";
    }
    const QHash<QString, QString> expected{{"Gone", "File is missing from disk."},
        {"Locked", "No read permission for this file."}, {"Notes", "Unsupported format or failed audio decode."}};
    EXPECT_EQ(reasons, expected);
    ASSERT_EQ(run.reports.size(), songs.size());
    for (qsizetype i = 0; i < run.reports.size(); ++i) {
        EXPECT_EQ(run.reports[i].first, i + 1) << "one report per song, counting up";
    }

    bool called = false;
    // An empty list still has to deliver an outcome, or the wait in silenceScan() would time out.
    const Run empty = silenceScan({}, 16, nullptr, [&](Run&) { called = true; });
    EXPECT_TRUE(empty.outcome->results.isEmpty());
    EXPECT_EQ(empty.outcome->failures, 0);
    EXPECT_FALSE(called) << "an empty list reports nothing";
}

TEST_F(MaintenancePools, theWorkerCountBoundsTheRequestsInFlight)
{
    const QList<Song> five = toneSongs(5);
    const Run oneAtATime = silenceScan(five, 0);
    EXPECT_EQ(oneAtATime.outcome->results.size(), 5);
    // At the moment of a report the finished request may already be gone, so 0 is as good as 1
    // here; the count of decodes below is exact.
    EXPECT_LE(oneAtATime.mostInFlight, 1) << "0 workers scan one song at a time";
    EXPECT_EQ(scans.mostAtOnce(), 1);

    // Three songs and sixteen workers: the three start together.
    const QList<Song> three = toneSongs(3, "three");
    // Holds the decodes back before the scan starts, so that no request can finish before all
    // three have been seen in flight.
    scans.close();
    Run together;
    runLibrarySilenceTrimScan(three, 16, {}, [&](LibrarySilenceTrimScanOutcome outcome) { together.outcome = outcome; });
    // Requests and decodes have different limits. With two analysis threads, three requests are in
    // flight but two decodes begin, so the wait is for 5 + 2 = 7 begun; with three or more threads
    // it is for 8.
    const int decoding = std::min(3, analysisThreadPool().maxThreadCount());
    // The requests reach the analysis cache from the pool's threads: on a small machine the last
    // one may land a moment after the first scans began, so wait for both.
    EXPECT_TRUE(processEventsUntil([&] { return scans.begun() == 5 + decoding && scansInFlight(three) == 3; }))
        << scans.begun() << " scans begun, " << scansInFlight(three) << " requests in flight";
    scans.open();
    ASSERT_TRUE(processEventsUntil([&] { return together.outcome.has_value(); }));
    EXPECT_EQ(together.outcome->results.size(), 3);
}

// Two limits apply at once: up to 96 requests are in flight, while the thread pool bounds how many
// of them decode. The last check needs a pool of fewer than 96 threads, since the count must lie
// above the pool's size and not above 96.
TEST_F(MaintenancePools, aLargeLibraryNeverTakesMoreThanTheAnalysisWorkers)
{
    const QList<Song> songs = toneSongs(200);
    const Run run = silenceScan(songs, 96);
    EXPECT_EQ(run.outcome->results.size(), 200);
    EXPECT_EQ(run.outcome->failures, 0);
    EXPECT_EQ(scans.begun(), 200);
    EXPECT_LE(scans.mostAtOnce(), analysisThreadPool().maxThreadCount());
    EXPECT_LE(run.mostInFlight, 96);
    EXPECT_GT(run.mostInFlight, analysisThreadPool().maxThreadCount()) << "the other requests wait for a worker";
}

// Holds all decodes, lets three through and cancels from inside the third report. What must follow
// is that the run ends with those three, and that its outcome waits for the decodes that were
// already running.
TEST_F(MaintenancePools, aCancelledScanStopsWithinTheDecodesAlreadyRunning)
{
    const QList<Song> songs = toneSongs(20);
    const int decodingAtOnce = analysisThreadPool().maxThreadCount();
    auto cancellation = std::make_shared<ScanCancellation>();
    scans.close();
    Run run;
    runLibrarySilenceTrimScan(
        songs, 16,
        [&](std::int64_t completed, const QString& title) {
            run.reports.append({completed, title});
            if (completed == 3) {
                cancellation->cancel();
            }
        },
        [&](LibrarySilenceTrimScanOutcome outcome) { run.outcome = std::move(outcome); }, cancellation);
    // Every thread must be busy before three are let through, otherwise the bound on decodes begun
    // would not be put to the test.
    ASSERT_TRUE(processEventsUntil([&] { return scans.begun() == decodingAtOnce; }));
    scans.letThrough(3);
    ASSERT_TRUE(processEventsUntil([&] { return run.reports.size() == 3; }));
    // One more round of events gives an outcome sent too early the chance to arrive before the
    // check.
    processEvents();
    EXPECT_FALSE(run.outcome) << "the decodes still running have not ended";

    scans.open();
    ASSERT_TRUE(processEventsUntil([&] { return run.outcome.has_value(); }));
    // Waits for the threads and then delivers what they posted, so that a late report would be
    // counted below.
    analysisThreadPool().waitForDone();
    processEvents();
    EXPECT_EQ(run.reports.size(), 3) << "nothing is taken after the cancellation";
    EXPECT_EQ(run.outcome->results.size() + run.outcome->failures, 3);
    // Each of the three finished decodes can free a thread for one more: with 8 threads at most 11
    // of the 20 files begin.
    EXPECT_LE(scans.begun(), 3 + decodingAtOnce) << "the requests waiting for a worker were withdrawn";

    // The next run answers the files scanned so far from the caches.
    const int decodedBefore = scans.begun();
    const Run again = silenceScan(songs, 16);
    EXPECT_EQ(again.outcome->results.size(), 20);
    // Decodes that ended after the cancellation were not reported, yet their results are reused;
    // decoding them again would take the count above 20.
    EXPECT_EQ(scans.begun(), 20) << "each file decoded once over both runs";
    EXPECT_GE(decodedBefore, 3);
}

TEST(SegueScanPoolWidth, fourPerProcessorWithinTwelveAndSixtyFour)
{
    struct Case {
        qsizetype targets;
        int processors;
        int width;
    };
    // Two processors give 8, raised to 12; eight give 32; thirty-two give 128, cut to 64. The
    // number of targets is the last limit, so 5 targets get 5 workers and none get 0.
    const Case cases[] = {{5, 2, 5}, {100, 2, 12}, {100, 8, 32}, {100, 32, 64}, {0, 8, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(segueScanWorkerCount(c.targets, c.processors), c.width) << c.targets << " targets, " << c.processors;
    }
}

TEST_F(MaintenancePools, theSeguePoolKeepsItsWidthAndGathersTheScans)
{
    const QList<Song> songs = toneSongs(30);
    QList<AutoSegueScanTarget> targets;
    for (const Song& song : songs) {
        targets.append(AutoSegueScanTarget{song.id, song.title, song.url, false});
    }
    targets.append(AutoSegueScanTarget{QUuid::createUuid(), "Gone", QUrl::fromLocalFile(home.file("gone.wav")), false});
    int outstanding = 0;
    int mostOutstanding = 0;
    // Wraps the real scan job to count the jobs started but not yet finished.
    const SegueScanJob counted = [&](const AutoSegueScanTarget& target, AnalysisPriority priority,
                                     SegueScanGroup::Finished finished) {
        mostOutstanding = std::max(mostOutstanding, ++outstanding);
        // `finished` is captured by copy because the parameter is gone by the time the scan ends.
        return scanSegueTarget(target, priority, [&, finished](SegueScanResult result) {
            // Counted down before `finished` is called, because that call may let the pool start
            // the next job; the other way round the count could reach 13.
            --outstanding;
            finished(std::move(result));
        });
    };
    int results = 0;
    std::optional<QHash<QUuid, SilenceScanResult>> found;
    runSegueScanPool(targets, 12, [&](const SegueScanResult&) { ++results; },
        [&](QHash<QUuid, SilenceScanResult> scansFound) { found = std::move(scansFound); }, nullptr, counted);
    ASSERT_TRUE(processEventsUntil([&] { return found.has_value(); }));
    // Equal and not merely at most 12: with 31 targets the pool has to fill its width as well as
    // keep to it.
    EXPECT_EQ(mostOutstanding, 12);
    // The missing file is reported as a result too, 30 + 1, but adds no scan to the hash.
    EXPECT_EQ(results, 31);
    EXPECT_EQ(found->size(), 30) << "a file that cannot be read gives no scan";
    EXPECT_FALSE(found->contains(targets.back().id));
}

} // namespace
