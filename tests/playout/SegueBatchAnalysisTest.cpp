// Batch segue analysis: rows that enter the log together are scanned a few at a time with a
// progress text, their managed segues follow the scans, and a batch that is replaced, cancelled or
// outlived by its engine changes nothing when its late scans arrive.

#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "analysis/AutomaticSegue.h"

#include <QThread>

#include <limits>
#include <memory>
#include <utility>

namespace kestovane::test {
namespace {

using ScanDone = std::function<void(std::optional<SilenceScanResult>)>;

QList<PlayoutItem> showRows(const QString& name, int count)
{
    QList<PlayoutItem> rows;
    for (int i = 0; i < count; ++i) {
        rows.append(songRow(name + QString::number(i)));
    }
    return rows;
}

QList<QUrl> urlsOf(const QList<PlayoutItem>& rows)
{
    QList<QUrl> urls;
    for (const PlayoutItem& row : rows) {
        urls.append(row.url);
    }
    return urls;
}

// The engine scans through a loader that keeps every request until the test answers it.
class SegueBatchAnalysisTest : public KestovaneTest {
protected:
    struct ScanRequest {
        QUrl url;
        ScanDone done;
    };

    SegueBatchAnalysisTest()
    {
        saves.attach(engine, clock);
        engine.segueAnalysis().setLoadSilenceScan(recordingLoader(requests));
        QObject::connect(&engine, &PlayoutEngine::segueScanProgressTextChanged,
            [this] { progress.append(engine.segueScanProgressText()); });
    }

    static PlayoutEngine::SilenceScanLoader recordingLoader(QList<ScanRequest>& into)
    {
        return [&into](const QUrl& url, ScanDone done) { into.append({url, std::move(done)}); };
    }

    // Answers the oldest waiting request; returns its file.
    QUrl answerNext(const std::optional<SilenceScanResult>& scan)
    {
        ScanRequest request = requests.takeFirst();
        request.done(scan);
        return request.url;
    }

    QList<QUrl> requestedUrls() const
    {
        QList<QUrl> urls;
        for (const ScanRequest& request : requests) {
            urls.append(request.url);
        }
        return urls;
    }

