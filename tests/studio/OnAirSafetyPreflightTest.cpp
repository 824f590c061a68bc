/*
 * Builds the checklist from the real engine, settings, microphone, recording and broadcast
 * services, and checks the rows for file access, dead air and preview. File tests wait as jobs in
 * a held runner: the test decides when they answer, and the clock decides when an unanswered one
 * counts as missing. The checklist is built anew at each look, so a row shows the state at that
 * moment.
 */
#include "../playout/PlayoutTestItems.h"
#include "../streaming/ProgramMixFixture.h"
#include "HeldTaskRunner.h"

#include "audio/AudioPreviewer.h"
#include "recording/RecordingService.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/PreflightFileCache.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kestovane::test {
namespace {

// Positions in the checklist's fixed order, counted from 0; they must change along with that
// order.
constexpr int kFileAccess = 4;
constexpr int kDeadAir = 10;

// The centre's checklist over the real services, its file tests on a worker the test holds.
class OnAirSafetyPreflightTest : public ProgramMixFixture {
protected:
    OnAirSafetyPreflightTest() { configure(); }

    // The centre counts its log's rows from what the cache knows of each; asking the cache row by
    // row must give the same answer.
    QList<OnAirSafetyCheck> checks()
    {
        const PreflightFileCache& files = center->fileCache();
        int asked = 0;
        // Counts rows rather than distinct files, as the checklist does. Without an engine on the
        // centre both sides are 0.
        for (const PlayoutItem& item : engine.items()) {
            asked += files.isMissing(item.url) ? 1 : 0;
        }
        EXPECT_EQ(files.missingCount(), asked);
        return center->buildPreflightChecks(engine, settings, microphone, recording, service);
    }

    PlayoutItem fileRow(const QString& title)
    {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(toneFile(title + QStringLiteral(".wav"), 440.0, 0.5, 1.0));
        item.duration = QStringLiteral("0:01");
        return item;
    }

    // Declared before the centre, which takes it in its initialiser; members are initialised in
    // the order of declaration.
    std::shared_ptr<HeldTaskRunner> runner = std::make_shared<HeldTaskRunner>();
    RecordingService recording;
    std::shared_ptr<OnAirSafetyCenter> center = std::make_shared<OnAirSafetyCenter>(defaults, clock, runner);
};

TEST_F(OnAirSafetyPreflightTest, FilesAreTestedOnTheWorkerAndAnUnansweredTestCountsAsMissingAfterTwoSeconds)
{
    engine.setItems({fileRow(QStringLiteral("A")), fileRow(QStringLiteral("B"))});
    center->setPlayoutEngine(&engine);
    ASSERT_EQ(runner->jobs.size(), 1u) << "the rows are tested at once, off the main thread";

    EXPECT_EQ(checks()[kFileAccess].detail, QStringLiteral("All queued files are reachable.")) << "a fresh test has 2 s";
    clock.advance(2.0);
    // Both files exist, but without an answer for 2 s neither can be reported as reachable.
    EXPECT_EQ(checks()[kFileAccess].detail, QStringLiteral("2 files missing.")) << "nothing answered";

    runner->runAll();
    EXPECT_EQ(checks()[kFileAccess].level, OnAirSafetyLevel::ok);

    // A deleted file is found by the next refresh; a refresh that hangs counts as missing.
    QFile::remove(engine.items()[1].url.toLocalFile());
    // Two seconds have passed already, so this brings the clock to exactly one refresh interval,
    // when the next job is queued.
    clock.advance(PreflightFileCache::kRefreshSeconds - 2.0);
    EXPECT_EQ(runner->jobs.size(), 1u);
    EXPECT_EQ(checks()[kFileAccess].level, OnAirSafetyLevel::ok) << "the last answers stand for 2 s";
    clock.advance(2.0);
    // Only one file was deleted, yet both rows count as missing, because the refresh has answered
    // for neither. Once it runs, the count drops to 1.
    EXPECT_EQ(checks()[kFileAccess].detail, QStringLiteral("2 files missing."));
    EXPECT_EQ(runner->jobs.size(), 1u) << "a hung test is not piled upon";
    runner->runAll();
    EXPECT_EQ(checks()[kFileAccess].detail, QStringLiteral("1 file missing."));
}

TEST_F(OnAirSafetyPreflightTest, AWatchThatDoesNotHearTheProgramNeverSaysOk)
{
    EXPECT_EQ(checks()[kDeadAir].detail, QStringLiteral("No program feed.")) << "not yet bound";
    center->bind(service);
    center->handleProgramLevel(0.5f);
    EXPECT_EQ(checks()[kDeadAir].level, OnAirSafetyLevel::ok);
    // The last level was loud, but a second without a new block makes the feed stale, and that
    // outweighs the old level.
    clock.advance(1.0);
    EXPECT_EQ(checks()[kDeadAir].detail, QStringLiteral("No program feed."));
    EXPECT_EQ(checks()[kDeadAir].level, OnAirSafetyLevel::actionNeeded);
}

// With no sound server the cue player plays nowhere: its row says so instead of "available".
TEST_F(OnAirSafetyPreflightTest, APreviewWithoutASoundServerIsNotAvailable)
{
    constexpr int kPreview = 1;
    AudioPreviewer::Options options;
    options.serverAddress = QStringLiteral("unix:") + home.file(QStringLiteral("no-server"));
    // An hour between attempts keeps a reconnect from changing the state during the test.
    options.reconnectSeconds = 3600;
    AudioPreviewer previewer(options);
    previewer.attachSettings(&settings);
    EXPECT_EQ(checks()[kPreview].detail, QStringLiteral("Preview output is available.")) << "no previewer told: nothing known";
    center->setPreviewer(&previewer);
    const OnAirSafetyCheck row = checks()[kPreview];
    // Only the prefix is compared, because the reason after it comes from the failed connection.
    EXPECT_TRUE(row.detail.startsWith(QStringLiteral("No output device: "))) << row.detail.toStdString();
    EXPECT_EQ(row.level, OnAirSafetyLevel::warning);
}

} // namespace
} // namespace kestovane::test
