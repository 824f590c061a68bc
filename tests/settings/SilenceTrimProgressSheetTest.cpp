// The silence-trim progress sheet as a picture of its record: a table of records and what each
// shows, the one button and its keys, and screenshots of a running and a finished scan.

#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "platform/foundation/ManualClock.h"
#include "platform/views/ElidedLabel.h"
#include "settings/views/LibrarySilenceTrimProgressSheet.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Builds a running record through the same two calls a scan would make, started() and then
// reportProgress(), so the fields that depend on each other are set by the record's own code.
LibrarySilenceTrimState running(std::int64_t completed, std::int64_t total, int workers, const QString& title)
{
    LibrarySilenceTrimState state = LibrarySilenceTrimState::started(total, workers);
    state.reportProgress(completed, title);
    return state;
}

// Names count from 1, so the last one tells how many there are. Every entry gets its own UUID,
// which is what listedSkippedFiles() later recognises entries by.
QList<LibrarySilenceTrimSkippedDetail> details(int count)
{
    QList<LibrarySilenceTrimSkippedDetail> list;
    for (int i = 1; i <= count; ++i) {
        list.append({QUuid::createUuid(), QStringLiteral("Song %1.mp3").arg(i), QStringLiteral("File is missing from disk.")});
    }
    return list;
}

// The failure count and the number of details are separate, so a record can report failures it has
// no list for: finished(5, 2, 0) is a run of 7 files with 2 failures and no details.
LibrarySilenceTrimState finished(std::int64_t applied, std::int64_t failed, int skippedCount)
{
    LibrarySilenceTrimState state = LibrarySilenceTrimState::started(applied + failed, 4);
    LibrarySilenceTrimScanOutcome outcome;
    outcome.failures = failed;
    outcome.skippedDetails = details(skippedCount);
    state.finish(applied, outcome);
    return state;
}

