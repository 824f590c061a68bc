// The statistics sheet on screen: the figures it draws from its snapshot, the history it follows
// while shown (and only then), the long titles it wraps, and the ways it closes.

#include "../playout/PlaybackFixture.h"
#include "EventLoopWait.h"
#include "HeldTaskRunner.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "StatisticsHistories.h"

#include "statistics/views/StatisticsSummaryPanel.h"
#include "statistics/views/StatisticsView.h"
#include "platform/views/WrappingTextLabel.h"
#include "platform/views/ElidedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kestovane::test {
namespace {

// Drives a real StatisticsView through the Qt event loop and reads back what its labels show.
// Showing the sheet, refreshing it or a change in the engine's history makes it ask its snapshot
// source for new figures, which arrive later; tests therefore show, settle and only then read. The
// fixture records the limit of each counted request, some tests swap the history behind the source
// between refreshes, and one holds the computations back to finish them out of order. Layout
// checks and screenshots run on the same settled sheet.
QStringList texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (const QLabel* label : labels) {
        out.append(label->text());
    }
    return out;
}

// The notes are WrappingTextLabel objects, and a list of those does not convert to the list of
// QLabel pointers that texts() takes, hence a second loop. The order is that of the sheet.
QStringList sentences(const StatisticsView& sheet)
{
    QStringList out;
    for (const WrappingTextLabel* label : sheet.noteSentences()) {
        out.append(label->text());
    }
    return out;
}

// Adds request counting to the playback fixture, for a fixed history as well as for the live
// engine.
class StatisticsViewTest : public PlaybackFixture {
protected:
    // A source that answers from a fixed history and counts the snapshots asked for.
    StatisticsView::SnapshotSource historySource(QList<PlayHistoryEntry> history)
    {
        return counted(StatisticsView::historySource(std::move(history)));
    }
    // The real engine's statistics, counted.
    StatisticsView::SnapshotSource countedEngine() { return counted(StatisticsView::engineSource(engine)); }

    StatisticsView::SnapshotSource counted(StatisticsView::SnapshotSource source)
    {
        // Notes the limit before passing the call on. The lambda keeps a pointer to the fixture,
        // so a sheet using it must not outlive the test; sheets local to a test body meet this.
        return [this, source = std::move(source)](int recentLimit) {
            requestedLimits.append(recentLimit);
            return source(recentLimit);
        };
    }

    // Lets the snapshot asked for be computed and drawn.
    static void settle(StatisticsView& sheet)
    {
        // Waits for the computation instead of sleeping. If the wait fails, ASSERT leaves only
        // this helper, and the calling test runs on with its own checks.
        ASSERT_TRUE(processEventsUntil([&sheet] { return !sheet.isComputing(); }));
        // One more pass, so that layout and paint events queued by the new figures are handled
        // before labels are measured or a screenshot is taken.
        processEvents();
    }

    static void showSheet(StatisticsView& sheet)
    {
        sheet.show();
        settle(sheet);
    }

    // One entry for each counted request, in order, across all sheets of one test. The fixture is
    // built anew for each test, so it starts empty.
    QList<int> requestedLimits;
};

