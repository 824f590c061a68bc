// The wizard's silence-trim step on real libraries: when "Scan Now" may start, a run followed to
// its end through the progress sheet, a cancelled run, and moving on without scanning.

#include "../settings/MaintenanceTestLibrary.h"
#include "OnboardingTestSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "platform/views/ElidedLabel.h"
#include "settings/views/LibrarySilenceTrimProgressSheet.h"

#include <QFile>

namespace kestovane::test {
namespace {

using Step = OnboardingWizardModel::StepIndex;

// Puts the shared audio analysis behind scans that a test can hold, release and count, so that a
// trim run can be stopped at a known point and inspected there.
class OnboardingTrimStepTest : public OnboardingTest {
protected:
    OnboardingTrimStepTest() : requests(home.file("AudioAnalysisCache-v3.json"), scans.computations())
    {
        // Installed before a test body builds the wizard, so analyses made through the shared
        // instance go to the controllable scans.
        AudioAnalysisRequests::setShared(&requests);
    }
    ~OnboardingTrimStepTest() override
    {
        // The order matters: a test may end with scans still held, as the worker count test does,
        // and the pool could not drain until they are let go. The wizard is then destroyed while
        // the shared instance is still set, and the pointer is cleared before the member it points
        // to dies.
        scans.open();
        analysisThreadPool().waitForDone();
        wizard.reset();
        AudioAnalysisRequests::setShared(nullptr);
    }

    // The wizard on the trim step over a library of `count` imported songs.
    void wizardWithSongs(int count)
    {
        makeWizard();
        QStringList files;
        for (int i = 1; i <= count; ++i) {
            files << QStringLiteral("%1.wav").arg(i);
        }
        // Returns only after the import has ended, so the songs are in the library when the trim
        // step opens.
        addMusic(audioFolder(QStringLiteral("Music"), files));
        goToStep(Step::trim);
    }

    int trimmedSongs() const
    {
        // A song trimmed at both ends counts once.
        return int(std::count_if(music.songs().cbegin(), music.songs().cend(),
            [](const Song& song) { return song.silenceTrimStart.has_value() || song.silenceTrimEnd.has_value(); }));
    }

    QPushButton* sheetButton(const QString& text) const
    {
        // With no sheet open the loop runs over an empty list and the result is null.
        // isVisibleTo() asks about the button's state within the sheet, so a button the sheet has
        // hidden counts as absent.
        LibrarySilenceTrimProgressSheet* sheet = wizard->silenceTrimSheet();
        for (QPushButton* button : sheet ? sheet->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (button->text() == text && button->isVisibleTo(sheet)) {
                return button;
            }
        }
        return nullptr;
    }

    // Declared before the requests, which are built from its computations and so must be destroyed
    // first.
    CountingScans scans;
    AudioAnalysisRequests requests;
};

TEST_F(OnboardingTrimStepTest, scanNowWaitsForSongsAndForTheImportToEnd)
{
    makeWizard();
    goToStep(Step::trim);
    EXPECT_EQ(wizard->songCountText(), QStringLiteral("0 songs ready to scan"));
    EXPECT_FALSE(wizard->scanNowButton()->isEnabled());

    folders.choose(audioFolder(QStringLiteral("Music"), {QStringLiteral("1.wav"), QStringLiteral("2.wav")}));
    model().goBack();
    wizard->addMusicFolderButton()->click();
    // Proves that the next check is made during the import and not after it.
    ASSERT_TRUE(music.isImporting());
    EXPECT_FALSE(wizard->scanNowButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !music.isImporting(); }));
    model().goForward();
    EXPECT_EQ(wizard->songCountText(), QStringLiteral("2 songs ready to scan"));
    EXPECT_TRUE(wizard->scanNowButton()->isEnabled());
}

TEST_F(OnboardingTrimStepTest, theWorkerCountIsTheRecommendationAtMostOnePerSong)
{
    wizardWithSongs(3);
    scans.close();
    // The smaller of the recommendation and the 3 songs is expected: 16 gives 3, 2 gives 2. The
    // second pass starts while the first run's scans are still held, so its state must come from
    // the new start.
    for (const auto& [recommended, expected] : std::vector<std::pair<int, int>>{{16, 3}, {2, 2}}) {
        model().setRecommendedWorkerCount([recommended = recommended] { return recommended; });
        model().startSilenceTrimScan();
        EXPECT_EQ(model().silenceTrimState().workerCount, expected) << recommended;
        EXPECT_EQ(model().silenceTrimState().total, 3);
    }
}

