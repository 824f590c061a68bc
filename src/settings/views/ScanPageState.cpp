/*
 * Turns a run record, the library counts and an import flag into the texts, symbols and switches
 * the Scan page shows. ScanPageState::of fills a fresh value from top to bottom and touches no
 * widget, so ScanningPage::refresh can call it on every change and copy the result.
 */
#include "settings/views/ScanPageState.h"

#include <algorithm>

namespace kestovane {
namespace {

QString countText(std::int64_t done, std::int64_t of)
{
    return QStringLiteral("%1 / %2").arg(done).arg(of);
}

double runFractionOf(const LibraryMaintenanceScanState& run)
{
    // A run without a total yet reads as no progress, which also keeps the division below from
    // dividing by zero.
    if (run.total < 1) {
        return 0;
    }
    // 30 of 120 gives 0.25; 130 of 120 is held at 1.0.
    return std::clamp(double(run.completed) / double(run.total), 0.0, 1.0);
}

} // namespace

ScanPageState ScanPageState::of(const LibraryMaintenanceScanState& run, const LibraryMaintenanceCounts& counts, bool importing)
{
    ScanPageState page;
    page.running = run.isRunning;
    page.busy = run.isRunning || importing;
    page.runFraction = runFractionOf(run);
    page.silenceCountText = countText(counts.silenceScannedSongCount, counts.songCount);
    // Segue points belong to songs and imaging items alike: 80 songs and 20 imaging items with 80
    // and 5 points read "85 / 100".
    const std::int64_t segueItems = counts.songCount + counts.imagingCount;
    page.segueCountText = countText(counts.musicSeguePointCount + counts.imagingSeguePointCount, segueItems);
    // Without the test for songs an empty library would match 0 with 0 and count as complete.
    page.silenceComplete = counts.songCount > 0 && counts.silenceScannedSongCount == counts.songCount;
    // The two groups are compared one by one, so a surplus in one cannot make up for a gap in the
    // other.
    page.seguePointsComplete = segueItems > 0 && counts.musicSeguePointCount == counts.songCount
        && counts.imagingSeguePointCount == counts.imagingCount;
    page.runAllEnabled = !page.busy;
    page.runSilenceEnabled = !page.busy && counts.songCount > 0;
    page.runSeguesEnabled = !page.busy && segueItems > 0;

    page.iconSymbol = run.isRunning ? QStringLiteral("waveform.path.ecg") : QStringLiteral("checklist.checked");
    page.title = run.isRunning ? QStringLiteral("Scanning Library") : QStringLiteral("Library Analysis");
    page.statusText = run.statusText;
    page.progressText = countText(run.completed, run.total);
    // Left unset when nothing failed, which makes the page hide the item.
    if (run.failed >= 1) {
        page.skippedText = QStringLiteral("%1 skipped").arg(run.failed);
    }
    page.elapsedText = run.elapsedText();
    page.remainingText = run.isRunning ? run.remainingText() : QStringLiteral("Ready");
    // Text and symbol are set together; ScanningPage::refresh tests the text and then reads both.
    if (run.activeKind) {
        const bool silence = *run.activeKind == LibraryMaintenanceScanKind::silence;
        page.kindText = rawValue(*run.activeKind);
        page.kindSymbol = silence ? QStringLiteral("waveform.path.ecg") : QStringLiteral("flag.checkered");
    }
    // A run whose current title is still empty falls through to the last summary, if there is one.
    if (run.isRunning && !run.currentTitle.isEmpty()) {
        page.detailText = run.currentTitle;
        page.detailIsTitle = true;
    } else if (run.lastSummary) {
        page.detailText = run.lastSummary;
    }
    return page;
}

} // namespace kestovane
