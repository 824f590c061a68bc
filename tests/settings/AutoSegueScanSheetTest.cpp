// The automatic segue scan and its sheet over generated libraries: the status lines and counters
// it runs through, the points it derives (next item, cue rule, unreadable follower), a library of
// imaging only, and a scan that runs on after its sheet was closed.

#include "MaintenanceRunFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "maintenance/AutoSegueScan.h"
#include "maintenance/SeguePointOffset.h"
#include "settings/views/AutoSegueScanSheet.h"

#include <QPushButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Runs the segue scan over small generated libraries, started either from the sheet or directly on
// the maintenance object. Progress reaches the tests through the sheet's current state or through
// a recorded list of snapshots, and finished points are read back from the library and compared
// with values recomputed from the same files. A test fills its library first, starts the scan,
// then runs the event loop until the scan reports its end. The running scan does not depend on the
// sheet, which is why it can be counted and awaited after a close.
class AutoSegueScanTest : public MaintenanceRunTest {
protected:
    // The sheet, and every progress it showed.
    AutoSegueScanSheet& sheet()
    {
        // Built on first use, so a test can fill the library before the sheet exists. Later calls
        // return the same sheet, and its close callback only counts.
        if (!m_sheet) {
            m_sheet = std::make_unique<AutoSegueScanSheet>(maintenance(), [this] { ++dismissals; });
        }
        return *m_sheet;
    }
    void watch(AutoSegueScan* scan)
    {
        // Stores a copy of each progress, so the list stays usable after the scan is over. Only
        // changes after the connection are recorded: "Building scan list..." is set during the
        // start itself and does not appear in the list.
        QObject::connect(scan, &AutoSegueScan::progressChanged, [this, scan] { shown.append(scan->progress()); });
    }
    // Starts from the sheet and waits for the scan to end.
    void scanToTheEnd()
    {
        sheet().startScan();
        ASSERT_TRUE(processEventsUntil([this] { return !sheet().progress().isScanning; }));
    }
    QStringList statusLines() const
    {
        QStringList lines;
        for (const AutoSegueScanProgress& progress : shown) {
            // Only neighbouring repeats are merged, so the order of the phases survives: texts A,
            // A, B, A give A, B, A.
            if (lines.isEmpty() || lines.last() != progress.statusText) {
                lines.append(progress.statusText);
            }
        }
        return lines;
    }
    std::optional<double> seguePoint(int index) const
    {
        return library.metadataCache().value(library.songs().at(index).url.path()).seguePointSeconds;
    }
    void holdPoint(int index, double seconds) { library.setSeguePoint(seconds, library.songs().at(index)); }
    // Scans the file afresh as the yardstick for a stored point. value() needs a result, so this
    // is only for songs that can be read.
    static SilenceScanResult scanOf(const Song& song) { return computeSilenceScan(song.url).value(); }
    // Relies on the order of the sheet's buttons: Start is the first child found, and Close the
    // last.
    QPushButton* startButton() { return sheet().findChildren<QPushButton*>().first(); }

    QList<AutoSegueScanProgress> shown;
    int dismissals = 0;

private:
    std::unique_ptr<AutoSegueScanSheet> m_sheet;
};

TEST_F(AutoSegueScanTest, aLibraryWhoseItemsAllHoldPointsCompletesWithoutScanning)
{
    songs(2);
    holdPoint(0, 0.9);
    holdPoint(1, 1.1);
    EXPECT_EQ(sheet().progress().statusText, QStringLiteral("Ready"));
    sheet().startScan();
    // Checked before the event loop runs, so the text and the disabled button must be set within
    // startScan() itself.
    EXPECT_EQ(sheet().progress().statusText, QStringLiteral("Building scan list..."));
    EXPECT_EQ(startButton()->text(), QStringLiteral("Scanning..."));
    EXPECT_FALSE(startButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([this] { return !sheet().progress().isScanning; }));
    const AutoSegueScanProgress& end = sheet().progress();
    EXPECT_EQ(end.statusText, QStringLiteral("Automatic scan complete"));
    // With nothing to scan the counters stay at 0 of 0, yet the bar must end full rather than at
    // the result of dividing by zero.
    EXPECT_DOUBLE_EQ(end.progress, 1.0);
    EXPECT_EQ(end.completedCount, 0);
    EXPECT_EQ(end.scanCount, 0);
    EXPECT_EQ(scans.begun(), 0);
    EXPECT_EQ(seguePoint(0), 0.9);
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_EQ(startButton()->text(), QStringLiteral("Start Scan"));
}

