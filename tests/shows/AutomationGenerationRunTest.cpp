// The automation editor's runs: preview, build into the log and the start of automation, stepped
// on the manual clock, with their texts, their effect on the log and where a cancellation stops.
#include "AtOnceTaskRunner.h"
#include "AutomationFixtures.h"
#include "HeldTaskRunner.h"
#include "SavedShowsTestSupport.h"
#include "ShowsTestSupport.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/SwitchToggle.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/views/AutomationSettingsCards.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

// Drives the automation editor sheet through preview, build and start runs and checks three
// things: the texts and progress it shows, the rows left in the engine's log, and the state once a
// run is over. A test sets songs, carts and settings, starts a run from the sheet, then moves the
// manual clock, since a run does not get past its first step until the clock advances. The inputs
// source reads the fixture's members when a build asks for them, so they must be filled before the
// clock moves. After the last pause, expectIdle() tells whether the sheet has let go of its run.
class AutomationGenerationRunTest : public SavedShowsTest {
protected:
    AutomationGenerationRunTest()
    {
        // With this runner one clock.advance(0) carries a run through its build to the closing
        // text. The worker test swaps in a held runner to stop in between.
        automation.setBuildRunner(std::make_shared<AtOnceTaskRunner>());
        // Captures the fixture and not the songs, so a test that reassigns songs or carts after
        // construction still gets them into its next build.
        automation.setBuildInputsSource([this](const PlayoutAutomationSettings&) {
            AutomationBuildInputs inputs = inputsOf(songs, carts);
            // inputsOf() leaves the log rows out. Without them a build could not see that a song
            // is queued already, which the test with the blocked song depends on.
            inputs.logItems = engine.items();
            return inputs;
        });
        // A target of one minute is covered by a single 4:00 song, so a default run yields exactly
        // one item.
        PlayoutAutomationSettings rules = openRules({slotAt(0, AutomationSlotKind::music, QStringLiteral("Any Music"))}, 1);
        // With the playlist off, a build that finds nothing ends with "No items matched." and not
        // with the playlist's own text.
        rules.spotifyEnabled = false;
        automation.setSettings(rules);
        sheet = std::make_unique<PlayoutAutomationEditorSheet>(engine, library, imaging, automation);
        sheet->show();
    }
    // The sheet was built on the engine, library, imaging manager and controller, so it is
    // destroyed first, while they are still alive.
    ~AutomationGenerationRunTest() override { sheet.reset(); }

    // Edits a copy and hands it over once, so the controller sees one change however many fields
    // the edit touches.
    void change(const std::function<void(PlayoutAutomationSettings&)>& edit)
    {
        PlayoutAutomationSettings next = automation.settings();
        edit(next);
        automation.setSettings(next);
    }
    // The progress as the sheet shows it after each zero-delay step.
    QString progress() const
    {
        // QString::arg writes a double in its shortest form, so 1.0 reads "1" and a cleared
        // progress reads "@0".
        return QStringLiteral("%1@%2").arg(sheet->generationProgressText()).arg(sheet->generationProgressValue());
    }
    // What holds once a run is over, finished or cancelled. The status text is left out on
    // purpose, because it stays after the run.
    void expectIdle() const
    {
        EXPECT_FALSE(sheet->isGeneratingShow());
        EXPECT_EQ(sheet->generationProgressText(), QString());
        EXPECT_EQ(sheet->generationProgressValue(), 0.0);
        EXPECT_EQ(sheet->generationTask(), nullptr);
        EXPECT_TRUE(sheet->buildLogButton()->isEnabled());
    }

    // The default library: one song, long enough for the one-minute target. Tests that need more
    // replace the list.
    QList<Song> songs = distinctSongs(1, QStringLiteral("4:00"));
    QList<ImagingItem> carts;
    MusicLibraryManager library{home.file(QStringLiteral("cache"))};
    // The function returns empty media info whatever it is given, so no imaging file has to exist.
    ImagingManager imaging{[](const QString&) { return ImagingMediaInfo{}; }};
    AutomationController automation{engine};
    std::unique_ptr<PlayoutAutomationEditorSheet> sheet;
};