    QList<ScanRequest> requests;
    QStringList progress;
    LogSaves saves;
    PlayoutEngine engine;
    const int width = SegueAnalysis::segueBatchWidth(QThread::idealThreadCount());
};

TEST_F(SegueBatchAnalysisTest, batchWidthFollowsTheProcessors)
{
    const std::pair<int, int> cases[] = {{1, 2}, {4, 2}, {5, 2}, {6, 3}, {8, 3}, {64, 3}};
    for (const auto& [processors, width] : cases) {
        EXPECT_EQ(SegueAnalysis::segueBatchWidth(processors), width) << processors << " processors";
    }
}

TEST_F(SegueBatchAnalysisTest, anAppendedShowIsScannedAFewAtATimeAndItsManagedSeguesFollow)
{
    // Four scanned rows and one without a scan; the show's last row is scanned already.
    QList<PlayoutItem> log = showRows("log ", 5);
    for (int i = 0; i < 4; ++i) {
        log[i].silenceScan = scanEndingAt(200, 196);
    }
    engine.setItems(log);
    QList<PlayoutItem> show = showRows("show ", 10);
    show[9].silenceScan = scanEndingAt(150, 146);
    saves.clear();

    engine.appendItems(show);
    clock.runDue();
    EXPECT_TRUE(engine.isSegueScanRunning());
    EXPECT_EQ(engine.segueScanProgressText(), "Scanning segues 0/10");
    ASSERT_EQ(requests.size(), width);

    // The old last row is scanned too; every answer lets one more scan start, never more than the
    // width at once. The third file cannot be scanned.
    QList<QUrl> asked;
    for (int answered = 0; !requests.isEmpty(); ++answered) {
        EXPECT_LE(requests.size(), width);
        asked.append(answerNext(answered == 2 ? std::nullopt : std::optional(scanEndingAt(170 + answered, 160))));
    }
    EXPECT_EQ(asked, QList<QUrl>{log[4].url} + urlsOf(show.mid(0, 9)));
    EXPECT_EQ(progress, (QStringList{"Scanning segues 0/10", "Scanning segues 4/10", "Scanning segues 8/10",
                            "Scanning segues 10/10", ""}));
    EXPECT_FALSE(engine.isSegueScanRunning());

    // From the old last scanned row on, every seam with a scan on both sides is managed; the seams
    // around the row without a scan keep the default. Earlier rows were no part of the batch.
    const QList<PlayoutItem>& items = engine.items();
    EXPECT_FALSE(items[6].silenceScan);
    for (int i = 3; i + 1 < items.size(); ++i) {
        const bool bothScanned = items[i].silenceScan && items[i + 1].silenceScan;
        const SegueSettings expected = bothScanned
            ? makeAutomaticSegueSettings(*items[i].silenceScan, items[i + 1].silenceScan, false, false)
            : SegueSettings::defaultSegue();
        EXPECT_EQ(items[i].segueToNext, expected) << "row " << i;
        EXPECT_EQ(engine.automaticallyManagedSegueItemIDs().contains(items[i].id), bothScanned) << "row " << i;
    }
    EXPECT_FALSE(engine.automaticallyManagedSegueItemIDs().contains(log[0].id));

    // The append's own save, then one at the end of the batch with every scan in it.
    clock.advance(1);
    ASSERT_EQ(saves.logs.size(), 2);
    EXPECT_EQ(saves.logs.back()[12].silenceScan, items[12].silenceScan);
    EXPECT_EQ(saves.logs.back()[12].segueToNext, items[12].segueToNext);
}

TEST_F(SegueBatchAnalysisTest, aReplacedOrCancelledBatchLeavesTheRowsAndTheProgressAlone)
{
    engine.appendItems(showRows("first ", 6));
    QList<ScanRequest> firstBatch = std::exchange(requests, {});
    ASSERT_EQ(firstBatch.size(), width);

    // A single-row scan waits for its delay when the second show comes; the new batch drops it.
    const PlayoutItem inserted = songRow("inserted");
    engine.insertItem(inserted, 6);
    EXPECT_TRUE(engine.segueAnalysis().hasPendingSegueScan(inserted.id));
    const QList<PlayoutItem> second = showRows("second ", 2);
    engine.appendItems(second);
    EXPECT_FALSE(engine.segueAnalysis().hasPendingSegueScan(inserted.id));
    EXPECT_EQ(engine.segueScanProgressText(), "Scanning segues 0/3");
    clock.runDue();
    saves.clear();

    // The first batch's scans arrive late: they store nothing, start nothing and leave the flag
    // and the text to the second batch.
    for (ScanRequest& late : firstBatch) {
        late.done(scanEndingAt(180, 176));
    }
    EXPECT_TRUE(engine.isSegueScanRunning());
    EXPECT_EQ(engine.segueScanProgressText(), "Scanning segues 0/3");
    for (const PlayoutItem& row : engine.items()) {
        EXPECT_FALSE(row.silenceScan) << row.title.toStdString();
    }
    clock.advance(1);
    EXPECT_EQ(requestedUrls(), urlsOf(engine.items().mid(6, requests.size()))) << "only the second batch asks";
    EXPECT_TRUE(saves.logs.isEmpty());

    while (!requests.isEmpty()) {
        answerNext(scanEndingAt(180, 176));
    }
    EXPECT_FALSE(engine.isSegueScanRunning());
    EXPECT_EQ(engine.segueScanProgressText(), "");
    clock.runDue();
    EXPECT_EQ(saves.logs.size(), 1);
    EXPECT_TRUE(engine.items()[8].silenceScan);

    // Cancelled: idle at once, and its scans change nothing when they come.
    engine.segueAnalysis().startSegueBatchAnalysis(0);
    EXPECT_TRUE(engine.isSegueScanRunning());
    engine.segueAnalysis().cancelSegueBatchAnalysis();
    EXPECT_FALSE(engine.isSegueScanRunning());
    EXPECT_EQ(engine.segueScanProgressText(), "");
    saves.clear();
    while (!requests.isEmpty()) {
        answerNext(scanEndingAt(100, 90));
    }
    EXPECT_FALSE(engine.items()[0].silenceScan);
    EXPECT_TRUE(saves.logs.isEmpty());
}

TEST_F(SegueBatchAnalysisTest, onlyRowsWithoutAUsableScanAreScannedAndABatchWithoutThemEndsAtOnce)
{
    QList<PlayoutItem> log = showRows("row ", 5);
    log[1].silenceScan = scanEndingAt(100, 99, 0.59);
    log[2].silenceScan = scanEndingAt(100, 99, 0.6);
    log[3].silenceScan = scanEndingAt(100, 99, std::numeric_limits<double>::quiet_NaN());
    log[4].silenceScan = scanEndingAt(100, 99, 0.95);
    engine.setItems(log);

    engine.segueAnalysis().startSegueBatchAnalysis(0);
    EXPECT_EQ(engine.segueScanProgressText(), "Scanning segues 0/2");
    EXPECT_EQ(requestedUrls(), (QList<QUrl>{log[0].url, log[1].url}));

    // Nothing to scan from row 2 on: the batch that ran is replaced and the engine is idle, with
    // nothing recalculated or saved.
    saves.clear();
    engine.segueAnalysis().startSegueBatchAnalysis(2);
    EXPECT_FALSE(engine.isSegueScanRunning());
    EXPECT_EQ(engine.segueScanProgressText(), "");
    answerNext(scanEndingAt(100, 99));
    answerNext(scanEndingAt(100, 99));
    EXPECT_FALSE(engine.items()[0].silenceScan);
    EXPECT_TRUE(saves.logs.isEmpty());
}

TEST_F(SegueBatchAnalysisTest, rowsThatMoveOrLeaveDuringABatchAreFoundByIdOrSkipped)
{
    const QList<PlayoutItem> log = showRows("row ", 3);
    engine.setItems(log);
    engine.segueAnalysis().startSegueBatchAnalysis(0);
    ASSERT_GE(requests.size(), 2);

    engine.moveItem(log[0].id, 3);
    engine.removeItems({0}); // row 1, now first
    answerNext(scanEndingAt(100, 90));
    answerNext(scanEndingAt(100, 80));
    while (!requests.isEmpty()) {
        answerNext(scanEndingAt(100, 70));
    }
    EXPECT_EQ(titlesOf(engine.items()), (QStringList{"row 2", "row 0"}));
    EXPECT_EQ(engine.items()[1].silenceScan, scanEndingAt(100, 90));
    EXPECT_EQ(engine.items()[0].silenceScan, scanEndingAt(100, 70));
    EXPECT_FALSE(engine.isSegueScanRunning());
}

TEST_F(SegueBatchAnalysisTest, loadersThatAnswerAtOnceFinishTheBatchInOneCall)
{
    struct Case {
        const char* loader;
        PlayoutEngine::SilenceScanLoader load;
        bool scanned;
    };
    const Case cases[] = {
        {"answers before returning", [](const QUrl&, ScanDone done) { done(scanEndingAt(100, 95)); }, true},
        {"no loader", {}, false},
    };
    for (const Case& c : cases) {
        engine.segueAnalysis().setLoadSilenceScan(c.load);
        engine.setItems(showRows("row ", 6));
        progress.clear();
        saves.clear();

        engine.segueAnalysis().startSegueBatchAnalysis(0);
        clock.runDue();
        EXPECT_FALSE(engine.isSegueScanRunning()) << c.loader;
        EXPECT_EQ(progress, (QStringList{"Scanning segues 0/6", "Scanning segues 4/6", "Scanning segues 6/6", ""}))
            << c.loader;
        EXPECT_EQ(saves.logs.size(), 1) << c.loader;
        for (const PlayoutItem& row : engine.items()) {
            EXPECT_EQ(row.silenceScan.has_value(), c.scanned) << c.loader;
        }
    }
}

TEST_F(SegueBatchAnalysisTest, anEngineThatGoesAwayCancelsItsScansAndIgnoresLateAnswers)
{
    const int timersBefore = clock.pendingTimerCount();
    QList<ScanRequest> late;
    auto doomed = std::make_unique<PlayoutEngine>();
    doomed->persistence().setLogWriter([](const QList<PlayoutItem>&) {});
    doomed->segueAnalysis().setLoadSilenceScan(recordingLoader(late));
    doomed->setItems(showRows("row ", 4));
    doomed->segueAnalysis().startSegueBatchAnalysis(0);
    doomed->segueAnalysis().scheduleSegueScan(3);
    doomed->segues().scheduleSegueMaintenance(0.25);
    ASSERT_EQ(late.size(), width);

    doomed.reset();
    EXPECT_EQ(clock.pendingTimerCount(), timersBefore) << "the waiting scan and the maintenance pass are cancelled";
    for (ScanRequest& request : late) {
        request.done(scanEndingAt(100, 95));
    }
    clock.advance(1);
}

} // namespace
} // namespace kestovane::test
