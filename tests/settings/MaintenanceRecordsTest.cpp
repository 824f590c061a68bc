// The progress records of maintenance scans: their elapsed and remaining texts, the scan kinds
// and the skipped-file details.

#include "maintenance/LibraryMaintenanceScanKind.h"
#include "maintenance/LibraryMaintenanceScanState.h"
#include "maintenance/LibrarySilenceTrimState.h"

#include "TestHome.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

class MaintenanceRecords : public KestovaneTest {
protected:
    // Relative to the test clock, in whole milliseconds; the texts under test are measured against
    // the same clock.
    QDateTime secondsAgo(double seconds) const { return clock.now().addMSecs(qint64(-seconds * 1000)); }
};

TEST_F(MaintenanceRecords, remainingTimeEstimatesOnlyWhileItems)
{
    struct Case {
        const char* what;
        bool isRunning;
        std::int64_t completed;
        std::int64_t total;
        std::optional<double> startedSecondsAgo;
        const char* remaining;
    };
    // The estimate is the time per finished item times the items left. 30 items in 60 s are 2 s
    // each, so the 90 left take 180 s, "3m 0s". In the last row 2 items in 1 s leave 0.5 s for the
    // third, shown as "1s". Without a finished item, a start or any time passed there is no rate
    // to work from.
    const Case cases[] = {
        {"30 of 120 after a minute", true, 30, 120, 60.0, "3m 0s"},
        {"not running", false, 30, 120, 60.0, "Estimating..."},
        {"all done while running", true, 120, 120, 60.0, "Estimating..."},
        {"nothing done yet", true, 0, 120, 60.0, "Estimating..."},
        {"no start", true, 30, 120, std::nullopt, "Estimating..."},
        {"started this instant", true, 30, 120, 0.0, "Estimating..."},
        {"halves round away from zero", true, 2, 3, 1.0, "1s"}, // 0.5 s left
    };
    for (const Case& c : cases) {
        std::optional<QDateTime> startedAt;
        if (c.startedSecondsAgo) {
            startedAt = secondsAgo(*c.startedSecondsAgo);
        }
        LibraryMaintenanceScanState run;
        run.isRunning = c.isRunning;
        run.completed = c.completed;
        run.total = c.total;
        run.startedAt = startedAt;
        EXPECT_EQ(run.remainingText(), c.remaining) << c.what;

        // The silence record is a type of its own and must give the same text for each row.
        LibrarySilenceTrimState trim;
        trim.isRunning = c.isRunning;
        trim.completed = c.completed;
        trim.total = c.total;
        trim.startedAt = startedAt;
        EXPECT_EQ(trim.remainingText(), c.remaining) << c.what << " (silence trim)";
    }
}

TEST_F(MaintenanceRecords, aFinishedRunKeepsItsTimeWhileASilenceRecordCountsOn)
{
    LibraryMaintenanceScanState run;
    LibrarySilenceTrimState trim;
    // A record without a start shows zero and not an estimate or an empty text.
    EXPECT_EQ(run.elapsedText(), "0s");
    EXPECT_EQ(trim.elapsedText(), "0s");

    run.startedAt = clock.now();
    trim = LibrarySilenceTrimState::started(40, 96);
    // The fraction is dropped: 90.4 s shows as 1m 30s.
    clock.advance(90.4);
    EXPECT_EQ(run.elapsedText(), "1m 30s");
    EXPECT_EQ(trim.elapsedText(), "1m 30s");
    run.finishedAt = clock.now();
    trim.finish(38, LibrarySilenceTrimScanOutcome{});
    // The maintenance record measures up to its `finishedAt`. The silence record goes on after
    // finish(), so it shows 90.4 + 3600 = 3690.4 s, where the text leaves the seconds out once
    // there are hours.
    clock.advance(3600);
    EXPECT_EQ(run.elapsedText(), "1m 30s") << "the time stops when the run ends";
    EXPECT_EQ(trim.elapsedText(), "1h 1m");
}

TEST_F(MaintenanceRecords, aSilenceTrimRecordFromStartToEnd)
{
    LibrarySilenceTrimState state = LibrarySilenceTrimState::started(3, 96);
    EXPECT_TRUE(state.isRunning);
    // 96 workers were asked for, but three songs can keep no more than three busy.
    EXPECT_EQ(state.workerCount, 3) << "never more workers shown than songs";
    // Even with no songs the number shown does not fall below one.
    EXPECT_EQ(LibrarySilenceTrimState::started(0, 96).workerCount, 1);
    state.reportProgress(2, "Second");
    EXPECT_EQ(state.completed, 2);
    EXPECT_EQ(state.currentTitle, "Second");

    LibrarySilenceTrimScanOutcome outcome;
    outcome.failures = 1;
    outcome.skippedDetails.append({QUuid::createUuid(), "Third", "File is missing from disk."});
    // Progress stood at 2 when the run ended. finish() brings it to 3, which the 2 applied and 1
    // failed songs account for, and clears the title.
    state.finish(2, outcome);
    EXPECT_FALSE(state.isRunning);
    EXPECT_TRUE(state.didFinish);
    EXPECT_EQ(state.completed, 3);
    EXPECT_EQ(state.currentTitle, "");
    EXPECT_EQ(state.appliedCount, 2);
    EXPECT_EQ(state.failedCount, 1);
    EXPECT_EQ(state.skippedDetails, outcome.skippedDetails);

    LibrarySilenceTrimState cancelled = LibrarySilenceTrimState::started(3, 4);
    // A cancelled record is neither running nor finished, so `didFinish` tells a completed run
    // from one that was stopped.
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isRunning);
    EXPECT_FALSE(cancelled.didFinish);
}

TEST(LibraryMaintenanceScanKinds, comeFromTheirExactRawValues)
{
    EXPECT_EQ(allLibraryMaintenanceScanKinds(),
        (QList<LibraryMaintenanceScanKind>{LibraryMaintenanceScanKind::silence, LibraryMaintenanceScanKind::seguePoints}));
    // The match is exact, including case and the space: neither the enumerators' own names nor an
    // empty text is accepted. Kinds that are found must convert back to the same text.
    const std::pair<const char*, std::optional<LibraryMaintenanceScanKind>> cases[] = {
        {"Silence", LibraryMaintenanceScanKind::silence},
        {"Segue Points", LibraryMaintenanceScanKind::seguePoints},
        {"silence", std::nullopt},
        {"seguePoints", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(libraryMaintenanceScanKind(text), kind) << text;
        if (kind) {
            EXPECT_EQ(rawValue(*kind), text);
        }
    }
}

TEST(LibrarySilenceTrimSkippedDetails, twoFailuresOfOneSongAreTwoRows)
{
    const LibrarySilenceTrimSkippedDetail first{QUuid::createUuid(), "Song", "File is missing from disk."};
    // Making a detail gives it a new id, and equality includes the id. Two failures with the same
    // title and reason therefore stay apart, while a copy keeps the id and equals its source.
    LibrarySilenceTrimSkippedDetail second;
    second.title = first.title;
    second.reason = first.reason;
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    LibrarySilenceTrimSkippedDetail copy = first;
    EXPECT_EQ(copy, first);
}

} // namespace