TEST_F(AutomationGenerationRunTest, APreviewChangesNothingButShowsItsResult)
{
    // Copied before the click, so the later comparison shows that a preview writes no setting.
    const PlayoutAutomationSettings before = automation.settings();
    sheet->previewButton()->click();
    // The click itself puts up the first texts and locks the controls; the clock has not moved
    // yet.
    EXPECT_TRUE(sheet->isGeneratingShow());
    EXPECT_EQ(sheet->status(), QStringLiteral("Checking clock..."));
    EXPECT_EQ(progress(), QStringLiteral("Preparing clock@0.15"));
    EXPECT_FALSE(sheet->buildLogButton()->isEnabled());
    EXPECT_FALSE(sheet->previewButton()->isEnabled());
    EXPECT_FALSE(sheet->enabledSwitch()->isEnabled());
    EXPECT_TRUE(sheet->progressBlock()->isVisibleTo(sheet.get()));

    clock.advance(0);
    // One 4:00 song against the target of one minute gives 1 item and 4 minutes.
    EXPECT_EQ(sheet->status(), QStringLiteral("Ready: 1 items, 4m."));
    EXPECT_EQ(progress(), QStringLiteral("Clock checked@1"));
    ASSERT_TRUE(sheet->previewResult().has_value());
    EXPECT_TRUE(engine.items().isEmpty());
    EXPECT_EQ(automation.settings(), before);
    EXPECT_FALSE(engine.isPlaying());
    auto* card = sheet->findChild<QWidget*>(QStringLiteral("previewCard"));
    ASSERT_NE(card, nullptr);

    // The closing text stays for the whole pause. A hundredth of a second before its end the run
    // still counts as running, and the remaining hundredth ends it.
    clock.advance(AutomationGenerationRun::kDonePauseSeconds - 0.01);
    EXPECT_TRUE(sheet->isGeneratingShow());
    clock.advance(0.01);
    expectIdle();
    EXPECT_EQ(sheet->status(), QStringLiteral("Ready: 1 items, 4m."));
}

TEST_F(AutomationGenerationRunTest, ABuildReplacesTheQueueAndACancellationStopsOnlyAtItsCheckpoints)
{
    // The rows tell where a cancellation still counts. During "Building show" it keeps the log and
    // the enabled setting as they were; from "Adding 15 items" on, the rows go in and automation
    // is switched on regardless.
    const struct {
        const char* cancelAt;  // the progress text during which the sheet cancels, or none
        bool added;
        // Zero for a cancelled run, which is idle at once and skips the closing pause.
        double pauseLeft;
    } cases[] = {
        {nullptr, true, AutomationGenerationRun::kDonePauseSeconds},
        {"Building show", false, 0},
        {"Adding 15 items", true, 0},
        {"Show generated", true, 0},
    };
    // An hour of 4:00 songs takes 15. Even without the two that stand in the log, 38 songs remain
    // to choose from.
    songs = distinctSongs(40, QStringLiteral("4:00"));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.cancelAt ? row.cancelAt : "no cancellation");
        // One played row that has to survive and one queued row that a build may replace. Set anew
        // for each case, because the previous one may have filled the log.
        engine.setItems({queuedItemOf(songs[30], Status::played), queuedItemOf(songs[31], Status::queued)});
        // A build that gets through leaves automation on, so enabled goes back to false here;
        // otherwise the check after a cancelled build would see the earlier case's value.
        change([](PlayoutAutomationSettings& s) {
            s.enabled = false;
            s.targetMinutes = 60;
            s.appendMode = AutomationAppendMode::replaceQueued;
        });
        PlayoutAutomationScheduler::BuildResult held;
        held.decisions.resize(3);
        // Set after change(), since a settings change can drop a held preview by itself and the
        // check below would then prove nothing about the build.
        sheet->setPreviewResult(held);
        sheet->buildLogButton()->click();
        EXPECT_EQ(sheet->status(), QStringLiteral("Generating show..."));
        EXPECT_FALSE(sheet->previewResult().has_value()) << "a build drops the preview at its start";
        AutomationGenerationRun* run = sheet->generationTask();
        ASSERT_NE(run, nullptr);
        if (row.cancelAt != nullptr) {
            const QString at = QString::fromUtf8(row.cancelAt);
            // The slot runs inside the signal's emission, so the cancellation falls in the very
            // step that shows the text. The text is captured by value because the lambda outlives
            // this block.
            QObject::connect(run, &AutomationGenerationRun::progressChanged, sheet.get(), [this, at](const QString& text) {
                if (text == at) {
                    sheet->cancelGenerationTask();
                }
            });
        }
        clock.advance(0);
        const QList<PlayoutItem> items = engine.items();
        // Stops the test here on an empty log, since first() needs at least one row.
        ASSERT_FALSE(items.isEmpty());
        // The played row stays in front whether or not the build was cancelled.
        EXPECT_EQ(items.first().status, Status::played);
        if (row.added) {
            EXPECT_EQ(items.size(), 1 + 15) << "the queued row is replaced by an hour of 4-minute songs";
            EXPECT_TRUE(automation.settings().enabled);
        } else {
            EXPECT_EQ(items.size(), 2);
            EXPECT_FALSE(automation.settings().enabled);
        }
        // Cancelled cases skip this block and must be idle without more time passing.
        if (row.pauseLeft > 0) {
            EXPECT_TRUE(sheet->isGeneratingShow());
            EXPECT_EQ(progress(), QStringLiteral("Show generated@1"));
            clock.advance(row.pauseLeft);
        }
        expectIdle();
    }
}