TEST_F(StatisticsViewTest, TheSheetShowsTheEmptySnapshotUntilItAppearsThenTheHistory)
{
    QList<PlayHistoryEntry> history = imagingThenSongs(2, 6);
    // Adds four songs at hour 8 to the eight plays at hour 12. Songs 0 to 3 now have two plays
    // each, so 10 song plays make 6 unique titles, and Artist 0 gets two of the four, 6 + 2 = 8.
    // Ten songs of 12 plays is 83%, enough for Music Led.
    history.append(songs(4, 3, 8));
    StatisticsView sheet(historySource(history));
    EXPECT_TRUE(requestedLimits.isEmpty()) << "nothing is computed before the sheet is shown";
    EXPECT_EQ(sheet.summaryPanel()->rotationLabel()->text(), QStringLiteral("No Data"));
    EXPECT_EQ(sheet.streakLabel()->text(), QStringLiteral("Recent history"));
    EXPECT_EQ(texts(sheet.statCardValues()), (QStringList{"0", "0", "0", "0", "0", "--", "--", "--"}));
    EXPECT_DOUBLE_EQ(sheet.summaryPanel()->splitFillWidth(), 12);

    EXPECT_EQ(sheet.minimumSize(), QSize(980, 680));
    EXPECT_EQ(sheet.size(), QSize(1080, 760));
    // Blocks input to the window the sheet belongs to, not to the whole application.
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    showSheet(sheet);
    // Exactly one request, made by showing the sheet; a second entry would mean the figures are
    // computed twice.
    EXPECT_EQ(requestedLimits, QList<int>{80});
    StatisticsSummaryPanel& summary = *sheet.summaryPanel();
    EXPECT_EQ(summary.rotationLabel()->text(), QStringLiteral("Music Led"));
    EXPECT_EQ(summary.captionLabel()->text(), QStringLiteral("Artist 0 has 8 plays in the latest sample."));
    EXPECT_EQ(summary.splitLabel()->text(), QStringLiteral("83% / 17%"));
    EXPECT_EQ(summary.busyHourLabel()->text(), QStringLiteral("12:00-13:00"));
    EXPECT_EQ(summary.loggedPlaysLabel()->text(), QStringLiteral("12 logged plays"));
    EXPECT_EQ(sheet.streakLabel()->text(), QStringLiteral("10 songs in a row"));
    // text() keeps the full badge and shownText() what is drawn, so they differ once the label has
    // to shorten it.
    EXPECT_EQ(sheet.streakLabel()->shownText(), sheet.streakLabel()->text()) << "a short badge is shown whole";
    EXPECT_EQ(texts(sheet.statCardTitles()), (QStringList{"Total Played", "Songs", "Imaging", "Artists",
                                                  "Unique Songs", "Busy Hour", "Top Artist Plays", "Top Song Plays"}));
    EXPECT_EQ(texts(sheet.statCardValues()), (QStringList{"12", "10", "2", "3", "6", "12:00-13:00", "8", "2"}));
    EXPECT_EQ(sentences(sheet), (QStringList{"3 artists across 10 song plays.", "Imaging is below 28% of logged items.",
                                    "Song 0: 2 plays."}));
    EXPECT_EQ(sheet.statCardValues()[1]->palette().color(QPalette::WindowText), namedColor(NamedColor::green));
    saveScreenshot(sheet, QStringLiteral("statistics-music-led-streak"));
    // The faults are joined into one string, so a failure prints them all.
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    // The cards are narrowest at the minimum size, so a value that fits here has the least room it
    // will get.
    sheet.resize(sheet.minimumSize());
    processEvents();
    for (const QLabel* value : sheet.statCardValues()) {
        EXPECT_LE(QFontMetrics(value->font()).horizontalAdvance(value->text()), value->width())
            << value->text().toStdString() << " fits its card in the narrowest sheet";
    }
    saveScreenshot(sheet, QStringLiteral("statistics-narrowest"));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sees events sent to this widget itself, not those of its children.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // False lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

TEST_F(StatisticsViewTest, ARefreshRepaintsTheSummaryAndRetintsTheStreakOnlyWhenTheyChange)
{
    QList<PlayHistoryEntry> history = songs(10, 3);
    // The source reads the captured history anew at each request, so assigning to it changes what
    // the next refresh shows. The history is declared before the sheet and so outlives it.
    StatisticsView sheet([&history](int recentLimit) { return StatisticsView::historySource(history)(recentLimit); });
    showSheet(sheet);
    const auto streakTint = [&sheet] { return sheet.streakLabel()->palette().color(QPalette::WindowText); };
    ASSERT_EQ(streakTint(), namedColor(NamedColor::green));
    // Installed after the sheet has settled, so the first paints are not counted.
    PaintCounter summaryPaints(*sheet.summaryPanel());

    sheet.refreshStatistics();
    settle(sheet);
    EXPECT_EQ(summaryPaints.count, 0) << "the same history repaints nothing of the summary";

    // Each row changes the badge the previous one left, starting from Music Led: 4 songs of 10 is
    // 40%, 6 of 8 is 75%, then all songs. The last row checks that the tint also finds its way
    // back.
    const struct {
        const char* name;
        QList<PlayHistoryEntry> history;
        NamedColor tint;
    } cases[] = {
        {"imaging led", imagingThenSongs(6, 4), NamedColor::orange},
        {"balanced", imagingThenSongs(2, 6), NamedColor::blue},
        {"music led again", songs(10, 3), NamedColor::green},
    };
    for (const auto& c : cases) {
        history = c.history;
        // Without the reset, paints from an earlier row would satisfy the check below.
        summaryPaints.count = 0;
        sheet.refreshStatistics();
        settle(sheet);
        // The expected texts come from a model built on the same history, so this test checks that
        // the sheet redraws, not how the wording is chosen.
        const StatisticsModel model(PlaybackStatisticsSnapshot::compute(history, StatisticsModel::kRecentLimit));
        EXPECT_EQ(streakTint(), namedColor(c.tint)) << c.name;
        EXPECT_EQ(sheet.streakLabel()->text(), model.streakText()) << c.name;
        EXPECT_EQ(sheet.summaryPanel()->rotationLabel()->text(), model.rotationLabel()) << c.name;
        EXPECT_GT(summaryPaints.count, 0) << c.name << ": a new rotation repaints the summary";
    }
}

// Runs a held computation and the continuation it gives, as a worker and the main thread would.
void finish(BackgroundTaskRunner::Job job)
{
    // The job may give back an empty continuation, which means there is nothing to run on the main
    // thread.
    if (BackgroundTaskRunner::Continuation continuation = job()) {
        continuation();
    }
}

TEST_F(StatisticsViewTest, FiguresAreShownOnlyOnceComputedAndOnlyTheNewestSnapshotIsDrawn)
{
    QList<PlayHistoryEntry> history = songs(10, 3);
    // Shared with the sheet, so the test can still reach the held jobs after the sheet is
    // destroyed.
    auto runner = std::make_shared<HeldTaskRunner>();
    auto sheet = std::make_unique<StatisticsView>(
        [&history](int recentLimit) { return StatisticsView::historySource(history)(recentLimit); }, nullptr, runner);
    // Not showSheet(): nothing runs a held job by itself, so settling would wait in vain.
    sheet->show();
    processEvents();
    ASSERT_EQ(runner->jobs.size(), 1u) << "the snapshot is computed off the main thread";
    EXPECT_TRUE(sheet->isComputing());
    EXPECT_FALSE(sheet->showsFigures()) << "the empty snapshot's zeros are not shown as the station's figures";

    // Both histories have 10 plays, so it is the badge that tells the snapshots apart: Music Led
    // for the older, Imaging Led (40% songs) for the newer.
    history = imagingThenSongs(6, 4);
    sheet->refreshStatistics();
    // The second request does not wait for the first; both are now held.
    ASSERT_EQ(runner->jobs.size(), 2u);
    // The newer snapshot is ready first; the older one, ready later, must not replace it.
    finish(std::move(runner->jobs.back()));
    // The moved-from job must leave the queue, or the later runAll() would find it there.
    runner->jobs.pop_back();
    processEvents();
    EXPECT_TRUE(sheet->showsFigures());
    // The older job is still held at this point: computing refers to the newest request only.
    EXPECT_FALSE(sheet->isComputing());
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("Imaging Led"));
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("10 logged plays"));
    finish(std::move(runner->jobs.front()));
    runner->jobs.pop_front();
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("Imaging Led")) << "a stale snapshot is dropped";

    history = songs(4, 2);
    sheet->refreshStatistics();
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("Imaging Led"))
        << "the figures shown stay until the new ones are ready";
    sheet.reset();
    // The one job left is the third request; the first two were finished by hand and removed. Its
    // continuation must notice that the sheet is gone.
    EXPECT_EQ(runner->runAll(), 1) << "a computation that ends after the sheet closed touches nothing";
}

