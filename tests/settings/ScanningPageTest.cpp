// The Scans page: what it shows of a run record and of the libraries' counts (a table of
// pictures), its grid's columns, and the page as an operator sees it, idle, running and finished.

#include "MaintenanceRunFixture.h"
#include "Screenshot.h"

#include "settings/views/ScanningPage.h"

#include <QPushButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Kind = LibraryMaintenanceScanKind;

// The braces fill LibraryMaintenanceCounts by position, so the arguments must keep its member
// order: songs, imaging, trimmed songs, then points held by songs and by imaging. countsOf(4, 2,
// 2, 1, 0) is four songs, two of them trimmed and one with a point, and two imaging items without
// any.
LibraryMaintenanceCounts countsOf(std::int64_t songs, std::int64_t imaging, std::int64_t trimmed = 0,
    std::int64_t musicPoints = 0, std::int64_t imagingPoints = 0)
{
    return {songs, imaging, trimmed, musicPoints, imagingPoints};
}

// Silence sets trimmed songs against songs alone; segues add both point counts and set them
// against songs plus imaging. In the import row that gives 2 / 4 and (1 + 0) / (4 + 2), shown as
// "1 / 6".
TEST(ScanPageState, theCardsFollowTheLibrariesCounts)
{
    struct Case {
        const char* name;
        LibraryMaintenanceCounts counts;
        bool importing;
        const char* silenceText;
        const char* segueText;
        // Complete needs a total above zero as well as equal numbers, so "0 / 0" stays incomplete.
        bool silenceComplete, segueComplete;
        // Run All stays on even for empty libraries. The silence button needs at least one song,
        // the segue button a song or an imaging item, and an import turns off all three.
        bool runAll, runSilence, runSegues;
    };
    const Case cases[] = {
        {"empty libraries", countsOf(0, 0), false, "0 / 0", "0 / 0", false, false, true, false, false},
        {"imaging, one lacking a point", countsOf(0, 3, 0, 0, 2), false, "0 / 0", "2 / 3", false, false, true, false, true},
        {"imaging, every item with a point", countsOf(0, 3, 0, 0, 3), false, "0 / 0", "3 / 3", false, true, true, false, true},
        {"complete cards keep their buttons", countsOf(2, 1, 2, 2, 1), false, "2 / 2", "3 / 3", true, true, true, true, true},
        {"songs half done", countsOf(4, 0, 2, 1, 0), false, "2 / 4", "1 / 4", false, false, true, true, true},
        {"an import runs", countsOf(4, 2, 2, 1, 0), true, "2 / 4", "1 / 6", false, false, false, false, false},
    };
    for (const Case& each : cases) {
        const ScanPageState page = ScanPageState::of({}, each.counts, each.importing);
        EXPECT_EQ(page.silenceCountText, each.silenceText) << each.name;
        EXPECT_EQ(page.segueCountText, each.segueText) << each.name;
        EXPECT_EQ(page.silenceComplete, each.silenceComplete) << each.name;
        EXPECT_EQ(page.seguePointsComplete, each.segueComplete) << each.name;
        EXPECT_EQ(page.runAllEnabled, each.runAll) << each.name;
        EXPECT_EQ(page.runSilenceEnabled, each.runSilence) << each.name;
        EXPECT_EQ(page.runSeguesEnabled, each.runSegues) << each.name;
    }
}

TEST(ScanPageState, theStatusCardFollowsTheRunRecord)
{
    struct Case {
        const char* name;
        LibraryMaintenanceScanState run;
        double fraction;
        std::optional<QString> skipped;
        std::optional<QString> detail;
        bool detailIsTitle;
    };
    LibraryMaintenanceScanState empty;
    // 5 / 3 would run past the end of a progress bar, so the fraction is held to 1.0.
    LibraryMaintenanceScanState over;
    over.completed = 5;
    over.total = 3;
    over.failed = 1;
    LibraryMaintenanceScanState half;
    half.isRunning = true;
    half.completed = 1;
    half.total = 4;
    half.currentTitle = "Song One";
    half.lastSummary = "1 music segues files could not be analyzed so far.";
    // Title and summary are removed one after the other to show the order of choice: the current
    // title wins, then the last summary, then no detail at all.
    LibraryMaintenanceScanState untitled = half;
    untitled.currentTitle.clear();
    LibraryMaintenanceScanState bare = untitled;
    bare.lastSummary.reset();
    const Case cases[] = {
        {"a total of 0", empty, 0.0, std::nullopt, std::nullopt, false},
        {"completed above total", over, 1.0, "1 skipped", std::nullopt, false},
        {"running with a title", half, 0.25, std::nullopt, "Song One", true},
        {"running without a title", untitled, 0.25, std::nullopt, half.lastSummary, false},
        {"running with neither", bare, 0.25, std::nullopt, std::nullopt, false},
    };
    for (const Case& each : cases) {
        // Four songs give the silence and segue buttons something to scan, so only the running
        // state can turn them off.
        const ScanPageState page = ScanPageState::of(each.run, countsOf(4, 0), false);
        EXPECT_DOUBLE_EQ(page.runFraction, each.fraction) << each.name;
        EXPECT_EQ(page.skippedText, each.skipped) << each.name;
        EXPECT_EQ(page.detailText, each.detail) << each.name;
        EXPECT_EQ(page.detailIsTitle, each.detailIsTitle) << each.name;
        EXPECT_EQ(page.title, each.run.isRunning ? "Scanning Library" : "Library Analysis") << each.name;
        EXPECT_EQ(page.remainingText == "Ready", !each.run.isRunning) << each.name;
        // Compares two truths: some button is enabled exactly when no run is active, which means
        // all three are off during a run.
        EXPECT_EQ(page.runAllEnabled || page.runSilenceEnabled || page.runSeguesEnabled, !each.run.isRunning) << each.name;
    }
    // The kind text comes from activeKind alone. A running record without a kind, as half is, has
    // no kind text rather than a default one.
    LibraryMaintenanceScanState segues = half;
    segues.activeKind = Kind::seguePoints;
    EXPECT_EQ(ScanPageState::of(segues, {}, false).kindText, "Segue Points");
    EXPECT_EQ(ScanPageState::of(half, {}, false).kindText, std::nullopt);
}

