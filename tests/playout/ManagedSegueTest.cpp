// Managed segues: scans of inserted rows are asked for, applied as they arrive and turned into
// automatic segues while the operator has not edited them; imaging elements with a silent tail
// get their overlap lengthened; the schedule and the save follow one burst of results once.

#include "../analysis/AnalysisTestFiles.h"
#include "PlayoutTestItems.h"

#include "analysis/AudioAnalysisRequests.h"
#include "analysis/AutomaticSegue.h"

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

SegueSettings transition(double overlap)
{
    SegueSettings segue;
    segue.overlapSeconds = overlap;
    return segue;
}

class ManagedSegueTest : public KestovaneTest {
protected:
    ManagedSegueTest() { saves.attach(engine, clock); }

    PlayoutEngine engine;
    LogSaves saves;
};

// The engine scans through the application's analysis requests; this test gives them a cache
// file of its own.
class ManagedSegueAnalysisTest : public ManagedSegueTest {
protected:
    ManagedSegueAnalysisTest() { AudioAnalysisRequests::setShared(&requests); }
    ~ManagedSegueAnalysisTest() override { AudioAnalysisRequests::setShared(nullptr); }

    // Lets the analysis workers, the disk cache and the main thread run until `done` holds.
    template <typename Done>
    void settle(Done done)
    {
        for (int round = 0; round < 50 && !done(); ++round) {
            analysisThreadPool().waitForDone();
            requests.diskCache().waitUntilIdle();
            processEvents();
        }
        ASSERT_TRUE(done());
    }

    AudioAnalysisRequests requests{home.file("data/AudioAnalysisCache-v3.json")};
};

TEST_F(ManagedSegueAnalysisTest, insertedSongsAreScannedAndTheirSegueFollowsTheScans)
{
    // A song whose audio ends 2 s before its file does, and one that starts at once.
    PlayoutItem first = songRow("first");
    first.url = writeAnalysisFile(home, "first.wav", 12.0, toneBetween(0.0, 10.0));
    PlayoutItem second = songRow("second");
    second.url = writeAnalysisFile(home, "second.wav", 8.0, toneBetween(0.0, 8.0));
    engine.insertItem(first, 0);
    engine.insertItem(second, 1);
    clock.advance(0.3);
    saves.clear();

    clock.advance(0.05); // the songs' scans start 0.35 s after the insert
    settle([&] { return engine.items()[0].silenceScan && engine.items()[1].silenceScan; });
    const SilenceScanResult firstScan = *engine.items()[0].silenceScan;
    EXPECT_NEAR(firstScan.audioEndSeconds, 10.0, 0.05);
    const SegueSettings expected =
        makeAutomaticSegueSettings(firstScan, engine.items()[1].silenceScan, false, false);
    EXPECT_EQ(engine.items()[0].segueToNext, expected);
    EXPECT_GT(expected.overlapSeconds, 2.0) << "the overlap covers the silent end";
    EXPECT_TRUE(engine.automaticallyManagedSegueItemIDs().contains(first.id));
    EXPECT_EQ(engine.items()[1].segueToNext, SegueSettings::defaultSegue()) << "no row after it";
    EXPECT_EQ(requests.memoryCache().scanCount(), 2) << "the scans went through the analysis caches";

    // One maintenance pass 0.25 s after the results, and its save 0.2 s later.
    EXPECT_TRUE(saves.logs.isEmpty());
    clock.advance(0.45);
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_EQ(saves.logs.front()[0].segueToNext, expected);

    // A song inserted between them is scanned too, and both seams around it are rewritten; its
    // file is cached by now, so nothing is decoded again.
    PlayoutItem middle = songRow("middle");
    middle.url = first.url;
    engine.insertItem(middle, 1);
    clock.advance(0.35);
    settle([&] { return engine.items()[1].silenceScan.has_value(); });
    EXPECT_EQ(engine.items()[0].segueToNext, makeAutomaticSegueSettings(firstScan, firstScan, false, false));
    EXPECT_EQ(engine.items()[1].segueToNext,
        makeAutomaticSegueSettings(firstScan, engine.items()[2].silenceScan, false, false));
}