// Which point each song gets: the next song's scan when there is one that could be analysed,
// else the cue rule; a song that holds a point keeps it.
TEST_F(AutoSegueScanTest, pointsComeFromTheNextSongOrTheCueRule)
{
    // The holding list names the songs, by index, that have a point before the scan. The missing
    // list names by title the files that cannot be read; titles count from 0, so "song 1" is the
    // song at index 1.
    struct Case {
        const char* name;
        int songCount;
        std::vector<int> holding;
        QStringList missing;
        int index;
        enum { nextSong, cueRule, kept, none } expected;
    };
    const std::vector<Case> table = {
        {"followed by a song holding a point", 2, {1}, {}, 0, Case::nextSong},
        {"the song holding the point", 2, {1}, {}, 1, Case::kept},
        {"the last song", 2, {}, {}, 1, Case::cueRule},
        {"followed by an unreadable file", 2, {}, {"song 1"}, 0, Case::cueRule},
        {"the unreadable file", 2, {}, {"song 1"}, 1, Case::none},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        songs(c.songCount, 0, c.missing);
        for (int index : c.holding) {
            holdPoint(index, 0.25);
        }
        const int begunBefore = scans.begun();
        sheet().startScan();
        ASSERT_TRUE(processEventsUntil([this] { return !sheet().progress().isScanning; }));
        // Comparing addresses picks out the first row. There song 0 lacks a point and song 1 holds
        // one, but song 1 is analysed as well because the point of song 0 depends on it.
        if (&c == &table.front()) {
            // Later cases read the same files from the analysis cache.
            EXPECT_EQ(scans.begun() - begunBefore, 2) << "the song lacking a point and its follower";
        }

        const Song& song = library.songs().at(c.index);
        switch (c.expected) {
        case Case::nextSong: {
            const SilenceScanResult scan = scanOf(song);
            // The offset counts back from the end of the song and the result never goes below
            // zero: a duration of 4.0 with an offset of 1.5 gives 2.5, and an offset of 5.0 gives
            // 0.0.
            const double expected = std::max(scan.duration - seguePointOffsetFromEnd(scan, scanOf(library.songs().at(c.index + 1))), 0.0);
            ASSERT_TRUE(seguePoint(c.index));
            EXPECT_DOUBLE_EQ(*seguePoint(c.index), expected);
            // Guards the case itself: if both rules gave the same offset for these files, the
            // check above would pass even with the follower ignored.
            EXPECT_NE(seguePointOffsetFromEnd(scan, scanOf(library.songs().at(c.index + 1))), seguePointOffsetFromEnd(scan, std::nullopt));
            break;
        }
        case Case::cueRule: {
            const SilenceScanResult scan = scanOf(song);
            ASSERT_TRUE(seguePoint(c.index));
            // Passing no follower selects the cue rule, which is expected both for the last song
            // and for one whose follower cannot be read.
            EXPECT_DOUBLE_EQ(*seguePoint(c.index), std::max(scan.duration - seguePointOffsetFromEnd(scan, std::nullopt), 0.0));
            break;
        }
        case Case::kept:
            // Compared exactly, since a point that was already held must come through unchanged.
            EXPECT_EQ(seguePoint(c.index), 0.25);
            break;
        case Case::none:
            // Without an analysis of the song itself there is no duration to count back from, so
            // no point may be stored.
            EXPECT_FALSE(seguePoint(c.index));
            break;
        }
    }
}

TEST_F(AutoSegueScanTest, anImagingLibraryAloneIsScannedWithoutAMusicPass)
{
    imagingItems(3);
    // Imaging items alone are enough to enable Start, although the library has no songs.
    EXPECT_TRUE(startButton()->isEnabled());
    AutoSegueScan* scan = maintenance().startAutomaticSegueScan();
    watch(scan);
    ASSERT_TRUE(processEventsUntil([&] { return maintenance().runningAutomaticSegueScanCount() == 0; }));
    const QStringList lines = statusLines();
    // The first recorded line is already the imaging phase, so an empty music phase is left out
    // rather than shown as 0 / 0.
    EXPECT_EQ(lines.front(), QStringLiteral("Scanning imaging 0 / 3"));
    EXPECT_EQ(lines.back(), QStringLiteral("Automatic scan complete"));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("music")));
    for (const ImagingItem& item : imaging().items()) {
        EXPECT_TRUE(imaging().seguePointSeconds(item).has_value()) << item.title.toStdString();
    }
}