class ScanningPageTest : public MaintenanceRunTest {
protected:
    // The page is built on first use, so a test can fill the libraries before the page first reads
    // them. Later calls return the same page.
    ScanningPage& page()
    {
        if (!m_page) {
            m_page = std::make_unique<ScanningPage>(maintenance(), library, imaging(), [this] { ++setupsOpened; });
        }
        return *m_page;
    }
    // findChild matches the object name and returns null for an unknown one, so renaming a button
    // in the page breaks these tests at the first dereference.
    QPushButton* button(const char* name) { return page().findChild<QPushButton*>(name); }
    void showAt(int width)
    {
        page().resize(width, 720);
        page().show();
        // The condition never holds, so events run for the whole limit and the layout can settle
        // at the new width.
        processEventsUntil([] { return false; }, 50);
    }

    int setupsOpened = 0;

private:
    std::unique_ptr<ScanningPage> m_page;
};

TEST_F(ScanningPageTest, theGridHasTwoColumnsOnlyWhenTwoCardsFit)
{
    // The switch lies between 568 and 580. The widths go up, down and up again on one page, so it
    // must fall back to one column as well as gain the second.
    for (const auto& [width, columns] : {std::pair{500, 1}, std::pair{900, 2}, std::pair{568, 1}, std::pair{580, 2}}) {
        showAt(width);
        EXPECT_EQ(page().gridColumns(), columns) << width;
    }
}

TEST_F(ScanningPageTest, emptyLibrariesLeaveOnlyRunAllAndOpenSetup)
{
    showAt(900);
    EXPECT_TRUE(button("runAllButton")->isEnabled());
    EXPECT_FALSE(button("runSilenceButton")->isEnabled());
    EXPECT_FALSE(button("runSeguesButton")->isEnabled());
    button("openSetupButton")->click();
    EXPECT_EQ(setupsOpened, 1);
    saveScreenshot(page(), "scans-page-empty");

    // With nothing to scan the answer is there as soon as the click returns; no events are
    // processed in between.
    button("runAllButton")->click();
    EXPECT_EQ(page().shownState().statusText, "Nothing needs scanning.");
}

TEST_F(ScanningPageTest, aRunMovesThePageAndEndsWithItsSummary)
{
    songs(6);
    showAt(900);
    EXPECT_EQ(page().shownState().silenceCountText, "0 / 6");
    // The gate is closed before the click, so the run cannot get ahead of the checks: two scans
    // pass and the rest wait.
    scans.close();
    scans.letThrough(2);
    button("runAllButton")->click();
    // The total of 12 is six songs scanned for silence plus the same six scanned for segue points.
    ASSERT_TRUE(processEventsUntil([&] { return page().shownState().progressText == "2 / 12"; }));
    clock.advance(3.0);
    EXPECT_TRUE(page().shownState().running);
    EXPECT_FALSE(button("runAllButton")->isEnabled());
    EXPECT_FALSE(button("runSilenceButton")->isEnabled());
    EXPECT_FALSE(button("runSeguesButton")->isEnabled());
    EXPECT_TRUE(button("openSetupButton")->isEnabled());
    // No events are processed between the clock's step and this comparison, so the page must
    // already have taken over the new elapsed time.
    EXPECT_EQ(page().shownState().elapsedText, maintenance().maintenanceScanState().elapsedText())
        << "the heartbeat refreshed the page";
    processEventsUntil([] { return false; }, 30); // lets the layouts take the new texts
    saveScreenshot(page(), "scans-page-running");

    scans.open();
    ASSERT_TRUE(processEventsUntil([&] { return !page().shownState().running; }));
    // Once the run is over, no title competes for the detail line and it carries the summary.
    EXPECT_EQ(page().shownState().detailText, "Silence: 6 updated.  Segues: 6 points saved.");
    EXPECT_EQ(page().shownState().silenceCountText, "6 / 6");
    EXPECT_EQ(page().shownState().segueCountText, "6 / 6");
    EXPECT_TRUE(page().shownState().silenceComplete);
    // A complete card can be run again, and the end of the run gives its button back.
    EXPECT_TRUE(button("runSilenceButton")->isEnabled());
    saveScreenshot(page(), "scans-page-finished");
    showAt(500);
    saveScreenshot(page(), "scans-page-narrow");
}

} // namespace