TEST_F(ManagedSegueTest, scansRewriteOnlyManagedSeguesAndADefaultSegueIsManagedAgain)
{
    QList<PlayoutItem> log = numberedSongs(3);
    log[1].segueToNext = transition(1.5); // edited by the operator
    engine.setItems(log);
    const SilenceScanResult scan = scanEndingAt(180, 176);
    const SegueSettings automatic = makeAutomaticSegueSettings(scan, scan, false, false);

    EXPECT_FALSE(engine.segues().applySegueScanResult(scan, 3));
    EXPECT_FALSE(engine.segues().applySegueScanResult(scan, -1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(engine.segues().applySegueScanResult(scan, i));
    }
    EXPECT_EQ(engine.items()[0].segueToNext, automatic);
    EXPECT_EQ(engine.items()[1].segueToNext, transition(1.5));
    EXPECT_EQ(engine.automaticallyManagedSegueItemIDs(), QSet<QUuid>{log[0].id});

    // The operator sets it back to the default: the next scan manages it again.
    engine.segues().setSegue(SegueSettings::defaultSegue(), 1);
    engine.segues().applySegueScanResult(scan, 2);
    EXPECT_EQ(engine.items()[1].segueToNext, automatic);
    EXPECT_TRUE(engine.automaticallyManagedSegueItemIDs().contains(log[1].id));

    // A segue the analysis wrote stays managed, and is rewritten when a new scan arrives.
    const SilenceScanResult shorter = scanEndingAt(120, 110);
    engine.segues().applySegueScanResult(shorter, 0);
    EXPECT_EQ(engine.items()[0].segueToNext, makeAutomaticSegueSettings(shorter, scan, false, false));
}

TEST_F(ManagedSegueTest, anImagingElementsOverlapCoversItsSilentTail)
{
    struct Case {
        const char* scan;
        SilenceScanResult result;
        double overlap;
    };
    const Case cases[] = {
        {"2 s of silence", scanEndingAt(10.0, 8.0, 0.8), 2.08},
        {"0.1 s of silence", scanEndingAt(10.0, 9.9, 0.8), 0.5},
        {"5 s of silence: at most 4 s", scanEndingAt(10.0, 5.0, 0.8), 4.0},
        {"confidence 0.6", scanEndingAt(10.0, 8.0, 0.6), 0.5},
        {"an end past the length", scanEndingAt(10.0, 11.0, 0.8), 0.5},
    };
    for (const Case& c : cases) {
        QList<PlayoutItem> log{imagingRow("id"), songRow("song")};
        log[0].segueToNext = transition(0.5); // an operator's segue: not managed
        engine.setItems(log);
        engine.segues().applySegueScanResult(c.result, 0);
        EXPECT_DOUBLE_EQ(engine.items()[0].segueToNext.overlapSeconds, c.overlap) << c.scan;
        EXPECT_FALSE(engine.automaticallyManagedSegueItemIDs().contains(log[0].id)) << c.scan;
    }

    // Songs and overlays keep their overlap.
    QList<PlayoutItem> others{songRow("song"), imagingRow("overlay"), songRow("carrier")};
    others[0].segueToNext = transition(0.5);
    others[1].segueToNext = transition(0.5);
    others[1].segueToNext.mode = Mode::overlay;
    engine.setItems(others);
    engine.segues().applySegueScanResult(scanEndingAt(10.0, 8.0, 0.8), 0);
    engine.segues().applySegueScanResult(scanEndingAt(10.0, 8.0, 0.8), 1);
    EXPECT_EQ(engine.items()[0].segueToNext.overlapSeconds, 0.5);
    EXPECT_EQ(engine.items()[1].segueToNext.overlapSeconds, 0.5);
}

TEST_F(ManagedSegueTest, insertionsAskForScansOfRowsWithoutAConfidentScanAtManagedSeams)
{
    QList<QUrl> requested;
    engine.segueAnalysis().setLoadSilenceScan([&](const QUrl& url, std::function<void(std::optional<SilenceScanResult>)> done) {
        requested.append(url);
        done(std::nullopt);
    });
    struct Case {
        const char* row;
        PlayoutItem inserted;
        bool scanned;
    };
    PlayoutItem voiceTrack = songRow("voice");
    voiceTrack.isVoiceTrack = true;
    PlayoutItem confident = songRow("confident");
    confident.silenceScan = scanEndingAt(100, 99, 0.9);
    PlayoutItem unsure = songRow("unsure");
    unsure.silenceScan = scanEndingAt(100, 99, 0.85);
    const Case cases[] = {
        {"a song without a scan", songRow("new"), true},
        {"a voice track", voiceTrack, false},
        {"a scan of confidence 0.9", confident, false},
        {"a scan of confidence 0.85", unsure, true},
    };
    for (const Case& c : cases) {
        // The row before it has a confident scan; its segue into the new row is the default.
        PlayoutItem before = songRow("before");
        before.silenceScan = scanEndingAt(100, 99);
        engine.setItems({before});
        requested.clear();
        engine.insertItem(c.inserted, 1);
        clock.advance(1);
        EXPECT_EQ(requested, c.scanned ? QList<QUrl>{c.inserted.url} : QList<QUrl>{}) << c.row;
    }

    // At a seam the operator edited, neither side is scanned.
    PlayoutItem edited = songRow("edited");
    edited.segueToNext = transition(2.0);
    engine.setItems({edited});
    requested.clear();
    engine.insertItem(songRow("after"), 1);
    clock.advance(1);
    EXPECT_TRUE(requested.isEmpty());
}

TEST_F(ManagedSegueTest, aBurstOfScanResultsIsFollowedByOneMaintenancePassAndOneSave)
{
    QList<std::function<void(std::optional<SilenceScanResult>)>> pending;
    engine.segueAnalysis().setLoadSilenceScan([&](const QUrl&, std::function<void(std::optional<SilenceScanResult>)> done) {
        pending.append(std::move(done));
    });
    engine.setItems(numberedSongs(3));
    for (int i = 0; i < 3; ++i) {
        engine.segueAnalysis().scheduleSegueScan(i);
    }
    clock.advance(0.35);
    ASSERT_EQ(pending.size(), 3);
    saves.clear();

    for (auto& done : pending) {
        done(scanEndingAt(180, 176));
        clock.advance(0.1);
    }
    // The last result came at 0.55 s: the pass runs at 0.8 s and saves 0.2 s later.
    clock.advance(0.3);
    EXPECT_TRUE(saves.logs.isEmpty());
    clock.advance(1.0);
    ASSERT_EQ(saves.logs.size(), 1);
    EXPECT_NEAR(saves.times.front(), 1.0, 1e-9);
    EXPECT_EQ(saves.logs.front()[1].segueToNext, engine.items()[1].segueToNext);
}

} // namespace
} // namespace kestovane::test