// Holds the build job back to look at the run while it waits, then lets the job go with and
// without a cancellation in between.
TEST_F(AutomationGenerationRunTest, TheBuildRunsOnAWorkerAndACancelledRunTakesNothingFromIt)
{
    songs = distinctSongs(20, QStringLiteral("4:00"));
    change([](PlayoutAutomationSettings& s) {
        s.targetMinutes = 60;
        s.appendMode = AutomationAppendMode::append;
    });
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while it builds" : "left to finish");
        // Empties the log, so the 15 rows of the first pass are not counted in the second.
        engine.setItems({});
        // A fresh runner for each pass, so the job count below starts from zero.
        auto builds = std::make_shared<HeldTaskRunner>();
        automation.setBuildRunner(builds);
        sheet->buildLogButton()->click();
        // The run gets as far as handing over its job and stays at 0.62 until the job has run.
        clock.advance(0);
        EXPECT_EQ(progress(), QStringLiteral("Building show@0.62"));
        EXPECT_EQ(builds->jobs.size(), 1u) << "the build waits on the worker";
        EXPECT_TRUE(engine.items().isEmpty());
        if (cancelled) {
            sheet->cancelGenerationTask();
        }
        // The job runs even when the run was cancelled meanwhile; its result then has to be
        // ignored.
        builds->runAll();
        clock.advance(0);
        // 60 minutes of 4:00 songs make 15 rows, or none when cancelled.
        EXPECT_EQ(engine.items().size(), cancelled ? 0 : 15);
        clock.advance(1);
        expectIdle();
    }
}

TEST_F(AutomationGenerationRunTest, AppendRemovesNothing)
{
    // One of the three is queued below, so two are left to fill the one-minute target, which takes
    // one: 1 + 1 = 2 rows.
    songs = distinctSongs(3, QStringLiteral("4:00"));
    engine.setItems({queuedItemOf(songs[2], Status::queued)});
    change([](PlayoutAutomationSettings& s) { s.appendMode = AutomationAppendMode::append; });
    sheet->buildLogButton()->click();
    // One second covers the zero-delay steps and reaches the final status in a single advance.
    clock.advance(1);
    EXPECT_EQ(engine.items().size(), 2);
    EXPECT_EQ(sheet->status(), QStringLiteral("Filled 1 items."));
}