TEST_F(OnboardingTrimStepTest, aFinishedRunWritesTheTrimsAndListsTheSkippedFile)
{
    wizardWithSongs(3);
    // Deleted only after the import, so the library still lists the song and the run meets it: 2
    // applied and 1 failed make 3 completed.
    QFile::remove(music.songs().at(1).url.toLocalFile());
    wizard->scanNowButton()->click();
    ASSERT_NE(wizard->silenceTrimSheet(), nullptr);
    EXPECT_FALSE(wizard->scanNowButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return model().silenceTrimState().didFinish; }));

    const LibrarySilenceTrimState& state = model().silenceTrimState();
    EXPECT_EQ(state.completed, 3);
    EXPECT_EQ(state.total, 3);
    EXPECT_EQ(state.appliedCount, 2);
    EXPECT_EQ(state.failedCount, 1);
    ASSERT_EQ(state.skippedDetails.size(), 1);
    EXPECT_EQ(state.skippedDetails.first().reason, QStringLiteral("File is missing from disk."));
    EXPECT_EQ(trimmedSongs(), 2);
    EXPECT_EQ(sheetButton(QStringLiteral("Cancel")), nullptr);
    ASSERT_NE(sheetButton(QStringLiteral("Done")), nullptr);
    const QImage finished = saveScreenshot(*wizard->silenceTrimSheet(), QStringLiteral("onboarding-trim-sheet-finished"));
    EXPECT_EQ(layoutGeometryFaults(*wizard->silenceTrimSheet()).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    const QString missingTitle = state.skippedDetails.first().title;
    const QList<ElidedLabel*> labels = wizard->silenceTrimSheet()->findChildren<ElidedLabel*>();
    // isVisible() also needs the sheet itself to be on screen, unlike the check in sheetButton().
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const ElidedLabel* label) {
        return label->text() == missingTitle && label->isVisible();
    })) << "the skipped file is listed on the shown sheet";

    sheetButton(QStringLiteral("Done"))->click();
    EXPECT_EQ(wizard->silenceTrimSheet(), nullptr);
    EXPECT_TRUE(model().silenceTrimState().didFinish) << "the outcome stays after Done";
    EXPECT_TRUE(wizard->scanNowButton()->isEnabled());
}

TEST_F(OnboardingTrimStepTest, cancellingHalfwayWritesNothingAndScanNowStartsOver)
{
    wizardWithSongs(4);
    // One worker and two released scans stop the run at 2 of 4, with the rest held until after
    // Cancel.
    model().setRecommendedWorkerCount([] { return 1; });
    scans.close();
    scans.letThrough(2);
    wizard->scanNowButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return model().silenceTrimState().completed >= 2; }));
    ASSERT_NE(sheetButton(QStringLiteral("Cancel")), nullptr);
    saveScreenshot(*wizard->silenceTrimSheet(), QStringLiteral("onboarding-trim-sheet-running"));
    EXPECT_EQ(layoutGeometryFaults(*wizard->silenceTrimSheet()).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    sheetButton(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(wizard->silenceTrimSheet(), nullptr);
    EXPECT_FALSE(model().silenceTrimState().isRunning);
    EXPECT_FALSE(model().silenceTrimState().didFinish);
    // The held scans finish only now, after Cancel. Draining the pool and then the event queue
    // gives a late result its chance to arrive, otherwise the checks below would pass too early.
    scans.open();
    analysisThreadPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(trimmedSongs(), 0);
    EXPECT_FALSE(model().silenceTrimState().didFinish) << "the cancelled run ended without writing";

    wizard->scanNowButton()->click();
    // The count starts from 0 again and not from the 2 songs done before Cancel.
    EXPECT_EQ(model().silenceTrimState().completed, 0);
    EXPECT_EQ(model().silenceTrimState().total, 4);
    ASSERT_TRUE(processEventsUntil([&] { return model().silenceTrimState().didFinish; }));
    EXPECT_EQ(trimmedSongs(), 4);
}

TEST_F(OnboardingTrimStepTest, aSongRemovedDuringTheScanIsNotCountedAsUpdated)
{
    wizardWithSongs(3);
    scans.close();
    wizard->scanNowButton()->click();
    QList<Song> remaining = music.songs();
    remaining.removeLast();
    // The song leaves the library while its scan is held. The run keeps its total of 3 and
    // completes all of them, but only the 2 songs still present are trimmed and counted as
    // applied.
    music.setSongs(remaining);
    scans.open();
    ASSERT_TRUE(processEventsUntil([&] { return model().silenceTrimState().didFinish; }));
    EXPECT_EQ(model().silenceTrimState().total, 3);
    EXPECT_EQ(model().silenceTrimState().completed, 3);
    EXPECT_EQ(model().silenceTrimState().appliedCount, 2);
    EXPECT_EQ(trimmedSongs(), 2);
}

TEST_F(OnboardingTrimStepTest, continuingWithoutScanningChangesNothing)
{
    wizardWithSongs(2);
    const QList<Song> before = music.songs();
    wizard->continueButton()->click();
    // Lets work that Continue might have queued run before the library is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(model().step(), int(Step::imaging));
    EXPECT_EQ(music.songs(), before);
    EXPECT_EQ(scans.begun(), 0);
    EXPECT_EQ(wizard->silenceTrimSheet(), nullptr);
}

} // namespace
} // namespace kestovane::test