TEST_F(StatisticsViewTest, TheEmptySheetReadsAsNoDataYet)
{
    // Unlike the check before showing in the first test, these texts come from a snapshot that was
    // really computed, from a history with no entries.
    StatisticsView sheet(historySource({}));
    showSheet(sheet);
    EXPECT_EQ(sheet.summaryPanel()->rotationLabel()->text(), QStringLiteral("No Data"));
    EXPECT_EQ(sheet.summaryPanel()->captionLabel()->text(), QStringLiteral("Play more items to build a usable history sample."));
    EXPECT_EQ(sheet.summaryPanel()->splitLabel()->text(), QStringLiteral("0% / 0%"));
    EXPECT_EQ(sheet.summaryPanel()->busyHourLabel()->text(), QStringLiteral("--"));
    EXPECT_EQ(sheet.summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("0 logged plays"));
    EXPECT_EQ(sentences(sheet), (QStringList{"Artist counts appear after songs play.",
                                    "Imaging is below 28% of logged items.",
                                    "Repeat counts appear after a song plays more than once."}));
    saveScreenshot(sheet, QStringLiteral("statistics-empty"));
    EXPECT_EQ(layoutGeometryFaults(sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(StatisticsViewTest, WhileShownTheSheetFollowsTheEngineAndHiddenItComputesNothing)
{
    setRemovePlayed(true);
    // This song() gives a PlayoutItem for the engine, not one of the history entries built for the
    // other tests.
    PlayoutItem first = song("First", 0.1f);
    first.artist = QStringLiteral("Amy");
    PlayoutItem second = song("Second", 0.2f);
    second.artist = QStringLiteral("Ben");
    engine.appendItems({first, second});

    auto sheet = std::make_unique<StatisticsView>(countedEngine());
    showSheet(*sheet);
    EXPECT_EQ(requestedLimits.size(), 1);
    // Nothing has ended yet, so the engine's history is still empty although two items are queued.
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("No Data"));

    engine.play();
    playFor(1.5);
    // Also shows that the second song has not ended, which the figures below rely on.
    ASSERT_EQ(engine.playHistory().size(), 1) << "the first song has ended";
    settle(*sheet);
    EXPECT_EQ(requestedLimits, (QList<int>{80, 80})) << "one new snapshot for the history change";
    EXPECT_EQ(sheet->summaryPanel()->rotationLabel()->text(), QStringLiteral("Music Led"));
    EXPECT_EQ(sheet->summaryPanel()->splitLabel()->text(), QStringLiteral("100% / 0%"));
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("1 logged plays"));
    EXPECT_EQ(sheet->streakLabel()->text(), QStringLiteral("Amy: 1 recent"));
    // Only the five counts are compared; the next card, the busy hour, depends on when the play
    // was logged.
    EXPECT_EQ(texts(sheet->statCardValues()).mid(0, 5), (QStringList{"1", "1", "0", "1", "1"}));
    EXPECT_EQ(sentences(*sheet)[2], QStringLiteral("First: 1 plays."));

    // Done hides the sheet but does not delete it, so its labels can still be read below.
    sheet->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    playFor(1.5);
    ASSERT_EQ(engine.playHistory().size(), 2) << "the second song has ended";
    EXPECT_EQ(requestedLimits.size(), 2) << "a hidden sheet takes no snapshot";
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("1 logged plays"));

    // The new sheet is built before the old one is destroyed. Both add to the same counter, so
    // showing this one brings the count from 2 to 3.
    sheet = std::make_unique<StatisticsView>(countedEngine());
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("0 logged plays"))
        << "a new sheet starts from the empty snapshot";
    showSheet(*sheet);
    EXPECT_EQ(requestedLimits.size(), 3);
    EXPECT_EQ(sheet->summaryPanel()->loggedPlaysLabel()->text(), QStringLiteral("2 logged plays"));
    EXPECT_EQ(sentences(*sheet)[0], QStringLiteral("2 artists across 2 song plays."));
}