TEST_F(AutomationGenerationRunTest, TheStartRunEitherSwitchesOnOrBuilds)
{
    // The unplayed minutes in the log decide. 20 against a target of 10 is enough, so automation
    // is just switched on and the 5 rows stay. 30 against 60 is too little, so a full 60 minutes
    // are built, 15 songs and not merely the missing half hour.
    const struct {
        int unplayedMinutes;
        int target;
        const char* status;
        const char* lastProgress;
        qsizetype rowsAfter;
    } cases[] = {
        {20, 10, "Automation on.", "Automation ready@1", 5},
        {30, 60, "Filled 15 items.", "Automation started@1", 5 + 15},  // appended: a whole hour
    };
    songs = distinctSongs(40, QStringLiteral("4:00"));
    for (const auto& row : cases) {
        QList<PlayoutItem> log;
        for (int i = 0; i < 5; ++i) {
            PlayoutItem item = queuedItemOf(songs[i]);
            // Spreads the minutes over five rows, 4:00 or 6:00 each, in place of the song's own
            // length. The division is in whole numbers, so unplayedMinutes has to be a multiple of
            // 5.
            item.duration = QStringLiteral("%1:00").arg(row.unplayedMinutes / 5);
            log.append(item);
        }
        engine.setItems(log);
        change([&](PlayoutAutomationSettings& s) {
            // The previous case ended switched on; from false, the call below is a real switch.
            s.enabled = false;
            s.targetMinutes = row.target;
            s.appendMode = AutomationAppendMode::append;
        });
        sheet->setAutomationEnabled(true);
        EXPECT_EQ(sheet->status(), QStringLiteral("Starting automation..."));
        clock.advance(0);
        EXPECT_EQ(sheet->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(progress(), QString::fromUtf8(row.lastProgress));
        EXPECT_TRUE(automation.settings().enabled);
        EXPECT_EQ(engine.items().size(), row.rowsAfter);
        clock.advance(1);
        expectIdle();
    }
}

TEST_F(AutomationGenerationRunTest, NothingToBuildEndsWithItsTextsAndKeepsThePreview)
{
    PlayoutAutomationScheduler::BuildResult held;
    // Taken before the loop empties songs, as songs[0] needs an entry.
    held.items = {queuedItemOf(songs[0])};
    const struct {
        bool playlist;
        const char* status;
        const char* progress;
    } cases[] = {
        {true, "No Spotify tracks loaded.", "No Spotify tracks loaded@1"},
        {false, "No items matched.", "No items matched@1"},
    };
    // With no songs, the playlist setting decides which text closes the run.
    for (const auto& row : cases) {
        songs.clear();
        change([&](PlayoutAutomationSettings& s) {
            s.spotifyEnabled = row.playlist;
            s.spotifyPlaylistIDs.clear();  // no link: nothing to load, and no network in tests
            s.spotifyCustomURLs.clear();
        });
        // Put in after the settings change, which can drop a preview.
        sheet->setPreviewResult(held);
        sheet->previewButton()->click();
        clock.advance(0);
        EXPECT_EQ(sheet->status(), QString::fromUtf8(row.status));
        EXPECT_EQ(progress(), QString::fromUtf8(row.progress));
        // An empty result does not take the place of the preview held before.
        EXPECT_TRUE(sheet->previewResult().has_value());
        // A run that found nothing has a pause of its own, checked on both sides of its end.
        clock.advance(AutomationGenerationRun::kNothingPauseSeconds - 0.01);
        EXPECT_TRUE(sheet->isGeneratingShow());
        clock.advance(0.01);
        expectIdle();
    }
}

TEST_F(AutomationGenerationRunTest, ABuildWhoseRulesBlockEverySongAddsNoImagingToTheLog)
{
    // The only song is queued already; the clock has imaging around its music.
    carts = {cartOf("Sweeper")};
    change([](PlayoutAutomationSettings& s) {
        s.clockSlots = {slotAt(0, AutomationSlotKind::imaging, QStringLiteral("Any Imaging")),
            slotAt(1, AutomationSlotKind::music, QStringLiteral("Any Music"))};
        // Appending keeps the queued row, and that row is what blocks the only song.
        s.appendMode = AutomationAppendMode::append;
    });
    engine.setItems({queuedItemOf(songs.at(0))});
    // The preview and the build have to reach the same verdict on the same log.
    for (QPushButton* button : {sheet->previewButton(), sheet->buildLogButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        button->click();
        clock.advance(0);
        clock.advance(0);
        EXPECT_EQ(sheet->status(), "No items matched.");
        // Still the one queued row: the sweeper is not added on its own, although its slot comes
        // before the music.
        EXPECT_EQ(engine.items().size(), 1);
        clock.advance(1);
        expectIdle();
    }
}

TEST_F(AutomationGenerationRunTest, OffOrClosingDuringARunStopsItBeforeTheLog)
{
    // Closing comes second, since nothing shows the sheet again afterwards.
    for (const bool closing : {false, true}) {
        sheet->buildLogButton()->click();
        ASSERT_TRUE(sheet->isGeneratingShow());
        if (closing) {
            sheet->close();
        } else {
            sheet->setAutomationEnabled(false);
            // Switching off clears text and value at once, without the clock moving.
            EXPECT_EQ(progress(), QStringLiteral("@0"));
            EXPECT_EQ(sheet->status(), QStringLiteral("Automation off."));
        }
        // Enough time for a whole build, so an empty log shows that the run really stopped.
        clock.advance(1);
        EXPECT_TRUE(engine.items().isEmpty());
        EXPECT_FALSE(sheet->isGeneratingShow());
    }
}

TEST_F(AutomationGenerationRunTest, ProgressBlockAndPreviewCardShowWhatTheyHold)
{
    // Starts a run so that there is a task to send progress from and a block to show it.
    sheet->buildLogButton()->click();
    // The bar counts in thousandths and is held to its ends: -0.2 shows 0 and 1.7 shows 1000.
    const struct {
        double value;
        int shown;
    } bars[] = {{-0.2, 0}, {1.7, 1000}};
    for (const auto& row : bars) {
        // The progress as a run may report it, out of range included.
        QMetaObject::invokeMethod(sheet->generationTask(), "progressChanged", Q_ARG(QString, QString()),
            Q_ARG(double, row.value));
        EXPECT_EQ(sheet->progressBar()->value(), row.shown);
        // The progress sent has no text, so the label falls back to this general one.
        EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("Generating show"));
    }
    // Ends the real run first, so that it cannot touch the previews set below.
    clock.advance(1);

    // The card lists at most 12 decisions. 12 fit without a remainder line, while 30 leave "+18
    // more".
    for (const int count : {12, 30}) {
        PlayoutAutomationScheduler::BuildResult result;
        for (int i = 0; i < count; ++i) {
            PlayoutAutomationScheduler::BuildDecision decision;
            decision.minute = i == 0 ? 0 : 59;
            decision.title = QStringLiteral("A title long enough to be elided on its one line in the card column");
            decision.detail = QStringLiteral("A detail that is long enough to need more than two lines in the narrow card "
                                             "column of the editor, so that its end is elided");
            // Refuses positions 3 and 10 among the first twelve, so the card holds both kinds of
            // row.
            decision.accepted = i % 7 != 3;
            result.decisions.append(decision);
        }
        sheet->setPreviewResult(result);
        auto* card = sheet->findChild<QWidget*>(QStringLiteral("previewCard"));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->isVisibleTo(sheet.get()));
        // Still 12 on the second pass, so the rows of the first preview are gone and not added to.
        EXPECT_EQ(card->findChildren<QWidget*>(QStringLiteral("decisionRow")).size(), 12);
        bool more = false;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            more = more || label->text() == QStringLiteral("+18 more");
        }
        EXPECT_EQ(more, count == 30);
        const auto minutes = card->findChildren<QLabel*>(QStringLiteral("decisionMinute"));
        // Minutes are padded to two digits. Only the first decision is at 0, which tells the first
        // row from the last.
        EXPECT_EQ(minutes.first()->text(), QStringLiteral(":00"));
        EXPECT_EQ(minutes.last()->text(), QStringLiteral(":59"));
    }
    // A changed clock makes the held preview out of date, so it is dropped.
    change([](PlayoutAutomationSettings& s) { s.clockSlots.append(slotAt(30, AutomationSlotKind::music)); });
    EXPECT_FALSE(sheet->previewResult().has_value());
}