QStringList visibleTexts(const QWidget& sheet)
{
    QStringList texts;
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        // isVisibleTo() tells whether the label would be seen if the sheet were shown, so this
        // also works on a sheet that has not been shown.
        if (label->isVisibleTo(&sheet) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (const ElidedLabel* label : sheet.findChildren<ElidedLabel*>()) {
        if (label->isVisibleTo(&sheet)) {
            texts << label->text();
        }
    }
    return texts;
}

// One record and what the sheet must make of it. The texts in shown and hidden are compared with
// whole label texts, not with parts of them. The bar value is in thousandths.
struct Picture {
    const char* name;
    LibrarySilenceTrimState state;
    QStringList shown;
    QStringList hidden;
    int barPermille;
    int listedSkippedFiles;
};

class SilenceTrimProgressSheetTest : public ::testing::Test {
protected:
    SilenceTrimProgressSheetTest() { Clock::setShared(&clock); }
    // The destructor body runs before the members are destroyed, so the shared pointer is taken
    // back while the clock still exists.
    ~SilenceTrimProgressSheetTest() override { Clock::setShared(nullptr); }

    ManualClock clock;
    int cancels = 0;
    int dones = 0;
    // Declared after the counters its callbacks raise, so they exist before the sheet and outlast
    // it.
    LibrarySilenceTrimProgressSheet sheet {[this] { ++cancels; }, [this] { ++dones; }};

    // Finds hidden buttons as well and returns null if no button has the text. The tests use the
    // result unchecked, so Cancel and Done must both exist at any time, with one of them hidden.
    QPushButton* button(const QString& text)
    {
        for (QPushButton* candidate : sheet.findChildren<QPushButton*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }
    int listedSkippedFiles() const
    {
        int count = 0;
        for (const QWidget* entry : sheet.findChildren<QWidget*>()) {
            // An entry in the skipped list carries a UUID as its object name. Other names give a
            // null UUID and count as 0, and a hidden entry counts as 0 too.
            count += QUuid::fromString(entry->objectName()).isNull() ? 0 : int(entry->isVisibleTo(&sheet));
        }
        return count;
    }
};

TEST_F(SilenceTrimProgressSheetTest, showsWhatTheRecordSays)
{
    LibrarySilenceTrimState failedWithoutDetails = finished(5, 2, 0);
    LibrarySilenceTrimState runningWithDetails = running(3, 9, 2, QStringLiteral("Intro.mp3"));
    // Details are put on a record that is still running, to show that the list waits for the end
    // of the scan.
    runningWithDetails.skippedDetails = details(2);
    LibrarySilenceTrimState noWorkers = running(0, 0, 0, {});
    noWorkers.workerCount = 0;

    // The bar rounds down: 3 of 9 is 333.3 thousandths and gives 333. A total of 0 gives 0. At
    // most ten skipped files are listed and a line counts the rest, so 11 give ten entries and "+1
    // more", while exactly 10 give no such line.
    const std::vector<Picture> table = {
        {"empty run", noWorkers, {"0 of 0", "Preparing...", "Scanning...", "Removing silence from audio"}, {"0 workers", "Skipped Files"}, 0, 0},
        {"one worker", running(1, 4, 1, QStringLiteral("Jingle")), {"1 of 4", "1 workers", "Jingle"}, {"Finished"}, 250, 0},
        {"finished with skips", finished(12, 3, 3), {"12 updated, 3 skipped", "Silence scan complete", "Skipped Files", "Finished"}, {"Scanning..."}, 1000, 3},
        {"finished clean", finished(12, 0, 0), {"12 updated"}, {"Skipped Files", "12 updated, 0 skipped"}, 1000, 0},
        {"ten skipped", finished(0, 10, 10), {"Song 10.mp3"}, {"+0 more"}, 1000, 10},
        {"eleven skipped", finished(0, 11, 11), {"Song 10.mp3", "+1 more"}, {"Song 11.mp3"}, 1000, 10},
        {"failures without details", failedWithoutDetails, {"5 updated, 2 skipped"}, {"Skipped Files"}, 1000, 0},
        {"running hides details", runningWithDetails, {"Intro.mp3", "2 workers"}, {"Skipped Files", "Song 1.mp3"}, 333, 0},
    };
    for (const Picture& picture : table) {
        SCOPED_TRACE(picture.name);
        // The same sheet takes the records one after another, so anything left over from the
        // record before would show up. The clean failure row, for example, comes straight after
        // one with ten listed files and expects none.
        sheet.refresh(picture.state);
        const QStringList texts = visibleTexts(sheet);
        for (const QString& text : picture.shown) {
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join(" | ").toStdString();
        }
        for (const QString& text : picture.hidden) {
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        }
        EXPECT_EQ(sheet.findChild<QProgressBar*>()->value(), picture.barPermille);
        EXPECT_EQ(listedSkippedFiles(), picture.listedSkippedFiles);
        // Exactly one of the two buttons, and the one the record asks for.
        EXPECT_NE(button("Cancel")->isVisibleTo(&sheet), button("Done")->isVisibleTo(&sheet));
        EXPECT_EQ(button("Cancel")->isVisibleTo(&sheet), picture.state.isRunning);
    }
}

TEST_F(SilenceTrimProgressSheetTest, theButtonOnlyCallsThePresenterAndReturnPressesDoneAlone)
{
    sheet.show();
    sheet.refresh(running(2, 10, 4, QStringLiteral("Song")));
    // While a scan runs, neither Return nor Escape may press Cancel, so both counters stay at 0. A
    // click on the button is what cancels.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(sheet.isVisible()) << "the sheet never closes itself";
    button("Cancel")->click();
    EXPECT_EQ(cancels, 1);

    sheet.refresh(finished(10, 0, 0));
    // Once the record is finished, Return presses Done. The sheet stays open even then: it calls
    // back, and closing is left to whoever presented it.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(SilenceTrimProgressSheetTest, screenshotsOfARunningAndAFinishedScan)
{
    LibrarySilenceTrimState state = running(0, 240, 16, {});
    // The record was started before the clock moves, so 95 seconds have passed for it, which the
    // sheet shows as "1m 35s".
    clock.advance(95);
    state.reportProgress(96, QStringLiteral("Fleetwood Mac - Everywhere (2017 Remaster) - extended version with a long title.mp3"));
    sheet.refresh(state);
    sheet.adjustSize();
    saveScreenshot(sheet, QStringLiteral("silence-trim-sheet-running"));
    // The faults are joined into one text and compared with an empty one, so a failure prints what
    // is wrong and not just a count.
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    EXPECT_TRUE(visibleTexts(sheet).contains(QStringLiteral("1m 35s"))) << visibleTexts(sheet).join(" | ").toStdString();

    LibrarySilenceTrimScanOutcome outcome;
    outcome.failures = 12;
    outcome.skippedDetails = details(12);
    // Gives the second file another reason, so the picture shows two kinds. It is among the first
    // ten and therefore listed.
    outcome.skippedDetails[1].reason = QStringLiteral("Unsupported format or failed audio decode.");
    // 228 updated and 12 failed files add up to the 240 the run was started with.
    state.finish(228, outcome);
    sheet.refresh(state);
    sheet.adjustSize();
    saveScreenshot(sheet, QStringLiteral("silence-trim-sheet-finished"));
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    EXPECT_EQ(sheet.width(), 560);
}

} // namespace