TEST_F(StatisticsViewTest, AVeryLongTitleWrapsInTheNotesAndIsNeverCut)
{
    const QString longName = QString(200, QLatin1Char('M'));
    const QString unbroken = QString(160, QLatin1Char('W'));
    // Trimmed because the repeated text ends in a space, which would otherwise stand before the
    // colon in the note.
    const QString words = QStringLiteral("A title that goes on and on about the night shift and the long drive home ").repeated(3).trimmed();
    // The first title has no space to break at, so it must be split inside the word; the second
    // can wrap between words.
    for (const QString& title : {unbroken, words}) {
        // Two plays by one artist stay under the five needed for a streak, so the badge carries
        // the long artist name. test::song builds a history entry, unlike the song() used with the
        // engine.
        StatisticsView sheet(historySource({test::song(title, longName), test::song(title, longName)}));
        showSheet(sheet);
        WrappingTextLabel& note = *sheet.noteSentences()[2];
        EXPECT_EQ(note.text(), title + QStringLiteral(": 2 plays."));
        EXPECT_GT(note.lineCount(), 1);
        EXPECT_GE(note.height(), note.heightForWidth(note.width())) << "every line has its room";
        // The label's right edge is mapped to the sheet's coordinates, because its own position is
        // relative to its parent.
        EXPECT_LE(note.mapTo(&sheet, QPoint(note.width(), 0)).x(), sheet.width()) << "nothing runs out of the sheet";
        // Names from the history neither widen the sheet nor run out of it.
        EXPECT_LE(sheet.minimumSizeHint().width(), StatisticsView::kMinimumWidth);
        EXPECT_EQ(sheet.streakLabel()->text(), longName + QStringLiteral(": 2 recent"));
        // The badge keeps the full name in text() but is held to this width on screen, where the
        // caption wraps instead.
        EXPECT_LE(sheet.streakLabel()->width(), StatisticsView::kStreakTextMaximumWidth);
        EXPECT_GT(sheet.summaryPanel()->captionLabel()->lineCount(), 1);
        saveScreenshot(sheet, title == unbroken ? QStringLiteral("statistics-long-title-unbroken")
                                                : QStringLiteral("statistics-long-title-words"));
    }
}

TEST_F(StatisticsViewTest, DoneAndEscapeCloseTheSheet)
{
    StatisticsView sheet(historySource({}));
    // The button claims no key of its own, so the Escape below has to be handled by the sheet.
    EXPECT_TRUE(sheet.doneButton()->shortcut().isEmpty());
    showSheet(sheet);
    sheet.doneButton()->click();
    EXPECT_FALSE(sheet.isVisible());

    // A sheet closed with Done can be shown again, and the second way of closing is tried on the
    // same object.
    showSheet(sheet);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace kestovane::test