TEST_F(AutoSegueScanTest, theStatusLineCountsEachPhaseAndTheBarFallsBackForImaging)
{
    imagingItems(12);
    songs(40);
    AutoSegueScan* scan = maintenance().startAutomaticSegueScan();
    watch(scan);
    ASSERT_TRUE(processEventsUntil([&] { return maintenance().runningAutomaticSegueScanCount() == 0; }));

    const QStringList lines = statusLines();
    EXPECT_EQ(lines.at(0), QStringLiteral("Scanning music 0 / 40"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Scanning imaging 0 / 12")));
    const auto third = std::find_if(lines.cbegin(), lines.cend(), [](const QString& line) { return line.startsWith(QStringLiteral("Scanning imaging 3 / 12: ")); });
    ASSERT_NE(third, lines.cend());
    // The prefix "Scanning imaging 3 / 12: " is 25 characters long, so mid(25) leaves the title of
    // the item.
    EXPECT_TRUE(third->mid(25).startsWith(QStringLiteral("cart "))) << third->toStdString();

    // Music ends at 40 / 40 = 1; the imaging targets bring the bar back to 40 / 52.
    const auto imagingStart = std::find_if(shown.cbegin(), shown.cend(), [](const AutoSegueScanProgress& p) { return p.scanCount == 52; });
    // The first snapshot with a total of 52, the 40 songs plus 12 imaging items, marks the change
    // of phase. It must not be the very first snapshot, because the next line steps back to the
    // one before it.
    ASSERT_NE(imagingStart, shown.cbegin());
    EXPECT_DOUBLE_EQ(std::prev(imagingStart)->progress, 1.0);
    const auto firstImagingResult = std::find_if(imagingStart, shown.cend(), [](const AutoSegueScanProgress& p) { return p.completedCount == 41; });
    ASSERT_NE(firstImagingResult, shown.cend());
    // The status line starts again at 0 / 12 for imaging, but these counters run on: the first
    // imaging result is number 41, which puts the bar at about 0.79.
    EXPECT_DOUBLE_EQ(firstImagingResult->progress, 41.0 / 52.0);
    EXPECT_EQ(shown.back().completedCount, 52);
    EXPECT_DOUBLE_EQ(shown.back().progress, 1.0);
}

TEST_F(AutoSegueScanTest, aClosedSheetsScanRunsOnAndANewSheetStartsReady)
{
    songs(6);
    // The gate is closed before the start and lets just two analyses through, so the scan is held
    // partway while the sheet is examined and closed.
    scans.close();
    scans.letThrough(2);
    sheet().startScan();
    ASSERT_TRUE(processEventsUntil([this] { return sheet().progress().completedCount >= 2; }));
    sheet().resize(520, sheet().sizeHint().height());
    saveScreenshot(sheet(), QStringLiteral("auto-segue-scan-sheet-running"));
    EXPECT_EQ(layoutGeometryFaults(sheet()).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    const auto close = sheet().findChildren<QPushButton*>().last();
    ASSERT_EQ(close->text(), QStringLiteral("Close"));
    close->click();
    // Close only calls the callback, which counts; the fixture keeps the first sheet alive until
    // the test ends.
    EXPECT_EQ(dismissals, 1);

    AutoSegueScanSheet reopened(maintenance(), [] {});
    EXPECT_EQ(reopened.progress(), AutoSegueScanProgress{});
    EXPECT_EQ(reopened.progress().statusText, QStringLiteral("Ready"));
    // Opening a second sheet neither stops the held scan nor starts another one.
    EXPECT_EQ(maintenance().runningAutomaticSegueScanCount(), 1);

    scans.open();
    ASSERT_TRUE(processEventsUntil([&] { return maintenance().runningAutomaticSegueScanCount() == 0; }));
    // All six points must be there, including those of the songs whose analysis was still held
    // back when the sheet was closed.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(seguePoint(i).has_value()) << i;
    }
    EXPECT_EQ(reopened.progress().statusText, QStringLiteral("Ready")) << "the earlier scan is not shown";
}

} // namespace