TEST_F(AutomationGenerationRunTest, ScreenshotOfAPreviewWithRefusedPositions)
{
    PlayoutAutomationScheduler::BuildResult result;
    for (int i = 0; i < 14; ++i) {
        PlayoutAutomationScheduler::BuildDecision decision;
        decision.minute = i * 4;
        // Both refused positions lie within the first twelve, the ones the card lists, so the
        // picture shows them.
        decision.accepted = i != 4 && i != 9;
        // arg() fills both places marked %1 with the same number, as in "Song 3 - Artist with a
        // rather long name 3".
        decision.title = decision.accepted ? QStringLiteral("Song %1 - Artist with a rather long name %1").arg(i)
                                           : QStringLiteral("Music: no match");
        decision.detail = decision.accepted
            ? QStringLiteral("Any Music, rested longest")
            : QStringLiteral("Every candidate was refused by the artist separation of 22 minutes or the hourly cap");
        result.decisions.append(decision);
        result.items.append(queuedItemOf(songs[0]));
    }
    // 14 items of 240 seconds, 56 minutes in all.
    result.totalSeconds = 14 * 240;
    sheet->setPreviewResult(result);
    sheet->resize(1180, 1400);
    saveScreenshot(*sheet, QStringLiteral("automation-editor-preview"));
    // Joined with line breaks, so a failure prints each layout fault and not just that there are
    // some.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

} // namespace
